// The player's state on every path past the video's end, on an engine that plays nothing: after each step,
// what playbackState() answers and the playbackStateChanged signals sent, one for each change of that answer.
#include "playback/MediaPlayer.h"
#include "support/FakePlaybackEngine.h"

#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

namespace norvelin::playback {
void PrintTo(PlaybackState state, std::ostream* out) {
    *out << (state == PlaybackState::Playing ? "Playing" : state == PlaybackState::Paused ? "Paused" : "Stopped");
}
void PrintTo(MediaStatus status, std::ostream* out) {
    const char* const names[] = {"NoMedia", "Loading", "Loaded", "Stalled", "Buffering", "Buffered", "EndOfMedia", "Invalid"};
    *out << names[int(status)];
}
} // namespace norvelin::playback

namespace norvelin::test {
namespace {

using State = MediaPlayer::PlaybackState;
using Status = MediaPlayer::MediaStatus;
using Said = std::vector<State>;

// A file of 4.5 s whose pictures and sound end at 4 s: its subtitles run on to its end.
constexpr qint64 kFileMs = 4500;
constexpr qint64 kVideoEndMs = 4000;

class PlayerStates : public ::testing::Test {
protected:
    // A source of `fileMs` whose streams of sound and pictures end at `soundAndPictureEndMs`, as its owner
    // says them, paused at its start (or as loaded, stopped).
    void load(qint64 fileMs = kFileMs, std::optional<qint64> soundAndPictureEndMs = kVideoEndMs, bool paused = true) {
        player = FakePlaybackEngine::makePlayer(engine);
        engine->setSourceLength(fileMs);
        QObject::connect(player.get(), &MediaPlayer::playbackStateChanged, [this](State state) {
            said.push_back(state);
            EXPECT_EQ(state, player->playbackState()) << "a signal that is not what the player answers";
        });
        player->setSource(QUrl::fromLocalFile(QStringLiteral("/videos/film.mkv")));
        player->setVideoEnd(std::min(kVideoEndMs, fileMs));
        if (soundAndPictureEndMs) player->setSoundAndPictureEnd(*soundAndPictureEndMs);
        if (paused) player->pause();
        ASSERT_EQ(player->playbackState(), paused ? State::Paused : State::Stopped);
        said.clear();
    }

    // A state a case starts from, and how it is reached from a loaded source.
    struct From {
        const char* state;
        std::function<void()> reach;
    };

    // One step of a walk: what is done, what the player answers after it, what it said of it, and any
    // further check.
    struct Step {
        const char* what;
        std::function<void()> act;
        State answers;
        Said says;
        std::function<void()> check = {};
    };
    void walk(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.act();
            EXPECT_EQ(player->playbackState(), step.answers);
            EXPECT_EQ(std::exchange(said, {}), step.says);
            if (step.check) step.check();
        }
    }

    // Plays from `fromMs` until the engine ends by itself at `endMs`.
    void playToEngineEnd(qint64 fromMs, qint64 endMs) {
        player->setPosition(fromMs);
        player->play();
        engine->endByItself(endMs);
    }
    bool tailEnded() { return waitFor([&] { return player->playbackState() == State::Stopped; }); }

