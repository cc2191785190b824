// Where the keyboard focus goes as a person uses the window, and what Space does there: it plays and
// pauses, and never presses a toolbar button the focus fell on (closing the video, opening a menu or the
// file dialog again). The window stays at its first size; keys go to the window as a keyboard sends
// them, to whatever the window left focused.
#include "e2e/WindowDriver.h"

#include "app/GlobalMenuState.h"
#include "app/NorvelinApp.h"
#include "app/SessionShellBackend.h"
#include "app/ShellToolbar.h"
#include "state/GlobalAppState.h"
#include "support/TestEnvironment.h"
#include "ui/PlayerView.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <optional>

using namespace norvelin;
using namespace norvelin::e2e;
using test::waitFor;

namespace {

// Generates a 20-second clip in the sandbox with ffmpeg from a synthetic test pattern and a 440 Hz
// tone, encoded as H.264 and AAC. A failed run is recorded as a non-fatal failure and the path is
// still returned, so later steps fail on their own.
QString makeClip(const QString& name) {
    const QString path = QDir(test::sandboxRoot()).filePath(name);
    QString err;
    if (!test::runFfmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=20", "-f", "lavfi", "-i",
                          "sine=f=440:d=20", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path},
                         &err))
        ADD_FAILURE() << err.toStdString();
    return path;
}

// What the focus is on, for the failure messages.
std::string focusName() {
    // Prefers the object name and falls back to the accessible name, giving for example
    // QToolButton 'optionsMenuButton'.
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return "nothing";
    const QString name = focus->objectName().isEmpty() ? focus->accessibleName() : focus->objectName();
    return std::string(focus->metaObject()->className()) + " '" + name.toStdString() + "'";
}

// Each test starts from cleared settings and a freshly made window that is shown and active;
// makeApp fills the dialogs pointer, so tests queue file answers before they click.
class WindowFocus : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings are cleared and the shared menu state reloaded before the app is made, so no
        // saved state from an earlier test reaches this one.
        QSettings().clear();
        GlobalMenuState::shared().reload();
        app = makeApp(&dialogs);
        app->showWindow();
        // Keys are sent to the window handle, so the test cannot go on until the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), test::kPatientMs));
    }
    void TearDown() override {
        // The video is closed and the test waits until no save is pending, so the app is not
        // destroyed while a save is still under way.
        session().closeCurrentVideo();
        waitFor([&] { return !session().hasPendingSave(); });
        app.reset();
        QSettings().clear();
        GlobalMenuState::shared().reload();
    }
    // The reference dynamic_cast throws if the backend is not a SessionShellBackend.
    GlobalAppState& session() const { return dynamic_cast<SessionShellBackend&>(app->backend()).session(); }
    QMainWindow* window() const { return app->window(); }

    // Presses a key as the keyboard does. A popup menu the key opens is noted and closed.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The 20 ms timer starts before the key, so a menu that runs its own event loop from
        // inside keyClick is still closed from within that loop; the class name of each popup
        // closed is kept in popups.
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popups << popup->metaObject()->className();
                popup->close();
            }
        });
        closer.start();
        // The key is sent to the QWindow rather than to a widget, so Qt delivers it to whatever
        // widget has focus, as a real keyboard would.
        QTest::keyClick(window()->windowHandle(), key, modifiers);
        QApplication::processEvents();
        closer.stop();
    }
    // The focus is on none of the toolbar's buttons.
    ::testing::AssertionResult focusOffTheToolbar() const {
        // Fails only when the focus widget lies inside the toolbar; having no focus at all counts
        // as success.
        QWidget* focus = QApplication::focusWidget();
        if (focus && app->toolbar()->isAncestorOf(focus))
            return ::testing::AssertionFailure() << "the focus is on the toolbar's " << focusName();
        return ::testing::AssertionSuccess();
    }
    // Looked up on every call, so it is null while no preview is shown; callers check for that.
    PlayerView* player() const { return findVisible<PlayerView>(QStringLiteral("previewPlayer")); }
    // Waits for the preview's player to show the video.
    bool playerReady() const {
        // Ready means the view, its player and a positive duration all exist.
        return waitFor([&] { return player() && player()->player() && player()->player()->duration() > 0; });
    }
    playback::PlaybackState playState() const {
        // Reads as Stopped when no player is present, so the playing checks fail instead of
        // dereferencing null.
        return player() && player()->player() ? player()->player()->playbackState() : playback::PlaybackState::Stopped;
    }
    // Space plays, and Space again pauses.
    void expectSpacePlaysAndPauses(const char* where) {
        SCOPED_TRACE(where);
        // The state is polled after each press rather than read at once.
        press(Qt::Key_Space);
        EXPECT_TRUE(waitFor([&] { return playState() == playback::PlaybackState::Playing; }))
            << "Space did not play (focus on " << focusName() << ")";
        press(Qt::Key_Space);
        EXPECT_TRUE(waitFor([&] { return playState() != playback::PlaybackState::Playing; }))
            << "Space did not pause (focus on " << focusName() << ")";
    }

    // Set by makeApp to the dialogs the app was given; not owned here.
    ScriptedUserDialogs* dialogs = nullptr;
    std::unique_ptr<NorvelinApp> app;
    // Class names of the popups press closed; tests clear it before each check that relies on it.
    QStringList popups;
};

