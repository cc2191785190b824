#pragma once
#include "foundation/GeneralState.h"

#include <QLocale>
#include <QObject>
#include <QSize>
#include <QPointer>
#include <QRect>

#include "app/RootView.h"
#include "app/ShellToolbar.h"

#include <functional>
#include <optional>
#include <memory>

class QMainWindow;

namespace norvelin {

class AboutState;
class Dialogs;
class FileRevealer;
class QuitNotice;
class RootActions;
class RootView;
class ShellBackend;
class ShellToolbar;
class Updater;
struct FeatureContext;

// "<language>-<appearance>" ("system-dark"): when it changes the window's content is built anew.
QString contentIdentity(AppLanguagePreference language, AppAppearancePreference appearance);
// The locale the content is shown in.
QLocale contentLocale(AppLanguagePreference language);

// The application: starts the shared services in order and owns the one window.
class NorvelinApp : public QObject {
    Q_OBJECT
public:
    // The window first opens at its smallest size, later where and as large as the user left it; every
    // page fits it or scrolls, so no page resizes the window.
    static constexpr QSize kMinimumWindowSize{700, 500};
    // Where the window was left and how large (whether maximised too), kept for the next start.
    static inline const QString kWindowGeometryKey = QStringLiteral("NorvelinApp:WindowGeometry");

    struct Parts {
        std::unique_ptr<ShellBackend> backend; // none: the session and data folder of this build
        std::unique_ptr<Dialogs> dialogs;      // none: QFileDialog and QMessageBox
        std::unique_ptr<FileRevealer> revealer;
        Updater* updater = nullptr;            // none: the build's updater
        // Installs the features into the default backend (unused when a backend is given).
        std::function<void(FeatureContext&)> installFeatures = {};
    };

    NorvelinApp();
    explicit NorvelinApp(Parts parts);
    ~NorvelinApp() override;

    void showWindow();
    // After the event loop: takes the window down, waits for the writes the user started (WritesInFlight:
    // a project bundle, the groups' subtitle files; a QuitNotice lists them while they take long) and the
    // session's last save; when one of those writes failed, the notice then says what was not written and
    // why until the user closes it. Returns `exitCode`. Only then, a player warm-up still running a few seconds
    // on is held in a library that does not return; the process then ends here, as a kill would leave it,
    // rather than wait for it for good or take Qt down under it. The caller holds the data folder until
    // this returns.
    int finishQuit(int exitCode);
    // Runs `work` once the window's first frame is drawn (or after a second without one).
    void afterFirstFrame(std::function<void()> work);
    QMainWindow* window() const;
    RootView* rootView() const { return m_root; }
    ShellToolbar* toolbar() const { return m_toolbar; }
    RootActions& actions() const { return *m_actions; }
    ShellBackend& backend() const { return *m_backend; }
    QString identity() const { return m_identity; }

    static void applyAppAppearance(AppAppearancePreference appearance);
    // The desktop's colour scheme changed: with the "system" appearance the content follows it.
    void followDesktopAppearance();

signals:
    // The quit's notice is up (finishQuit): a second start brings it to the front. It goes before
    // finishQuit returns.
    void quitNoticeShown(QWidget* notice);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeRootScene();
    void restoreWindowPlacement();
    // A toolbar button the focus fell on (its widget went away) gives it to the window's content.
    void keepFocusOffTheToolbar(QWidget* old, QWidget* now);
    void onSettingsChanged();
    void connectUpdater();
    void showUnreadableArchiveNotice();
    // Waits, serving the event loop, until no write the user started is under way, then saves the session;
    // when a write failed meanwhile, until the user closed the notice that says so. `where` the window was.
    void finishWrites(const QRect& where);
    // Serves the event loop until no write is under way; the notice, shown if that took long, tells of
    // the failures from the registry's `firstFailure`-th on.
    std::unique_ptr<QuitNotice> waitForWrites(const QRect& where, qsizetype firstFailure);
    void showQuitNotice(QuitNotice& notice, const QRect& where);

    std::unique_ptr<ShellBackend> m_backend;
    std::unique_ptr<Dialogs> m_dialogs;
    std::unique_ptr<FileRevealer> m_revealer;
    Updater* m_updater;
    // The About page's settings, on the app's updater.
    AboutState* m_about = nullptr;
    std::unique_ptr<RootActions> m_actions;
    std::unique_ptr<QMainWindow> m_window;
    QWidget* m_contentHost = nullptr;
    QPointer<RootView> m_root;
    QPointer<ShellToolbar> m_toolbar;
    QString m_identity;
    bool m_rebuildQueued = false;
    bool m_noticeQueued = false;
    bool m_fontsQueued = false;
    bool m_placementRestored = false;
    std::function<void()> m_firstUpdateCheck; // the updater's first check, run after the first frame
};

} // namespace norvelin