    std::unique_ptr<MediaPlayer> player;
    FakePlaybackEngine* engine = nullptr;
    Said said;
};

TEST_F(PlayerStates, PlayAfterAPausedSeekPastTheVideoSaysItPlays) {
    load();
    walk({
        {"a seek past the video's end", [&] { player->setPosition(4200); }, State::Paused, {},
         [&] {
             EXPECT_EQ(player->position(), 4200);
             EXPECT_EQ(engine->takeLastPictureAskedFor(), kVideoEndMs) << "the engine is not asked for the last picture";
             EXPECT_EQ(engine->playbackState(), State::Paused) << "the engine plays on past the video's end";
         }},
        {"a second seek there", [&] { player->setPosition(4300); }, State::Paused, {},
         [&] { EXPECT_EQ(engine->takeLastPictureAskedFor(), std::nullopt) << "the picture shown is asked for again"; }},
        {"play", [&] { player->play(); }, State::Playing, {State::Playing},
         [&] { EXPECT_EQ(engine->position(), 4300); }},
        {"pause", [&] { player->pause(); }, State::Paused, {State::Paused}},
        {"a seek back into the video", [&] { player->setPosition(1000); }, State::Paused, {}},
        {"play again", [&] { player->play(); }, State::Playing, {State::Playing}},
    });
}

// A seek past the video's end, from each state, brings the video's last picture without playing the rest
// of the file: the engine is paused just before the video's end until the player plays on from where it
// was asked for, once the picture shows when it was playing.
TEST_F(PlayerStates, ASeekPastTheVideoShowsItsLastPictureWithoutPlayingTheRest) {
    std::vector<State> engineStates;
    const auto watchEngine = [&] {
        engineStates.clear();
        QObject::connect(player.get(), &MediaPlayer::positionChanged, [&] { engineStates.push_back(engine->playbackState()); });
    };
    const auto enginePlayed = [&] { return std::count(engineStates.begin(), engineStates.end(), State::Playing) > 0; };

    load();
    walk({
        {"stopped", [&] { player->stop(); }, State::Stopped, {State::Stopped}},
        {"a seek past the video's end", [&] { watchEngine(); player->setPosition(4200); }, State::Stopped, {},
         [&] {
             EXPECT_EQ(engine->takeLastPictureAskedFor(), kVideoEndMs);
             EXPECT_EQ(engine->playbackState(), State::Paused) << "a stopped engine shows no picture";
             EXPECT_EQ(player->position(), 4200);
         }},
        {"its picture", [&] { engine->handOverPicture(kVideoEndMs - 1); }, State::Stopped, {},
         [&] { EXPECT_FALSE(enginePlayed()); }},
    });

    load();
    walk({
        {"play", [&] { player->play(); engine->playTo(1500); }, State::Playing, {State::Playing}},
        {"a seek past the video's end while it plays", [&] { watchEngine(); player->setPosition(4200); }, State::Playing, {},
         [&] {
             EXPECT_EQ(engine->takeLastPictureAskedFor(), kVideoEndMs);
             EXPECT_EQ(engine->playbackState(), State::Paused) << "it plays on before the last picture shows";
             EXPECT_EQ(player->position(), 4200);
         }},
        {"a picture from before the seek", [&] { engine->handOverPicture(1500); }, State::Playing, {},
         [&] { EXPECT_EQ(engine->playbackState(), State::Paused); }},
        {"the last picture", [&] { engine->handOverPicture(kVideoEndMs - 1); }, State::Playing, {},
         [&] {
             EXPECT_EQ(engine->playbackState(), State::Playing) << "it does not play on once the picture shows";
             EXPECT_EQ(engine->position(), 4200);
         }},
    });

    // Where the picture never comes, it plays on without it.
    load();
    walk({
        {"play", [&] { player->play(); }, State::Playing, {State::Playing}},
        {"a seek past the video's end while it plays", [&] { player->setPosition(4200); }, State::Playing, {}},
        {"no picture comes", [&] { EXPECT_TRUE(waitFor([&] { return engine->playbackState() == State::Playing; })); },
         State::Playing, {}, [&] { EXPECT_EQ(engine->position(), 4200); }},
    });

    // Where the engine says that the picture cannot be reached, it plays on without it at once; paused, it
    // stays.
    load();
    walk({
        {"play", [&] { player->play(); }, State::Playing, {State::Playing}},
        {"a seek past the video's end while it plays", [&] { player->setPosition(4200); }, State::Playing, {}},
        {"the picture cannot be reached", [&] { engine->loseLastPicture(); }, State::Playing, {},
         [&] {
             EXPECT_EQ(engine->playbackState(), State::Playing) << "it waits on for a picture that does not come";
             EXPECT_EQ(engine->position(), 4200);
         }},
    });
    load();
    walk({
        {"a paused seek past the video's end", [&] { player->setPosition(4200); }, State::Paused, {}},
        {"the picture cannot be reached", [&] { engine->loseLastPicture(); }, State::Paused, {},
         [&] {
             EXPECT_EQ(engine->playbackState(), State::Paused);
             EXPECT_EQ(player->position(), 4200);
         }},
    });

    // Waiting for the picture, a pause holds it there, and a seek back into the video plays on from there.
    load();
    walk({
        {"play", [&] { player->play(); }, State::Playing, {State::Playing}},
        {"a seek past the video's end", [&] { player->setPosition(4200); }, State::Playing, {}},
        {"pause", [&] { player->pause(); }, State::Paused, {State::Paused}},
        {"its picture", [&] { engine->handOverPicture(kVideoEndMs - 1); }, State::Paused, {},
         [&] { EXPECT_EQ(engine->playbackState(), State::Paused); }},
        {"play", [&] { player->play(); }, State::Playing, {State::Playing}},
        {"a seek past the video's end again", [&] { player->setPosition(4300); }, State::Playing, {}},
        {"a seek back into the video", [&] { player->setPosition(1000); }, State::Playing, {},
         [&] {
             EXPECT_EQ(engine->playbackState(), State::Playing);
             EXPECT_EQ(engine->position(), 1000);
         }},
    });
}

// From every state, the engine watches for the last picture on the seek it was asked for: Qt's player, stopped,
// seeks on its own as it pauses, which a watch already on would take for another seek and end.
TEST_F(PlayerStates, ASeekPastTheVideoWatchesForItsLastPictureFromEveryState) {
    const std::vector<From> froms = {
        {"paused", [] {}},
        {"playing", [&] { player->play(); }},
        {"stopped", [&] { player->stop(); }},
        {"loaded, never paused", [&] { load(kFileMs, kVideoEndMs, false); }},
        {"played to the end of the file", [&] { load(kFileMs, kFileMs); player->play(); engine->endByItself(kFileMs); }},
    };
    for (const From& from : froms) {
        SCOPED_TRACE(from.state);
        load();
        from.reach();
        player->setPosition(4200);
        EXPECT_EQ(engine->takeLastPictureAskedFor(), kVideoEndMs) << "the engine does not watch for the last picture";
        EXPECT_EQ(engine->position(), kVideoEndMs - 1);
        EXPECT_EQ(engine->playbackState(), State::Paused);
    }
}

// What isMuted() and volume() answer is said once for each change, held past the video's end too.
TEST_F(PlayerStates, EachChangeOfTheSoundIsSaidOnce) {
    const std::vector<From> froms = {
        {"paused", [] {}},
        {"held past the video's end", [&] { player->setPosition(4200); }},
        {"held past the video's end, its picture shown", [&] { player->setPosition(4200); engine->handOverPicture(kVideoEndMs - 1); }},
        {"on the tail", [&] { playToEngineEnd(3900, kVideoEndMs); }},
    };
    for (const From& from : froms) {
        SCOPED_TRACE(from.state);
        load();
        from.reach();
        QSignalSpy changes(player.get(), &MediaPlayer::audioChanged);
        player->setMuted(true);
        EXPECT_TRUE(player->isMuted());
        EXPECT_EQ(changes.size(), 1);
        player->setMuted(true);
        EXPECT_EQ(changes.size(), 1) << "said with no change";
        player->setVolume(0.5f);
        EXPECT_EQ(player->volume(), 0.5f);
        EXPECT_EQ(changes.size(), 2);
        player->play();
        player->setMuted(false);
        EXPECT_FALSE(player->isMuted());
        EXPECT_EQ(changes.size(), 3);
        EXPECT_FALSE(engine->isMuted()) << "the sound that plays is not what the player says";
    }
}

TEST_F(PlayerStates, PlayPauseAndSeeksOnTheTail) {
    load();
    walk({
        {"play from near the video's end", [&] { player->setPosition(3900); player->play(); }, State::Playing, {State::Playing}},
        {"the engine ends with its streams", [&] { engine->endByItself(kVideoEndMs); }, State::Playing, {},
         [&] { EXPECT_EQ(player->mediaStatus(), Status::Buffered); }},
        {"pause", [&] { player->pause(); }, State::Paused, {State::Paused}},
        {"a seek further on", [&] { player->setPosition(4300); }, State::Paused, {},
         [&] { EXPECT_EQ(player->position(), 4300); }},
        {"play", [&] { player->play(); }, State::Playing, {State::Playing}},
        {"a seek on the tail", [&] { player->setPosition(4100); }, State::Playing, {}},
        {"a seek back into the video", [&] { player->setPosition(3800); }, State::Playing, {},
         [&] { EXPECT_EQ(engine->playbackState(), State::Playing); }},
        {"the engine ends again", [&] { engine->endByItself(kVideoEndMs); }, State::Playing, {}},
        {"play while the tail plays", [&] { player->play(); }, State::Playing, {}},
        {"stop", [&] { player->stop(); }, State::Stopped, {State::Stopped}},
        {"stop again", [&] { player->stop(); }, State::Stopped, {}},
        {"play", [&] { player->play(); }, State::Playing, {State::Playing}},
    });
}

TEST_F(PlayerStates, TheTailEndsStoppedAtTheEndOfTheFile) {
    load();
    QSignalSpy statuses(player.get(), &MediaPlayer::mediaStatusChanged);
    walk({
        {"play into the tail", [&] { playToEngineEnd(3900, kVideoEndMs); }, State::Playing, {State::Playing}},
        {"the end of the file", [&] { ASSERT_TRUE(tailEnded()) << "the tail does not end"; }, State::Stopped, {State::Stopped},
         [&] {
             EXPECT_EQ(player->position(), kFileMs);
             EXPECT_EQ(player->mediaStatus(), Status::EndOfMedia);
             ASSERT_FALSE(statuses.isEmpty());
             EXPECT_EQ(statuses.last().at(0).value<Status>(), Status::EndOfMedia);
         }},
        {"play from the start", [&] { player->play(); }, State::Playing, {State::Playing},
         [&] { EXPECT_EQ(engine->position(), 0); }},
    });
}

// A file whose sound runs on past its pictures. Playing there, Qt's player says where its pictures ended
// until its sound has begun, which a sound server may begin seconds late while the pictures have run on:
// the time runs as it plays all the same, from a paused seek before the video's end and from one past it.
// Paused meanwhile, it stays where it came to, and plays on from there; once the engine's word runs again
// the time goes on from the further of the two, and paused, it stands there.
TEST_F(PlayerStates, TheTimeRunsPastTheVideoWhileTheEngineStillSaysWhereItsPicturesEnded) {
    constexpr qint64 kSoundEndMs = 20000;
    struct Case {
        const char* what;
        qint64 seekMs;
    };
    for (const Case& c : {Case{"a seek before the video's end", 2000}, Case{"a seek past it", 8000}}) {
        SCOPED_TRACE(c.what);
        load(kSoundEndMs, kSoundEndMs);
        player->setPosition(c.seekMs);
        QSignalSpy told(player.get(), &MediaPlayer::positionChanged);
        player->play();
        ASSERT_EQ(engine->playbackState(), State::Playing);
        const qint64 stands = std::max(c.seekMs, kVideoEndMs);
        engine->playTo(stands); // the pictures ran to their end (or there are none); the sound has not begun
        const auto shown = [&] { return told.isEmpty() ? -1 : told.last().at(0).toLongLong(); };
        ASSERT_TRUE(waitFor([&] { return shown() > stands + 300; }, shown)) << "the time shown stands at " << stands;
        EXPECT_GE(player->position(), shown());
        EXPECT_EQ(engine->position(), stands);

        player->pause();
        const qint64 paused = player->position();
        EXPECT_GE(paused, shown()) << "paused, the time goes back to the engine's word";
        EXPECT_EQ(player->playbackState(), State::Paused);
        EXPECT_EQ(engine->playbackState(), State::Paused);
        player->play();
        EXPECT_EQ(engine->position(), paused) << "the engine does not play on from where the time came to";
        EXPECT_EQ(engine->playbackState(), State::Playing);
        ASSERT_TRUE(waitFor([&] { return shown() > paused + 300; }, shown)) << "played again, the time stands";

        const qint64 counted = player->position();
        engine->playTo(counted - 100); // its sound begun, a word a little behind the time counted
        EXPECT_GE(player->position(), counted) << "the time goes back";
        engine->playTo(counted + 5000); // a word ahead of it
        EXPECT_EQ(player->position(), counted + 5000);
        EXPECT_EQ(shown(), counted + 5000);

        player->pause();
        EXPECT_EQ(player->position(), engine->position()) << "paused, the time still runs";
    }
}

// Stop and a new source from each state: stopped, said once unless it was stopped already.
TEST_F(PlayerStates, StopAndANewSourceFromEachState) {
    const std::vector<From> froms = {
        {"paused", [] {}},
        {"playing", [&] { player->play(); }},
        {"stopped", [&] { player->stop(); }},
        {"played to its end", [&] { load(kFileMs, std::nullopt); player->play(); engine->endByItself(kFileMs); }},
        {"held past the video", [&] { player->setPosition(4200); }},
        {"held past the video, its picture shown", [&] { player->setPosition(4200); engine->handOverPicture(kVideoEndMs - 1); }},
        {"held past the video while playing, before its picture", [&] { player->play(); player->setPosition(4200); }},
        {"held past the video after a stop", [&] { player->stop(); player->setPosition(4200); }},
        {"on the tail", [&] { playToEngineEnd(3900, kVideoEndMs); }},
        {"paused on the tail", [&] { playToEngineEnd(3900, kVideoEndMs); player->pause(); }},
        {"at the end of the tail", [&] { playToEngineEnd(3900, kVideoEndMs); ASSERT_TRUE(tailEnded()); }},
    };
    for (const From& from : froms)
        for (const bool newSource : {false, true}) {
            SCOPED_TRACE(from.state);
            SCOPED_TRACE(newSource ? "a new source" : "stop");
            load();
            from.reach();
            const State before = player->playbackState();
            said.clear();
            walk({{"the step", [&] {
                       if (newSource) player->setSource(QUrl::fromLocalFile(QStringLiteral("/videos/other.mkv")));
                       else player->stop();
                   },
                   State::Stopped, before == State::Stopped ? Said{} : Said{State::Stopped},
                   [&] {
                       EXPECT_EQ(player->position(), 0);
                       EXPECT_FALSE(engine->isMuted());
                       EXPECT_NE(player->mediaStatus(), Status::Buffered);
                   }}});
        }
}

// Where the engine ends before the end of the file, the rest plays on the tail clock only when what is
// left of it is subtitles: a file cut short ends where its engine ends, as one whose streams' end is unknown.
TEST_F(PlayerStates, TheTailPlaysOnlyWhereTheFileHoldsNoMoreThanSubtitles) {
    struct Case {
        const char* what;
        qint64 fileMs;
        std::optional<qint64> soundAndPictureEndMs;
        qint64 fromMs;
        qint64 engineEndsMs;
        bool tail;
    };
    const Case cases[] = {
        {"subtitles run on past the sound and pictures", kFileMs, kVideoEndMs, 3900, kVideoEndMs, true},
        {"the engine ran on past the sound and pictures", 18'000, kVideoEndMs, 3900, 12'000, true},
        {"a file cut short: its streams say 20 s, its data ends at 10 s", 20'023, 20'000, 9'950, 10'023, false},
        {"cut short by little more than a second", 20'023, 20'000, 18'500, 18'900, false},
        {"where its sound and pictures end is unknown", kFileMs, std::nullopt, 3900, kVideoEndMs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.fileMs, c.soundAndPictureEndMs);
        QSignalSpy statuses(player.get(), &MediaPlayer::mediaStatusChanged);
        player->setPosition(c.fromMs);
        player->play();
        said.clear();
        statuses.clear();
        engine->endByItself(c.engineEndsMs);
        if (c.tail) {
            EXPECT_EQ(player->playbackState(), State::Playing);
            EXPECT_EQ(said, Said{});
            EXPECT_EQ(player->mediaStatus(), Status::Buffered);
            EXPECT_TRUE(statuses.isEmpty()) << "the engine's end is passed on while the tail plays";
            continue;
        }
        EXPECT_EQ(player->playbackState(), State::Stopped);
        EXPECT_EQ(said, Said{State::Stopped});
        EXPECT_EQ(player->mediaStatus(), Status::EndOfMedia);
        ASSERT_EQ(statuses.size(), 1);
        EXPECT_EQ(statuses.at(0).at(0).value<Status>(), Status::EndOfMedia);
        EXPECT_EQ(player->position(), c.engineEndsMs);
    }
}

} // namespace
} // namespace norvelin::test
