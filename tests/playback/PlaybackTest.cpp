#include "ColourPatches.h"
#include "media/MediaToolService.h"
#include "playback/MediaPlayer.h"
#include "playback/PlayerWarmUp.h"
#include "support/TestEnvironment.h"

#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace norvelin;

namespace {

// The libraries this process has mapped.
QByteArray mappedFiles() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// What the media framework brings: none of it may be loaded by a start.
const char* const kMediaLibraries[] = {"libQt6Multimedia", "libpulse", "libsndfile", "libFLAC", "libvorbis", "libmpg123"};

QString makeClip() {
    const QString path = QDir(norvelin::test::sandboxRoot()).filePath(QStringLiteral("clip.mp4"));
    QString err;
    const bool ok = norvelin::test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=96x64:r=10:d=2", "-f", "lavfi", "-i",
                                               "sine=duration=2", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-c:a", "aac",
                                               "-shortest", "-y", path},
                                              &err);
    EXPECT_TRUE(ok) << err.toStdString();
    return ok ? path : QString();
}

// Whether the player's latest picture is the one shown at `ms` of a video of `frameMs` long pictures, not
// one shown before (sent again).
bool showsPictureAt(const MediaPlayer& player, qint64 ms, qint64 frameMs) {
    const qint64 start = player.lastFrameTime();
    return start >= 0 && start <= ms && ms < start + frameMs;
}

// When each picture of a video begins, as ffprobe reads them.
std::vector<double> pictureTimes(const QString& video) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v", "-show_entries", "frame=pts_time", "-of",
                                              "csv=p=0", video});
    if (!ffprobe.waitForFinished(-1) || ffprobe.exitCode() != 0) return {};
    std::vector<double> times;
    for (const QByteArray& line : ffprobe.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty()) times.push_back(line.trimmed().toDouble());
    return times;
}

// Sets the video and pauses the player once it is loaded, which shows the first picture.
::testing::AssertionResult loadAndPause(MediaPlayer& player, const QString& video) {
    bool loaded = false;
    const QMetaObject::Connection watch =
        QObject::connect(&player, &MediaPlayer::mediaStatusChanged, &player, [&](MediaPlayer::MediaStatus status) {
            if (status == MediaPlayer::MediaStatus::Loaded || status == MediaPlayer::MediaStatus::Buffered) loaded = true;
        });
    player.setSource(QUrl::fromLocalFile(video));
    const ::testing::AssertionResult result = norvelin::test::waitFor([&] { return loaded; }, [&] { return int(player.mediaStatus()); });
    QObject::disconnect(watch);
    if (!result) return ::testing::AssertionFailure() << "not loaded: " << result.message();
    player.pause();
    return result;
}

// A 4 s video whose pictures are each a grey of their own (ten a second, 6 levels apart as shown), with
// sound for `soundSeconds`.
struct Greys {
    QString video;
    qint64 videoEndMs = 0; // as its owner reads it
    std::vector<double> times; // when each picture begins
};
std::optional<Greys> makeGreys(const QString& name, int soundSeconds) {
    Greys greys;
    greys.video = QDir(norvelin::test::sandboxRoot()).filePath(name);
    QString error;
    if (!norvelin::test::runFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x48:r=10:d=4,geq=lum='16+5*N':cb=128:cr=128", "-f",
                                    "lavfi", "-i", QStringLiteral("sine=duration=%1").arg(soundSeconds), "-pix_fmt", "yuv420p",
                                    "-c:v", "libx264", "-c:a", "aac", "-y", greys.video},
                                   &error)) {
        ADD_FAILURE() << error.toStdString();
        return std::nullopt;
    }
    const auto probe = MediaToolService::probe(greys.video);
    const FFProbeStream* stream = probe ? probe->firstStream(QStringLiteral("video")) : nullptr;
    greys.times = pictureTimes(greys.video);
    if (!stream || !stream->endSeconds || greys.times.size() != 40) {
        ADD_FAILURE() << "the video's end or pictures are not read";
        return std::nullopt;
    }
    greys.videoEndMs = std::llround(*stream->endSeconds * 1000);
    return greys;
}

QRgb centre(const QImage& image) { return image.isNull() ? QRgb(0) : image.pixel(image.width() / 2, image.height() / 2); }

