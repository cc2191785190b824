// The preview's decisions, run against a stand-in player: which file plays, the proxy fallback,
// item swaps, the playback time and current event, seeks and the picture's rectangle.
#include "FakePreviewPlayer.h"
#include "PreviewFixture.h"

#include "features/preview/VideoPreviewModel.h"
#include "model/CaptionAppearanceOverride.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

namespace norvelin::test {
namespace {

// Fixture for the preview tests: each test drives the model by opening files through the inherited
// state helpers and by answering the backend's pending checks and proxies by hand, so every
// asynchronous step happens only when a test says so.
class PreviewModelTest : public PreviewStateTest {
protected:
    // Declared before the model because members are built in declaration order and the model takes
    // a reference to it; the model is also destroyed first, so it never outlives this backend.
    FakePreviewBackend backend;
    // Counts calls of the callback given to the model below; the caption-click test expects
    // exactly one after a tapped event is selected.
    int editorOpened = 0;
    // Built with the fixture's state, the backend above and a callback that only bumps the
    // counter, so a test can see that the model asked for the editor.
    std::unique_ptr<VideoPreviewModel> model =
        std::make_unique<VideoPreviewModel>(*state, backend, [this] { ++editorOpened; });

    // Opens a file and lets the preview appear; the check for that file is then pending.
    void openAndAppear(const QString& name) {
        open(name);
        // The file must be open before appear(), since appear() is what starts the load for
        // whatever video is open then.
        model->appear();
    }
    // Answers the pending check as playable so the model makes its player, and returns the
    // backend's most recently made player for the test to drive.
    FakePreviewPlayer* showPlaying(const QString& name) {
        openAndAppear(name);
        backend.answerPlayable(pathOf(name), true);
        return backend.last();
    }
};

// A file whose own name ends in "-preview" is expected to get a player with no check; any other
// file waits in the loading state for the backend's answer.
TEST_F(PreviewModelTest, PreviewClipsPlayAtOnceAndEverythingElseIsChecked) {
    struct Case {
        const char* relative;
        bool direct;
    };
    const Case cases[] = {
        {"clip-preview.mp4", true},
        {"clip-Preview.mp4", false},       // the test is case-sensitive
        {"a-preview./b.mp4", false},       // a folder's name does not count
        {"video.mp4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        // A fresh backend and model per case keep the counts of checks and made players at zero at
        // the start of each case.
        FakePreviewBackend fresh;
        VideoPreviewModel m(*state, fresh);
        open(QString::fromLatin1(c.relative));
        m.appear();
        // One check for an ordinary file, none for a preview clip.
        EXPECT_EQ(fresh.checked.size(), c.direct ? 0 : 1);
        EXPECT_EQ(m.player() != nullptr, c.direct);
        // A direct clip has its player at once, so it is never loading; every other case still
        // waits for its check.
        EXPECT_EQ(m.isPlayerLoading(), !c.direct);
    }
}

TEST_F(PreviewModelTest, PlayableVideoGetsOnePausedPlayerWithItsTimeObserver) {
    openAndAppear(QStringLiteral("a.mp4"));
    EXPECT_TRUE(model->isPlayerLoading());
    EXPECT_EQ(model->player(), nullptr);
    // Only this answer makes the player; until then player() stays null.
    backend.answerPlayable(pathOf("a.mp4"), true);
    ASSERT_NE(model->player(), nullptr);
    EXPECT_FALSE(model->isPlayerLoading());
    EXPECT_EQ(model->activePlayerPath(), pathOf("a.mp4"));
    // The new player starts paused: the model never calls play on it.
    EXPECT_EQ(backend.last()->playCalls, 0);
    EXPECT_EQ(backend.last()->observers.size(), 1);
    EXPECT_DOUBLE_EQ(backend.last()->observerInterval, 0.05);

    // Appearing again on the same file changes nothing.
    model->appear();
    // A second appear() on the same open file makes no second player and sends no second check.
    EXPECT_EQ(backend.made.size(), 1);
    EXPECT_EQ(backend.checked.size(), 1);
}

TEST_F(PreviewModelTest, UnplayableVideoPlaysThroughItsProxyAndALaterMoveLoadsAnew) {
    openAndAppear(QStringLiteral("a.avi"));
    backend.answerPlayable(pathOf("a.avi"), false);
    // An unplayable answer asks the backend for exactly one proxy of the open file, and the model
    // keeps loading meanwhile.
    ASSERT_EQ(backend.proxied, QStringList{pathOf("a.avi")});
    EXPECT_TRUE(model->isPlayerLoading());
    backend.answerProxy(pathOf("a.avi"), pathOf("a-proxy.mp4"));
    ASSERT_NE(model->player(), nullptr);
    // The player is made from the proxy's path, not from the open file's.
    EXPECT_EQ(backend.madePaths, QStringList{pathOf("a-proxy.mp4")});
    EXPECT_EQ(model->activePlayerPath(), pathOf("a-proxy.mp4"));
    EXPECT_FALSE(model->isPlayerLoading());

    // The player shows the proxy, not the open file: moving the session starts a new load.
    moveToCopy(QStringLiteral("copy.avi"));
    // Because the player shows the proxy, its item is not swapped for the copy; instead a check
    // for the copy is sent.
    EXPECT_TRUE(backend.last()->replacedWith.isEmpty());
    EXPECT_EQ(backend.checked.last(), pathOf("copy.avi"));
}

// Both routes to a proxy, a failed probe and a plain not-playable answer, are run; a failed proxy
// must leave no player, stop loading and give a non-empty message.
TEST_F(PreviewModelTest, AFailedProxyShowsAMessageOnceAndIsNotMadeAgain) {
    for (const bool probeFails : {false, true}) {
        SCOPED_TRACE(probeFails ? "probe fails" : "not playable");
        FakePreviewBackend fresh;
        VideoPreviewModel m(*state, fresh);
        open(probeFails ? QStringLiteral("broken.mp4") : QStringLiteral("odd.avi"));
        m.appear();
        // The path comes from the state's imported video, which is the path the model checks.
        const QString path = state->importedVideo()->url.toLocalFile();
        if (probeFails) fresh.answerPlayable(path, std::unexpected(QStringLiteral("Invalid data")));
        else fresh.answerPlayable(path, false);
        fresh.answerProxy(path, std::unexpected(QStringLiteral("ffmpeg failed")));
        // Still one proxy request after the failure: the model does not ask again.
        EXPECT_EQ(fresh.proxied.size(), 1);
        EXPECT_EQ(m.player(), nullptr);
        EXPECT_FALSE(m.isPlayerLoading());
        ASSERT_TRUE(m.loadFailure().has_value());
        EXPECT_FALSE(m.loadFailure()->isEmpty());
    }
}

// Two checks run at once; the one for the file no longer open must not install a player even when
// its answer comes last.
TEST_F(PreviewModelTest, OnlyTheLoadOfTheVideoOpenNowInstallsItsPlayer) {
    openAndAppear(QStringLiteral("first.mp4"));
    open(QStringLiteral("second.mp4")); // no player yet: a second load starts
    EXPECT_EQ(backend.checked, (QStringList{pathOf("first.mp4"), pathOf("second.mp4")}));
    backend.answerPlayable(pathOf("second.mp4"), true);
    EXPECT_FALSE(model->isPlayerLoading());
    // An answer for a file that is no longer open is dropped; the second file's player stays.
    backend.answerPlayable(pathOf("first.mp4"), true); // ends last, but its video is gone
    EXPECT_EQ(backend.madePaths, QStringList{pathOf("second.mp4")});
    EXPECT_EQ(model->activePlayerPath(), pathOf("second.mp4"));

}

// Until players can be made without holding the window (the warm-up still starting the media
// framework), the preview shows its loading state and makes none; then only the video open by then loads.
// A warm-up far slower than it should be is no video that cannot play: the preview says it is late.
TEST_F(PreviewModelTest, NoPlayerIsMadeBeforePlayersCanBeMade) {
    // Each case opens one or two files while the backend holds players back, optionally with the
    // warm-up marked late.
    struct Case {
        const char* name;
        QStringList opened;
        // False for preview clips, which skip the check; then the player appears as soon as
        // players are released.
        bool checked; // a check comes before the player
        bool late = false;
    };
    const Case cases[] = {
        {"a video", {"a.mp4"}, true},
        {"a preview clip", {"clip-preview.mp4"}, false},
        {"another video opened meanwhile", {"a.mp4", "b.mp4"}, true},
        {"a video, the warm-up late", {"a.mp4"}, true, true},
        {"a preview clip, the warm-up late", {"clip-preview.mp4"}, false, true},
        {"another video opened while the warm-up is late", {"a.mp4", "b.mp4"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePreviewBackend held;
        // While held, the model must neither check nor make anything, only show its loading state.
        held.holdPlayers = true;
        held.lateStart = c.late;
        VideoPreviewModel m(*state, held);
        open(c.opened.first());
        m.appear();
        for (const QString& name : c.opened.mid(1)) open(name);
        EXPECT_TRUE(m.isPlayerLoading());
        // The late flag is reported only in the cases that set lateStart, and never as a load
        // failure.
        EXPECT_EQ(m.isPlayerStartLate(), c.late);
        EXPECT_FALSE(m.loadFailure().has_value());
        EXPECT_TRUE(held.checked.isEmpty());
        EXPECT_TRUE(held.made.isEmpty());
        // Releasing lets only the file open now load: with two files opened, just the second is
        // checked and made.
        held.releasePlayers();
        // Once players can be made, the model no longer reports a late start.
        EXPECT_FALSE(m.isPlayerStartLate());
        const QString path = pathOf(c.opened.last());
        if (c.checked) {
            EXPECT_EQ(held.checked, QStringList{path});
            EXPECT_TRUE(m.isPlayerLoading());
            held.answerPlayable(path, true);
        }
        // In every case exactly one player is made, for the last file opened.
        EXPECT_EQ(held.madePaths, QStringList{path});
        EXPECT_EQ(m.activePlayerPath(), path);
        EXPECT_FALSE(m.isPlayerLoading());
        open(QStringLiteral("none.mp4")); // the next case opens its own
    }
}

// A proxy that arrives after another file was opened is thrown away, and the newer file's own
// check still decides.
TEST_F(PreviewModelTest, AProxyMadeForAVideoNoLongerOpenIsNotInstalled) {
    openAndAppear(QStringLiteral("third.avi"));
    backend.answerPlayable(pathOf("third.avi"), false);
    open(QStringLiteral("fourth.mp4"));
    // The proxy answer for the third file comes while the fourth is open, so nothing is made from
    // it.
    backend.answerProxy(pathOf("third.avi"), pathOf("third-proxy.mp4"));
    EXPECT_TRUE(backend.made.isEmpty());
    EXPECT_TRUE(model->isPlayerLoading()); // the fourth's own load still runs
    backend.answerPlayable(pathOf("fourth.mp4"), true);
    EXPECT_EQ(model->activePlayerPath(), pathOf("fourth.mp4"));
    EXPECT_FALSE(model->isPlayerLoading());
}

// Moving the session to a copy keeps the one player: its item is replaced, and it is seeked to the
// old time and resumed only if it was playing.
TEST_F(PreviewModelTest, MovingTheSessionSwapsTheItemKeepingPositionAndPlayState) {
    struct Case {
        double position;
        bool playing;
        double expectedSeek;
    };
    // The third case shows that a negative time is clamped: the player reads -1 but the seek goes
    // to 0.
    for (const Case c : {Case{12.3, true, 12.3}, Case{12.3, false, 12.3}, Case{-1.0, true, 0.0}, Case{0.0, false, 0.0}}) {
        SCOPED_TRACE(testing::Message() << c.position << (c.playing ? " playing" : " paused"));
        FakePreviewBackend fresh;
        VideoPreviewModel m(*state, fresh);
        open(QStringLiteral("work.mp4"));
        m.appear();
        fresh.answerPlayable(pathOf("work.mp4"), true);
        FakePreviewPlayer* player = fresh.last();
        // Set directly on the player so the model reads them at the move, as if the video had been
        // playing there.
        player->time = c.position;
        player->playing = c.playing;
        // The copy's name ends in .mp4, so the same player can show it with no new check.
        moveToCopy(QStringLiteral("copied.mp4"));
        EXPECT_EQ(fresh.made.size(), 1); // same player
        EXPECT_EQ(player->replacedWith, QStringList{pathOf("copied.mp4")});
        EXPECT_EQ(m.activePlayerPath(), pathOf("copied.mp4"));
        // Exactly one seek is sent, carrying the time read before the swap.
        ASSERT_EQ(player->seeks.size(), 1);
        EXPECT_DOUBLE_EQ(player->seeks.first(), c.expectedSeek);
        EXPECT_EQ(player->observers.size(), 1); // the observer stays
        // Written to 99 first, so the check below proves that completing the seek wrote its
        // target, not a leftover value.
        state->setPlaybackTime(99);
        player->completeSeeks();
        EXPECT_DOUBLE_EQ(state->playbackTime(), c.expectedSeek);
        // play is called once when the old player was playing; a paused one stays paused.
        EXPECT_EQ(player->playCalls, c.playing ? 1 : 0);
    }
}

// Opening a different file drops the old player at once and starts from zero through a new check,
// for both a playable second file and one that needs a proxy.
TEST_F(PreviewModelTest, AnotherVideoStartsAtZeroThroughTheCheckNeverInTheLastPlayer) {
    struct Case {
        const char* second;
        bool playable;
    };
    for (const Case c : {Case{"second.mp4", true}, Case{"second.avi", false}}) {
        SCOPED_TRACE(c.second);
        FakePreviewBackend fresh;
        VideoPreviewModel m(*state, fresh);
        open(QStringLiteral("first.mp4"));
        m.appear();
        fresh.answerPlayable(pathOf("first.mp4"), true);
        FakePreviewPlayer* first = fresh.last();
        first->time = 5;
        first->playing = true;
        // Playback time starts at 5 so the check after the open shows it was reset to 0.
        state->setPlaybackTime(5);

        const QString second = pathOf(QString::fromLatin1(c.second));
        open(QString::fromLatin1(c.second));
        // The last video's player goes at once; the new one is checked as from the start screen.
        EXPECT_EQ(m.player(), nullptr);
        EXPECT_TRUE(m.isPlayerLoading());
        EXPECT_EQ(fresh.checked.last(), second);
        // The old file's time is not carried over to a different file.
        EXPECT_DOUBLE_EQ(state->playbackTime(), 0);
        fresh.answerPlayable(second, c.playable);
        if (!c.playable) {
            ASSERT_EQ(fresh.proxied, QStringList{second});
            fresh.answerProxy(second, pathOf("second-proxy.mp4"));
        }
        // One player for the first file and one for the second: the first is never reused.
        ASSERT_EQ(fresh.made.size(), 2);
        EXPECT_EQ(m.player(), fresh.last());
        EXPECT_EQ(m.activePlayerPath(), c.playable ? second : pathOf("second-proxy.mp4"));
        // The new player is neither seeked nor started; it opens paused at its beginning.
        EXPECT_TRUE(fresh.last()->seeks.isEmpty());
        EXPECT_EQ(fresh.last()->playCalls, 0);
        EXPECT_FALSE(m.isPlayerLoading());
        EXPECT_DOUBLE_EQ(state->playbackTime(), 0);
    }
}

// Closing the video must drop the player and clear the active path.
TEST_F(PreviewModelTest, ClosingTheVideoDropsThePlayerAndItsObserver) {
    FakePreviewPlayer* player = showPlaying(QStringLiteral("a.mp4"));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->observers.size(), 1);
    // Setting no imported video is how the state closes the file.
    state->setImportedVideo(std::nullopt);
    EXPECT_EQ(model->player(), nullptr);
    EXPECT_FALSE(model->activePlayerPath().has_value());
}

// Events are matched with inclusive start and end, and when several cover the time, the earliest
// in the group's list wins, not the latest start.
TEST_F(PreviewModelTest, TheCurrentEventIsTheFirstInListOrderUnderThePlayhead) {
    showPlaying(QStringLiteral("a.mp4"));
    // No active group: no event.
    model->updateCurrentEvent(1);
    EXPECT_FALSE(model->currentEvent().has_value());

    // Order A, B, C, D: at 2.55 B, C and D all cover the time; B comes first in the list and is
    // chosen over D, whose span is tighter.
    const SubtitleGroup group = groupOf({timedEvent(1, 2, "A"), timedEvent(2, 3, "B"), timedEvent(2.5, 4, "C"),
                                         timedEvent(2.4, 2.6, "D")});
    state->addSubtitleGroup(group);
    struct Case {
        double t;
        const char* text; // nullptr: none
    };
    // At 2.0 both A (ends at 2) and B (starts at 2) cover it and A wins by list order; at 4.0 C
    // still shows because its end is inclusive; 4.01 is past every end.
    const Case cases[] = {{0.5, nullptr}, {1.0, "A"}, {2.0, "A"}, {2.000001, "B"}, {2.55, "B"}, {3.5, "C"},
                          {4.0, "C"},    {4.01, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        model->updateCurrentEvent(c.t);
        if (!c.text) {
            EXPECT_FALSE(model->currentEvent().has_value());
        } else {
            ASSERT_TRUE(model->currentEvent().has_value());
            EXPECT_EQ(model->currentEvent()->text.plainText(), QString::fromLatin1(c.text));
        }
    }
}

// One player tick must write the playback time before the current event is updated.
TEST_F(PreviewModelTest, ATickWritesThePlaybackTimeThenTheEvent) {
    FakePreviewPlayer* player = showPlaying(QStringLiteral("a.mp4"));
    state->addSubtitleGroup(groupOf({timedEvent(1, 2, "A")}));
    // Starts true so the test fails if the time-changed signal never fires at all.
    bool eventKnownWhenTimeWritten = true;
    // The model is the connection's context, so the connection goes when the model does.
    QObject::connect(state.get(), &GlobalAppState::playbackTimeChanged, model.get(),
                     [&] { eventKnownWhenTimeWritten = model->currentEvent().has_value(); });
    player->tick(1.5);
    EXPECT_DOUBLE_EQ(state->playbackTime(), 1.5);
    // Inside the handler for the time change, the event at 1.5 was not yet known.
    EXPECT_FALSE(eventKnownWhenTimeWritten);
    EXPECT_TRUE(model->currentEvent().has_value());
}

// A seek request is sent to the player clamped to the video's length and then cleared from the
// state, so the same time can be requested again.
TEST_F(PreviewModelTest, SeekRequestsAreCarriedOutClampedAndCleared) {
    FakePreviewPlayer* player = showPlaying(QStringLiteral("a.mp4"));
    player->length = 30;
    state->addSubtitleGroup(groupOf({timedEvent(4, 6, "A")}));

    // The state is cleared after each request, so the second identical value is a fresh change and
    // is carried out too.
    state->setSeekToTime(5);
    state->setSeekToTime(5); // the same time twice is carried out twice
    EXPECT_FALSE(state->seekToTime().has_value());
    EXPECT_EQ(player->seeks, (QList<double>{5, 5}));
    player->completeSeeks();
    EXPECT_DOUBLE_EQ(state->playbackTime(), 5);
    ASSERT_TRUE(model->currentEvent().has_value());

    // Below zero clamps to 0, past the length 30 clamps to 30, and a NaN time becomes 0.
    state->setSeekToTime(-3);
    state->setSeekToTime(1000);
    state->setSeekToTime(std::nan(""));
    // The first two seeks were the pair of 5s, so these are the next three.
    EXPECT_EQ(player->seeks.mid(2), (QList<double>{0, 30, 0}));

    // Before the player knows its length, the open video's duration bounds it.
    player->length = 0;
    state->setSeekToTime(1000);
    // With the player's length 0, the fixture's open video duration is used, which this test
    // expects to be 60.
    EXPECT_DOUBLE_EQ(player->seeks.last(), 60);

    // A completion that comes after a later seek still writes its own target.
    state->setSeekToTime(4.5);
    state->setSeekToTime(10);
    player->completeSeeks();
    // Both 4.5 and 10 were sent before either completed; the playback time ends on 10.
    EXPECT_DOUBLE_EQ(state->playbackTime(), 10);
}

// A seek asked for while no player exists is not kept for the player made later.
TEST_F(PreviewModelTest, ASeekWithoutAPlayerIsDroppedAndCleared) {
    openAndAppear(QStringLiteral("a.mp4")); // still loading
    // The request is still cleared from the state even though nothing carries it out.
    state->setSeekToTime(3);
    EXPECT_FALSE(state->seekToTime().has_value());
    backend.answerPlayable(pathOf("a.mp4"), true);
    // The player made after the answer starts with no pending seek.
    EXPECT_TRUE(backend.last()->seeks.isEmpty());
}

// Scale is the smaller of w/vw and h/vh, and the scaled picture is centred in the free axis; any
// zero, NaN or infinite size gives a null rectangle.
TEST_F(PreviewModelTest, ThePictureIsFittedAndCentredAndNeverNotANumber) {
    struct Case {
        double vw, vh, w, h;
        QRectF expected;
    };
    // First case: scale = min(1000/1920, 1000/1080) = 0.5208; height 1080 × 0.5208 = 562.5, y =
    // (1000 − 562.5) / 2 = 218.75. Second: scale = 500/1080 = 0.4630, width 888.89, x = (2000 −
    // 888.89) / 2 = 555.56.
    const Case cases[] = {
        {1920, 1080, 1000, 1000, QRectF(0, 218.75, 1000, 562.5)},
        {1920, 1080, 2000, 500, QRectF(555.5555555, 0, 888.8888888, 500)},
        {1920, 1080, 1920, 1080, QRectF(0, 0, 1920, 1080)},
        {1080, 1920, 1000, 1000, QRectF(218.75, 0, 562.5, 1000)},
        {1920, 0, 1000, 1000, QRectF()},
        {0, 1080, 1000, 1000, QRectF()},
        {1920, 1080, 0, 500, QRectF()},
        {1920, 1080, 500, 0, QRectF()},
        {std::nan(""), 1080, 500, 500, QRectF()},
        {1920, 1080, std::numeric_limits<double>::infinity(), 500, QRectF()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vw << "x" << c.vh << " in " << c.w << "x" << c.h);
        // fittedRect is static, so it is tested without a player or open video.
        const QRectF r = VideoPreviewModel::fittedRect(c.vw, c.vh, c.w, c.h);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-4);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-4);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-4);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-4);
    }
    // videoDisplayRect takes the video's size from the state; with no file open there is none.
    EXPECT_TRUE(model->videoDisplayRect(1000, 1000).isNull()); // no open video
    // Opening with both extra arguments at zero must also give the null rectangle, matching the
    // zero cases above.
    open(QStringLiteral("a.mp4"), 0, 0);
    EXPECT_TRUE(model->videoDisplayRect(1000, 1000).isNull());
}

// The shown caption takes its text and look from the store: override tags go, the event's own
// overrides win over the group's style, and a click selects only that event.
TEST_F(PreviewModelTest, TheShownCaptionFollowsTheStoreAndAClickSelectsItsEventAlone) {
    FakePreviewPlayer* player = showPlaying(QStringLiteral("a.mp4"));
    // The {\an8} tag must not reach the shown text, and \N becomes a real line break.
    SubtitleGroup group = groupOf({timedEvent(1, 2, "{\\an8}Olá\\Nmundo"), timedEvent(3, 4, "B"), timedEvent(5, 6, "C")});
    CaptionAppearanceOverride red;
    red.textColor = CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex(QStringLiteral("#FF0000")));
    // Only the text colour is overridden on the first event, so every other field of the look
    // comes from the group's default style.
    group.document.events[0].appearanceOverride = red;
    state->addSubtitleGroup(group);
    player->tick(1.5);
    auto shown = model->displayedCaption();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->text, QStringLiteral("Olá\nmundo"));
    EXPECT_EQ(shown->look.textColor, CaptionColor::fromHex(QStringLiteral("#FF0000")));
    // The font was not overridden, so it falls back to the group's default.
    EXPECT_EQ(shown->look.fontFamily, group.defaultStyle.fontFamily);

    // An edit of the group's look shows without a time update.
    CaptionAppearance look = group.defaultStyle;
    look.positionY = 0.5;
    state->setActiveGroupDefaultStyle(look);
    EXPECT_DOUBLE_EQ(model->displayedCaption()->look.positionY, 0.5);

    // Events 1 and 2 are selected first, the second with its first flag set, so the tap must
    // replace a selection of two.
    state->selectSubtitleEvent(eventIdAt(group, 1), false, false);
    state->selectSubtitleEvent(eventIdAt(group, 2), true, false);
    // Uses the event carried by the caption read at time 1.5.
    model->selectTappedEvent(shown->event);
    // Only the tapped event remains selected.
    EXPECT_EQ(state->selectedSubtitleEventIds(), QSet<QUuid>{eventIdAt(group, 0)});
    EXPECT_EQ(editorOpened, 1);
    EXPECT_TRUE(player->seeks.isEmpty()); // nothing is seeked

    // Deleting the group takes the caption away before the next time update.
    state->removeSubtitleGroup(group.id);
    EXPECT_FALSE(model->displayedCaption().has_value());
}

