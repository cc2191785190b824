/*
 * Test helpers that run the full application with scripted dialogs and drive its widgets with
 * simulated mouse and keyboard input. makeApp wires ScriptedUserDialogs and a revealer that does
 * nothing into the app. The dialog answers come from queues the test fills beforehand, consumed
 * front first, and every question is logged in asked. The lookup helpers search every visible
 * top-level window, and waitForWidget polls them through test::waitFor. chooseFromPopup relies on
 * a timer that fires inside the menu's own event loop, and Screenshots switches the shared
 * appearance setting and waits for a repaint before each grab.
 */
#include "e2e/WindowDriver.h"

#include "app/FileRevealer.h"
#include "app/NorvelinApp.h"
#include "app/RootView.h"
#include "app/ShellBackend.h"
#include "features/InstalledFeatures.h"
#include "foundation/GeneralState.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace norvelin::e2e {

namespace {

// A revealer whose reveal does nothing, so no file manager window opens during a test.
class SilentRevealer : public FileRevealer {
public:
    void reveal(const QString&) override {}
};

} // namespace

// The raw pointer is written to *dialogs before ownership moves into parts, so the caller can
// still queue answers on the object handed to the app; the caller does not own it.
std::unique_ptr<NorvelinApp> makeApp(ScriptedUserDialogs** dialogs) {
    NorvelinApp::Parts parts;
    auto scripted = std::make_unique<ScriptedUserDialogs>();
    if (dialogs) *dialogs = scripted.get();
    parts.dialogs = std::move(scripted);
    parts.revealer = std::make_unique<SilentRevealer>();
    parts.installFeatures = installAllFeatures;
    return std::make_unique<NorvelinApp>(std::move(parts));
}

// Logs the request, then pops the next queued path; an empty queue and an empty queued string both
// read as a cancelled dialog. For example, saveAnswers {"", "/a.mp4"} cancels the first save and
// answers the second with /a.mp4.
std::optional<QString> ScriptedUserDialogs::chooseSaveFile(QWidget*, const SaveDialogRequest& request) {
    asked << QStringLiteral("save: ") + request.title;
    if (saveAnswers.empty()) return std::nullopt;
    const QString answer = saveAnswers.front();
    saveAnswers.pop_front();
    if (answer.isEmpty()) return std::nullopt;
    return answer;
}

std::optional<QString> ScriptedUserDialogs::chooseOpenFile(QWidget*, const OpenDialogRequest& request) {
    asked << QStringLiteral("open: ") + request.title;
    if (openAnswers.empty()) return std::nullopt;
    const QString answer = openAnswers.front();
    openAnswers.pop_front();
    if (answer.isEmpty()) return std::nullopt;
    return answer;
}

// Returns the index of the request button whose text equals the queued string, or -1 when nothing
// is queued or no button matches. The queued entry is consumed even when it matches nothing. With
// buttons Cancel and Save and "Save" queued, the result is 1.
int ScriptedUserDialogs::alert(QWidget*, const AlertRequest& request) {
    asked << QStringLiteral("alert: ") + request.title + QStringLiteral(" / ") + request.message;
    if (alertButtons.empty()) return -1;
    const QString wanted = alertButtons.front();
    alertButtons.pop_front();
    for (qsizetype i = 0; i < request.buttons.size(); ++i)
        if (request.buttons[i].text == wanted) return int(i);
    return -1;
}

// Checks each visible top-level window itself, then its descendants with that object name, and
// returns the first visible one that inherits className; a hidden child is skipped, so a visible
// widget of the same name in a later window can still match.
QWidget* findVisible(const QString& name, const char* className) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (top->objectName() == name && top->inherits(className)) return top;
        for (QWidget* child : top->findChildren<QWidget*>(name))
            if (child->isVisible() && child->inherits(className)) return child;
    }
    return nullptr;
}

// Matches either the button's text exactly, including any mnemonic ampersand, or its accessible
// name.
QAbstractButton* findButtonByText(const QString& text) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
            if (button->isVisible() && (button->text() == text || button->accessibleName() == text)) return button;
    }
    return nullptr;
}

// Polls until a widget with that name is both visible and enabled. On timeout it returns whatever
// the last poll saw, which may be null or a disabled widget.
QWidget* waitForWidget(const QString& name, int timeoutMs) {
    QWidget* found = nullptr;
    test::waitFor(
        [&] {
            found = findVisible(name);
            return found && found->isEnabled();
        },
        timeoutMs);
    return found;
}

// A null widget records a non-fatal test failure and returns, so a lookup that timed out shows up
// in the report without crashing the test.
void click(QWidget* widget) {
    if (!widget) {
        ADD_FAILURE() << "nothing to click";
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return;
    }
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The pointer is moved first, so widgets that react to hovering see the mouse at that point before
// the press and release.
void clickAt(QWidget* widget, QPoint position, Qt::MouseButton button) {
    QTest::mouseMove(widget, position);
    QTest::mouseClick(widget, button, {}, position);
}

void doubleClickAt(QWidget* widget, QPoint position) {
    QTest::mouseMove(widget, position);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, position);
}

// Focus and a click put the cursor in the field, Ctrl+A followed by Delete clears any existing
// text, and then each character goes out as its own key event that carries only the text.
void typeInto(QWidget* field, const QString& text) {
    field->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    // Key by key with the typed text, as a keyboard layout sends accented letters.
    for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

namespace {

// Compares the action text with mnemonic ampersands removed, so "&Open" matches "Open"; the object
// name is accepted as well.
QAction* actionByText(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        QString plain = action->text();
        plain.remove(QLatin1Char('&'));
        if (plain == text || action->objectName() == text) return action;
    }
    return nullptr;
}

// Lists the menu's entries, separators left out, joined by commas for the failure message.
QString offered(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text();
    return texts.join(QStringLiteral(", "));
}

} // namespace