// The centre of the picture of a 64x48 video whose pictures begin at `times` shown at `ms`, as ffmpeg reads
// it: the last to begin by then. ffmpeg's seek gives the first to begin after it, and skips one that starts
// before the time it is given, rounded: it is given that start a millisecond early.
std::optional<QRgb> ffmpegCentreAt(const QString& video, const std::vector<double>& times, qint64 ms) {
    const auto after = std::upper_bound(times.begin(), times.end(), ms / 1000.0 + 1e-6);
    if (after == times.begin()) return std::nullopt;
    const QString start = QString::number(std::max(0.0, *std::prev(after) - 0.001), 'f', 6);
    const QImage reference = norvelin::test::ffmpegReading({"-ss", start, "-i", video}, QSize(64, 48), QStringLiteral("bt601"),
                                                           QStringLiteral("tv"));
    if (reference.isNull()) return std::nullopt;
    return centre(reference);
}

// Whether the player shows the grey `expected`, not a neighbour.
bool showsGrey(const MediaPlayer& player, QRgb expected) { return std::abs(qGray(centre(player.lastFrame())) - qGray(expected)) <= 2; }

} // namespace

TEST(Playback, TheProgramLinksNoMediaFramework) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(NORVELIN_TEST_APP)});
    ASSERT_TRUE(ldd.waitForFinished(norvelin::test::kPatientMs));
    const QByteArray needed = ldd.readAllStandardOutput();
    ASSERT_TRUE(needed.contains("libQt6Widgets")) << needed.toStdString();
    for (const char* library : kMediaLibraries) EXPECT_FALSE(needed.contains(library)) << library;
}

// Each test runs in a process of its own: the module is not loaded when a test begins.
TEST(Playback, TheMediaFrameworkIsLoadedWithTheFirstPlayerAndPlays) {
    for (const char* library : kMediaLibraries) ASSERT_FALSE(mappedFiles().contains(library)) << library << " loaded before any player";
    const QString clip = makeClip();
    ASSERT_FALSE(clip.isEmpty());

    MediaPlayer player;
    ASSERT_TRUE(player.isAvailable()) << player.loadError().toStdString();
    EXPECT_TRUE(mappedFiles().contains("libQt6Multimedia"));
    QSignalSpy frames(&player, &MediaPlayer::frameChanged);
    QSignalSpy errors(&player, &MediaPlayer::errorOccurred);
    player.setSource(QUrl::fromLocalFile(clip));
    player.pause(); // shows the first picture
    ASSERT_TRUE(norvelin::test::waitFor([&] { return !player.lastFrame().isNull(); }));
    EXPECT_EQ(player.lastFrame().size(), QSize(96, 64));
    EXPECT_GE(frames.count(), 1);
    ASSERT_TRUE(norvelin::test::waitFor([&] { return player.duration() > 1900; }));

    QSignalSpy audio(&player, &MediaPlayer::audioChanged);
    player.setMuted(true);
    player.setVolume(0.25f);
    EXPECT_TRUE(player.isMuted());
    EXPECT_NEAR(player.volume(), 0.25f, 0.01f);
    EXPECT_GE(audio.count(), 2);

    player.play();
    ASSERT_TRUE(norvelin::test::waitFor([&] { return player.playbackState() == MediaPlayer::PlaybackState::Playing; }));
    ASSERT_TRUE(norvelin::test::waitFor([&] { return player.position() > 300; }));
    player.pause();
    ASSERT_TRUE(norvelin::test::waitFor([&] { return player.playbackState() == MediaPlayer::PlaybackState::Paused; }));
    player.setPosition(1500);
    ASSERT_TRUE(norvelin::test::waitFor([&] { return player.position() == 1500; }));
    EXPECT_EQ(errors.count(), 0);
}

// A player wanted while the warm-up is still loading the module waits for that load, and both go on.
TEST(Playback, APlayerMadeDuringTheWarmUpSharesItsModule) {
    bool warm = false;
    PlayerWarmUp::start([&] { warm = true; });
    MediaPlayer player;
    EXPECT_TRUE(player.isAvailable()) << player.loadError().toStdString();
    ASSERT_TRUE(norvelin::test::waitFor([&] { return warm; }));
    EXPECT_TRUE(PlayerWarmUp::isDone());
    MediaPlayer second;
    EXPECT_TRUE(second.isAvailable());
    PlayerWarmUp::waitForWorker();
}