// The picture is drawn again when the shown caption's event changes, or the group's look, or an event
// is added or moved under the paused playhead (no time update would find it): not for an edit that
// leaves what is under the playhead as it was.
TEST_F(PreviewModelTest, AnEditRedrawsTheCaptionOnlyWhenItChangesWhatIsUnderThePlayhead) {
    // Each case's edit changes the state seen by the next, so the cases must run in this order;
    // the playhead stays at 1.5 throughout.
    FakePreviewPlayer* player = showPlaying(QStringLiteral("a.mp4"));
    const SubtitleGroup group = groupOf({timedEvent(1, 2, "A"), timedEvent(3, 4, "B"), timedEvent(5, 6, "C")});
    state->addSubtitleGroup(group);
    player->tick(1.5);
    ASSERT_EQ(model->displayedCaption()->text, "A");
    // Changes only the text of the event now at that index in the active group.
    const auto edited = [&](int index, const QString& text) {
        SubtitleEvent e = state->activeSubtitleGroup()->document.events.at(index);
        e.text = SubtitleText::plain(text);
        state->updateSubtitleEvent(group.id, e);
    };
    // Changes the times of every event whose plain text matches; each match goes back to the store
    // on its own.
    const auto retimed = [&](const QString& text, double start, double end) {
        const QList<SubtitleEvent> events = state->activeSubtitleGroup()->document.events;
        for (SubtitleEvent e : events) {
            if (e.text.plainText() != text) continue;
            // The conversion result is dereferenced directly, so these times must be ones it
            // accepts.
            e.start = *Duration::fromSecondsDouble(start);
            e.end = *Duration::fromSecondsDouble(end);
            state->updateSubtitleEvent(group.id, e);
        }
    };
    // Inserts at a list position, which decides whether the new event comes before or after the
    // one shown.
    const auto added = [&](qsizetype position, double start, double end, const QString& text) {
        state->insertSubtitleEvent(group.id, position, timedEvent(start, end, text));
    };
    // Each case gives the edit, how many redraw signals it must cause, and the text shown
    // afterwards.
    struct Case {
        const char* name;
        std::function<void()> edit;
        int redraws;
        std::optional<QString> shown;
    };
    // Trace: after A is removed the list is B2, D, N, M. Moving B2 to 1–2 puts index 0 over the
    // playhead and it wins; moving M there changes nothing, as N is earlier; moving D there wins,
    // as index 1 is before N.
    const QList<Case> cases = {
        {"another event's text", [&] { edited(1, "B2"); }, 0, "A"},
        {"another event removed", [&] { state->removeSubtitleEvents(group.id, {eventIdAt(group, 2)}); }, 0, "A"},
        {"the shown event's text", [&] { edited(0, "A2"); }, 1, "A2"},
        {"the group's look", [&] { state->setActiveGroupDefaultStyle(group.defaultStyle); }, 1, "A2"},
        {"the shown event removed", [&] { state->removeSubtitleEvents(group.id, {eventIdAt(group, 0)}); }, 1, std::nullopt},
        {"an event added away from the playhead", [&] { added(1, 7, 8, "D"); }, 0, std::nullopt},
        {"an event added under the playhead", [&] { added(2, 1, 2, "N"); }, 1, "N"},
        {"an event added under it after the shown one", [&] { added(3, 1.2, 1.8, "M"); }, 0, "N"},
        {"an event moved under it before the shown one", [&] { retimed("B2", 1, 2); }, 1, "B2"},
        {"the shown event moved away", [&] { retimed("B2", 3, 4); }, 1, "N"},
        {"an event after the shown one moved away", [&] { retimed("M", 7, 8); }, 0, "N"},
        {"an event moved under it after the shown one", [&] { retimed("M", 1.4, 1.6); }, 0, "N"},
        {"an event moved under it before the shown one, added before it", [&] { retimed("D", 1.4, 1.6); }, 1, "D"},
    };
    // The spy is new per case, so each count covers only that case's edit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // currentEventChanged is the signal counted as a redraw.
        QSignalSpy redraws(model.get(), &VideoPreviewModel::currentEventChanged);
        c.edit();
        EXPECT_EQ(redraws.count(), c.redraws);
        const auto shown = model->displayedCaption();
        // Compares as optional text so an expected empty caption is checked as well.
        EXPECT_EQ(shown ? std::optional(shown->text) : std::nullopt, c.shown);
    }
}