// Shared pointers let the timer lambdas, which copy them by value, write results that are read
// here after the menu's loop ends.
std::optional<QString> chooseFromPopup(const std::function<void()>& opensMenu, const QStringList& path) {
    auto failure = std::make_shared<std::optional<QString>>();
    auto done = std::make_shared<bool>(false);
    // The menu runs its own event loop; the choice is made from a timer inside it.
    auto* poll = new QTimer;
    // The timer has no parent; it is stopped and handed to deleteLater once the wait below is
    // over.
    poll->setInterval(50);
    QDeadlineTimer giveUp(test::kPatientMs);
    // Each tick does nothing until a QMenu is the active popup. Then the timer stops, done is set
    // and the path is walked from that menu: every entry but the last must open a submenu, an
    // empty entry means the first action, and the last action is triggered only after all popups
    // are closed.
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto closeAll = [] {
            while (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) open->close();
        };
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        poll->stop();
        *done = true;
        // A submenu's entry is chosen through its menu, as the pointer moving into it would.
        QMenu* current = menu;
        for (qsizetype i = 0; i < path.size(); ++i) {
            // actions().value(0) yields null for a menu with no actions, which falls into the
            // failure branch below.
            QAction* action = path[i].isEmpty() ? current->actions().value(0) : actionByText(current, path[i]);
            if (!action || !action->isEnabled()) {
                *failure = QStringLiteral("no enabled \"%1\" in the menu; it offers: %2").arg(path[i], offered(current));
                closeAll();
                return;
            }
            if (i + 1 < path.size()) {
                if (!action->menu()) {
                    *failure = QStringLiteral("\"%1\" opens no submenu").arg(path[i]);
                    closeAll();
                    return;
                }
                current = action->menu();
                continue;
            }
            // The popups are closed before the trigger, so the action runs with no menu left open.
            closeAll();
            action->trigger();
        }
    });
    // A menu that never shows its entries still ends: everything open is closed after a while.
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        // Runs on every tick alongside the chooser. Once the deadline counted from the call has
        // passed, it stops polling and closes every open popup, so a blocking menu returns while
        // done stays false.
        if (!giveUp.hasExpired()) return;
        poll->stop();
        while (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) open->close();
    });
    poll->start();
    // opensMenu may block in the menu's event loop; the timer ticks inside that loop.
    opensMenu();
    // Waits one second longer than the give-up deadline, so the popups have been closed before
    // this wait ends.
    test::waitFor([&] { return *done; }, test::kPatientMs + 1000);
    poll->stop();
    poll->deleteLater();
    // done stays false only when no QMenu became the active popup before the deadline.
    if (!*done) return QStringLiteral("the menu did not open");
    return *failure;
}

// The counter starts one below firstNumber because take increments it before use; with no
// artifacts folder set, nothing is created and take does nothing.
Screenshots::Screenshots(QMainWindow* window, int firstNumber)
    : m_window(window), m_folder(qEnvironmentVariable("NORVELIN_E2E_ARTIFACTS")), m_counter(firstNumber - 1) {
    if (!m_folder.isEmpty()) QDir().mkpath(m_folder);
}

// Each call takes one number and writes two files, light then dark: counter 3 with name open gives
// e2e-03-open-light.png and e2e-03-open-dark.png. The appearance ends at light, whatever it was
// before.
void Screenshots::take(const QString& name) {
    if (m_folder.isEmpty()) return;
    ++m_counter;
    for (const auto appearance : {AppAppearancePreference::light, AppAppearancePreference::dark}) {
        showAppearance(appearance);
        QImage shot;
        // Under xcb the whole primary screen is grabbed, so popups and other windows show in the
        // picture; elsewhere only the main window's widget is rendered.
        if (QGuiApplication::platformName() == QLatin1String("xcb") && QGuiApplication::primaryScreen())
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        else
            shot = m_window->grab().toImage();
        const QString file = QStringLiteral("%1/e2e-%2-%3-%4.png")
                                 .arg(m_folder)
                                 .arg(m_counter, 2, 10, QLatin1Char('0'))
                                 .arg(name, appearance == AppAppearancePreference::dark ? QStringLiteral("dark")
                                                                                         : QStringLiteral("light"));
        shot.save(file);
    }
    showAppearance(AppAppearancePreference::light);
}

// When the setting really changes, the RootView shown before is held in a QPointer, so the wait
// can require a different root that has painted. The PaintWatch exists before the change so that
// it sees the paints the change causes. Without a change, only the settling wait runs.
void Screenshots::showAppearance(AppAppearancePreference appearance) {
    const auto shownRoot = [this]() -> RootView* {
        for (RootView* root : m_window->findChildren<RootView*>())
            if (root->isVisible()) return root;
        return nullptr;
    };
    GeneralState& settings = GeneralState::shared();
    const bool rebuilds = settings.appAppearance() != appearance;
    const QPointer<RootView> before = shownRoot();
    test::PaintWatch watch;
    settings.setAppAppearance(appearance);
    // A new look builds the content anew: the picture waits until the new content has painted, and then
    // until what the window shows stays the same over a turn of the event loop.
    if (rebuilds && !test::waitFor([&] { return shownRoot() && shownRoot() != before.data() && watch.painted(shownRoot()); }))
        ADD_FAILURE() << "the content was not shown in the new appearance for the picture";
    // The result of this wait is not checked, so a window that never settles within five seconds
    // still has its picture taken.
    test::waitFor(test::settles([this] { return m_window->grab().toImage(); }), 5000);
}

} // namespace norvelin::e2e