// Played to its end, a video with sound stops there; a seek then shows the picture of the time asked for,
// paused, as a seek from any other state does, and so does a seek after a stop. Each of its pictures is a
// grey of its own, checked against ffmpeg's reading of the picture shown at that time.
TEST(Playback, ASeekAfterTheEndShowsThePictureOfThatTimePaused) {
    const auto greys = makeGreys(QStringLiteral("greys.mkv"), 4);
    ASSERT_TRUE(greys);

    MediaPlayer player;
    ASSERT_TRUE(player.isAvailable()) << player.loadError().toStdString();
    player.setSource(QUrl::fromLocalFile(greys->video));
    player.setVideoEnd(greys->videoEndMs); // as its owner does
    player.pause();
    ASSERT_TRUE(norvelin::test::waitFor([&] { return !player.lastFrame().isNull(); })) << "no first picture";
    player.play();
    ASSERT_TRUE(norvelin::test::waitFor([&] { return player.mediaStatus() == MediaPlayer::MediaStatus::EndOfMedia; }))
        << "it does not play to its end";
    ASSERT_EQ(player.playbackState(), MediaPlayer::PlaybackState::Stopped);

    struct Seek {
        qint64 ms;
        bool stopFirst;
    };
    for (const auto [ms, stopFirst] : {Seek{600, false}, Seek{2400, false}, Seek{1000, true}}) {
        SCOPED_TRACE(ms);
        if (stopFirst) player.stop();
        const std::optional<QRgb> expected = ffmpegCentreAt(greys->video, greys->times, ms);
        ASSERT_TRUE(expected);
        player.setPosition(ms);
        EXPECT_TRUE(norvelin::test::waitFor([&] { return showsGrey(player, *expected); },
                                            [&] { return norvelin::test::rgbText(centre(player.lastFrame())); }))
            << "ffmpeg shows " << norvelin::test::rgbText(*expected);
        EXPECT_EQ(player.playbackState(), MediaPlayer::PlaybackState::Paused);
        EXPECT_EQ(player.position(), ms);
    }
}

// A seek asked for as soon as the video is set, while it still loads (before Qt's player can seek, which
// it says only after its first picture may have shown), is made once it can be: the picture of that time
// shows, or past the video's end its last picture, and the player stands there meanwhile.
TEST(Playback, ASeekAskedForWhileTheVideoLoadsIsMadeOnceItCan) {
    const auto greys = makeGreys(QStringLiteral("greys-sound-on.mkv"), 6);
    ASSERT_TRUE(greys);
    for (const qint64 ms : {2000, 5000}) {
        SCOPED_TRACE(ms);
        const std::optional<QRgb> expected = ffmpegCentreAt(greys->video, greys->times, ms);
        ASSERT_TRUE(expected);

        MediaPlayer player;
        ASSERT_TRUE(player.isAvailable()) << player.loadError().toStdString();
        player.setSource(QUrl::fromLocalFile(greys->video));
        player.setVideoEnd(greys->videoEndMs);
        player.pause();
        player.setPosition(ms);
        EXPECT_EQ(player.position(), ms);
        EXPECT_TRUE(norvelin::test::waitFor([&] { return showsGrey(player, *expected); },
                                            [&] { return norvelin::test::rgbText(centre(player.lastFrame())); }))
            << "ffmpeg shows " << norvelin::test::rgbText(*expected);
        EXPECT_EQ(player.position(), ms);
        EXPECT_EQ(player.playbackState(), MediaPlayer::PlaybackState::Paused);
    }
}

// The window may be busy for a moment right after a paused seek (styling captions, a slow paint, a loaded
// machine): the picture of the time asked for still shows once it is free, however late.
TEST(Playback, APausedSeekShowsItsPictureThoughTheGuiThreadIsHeldRightAfter) {
    const QString clip = QDir(norvelin::test::sandboxRoot()).filePath(QStringLiteral("seeks.mkv"));
    QString error;
    // No sound: its encoder's delay would shift the pictures' time stamps from the times they show at.
    ASSERT_TRUE(norvelin::test::runFfmpeg(
                    {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=4", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-y", clip}, &error))
        << error.toStdString();
    constexpr qint64 kFrameMs = 40;

    MediaPlayer player;
    ASSERT_TRUE(player.isAvailable()) << player.loadError().toStdString();
    // Driven as the preview drives it: paused, to show the first picture, once the media is loaded, and each
    // seek comes after that picture.
    ASSERT_TRUE(loadAndPause(player, clip));
    ASSERT_TRUE(norvelin::test::waitFor([&] { return showsPictureAt(player, 0, kFrameMs); }, [&] { return player.lastFrameTime(); }))
        << "no first picture";
    for (const qint64 ms : {1000, 2530, 610, 3200}) {
        SCOPED_TRACE(ms);
        player.setPosition(ms);
        QThread::msleep(500); // the GUI thread held
        ASSERT_TRUE(norvelin::test::waitFor([&] { return showsPictureAt(player, ms, kFrameMs); }, [&] { return player.lastFrameTime(); }))
            << "the picture shown is not that of the seek";
        EXPECT_EQ(player.position(), ms);
    }
}