// Another active group (picked, or new and so made active) shows its caption for the playback time at
// once: a paused player sends no time update that would look it up.
TEST_F(PreviewModelTest, AnotherActiveGroupShowsItsCaptionAtOnceWhetherPausedOrPlaying) {
    // Length 30 keeps the seek to 3.5 inside the clamp.
    FakePreviewPlayer* player = showPlaying(QStringLiteral("a.mp4"));
    player->length = 30;
    // Runs once paused and once playing; groups added in the first pass remain in the state for
    // the second.
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        // Each group has an event over 3.5, except the gap group, whose only event starts at 5.
        const SubtitleGroup pt = groupOf({timedEvent(1, 2, "Olá"), timedEvent(3, 4, "Tchau")}, QStringLiteral("pt"));
        const SubtitleGroup es = groupOf({timedEvent(1, 2, "Hola"), timedEvent(3, 4, "Adiós")}, QStringLiteral("es"));
        const SubtitleGroup gap = groupOf({timedEvent(5, 6, "Depois")}, QStringLiteral("gap"));
        // Adding a group makes it active, so this caption is the one shown.
        state->addSubtitleGroup(pt);
        // Playing reaches 3.5 through a tick; paused reaches it through a completed seek, which
        // sends no tick.
        if (playing) {
            player->play();
            player->tick(3.5);
        } else {
            // With no tick, only the seek's completion sets the time the caption is looked up at.
            state->setSeekToTime(3.5);
            player->completeSeeks();
        }
        // At 3.5 the pt group's second event, 3–4, is under the playhead.
        ASSERT_EQ(model->displayedCaption()->text, "Tchau");

        struct Case {
            const char* name;
            std::function<void()> change;
            std::optional<QString> shown;
        };
        // Each change makes another group active without moving the playhead, so the caption must
        // come from the new group at 3.5.
        const QList<Case> cases = {
            {"a new group becomes active", [&] { state->addSubtitleGroup(es); }, "Adiós"},
            {"the first group picked again", [&] { state->setActiveSubtitleSelection(SubtitleGroupSelection::userGroup(pt.id)); }, "Tchau"},
            {"a group with nothing at that time", [&] { state->addSubtitleGroup(gap); }, std::nullopt},
            {"the new group picked again", [&] { state->setActiveSubtitleSelection(SubtitleGroupSelection::userGroup(es.id)); }, "Adiós"},
        };
        // These run in order: the last case picks es again after gap was made active.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QSignalSpy redraws(model.get(), &VideoPreviewModel::currentEventChanged);
            c.change();
            // At least one redraw is required, not exactly one, so a change may signal more than
            // once.
            EXPECT_GE(redraws.count(), 1);
            const auto shown = model->displayedCaption();
            EXPECT_EQ(shown ? std::optional(shown->text) : std::nullopt, c.shown);
            EXPECT_EQ(model->currentEvent() ? std::optional(model->currentEvent()->text.plainText()) : std::nullopt,
                      c.shown);
        }
    }
}

} // namespace
} // namespace norvelin::test