TEST_F(WindowFocus, SpaceNeverPressesAToolbarButtonTheFocusFellOn) {
    const QString first = makeClip(QStringLiteral("first.mp4"));
    const QString second = makeClip(QStringLiteral("second.mp4"));
    // The window must open at its minimum size; nothing later in the test resizes it.
    ASSERT_EQ(window()->size(), NorvelinApp::kMinimumWindowSize);

    // --- At start: Space opens no menu.
    EXPECT_TRUE(focusOffTheToolbar()) << "at start";
    // Space before any video is open: any popup it opens is recorded by press.
    press(Qt::Key_Space);
    EXPECT_TRUE(popups.isEmpty()) << "Space at start opened " << popups.join(", ").toStdString();
    popups.clear();

    // --- A video from the start screen: the focus goes to the player.
    dialogs->openAnswers.push_back(first);
    // The queued path answers the open dialog this button brings up.
    click(waitForWidget(QStringLiteral("selectVideo")));
    ASSERT_TRUE(waitFor([&] { return app->backend().hasOpenVideo(); }));
    ASSERT_TRUE(playerReady());
    EXPECT_TRUE(focusOffTheToolbar()) << "after a video opened";
    expectSpacePlaysAndPauses("the first video");

    // --- Another video from the toolbar: Space does not ask for a video again.
    dialogs->openAnswers.push_back(second);
    // The replace button asks for a file again; the second queued path answers it, and the wait
    // checks the imported file name.
    click(app->toolbar()->replaceButton());
    ASSERT_TRUE(waitFor([&] { return session().importedVideo() && session().importedVideo()->fileName == "second.mp4"; }))
        << dialogs->asked.join('\n').toStdString();
    ASSERT_TRUE(playerReady());
    EXPECT_TRUE(focusOffTheToolbar()) << "after a video opened from the toolbar";
    // Questions are counted before Space, so a file dialog that Space reopens is caught even
    // though the scripted dialogs answer it without showing a window.
    const qsizetype questions = dialogs->asked.size();
    expectSpacePlaysAndPauses("the video opened from the toolbar");
    EXPECT_EQ(dialogs->asked.size(), questions) << "Space asked: " << dialogs->asked.last().toStdString();
    EXPECT_TRUE(popups.isEmpty()) << popups.join(", ").toStdString();

    // --- The Subtitle page with a long group: the focus goes to its event list, where Space plays too.
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Longa");
    // 1200 events, each 10 ms long and starting every 15 ms; for example i = 2 spans 30 to 40 ms.
    // That gives the list enough rows to scroll.
    for (int i = 0; i < 1200; ++i)
        group.document.events << SubtitleEvent(QUuid::createUuid(), Duration::fromMilliseconds(i * 15),
                                               Duration::fromMilliseconds(i * 15 + 10), QStringLiteral("Default"), {},
                                               SubtitleText::plain(QStringLiteral("Legenda %1").arg(i + 1)));
    // Added straight to the session, not through the UI, before the page opens.
    session().addSubtitleGroup(group);
    click(waitForWidget(QStringLiteral("menuRowSubtitle")));
    ASSERT_TRUE(waitForWidget(QStringLiteral("eventList")));
    // Once the page is open, the focus must land on its event list.
    EXPECT_TRUE(waitFor([] { return QApplication::focusWidget() == findVisible(QStringLiteral("eventList")); }))
        << "the page opened with the focus on " << focusName();
    expectSpacePlaysAndPauses("the event list");

    // --- Back from the page: the video stays open and Space plays.
    click(waitForWidget(QStringLiteral("pageBack")));
    // The back arrow must remove the subtitles page before the focus is checked.
    ASSERT_TRUE(waitFor([] { return !findVisible(QStringLiteral("subtitlesPage")); }));
    EXPECT_TRUE(focusOffTheToolbar()) << "after the page's back arrow";
    expectSpacePlaysAndPauses("after the back arrow");
    EXPECT_TRUE(app->backend().hasOpenVideo()) << "Space closed the video";

    // The same from the General page, whose content holds no player.
    click(waitForWidget(QStringLiteral("menuRowGeneral")));
    click(waitForWidget(QStringLiteral("pageBack")));
    // Back from the General page: the test waits until no back arrow is visible anywhere.
    ASSERT_TRUE(waitFor([] { return !findVisible(QStringLiteral("pageBack")); }));
    EXPECT_TRUE(focusOffTheToolbar()) << "after the General page's back arrow";
    // Two presses leave playback as it was; only that the video stays open is checked, since this
    // page holds no player.
    press(Qt::Key_Space);
    EXPECT_TRUE(app->backend().hasOpenVideo()) << "Space closed the video";
    press(Qt::Key_Space);

    // --- A click on a toolbar button leaves the focus where it was; Tab still reaches the buttons.
    auto* options = app->toolbar()->findChild<QToolButton*>(QStringLiteral("optionsMenuButton"));
    ASSERT_TRUE(options);
    popups.clear();
    // The options button opens a menu that may run its own loop inside click; the one-shot timer
    // closes it after 300 ms so that click returns.
    QTimer::singleShot(300, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    click(options);
    EXPECT_TRUE(focusOffTheToolbar()) << "after a click on the options button";
    bool reached = false;
    // Up to 60 Tab presses; reaching any widget inside the toolbar proves its buttons are still in
    // the tab chain.
    for (int i = 0; i < 60 && !reached; ++i) {
        press(Qt::Key_Tab);
        reached = app->toolbar()->isAncestorOf(QApplication::focusWidget());
    }
    EXPECT_TRUE(reached) << "Tab never reaches the toolbar";
}

// A clip whose embedded subtitle stream holds 1,200 events, so the page's lists scroll.
QString makeClipWithLongSubtitles(const QString& name) {
    const QString folder = test::sandboxRoot();
    QByteArray srt;
    // SRT time stamp with the minutes fixed at zero, so 1234 ms gives 00:00:01,234; the largest
    // stamp, 17995 + 10 ms, stays under a minute.
    const auto stamp = [](int ms) {
        return QStringLiteral("00:00:%1,%2").arg(ms / 1000, 2, 10, QLatin1Char('0')).arg(ms % 1000, 3, 10, QLatin1Char('0'));
    };
    // Each cue holds its number from 1, the time line and the text "Legenda n", then a blank line.
    for (int i = 0; i < 1200; ++i)
        srt += QStringLiteral("%1\n%2 --> %3\nLegenda %1\n\n").arg(i + 1).arg(stamp(i * 15), stamp(i * 15 + 10)).toUtf8();
    const QString srtPath = QDir(folder).filePath(QStringLiteral("long.srt"));
    EXPECT_TRUE(test::writeFile(srtPath, srt));
    const QString path = QDir(folder).filePath(name);
    QString err;
    // Maps the video, the audio and the SRT into one file and tags the subtitle stream with the
    // language por, so the clip carries an embedded subtitle stream.
    if (!test::runFfmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=20", "-f", "lavfi", "-i", "sine=f=440:d=20",
                          "-i", srtPath, "-map", "0:v", "-map", "1:a", "-map", "2:s", "-c:v", "libx264", "-pix_fmt",
                          "yuv420p", "-c:a", "aac", "-c:s", "srt", "-metadata:s:s:0", "language=por", "-shortest", path},
                         &err))
        ADD_FAILURE() << err.toStdString();
    return path;
}