// A screen recording of varying rate (pictures 1/30, 1/60 and 1/15 s long, as its capture kept up): each
// paused seek shows the picture shown at that time, the last to begin by then, as ffmpeg and mpv show it,
// whatever the rate around it. Each picture is a grey of its own. Matroska gives each picture 1 µs, MP4 the
// average length; the H.264 pictures come out of the decoder in another order than they go in.
TEST(Playback, ASeekInAVideoOfVaryingRateShowsThePictureOfThatTime) {
    const struct {
        const char* container;
        const char* codec;
    } cases[] = {{"mkv", "libx264"}, {"mp4", "libx264"}, {"webm", "libvpx-vp9"}};
    for (const auto& [container, codec] : cases) {
        SCOPED_TRACE(container);
        const QString video = QDir(norvelin::test::sandboxRoot()).filePath(QStringLiteral("varying.%1").arg(container));
        QString error;
        ASSERT_TRUE(norvelin::test::runFfmpeg(
                        {"-f", "lavfi", "-i", "color=c=black:s=64x48:r=30:d=0.5", "-f", "lavfi", "-i",
                         "color=c=black:s=64x48:r=60:d=0.5", "-f", "lavfi", "-i", "color=c=black:s=64x48:r=15:d=0.5",
                         "-filter_complex", "[0][1][2]concat=n=3:v=1,geq=lum='16+4*N':cb=128:cr=128", "-fps_mode",
                         "passthrough", "-pix_fmt", "yuv420p", "-c:v", codec, "-y", video},
                        &error))
            << error.toStdString();
        const std::vector<double> times = pictureTimes(video);
        ASSERT_EQ(times.size(), 53u);

        MediaPlayer player;
        ASSERT_TRUE(player.isAvailable()) << player.loadError().toStdString();
        ASSERT_TRUE(loadAndPause(player, video));
        ASSERT_TRUE(norvelin::test::waitFor([&] { return !player.lastFrame().isNull(); })) << "no first picture";

        // In each stretch, on a picture's start, back at the start, and 10 ms in, where a click on a caption
        // starting at 0 seeks.
        for (const qint64 ms : {250, 510, 740, 1000, 1100, 1420, 0, 10, 600}) {
            SCOPED_TRACE(ms);
            const std::optional<QRgb> expected = ffmpegCentreAt(video, times, ms);
            ASSERT_TRUE(expected);
            const qint64 shownBefore = player.lastFrameTime();
            player.setPosition(ms);
            // The seek's own picture, cut to start at the seek's time, not the last one shown again.
            // Neighbouring pictures are 4 levels of light apart.
            const auto shown = [&] { return player.lastFrameTime() != shownBefore && showsGrey(player, *expected); };
            const auto seen = [&] {
                return norvelin::test::rgbText(centre(player.lastFrame())) + " from " + std::to_string(player.lastFrameTime()) + " ms";
            };
            EXPECT_TRUE(norvelin::test::waitFor(shown, seen))
                << "ffmpeg shows " << norvelin::test::rgbText(*expected);
        }
    }
}

// In an MKV whose sound runs on past its video, the demuxer reads the sound ahead and sends the video a gap
// before a seek's time, while its pictures from the key picture before are still being decoded: paused,
// the sink took that gap for the seek's picture and showed none. Each picture is one of five greys.
TEST(Playback, APausedSeekInAVideoWhoseSoundRunsOnShowsThePictureOfThatTime) {
    const QString video = QDir(norvelin::test::sandboxRoot()).filePath(QStringLiteral("soundruns.mkv"));
    QString error;
    ASSERT_TRUE(norvelin::test::runFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x48:r=25:d=4", "-f", "lavfi", "-i",
                                           "sine=d=20", "-vf", "geq=lum='16+40*mod(N\\,5)':cb=128:cr=128", "-pix_fmt",
                                           "yuv420p", "-c:v", "libx264", "-c:a", "aac", "-y", video},
                                          &error))
        << error.toStdString();
    const std::vector<double> times = pictureTimes(video);
    ASSERT_EQ(times.size(), 100u);

    MediaPlayer player;
    ASSERT_TRUE(player.isAvailable()) << player.loadError().toStdString();
    ASSERT_TRUE(loadAndPause(player, video));
    ASSERT_TRUE(norvelin::test::waitFor([&] { return !player.lastFrame().isNull(); })) << "no first picture";
    const auto grey = [&] {
        const QImage image = player.lastFrame();
        return image.isNull() ? -1 : int(std::lround(qGray(centre(image)) * 219.0 / 255 / 40));
    };
    for (const qint64 ms : {2000, 3000, 2500, 1000, 3700}) {
        SCOPED_TRACE(ms);
        const auto after = std::upper_bound(times.begin(), times.end(), ms / 1000.0 + 1e-6);
        ASSERT_NE(after, times.begin());
        const int expected = int(std::prev(after) - times.begin()) % 5;
        const qint64 shownBefore = player.lastFrameTime();
        player.setPosition(ms);
        const auto shown = [&] { return player.lastFrameTime() != shownBefore && grey() == expected; };
        EXPECT_TRUE(norvelin::test::waitFor(shown, [&] {
            return "grey " + std::to_string(grey()) + " from " + std::to_string(player.lastFrameTime()) + " ms";
        })) << "for grey " << expected;
    }
}

