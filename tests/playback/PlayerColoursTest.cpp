// The player's pictures through the real media framework, against ffmpeg's reading of the same video
// with the matrix and range players take for it.
#include "ColourPatches.h"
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
        // The decoders' other layouts: 10-bit (P010 frames) and 4:4:4 (AYUV frames).
        {"10bit-bt709-720", {1280, 720}, "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p10le -colorspace bt709", "bt709", "tv"},
        {"444-bt709-480", {640, 480}, "-vf scale=out_color_matrix=bt709 -pix_fmt yuv444p -colorspace bt709", "bt709", "tv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString video = QDir(sandboxRoot()).filePath(QLatin1String(c.name) + QStringLiteral(".mkv"));
        QString error;
        ASSERT_TRUE(runFfmpeg(QStringList{"-f", "lavfi", "-i", patchesSource(c.size)} + QString::fromLatin1(c.encode).split(' ') +
                                  QStringList{"-c:v", "libx264", "-preset", "ultrafast", video},
                              &error))
            << error.toStdString();
        const QImage reference = ffmpegReading({"-i", video}, c.size, QLatin1String(c.matrix), QLatin1String(c.range));
        ASSERT_FALSE(reference.isNull());

        MediaPlayer player;
        ASSERT_TRUE(player.isAvailable()) << player.loadError().toStdString();
        player.setSource(QUrl::fromLocalFile(video));
        player.pause(); // shows the first picture
        ASSERT_TRUE(waitFor([&] { return !player.lastFrame().isNull(); }, 120000)) << "no picture";
        expectPatchesMatch(player.lastFrame(), reference, 3);
    }
}