// After each of the page's own controls and the player's seek bar, Space plays and pauses, Escape and
// Ctrl+A act on the page: the focus is left where these keys reach it, never on a button they press.
TEST_F(WindowFocus, SpaceEscapeAndCtrlAKeepWorkingOnTheSubtitlePageAfterItsControls) {
    // The queued answer is the path of the generated clip.
    dialogs->openAnswers.push_back(makeClipWithLongSubtitles(QStringLiteral("legendada.mkv")));
    click(waitForWidget(QStringLiteral("selectVideo")));
    ASSERT_TRUE(waitFor([&] { return app->backend().hasOpenVideo(); })) << dialogs->asked.join('\n').toStdString();
    ASSERT_TRUE(playerReady());
    // The test waits for the video to be complete and for background work to stop before it opens
    // the page.
    ASSERT_TRUE(waitFor([&] { return app->backend().hasCompleteVideo() && !app->backend().isBackgroundWorking(); }));
    click(waitForWidget(QStringLiteral("menuRowSubtitle")));
    // Both lambdas read the active group afresh on each call and give nullopt or 0 when no group
    // is active.
    const auto activeKind = [&] {
        const auto group = session().activeSubtitleGroup();
        return group ? std::optional(group->origin.kind) : std::nullopt;
    };
    const auto activeEvents = [&] {
        const auto group = session().activeSubtitleGroup();
        return group ? group->document.events.size() : 0;
    };
    // The embedded stream's group must be active with all 1200 cues before any situation runs.
    ASSERT_TRUE(waitFor([&] { return activeKind() == SubtitleGroupOrigin::Kind::embedded && activeEvents() == 1200; }))
        << "the embedded stream's group is not the active one";
    ASSERT_TRUE(waitForWidget(QStringLiteral("editableCopyButton")));

    // A dialog a key opened is noted and closed, so the next key reaches the window.
    QStringList opened;
    // Only the create-group dialog is handled: its name goes into opened, its cancel button is
    // clicked, and the test waits until it is hidden.
    const auto closeDialog = [&] {
        if (findVisible(QStringLiteral("createGroupDialog"))) {
            opened << QStringLiteral("createGroupDialog");
            click(findVisible(QStringLiteral("cancelGroupName")));
            waitFor([] { return !findVisible(QStringLiteral("createGroupDialog")); });
        }
    };
    // A key on the page, followed by closing any dialog it opened, so the next key reaches the
    // main window.
    const auto keyOnPage = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        press(key, modifiers);
        closeDialog();
    };

    struct Situation {
        const char* name;
        std::function<void()> reach;
    };
    // The situations run in this order and build on one another: the copy made by the first is the
    // one the picker chooses later, and each leaves the focus wherever its last control put it.
    const Situation situations[] = {
        {"after \"Criar cópia editável\"",
         [&] {
             click(findVisible(QStringLiteral("editableCopyButton")));
             ASSERT_TRUE(waitFor([&] { return activeKind() == SubtitleGroupOrigin::Kind::embeddedCopy; }))
                 << "the copy is not the active group";
             ASSERT_TRUE(waitFor([] { return !findVisible(QStringLiteral("editableCopyButton")); }));
         }},
        {"after the \"+\" group dialog closes",
         [&] {
             // The dialog must be active before the cancel click, and the main window active again
             // afterwards, so the following keys reach the window.
             click(waitForWidget(QStringLiteral("newGroupButton")));
             QWidget* dialog = waitForWidget(QStringLiteral("createGroupDialog"));
             ASSERT_TRUE(dialog && QTest::qWaitForWindowActive(dialog, test::kPatientMs)) << "the dialog did not come to the front";
             click(waitForWidget(QStringLiteral("cancelGroupName")));
             ASSERT_TRUE(waitFor([] { return !findVisible(QStringLiteral("createGroupDialog")); }));
             ASSERT_TRUE(QTest::qWaitForWindowActive(window(), test::kPatientMs));
         }},
        {"after \"Criar grupo\" in the \"+\" group dialog",
         [&] {
             click(waitForWidget(QStringLiteral("newGroupButton")));
             QWidget* dialog = waitForWidget(QStringLiteral("createGroupDialog"));
             ASSERT_TRUE(dialog && QTest::qWaitForWindowActive(dialog, test::kPatientMs)) << "the dialog did not come to the front";
             click(waitForWidget(QStringLiteral("confirmGroupName")));
             ASSERT_TRUE(waitFor([] { return !findVisible(QStringLiteral("createGroupDialog")); }));
             ASSERT_TRUE(QTest::qWaitForWindowActive(window(), test::kPatientMs));
             ASSERT_TRUE(waitFor([&] { return activeKind() == SubtitleGroupOrigin::Kind::manual; }))
                 << "the new group is not the active one";
         }},
        {"after the copy is chosen in the group picker with the mouse",
         [&] {
             auto* picker = findVisible<QComboBox>(QStringLiteral("groupPicker"));
             ASSERT_TRUE(picker);
             // The name of the last embedded copy in the session is the one searched for in the
             // picker.
             QString copyName;
             for (const SubtitleGroup& group : session().subtitleGroups())
                 if (group.origin.kind == SubtitleGroupOrigin::Kind::embeddedCopy) copyName = group.name;
             const int row = picker->findText(copyName);
             ASSERT_GE(row, 0) << "the picker does not offer the copy";
             click(picker);
             QAbstractItemView* choices = picker->view();
             ASSERT_TRUE(waitFor([&] { return choices->isVisible(); })) << "the picker's list did not open";
             // The list takes a click only once the one that opened it is over: it is clicked until it closes.
             const QPoint at = choices->visualRect(picker->model()->index(row, 0)).center();
             ASSERT_TRUE(waitFor(
                 [&] {
                     if (choices->isVisible()) clickAt(choices->viewport(), at);
                     return !choices->isVisible();
                 }))
                 << "the click in the picker's list chose nothing";
             ASSERT_TRUE(waitFor([&] { return activeKind() == SubtitleGroupOrigin::Kind::embeddedCopy; }))
                 << "the copy is not the active group";
         }},
        {"after a click on the seek bar",
         [&] {
             QSlider* seek = player()->seekSlider();
             const qint64 before = player()->player()->position();
             // Clicks three quarters of the way along the slider, for example at x = 300 on a
             // slider 400 wide; any change of position counts as a seek.
             clickAt(seek, QPoint(seek->width() * 3 / 4, seek->height() / 2));
             ASSERT_TRUE(waitFor([&] { return player()->player()->position() != before; }))
                 << "the click did not seek";
         }},
    };
    // Each situation is reached first, then Space, Ctrl+A and Escape are checked with the focus it
    // left behind.
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        opened.clear();
        popups.clear();
        situation.reach();
        // An ASSERT inside reach only returns from the lambda, so the test stops here after a
        // fatal failure.
        if (HasFatalFailure()) return;

        expectSpacePlaysAndPauses(situation.name);
        closeDialog();
        EXPECT_TRUE(popups.isEmpty() && opened.isEmpty())
            << "Space opened " << (popups + opened).join(", ").toStdString() << " (focus on " << focusName() << ")";

        // all is read before Ctrl+A; the check expects every event of the active group to end up
        // selected.
        const qsizetype all = activeEvents();
        keyOnPage(Qt::Key_A, Qt::ControlModifier);
        EXPECT_TRUE(waitFor([&] { return session().selectedSubtitleEventIds().size() == all; }))
            << "Ctrl+A selected " << session().selectedSubtitleEventIds().size() << " of " << all << " events (focus on "
            << focusName() << ")";
        // A new group has nothing to select.
        if (session().selectedSubtitleEventIds().isEmpty() && all > 0) {
            const auto group = session().activeSubtitleGroup();
            ASSERT_TRUE(group && !group->document.events.isEmpty());
            // Selects the sixth event so Escape has a selection to clear; this needs the group to
            // hold at least six events.
            session().selectSubtitleEvent(group->document.events[5].id, false, false);
        }
        // Escape must clear the selection, whatever control held the focus.
        keyOnPage(Qt::Key_Escape, Qt::NoModifier);
        EXPECT_TRUE(waitFor([&] { return session().selectedSubtitleEventIds().isEmpty(); }))
            << "Escape left " << session().selectedSubtitleEventIds().size() << " events selected (focus on "
            << focusName() << ")";
    }
}

} // namespace