// A file written to a pipe has no cues: a seek lands on the cluster at or before its time. Where a cluster
// holding only sound starts between the video's last packet and the seek just before the video's end, a
// seek past the video still shows its last picture (blue; the rest is red), paused or playing, and then
// plays on from the time asked for.
TEST(Playback, ASeekPastTheVideoShowsItsLastPictureWhereTheClusterThereHoldsOnlySound) {
    const QDir sandbox(norvelin::test::sandboxRoot());
    const QString made = sandbox.filePath(QStringLiteral("sound-on.mkv"));
    const QString piped = sandbox.filePath(QStringLiteral("sound-on-piped.mkv"));
    QString error;
    ASSERT_TRUE(norvelin::test::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=160x120:r=25:d=4,drawbox=color=blue:t=fill:enable='gte(t,3.95)'",
                                           "-f", "lavfi", "-i", "sine=duration=20", "-c:v", "libx264", "-bf", "0", "-pix_fmt",
                                           "yuv420p", "-c:a", "aac", "-y", made},
                                          &error))
        << error.toStdString();
    // A cluster at each sound packet: those between the video's last packet and its end hold only sound.
    ASSERT_TRUE(norvelin::test::runFfmpegToPipe({"-i", made, "-map", "0", "-c", "copy", "-cluster_time_limit", "10", "-f", "matroska"},
                                                piped, &error))
        << error.toStdString();
    const auto probe = MediaToolService::probe(piped);
    ASSERT_TRUE(probe.has_value());
    const FFProbeResult ends = MediaToolService::withStreamEnds(piped, *probe); // as its owner reads them
    const FFProbeStream* stream = ends.firstStream(QStringLiteral("video"));
    ASSERT_TRUE(stream && stream->endSeconds);
    const qint64 videoEndMs = std::llround(*stream->endSeconds * 1000);
    const std::vector<double> times = pictureTimes(piped);
    ASSERT_FALSE(times.empty());
    ASSERT_LT(times.back() * 1000, videoEndMs - 30) << "no sound packet lies between the last picture and the seek";

    const auto isBlue = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; };
    const auto isRed = [](QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; };
    struct Case {
        const char* what;
        bool playing;
    };
    for (const Case& c : {Case{"paused", false}, Case{"playing", true}}) {
        SCOPED_TRACE(c.what);
        MediaPlayer player;
        ASSERT_TRUE(player.isAvailable()) << player.loadError().toStdString();
        player.setSource(QUrl::fromLocalFile(piped));
        player.setVideoEnd(videoEndMs);
        player.setSoundAndPictureEnd(20000);
        player.pause();
        ASSERT_TRUE(norvelin::test::waitFor([&] { return isRed(centre(player.lastFrame())); })) << "no first picture";
        if (c.playing) {
            player.play();
            ASSERT_TRUE(norvelin::test::waitFor([&] { return player.position() > 300; })) << "it does not play";
        }
        player.setPosition(8000);
        EXPECT_TRUE(norvelin::test::waitFor([&] { return isBlue(centre(player.lastFrame())); },
                                            [&] { return norvelin::test::rgbText(centre(player.lastFrame())); }))
            << "the video's last picture does not show";
        if (!c.playing) {
            EXPECT_EQ(player.position(), 8000);
            EXPECT_EQ(player.playbackState(), MediaPlayer::PlaybackState::Paused);
            player.play();
        }
        ASSERT_TRUE(norvelin::test::waitFor([&] { return player.position() > 8300; })) << "it does not play on";
        EXPECT_LT(player.position(), 20000) << "it plays on from elsewhere";
        EXPECT_TRUE(isBlue(centre(player.lastFrame())));
        player.stop();
    }
}
