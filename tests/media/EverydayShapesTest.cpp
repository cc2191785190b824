// Files that the player cannot show as they are, though their codecs are ones it plays: a recording written
// to a pipe, as browsers write one (no length, no cues), and a single picture over a longer sound. They get a
// playback copy that shows them as a file with an index does, and the length of what they hold.
#include "MediaFixtures.h"
#include "media/MediaToolService.h"
#include "media/Playability.h"
#include "media/VideoProcessService.h"
#include "support/EverydayFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// The grey of the middle of the picture shown at `seconds` in `video`, the last one that starts by then, as
// ffmpeg reads it (-1 when there is none).
int greyAt(const QString& video, double seconds) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-nostdin", "-i", video, "-vf",
                  QStringLiteral("select='lte(t\\,%1)',crop=2:2:iw/2:ih/2,format=gray").arg(seconds), "-fps_mode",
                  "passthrough", "-f", "rawvideo", "-"});
    if (!ffmpeg.waitForFinished(kPatientMs) || ffmpeg.exitCode() != 0) return -1;
    const QByteArray greys = ffmpeg.readAllStandardOutput();
    return greys.isEmpty() ? -1 : int(uchar(greys.back()));
}

double pictureEnd(const QString& video) {
    auto probe = MediaToolService::probe(video);
    const FFProbeStream* picture = probe ? probe->firstStream(QStringLiteral("video")) : nullptr;
    return picture && picture->endSeconds ? *picture->endSeconds : -1;
}

} // namespace

// The length of a piped recording is where its streams end, as for the same streams written to a file, and
// its playback copy shows each picture at its time, up to the last.
TEST(EverydayShapes, ARecordingWrittenToAPipeGetsItsLengthAndACopyWithAnIndex) {
    const QString folder = scratchFolder(QStringLiteral("piped"));
    for (const QString& codec : {QStringLiteral("libvpx"), QStringLiteral("libvpx-vp9")}) {
        SCOPED_TRACE(codec.toStdString());
        const QString piped = QDir(folder).filePath(codec + QStringLiteral("-piped.webm"));
        const QString written = QDir(folder).filePath(codec + QStringLiteral("-written.webm"));
        QString error;
        ASSERT_TRUE(makeRecording(piped, codec, 4, true, &error)) << error.toStdString();
        ASSERT_TRUE(makeRecording(written, codec, 4, false, &error)) << error.toStdString();

        auto asWritten = MediaToolService::probe(written);
        auto asPiped = MediaToolService::probeWithLength(piped);
        ASSERT_TRUE(asWritten && asPiped);
        ASSERT_FALSE(asPiped->format.duration) << "the fixture is not as a browser writes it";
        EXPECT_TRUE(Playability::isPlayable(*asWritten));
        EXPECT_FALSE(Playability::isPlayable(*asPiped));
        const double length = MediaToolService::durationSeconds(*asWritten);
        EXPECT_NEAR(MediaToolService::durationSeconds(*asPiped), length, 0.03);
        auto record = VideoProcessService::loadVideoMetadata(piped);
        ASSERT_TRUE(record) << record.error().description().toStdString();
        EXPECT_NEAR(record->duration.seconds(), length, 0.03);

        auto copy = MediaToolService::ensurePlaybackProxy(piped, {}, kPatientToolSeconds);
        ASSERT_TRUE(copy) << copy.error().description().toStdString();
        auto copied = MediaToolService::probe(*copy);
        ASSERT_TRUE(copied);
        EXPECT_TRUE(Playability::isPlayable(*copied));
        EXPECT_NEAR(MediaToolService::durationSeconds(*copied), length, 0.05);
        for (const double t : {0.05, 2.55, 3.95}) {
            SCOPED_TRACE(t);
            EXPECT_EQ(pictureNumber(greyAt(*copy, t)), int(t * kNumberedRate));
        }
        EXPECT_EQ(MediaToolService::proxySource(*copy), piped); // exports read the recording itself
    }
}

// A single picture over 12 s of sound, in MP4 and MKV (H.264, PNG): its playback copy holds the picture for
// the whole length. A video of 4 s over a long sound in MKV, and cover art, are left as they are.
TEST(EverydayShapes, ASinglePictureGetsACopyThatHoldsItForTheWholeLength) {
    const QString folder = scratchFolder(QStringLiteral("single"));
    struct Case {
        const char* name;
        const char* codec;
    };
    for (const Case& c : {Case{"still.mp4", "libx264"}, Case{"still.mkv", "libx264"}, Case{"still-png.mkv", "png"}}) {
        SCOPED_TRACE(c.name);
        const QString still = QDir(folder).filePath(QLatin1String(c.name));
        QString error;
        ASSERT_TRUE(makeSinglePicture(still, QLatin1String(c.codec), 12, &error)) << error.toStdString();
        auto probe = MediaToolService::probe(still);
        ASSERT_TRUE(probe);
        EXPECT_FALSE(Playability::isAudioOnly(*probe));
        EXPECT_FALSE(Playability::isPlayable(*probe));

        auto copy = MediaToolService::ensurePlaybackProxy(still, {}, kPatientToolSeconds);
        ASSERT_TRUE(copy) << copy.error().description().toStdString();
        auto copied = MediaToolService::probe(*copy);
        ASSERT_TRUE(copied);
        EXPECT_TRUE(Playability::isPlayable(*copied));
        EXPECT_NEAR(pictureEnd(*copy), 12, 1.05);
        for (const double t : {0.0, 6.0, 11.0})
            EXPECT_GT(greyAt(*copy, t), 40) << "no picture at " << t << " s";
    }

    const QString shortVideo = QDir(folder).filePath(QStringLiteral("short-video.mkv"));
    const QString cover = QDir(folder).filePath(QStringLiteral("cover.mp3"));
    QString error;
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=320x240:r=25:d=4", "-f", "lavfi", "-i", "sine=d=40", "-c:v",
                           "libx264", "-c:a", "aac", shortVideo},
                          &error))
        << error.toStdString();
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=d=3", "-f", "lavfi", "-i", "color=c=red:s=64x64:d=0.04", "-map", "0",
                           "-map", "1", "-c:v", "mjpeg", "-disposition:v", "attached_pic", "-frames:v", "1", cover},
                          &error))
        << error.toStdString();
    auto shortProbe = MediaToolService::probe(shortVideo);
    auto coverProbe = MediaToolService::probe(cover);
    ASSERT_TRUE(shortProbe && coverProbe);
    EXPECT_TRUE(Playability::isPlayable(*shortProbe));
    EXPECT_TRUE(Playability::isAudioOnly(*coverProbe));
}
