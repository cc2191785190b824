#pragma once
// Drives the real window as a person would: finds widgets by their object names, clicks, types,
// answers the file dialogs, and takes pictures of the screen in light and dark.
#include "app/Dialogs.h"
#include "foundation/GeneralState.h"
#include "support/PatientWait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QMainWindow;

namespace norvelin {
class NorvelinApp;
}

namespace norvelin::e2e {

// The file and alert answers of the scripted user; every question asked is kept for the failure
// messages.
class ScriptedUserDialogs : public Dialogs {
public:
    // Paths chosen in turn; an empty one cancels the dialog.
    std::deque<QString> openAnswers;
    std::deque<QString> saveAnswers;
    // Alerts are answered with the button whose text is queued here; an unexpected alert is closed.
    std::deque<QString> alertButtons;
    QStringList asked;

    std::optional<QString> chooseSaveFile(QWidget*, const SaveDialogRequest& request) override;
    std::optional<QString> chooseOpenFile(QWidget*, const OpenDialogRequest& request) override;
    int alert(QWidget*, const AlertRequest& request) override;
};

// The application as its entry makes it, every feature installed, with scripted dialogs (also given
// through `dialogs`) and no file manager opened; its window not shown yet.
std::unique_ptr<NorvelinApp> makeApp(ScriptedUserDialogs** dialogs = nullptr);

// The visible widget of that name and type in any open window, or null.
QWidget* findVisible(const QString& name, const char* className = "QWidget");
template <typename T>
T* findVisible(const QString& name) {
    return qobject_cast<T*>(findVisible(name, T::staticMetaObject.className()));
}
// The visible button (any window) whose text or accessible name is `text`.
QAbstractButton* findButtonByText(const QString& text);
// Waits (patiently, unless told otherwise) for the widget to be visible and enabled.
QWidget* waitForWidget(const QString& name, int timeoutMs = test::kPatientMs);

void click(QWidget* widget);
void clickAt(QWidget* widget, QPoint position, Qt::MouseButton button = Qt::LeftButton);
void doubleClickAt(QWidget* widget, QPoint position);
// Replaces the text of a line or text field by typing, as a person would.
void typeInto(QWidget* field, const QString& text);

// Runs `opensMenu` (which opens a modal popup menu) and, once the menu shows, triggers the item at the
// given path of texts or object names ("Aplicar preset", then an empty entry for the first item).
// Returns nothing on success, else what went wrong with what the menu offered.
std::optional<QString> chooseFromPopup(const std::function<void()>& opensMenu, const QStringList& path);

// Screenshots of the whole screen (or the window off a display) in light and dark, numbered in order,
// into the folder NORVELIN_E2E_ARTIFACTS names. The appearance is switched through the settings, as
// the General page does, and put back to light.
class Screenshots {
public:
    explicit Screenshots(QMainWindow* window, int firstNumber = 1);
    void take(const QString& name);

private:
    void showAppearance(AppAppearancePreference appearance);

    QMainWindow* m_window;
    QString m_folder;
    int m_counter;
};

} // namespace norvelin::e2e
