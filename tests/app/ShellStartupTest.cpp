#include "ShellFakes.h"

#include "app/NorvelinApp.h"
#include "app/Updater.h"
#include "foundation/GeneralState.h"
#include "foundation/ToastManager.h"
#include "state/GlobalAppState.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPlatformSurfaceEvent>
#include <QSettings>
#include <QTest>
#include <QWindow>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Counts the native surfaces made for the application's main window, and its show events.
class MainWindowSurfaces : public QObject {
public:
    int created = 0;
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated &&
            isMainWindowHandle(watched))
            ++created;
        if (event->type() == QEvent::Show && qobject_cast<QMainWindow*>(watched)) ++shown;
        return false;
    }

private:
    static bool isMainWindowHandle(QObject* watched) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow*>(top) && top->windowHandle() == watched) return true;
        return false;
    }
};

} // namespace

// The window's flags are set before it is first shown: set after, they hide the shown window and show
// it again (a flicker at start-up, on X as offscreen).
TEST(ShellStartup, TheMainWindowIsMadeAndShownOnce) {
    QSettings().clear();
    GeneralState::shared().reload();
    MainWindowSurfaces surfaces;
    qApp->installEventFilter(&surfaces);
    UpdaterConfig none;
    none.currentVersion = "0.1.0";
    Updater updater(none);
    {
        NorvelinApp app(NorvelinApp::Parts{std::make_unique<FakeBackend>(), nullptr,
                                           std::make_unique<RecordingRevealer>(), &updater});
        app.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window(), kPatientMs));
        // A fixed wait on purpose: no late reconfiguration lands in the turns after the first show.
        QTest::qWait(100);
        EXPECT_TRUE(app.window()->isVisible());
        EXPECT_EQ(surfaces.created, 1);
        EXPECT_EQ(surfaces.shown, 1);
        EXPECT_TRUE(app.window()->windowFlags().testFlag(Qt::WindowTitleHint)) << "the window was configured";
    }
    qApp->removeEventFilter(&surfaces);
    QSettings().clear();
    GeneralState::shared().reload();
}

// The session archive is not read before the window is shown (reading it delays the first frame); it is
// read once the window has painted, and a damaged one is still set aside and reported.
TEST(ShellStartup, TheArchiveIsReadAfterTheFirstFrameAndADamagedOneIsReported) {
    QSettings().clear();
    GeneralState::shared().reload();
    UpdaterConfig none;
    none.currentVersion = "0.1.0";
    Updater updater(none);
    NorvelinApp app(NorvelinApp::Parts{std::make_unique<FakeBackend>(), nullptr,
                                       std::make_unique<RecordingRevealer>(), &updater});
    GlobalAppState& state = GlobalAppState::shared();
    const auto path = state.sessionStore().storeFilePath();
    ASSERT_TRUE(path);
    const QByteArray damaged = R"({"version":2,"sessions":{"/v/a.mov|1":)";
    {
        QFile file(*path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(damaged), damaged.size());
    }
    EXPECT_FALSE(state.isArchiveLoaded());
    app.showWindow();
    EXPECT_FALSE(state.isArchiveLoaded()) << "read before the first frame";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window(), kPatientMs));
    ASSERT_TRUE(waitFor([&] { return state.isArchiveLoaded() && ToastManager::shared().toast().has_value(); }));
    const QStringList aside = QFileInfo(*path).dir().entryList({QFileInfo(*path).fileName() + ".unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(ToastManager::shared().toast()->message.contains(aside.first()))
        << ToastManager::shared().toast()->message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(*path));
    QFile kept(QFileInfo(*path).dir().filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
}
