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
    player.setSource(QUrl::fromLocalFile(clip));
    player.pause(); // shows the first picture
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
