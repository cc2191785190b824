// The player's pictures through the real media framework, against ffmpeg's reading of the same video
// with the matrix and range players take for it. The player is told the file's colours as the preview
// tells it: from the file's probe, which answers once the framework has handed over the first frame.
#include "ColourPatches.h"
#include "media/MediaToolService.h"
#include "playback/MediaPlayer.h"
#include "support/TestEnvironment.h"

#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QUrl>

using namespace norvelin;
using namespace norvelin::test;

TEST(PlayerColours, PicturesShowTheMatrixAndRangeTheVideoIsStoredWith) {
    struct Case {
        const char* name;
        QSize size;
        const char* encode; // how the patches are stored
        const char* matrix; // what players read the picture with, as ffmpeg's scale filter names it
        const char* range;
        const char* container = "mkv";
    };
    const Case cases[] = {
        {"untagged-480", {640, 480}, "-pix_fmt yuv420p", "bt601", "tv"},
        {"untagged-576", {720, 576}, "-pix_fmt yuv420p", "bt601", "tv"},
        {"untagged-720", {1280, 720}, "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p", "bt709", "tv"},
        {"untagged-1080", {1920, 1080}, "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p", "bt709", "tv"},
        {"bt601-720", {1280, 720}, "-pix_fmt yuv420p -colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m",
         "bt601", "tv"},
        {"bt709-480", {640, 480},
         "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709", "bt709",
         "tv"},
        {"full-bt709-720", {1280, 720},
         "-vf scale=out_color_matrix=bt709:out_range=pc -pix_fmt yuv420p -color_range pc -colorspace bt709", "bt709", "pc"},
        {"full-bt601-480", {640, 480}, "-vf scale=out_range=pc -pix_fmt yuv420p -color_range pc -colorspace bt470bg", "bt601", "pc"},
        // GStreamer's MP4 and MOV reader gives full-range pictures limited range where matrix, primaries and
        // transfer name one standard ("bt709", "bt601" on its caps): the file's word counts.
        {"full-bt709-720-mp4", {1280, 720},
         "-vf scale=out_color_matrix=bt709:out_range=pc -pix_fmt yuv420p -color_range pc -colorspace bt709 -color_primaries bt709 "
         "-color_trc bt709",
         "bt709", "pc", "mp4"},
        {"full-bt601-480-mp4", {640, 480},
         "-vf scale=out_range=pc -pix_fmt yuv420p -color_range pc -colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m",
         "bt601", "pc", "mp4"},
        {"full-bt709-1080-mov", {1920, 1080},
         "-vf scale=out_color_matrix=bt709:out_range=pc -pix_fmt yuv420p -color_range pc -colorspace bt709 -color_primaries bt709 "
         "-color_trc bt709",
         "bt709", "pc", "mov"},
        {"full-bt601-576-mov", {720, 576},
         "-vf scale=out_range=pc -pix_fmt yuv420p -color_range pc -colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m",
         "bt601", "pc", "mov"},
        // Only the matrix named: GStreamer reads the range from the stream.
        {"full-bt709-720-matrix-only-mp4", {1280, 720},
         "-vf scale=out_color_matrix=bt709:out_range=pc -pix_fmt yuv420p -color_range pc -colorspace bt709", "bt709", "pc", "mp4"},
        {"bt709-480-mp4", {640, 480},
         "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709", "bt709",
         "tv", "mp4"},
        // An untagged crop of HD is read as HD, though GStreamer guesses by its height.
        {"untagged-1280x544", {1280, 544}, "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p", "bt709", "tv"},
        {"untagged-1280x544-mp4", {1280, 544}, "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p", "bt709", "tv", "mp4"},
        // The decoders' other layouts: 10-bit (P010 frames) and 4:4:4 (AYUV frames).
        {"10bit-bt709-720", {1280, 720}, "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p10le -colorspace bt709", "bt709", "tv"},
        {"444-bt709-480", {640, 480}, "-vf scale=out_color_matrix=bt709 -pix_fmt yuv444p -colorspace bt709", "bt709", "tv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString video = QDir(sandboxRoot()).filePath(QLatin1String(c.name) + QLatin1Char('.') + QLatin1String(c.container));
        const QImage reference = encodePatches(video, c.size, c.encode, QLatin1String(c.matrix), QLatin1String(c.range));
        ASSERT_FALSE(reference.isNull());

        MediaPlayer player;
        ASSERT_TRUE(player.isAvailable()) << player.loadError().toStdString();
        QImage first;
        QObject::connect(&player, &MediaPlayer::frameChanged, &player, [&] {
            if (first.isNull()) first = player.lastFrame();
        });
        player.setStoredColoursAwaited(true);
        player.setSource(QUrl::fromLocalFile(video));
        player.pause(); // shows the first picture
        ASSERT_TRUE(waitFor([&] { return player.framesHandedOver() > 0; })) << "no frame handed over";
        const auto probe = MediaToolService::probe(video);
        ASSERT_TRUE(probe.has_value());
        const FFProbeStream* stream = probe->firstStream(QStringLiteral("video"));
        ASSERT_NE(stream, nullptr);
        player.setStoredColours(MediaPlayer::storedColoursNamed(stream->colorSpace, stream->colorRange));
        ASSERT_TRUE(waitFor([&] { return !first.isNull(); })) << "no picture";
        expectPatchesMatch(first, reference, 3);
    }
}

// A probe that fails leaves the colours unread: the picture kept for them is then shown in the framework's.
TEST(PlayerColours, AwaitedColoursThatStayUnreadStillBringThePicture) {
    const QString video = QDir(sandboxRoot()).filePath(QStringLiteral("unread.mkv"));
    QString error;
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", patchesSource({640, 480}), "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset",
                           "ultrafast", video},
                          &error))
        << error.toStdString();
    const QImage reference = ffmpegReading({"-i", video}, {640, 480}, QStringLiteral("bt601"), QStringLiteral("tv"));
    ASSERT_FALSE(reference.isNull());

    MediaPlayer player;
    ASSERT_TRUE(player.isAvailable()) << player.loadError().toStdString();
    player.setStoredColoursAwaited(true);
    player.setSource(QUrl::fromLocalFile(video));
    player.pause();
    ASSERT_TRUE(waitFor([&] { return player.framesHandedOver() > 0; })) << "no frame handed over";
    player.setStoredColours({});
    ASSERT_TRUE(waitFor([&] { return !player.lastFrame().isNull(); })) << "no picture";
    expectPatchesMatch(player.lastFrame(), reference, 3);
}
