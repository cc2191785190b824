// The preview's real backend tells its player the colours its file is stored with, from the file's
// probe: the first picture shown is already in them where the media framework reads the file otherwise
// (GStreamer gives a full-range MP4 limited range, and an untagged crop of HD the matrix of its height).
#include "features/preview/PreviewPlayerBackend.h"
#include "playback/ColourPatches.h"
#include "playback/MediaPlayer.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>

namespace norvelin::test {
namespace {

TEST(PreviewColours, TheFirstPictureShowsTheColoursTheFileIsStoredWith) {
    struct Case {
        const char* name;
        QSize size;
        const char* encode;
        const char* matrix; // what players read the picture with, as ffmpeg's scale filter names it
        const char* range;
    };
    const Case cases[] = {
        {"full-bt709.mp4", {1280, 720},
         "-vf scale=out_color_matrix=bt709:out_range=pc -pix_fmt yuv420p -color_range pc -colorspace bt709 -color_primaries bt709 "
         "-color_trc bt709",
         "bt709", "pc"},
        {"untagged-1280x544.mkv", {1280, 544}, "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p", "bt709", "tv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString video = QDir(sandboxRoot()).filePath(QLatin1String(c.name));
        const QImage reference = encodePatches(video, c.size, c.encode, QLatin1String(c.matrix), QLatin1String(c.range));
        ASSERT_FALSE(reference.isNull());

        QtPreviewPlayerBackend backend;
        const std::unique_ptr<PreviewPlayer> player = backend.makePlayer(video);
        ASSERT_TRUE(player && player->mediaPlayer());
        MediaPlayer& media = *player->mediaPlayer();
        QImage first;
        QObject::connect(&media, &MediaPlayer::frameChanged, &media, [&] {
            if (first.isNull()) first = media.lastFrame();
        });
        ASSERT_TRUE(waitFor([&] { return !first.isNull(); })) << "no picture";
        expectPatchesMatch(first, reference, 3);
    }
}

} // namespace
} // namespace norvelin::test
