// The preview, on the real player, of files whose codecs it plays but which it cannot show as they are: a
// recording written to a pipe as browsers write one, and a single picture over a longer sound. Each is opened
// with the record its import gives.
#include "FakePreviewPlayer.h"
#include "PreviewFixture.h"

#include "features/preview/VideoPreviewView.h"
#include "media/VideoProcessService.h"
#include "playback/MediaPlayer.h"
#include "support/EverydayFiles.h"
#include "ui/PlayerView.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QFile>

namespace norvelin::test {
namespace {

class EverydayShapesPreview : public PreviewStateTest {
protected:
    // The file opened with its import's record and a caption in green from 0.5 s to its end.
    std::unique_ptr<VideoPreviewView> open(const QString& file) {
        auto record = VideoProcessService::loadVideoMetadata(file);
        EXPECT_TRUE(record) << record.error().description().toStdString();
        if (!record) return nullptr;
        state->setImportedVideo(*record);
        SubtitleGroup group = groupOf({timedEvent(0.5, record->duration.seconds(), "Legenda")});
        group.defaultStyle.fontFamily = QStringLiteral("DejaVu Sans");
        group.defaultStyle.fontScale = 0.08;
        group.defaultStyle.textColor = CaptionColor::fromHex(QStringLiteral("#00FF00"));
        state->addSubtitleGroup(group);
        auto view = std::make_unique<VideoPreviewView>(*state, backend, &progress, [] {}, [] {});
        view->resize(900, 620);
        view->show();
        return view;
    }
    static QColor shownColour(const VideoSurface& surface) {
        const QImage frame = surface.currentFrame();
        return frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 2, frame.height() / 2);
    }
    // The pixels of the green caption drawn over the picture.
    static int captionInk(VideoSurface& surface) {
        const QImage shot = surface.grab().toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                if (qGreen(p) > 150 && qRed(p) < 90 && qBlue(p) < 90) ++count;
            }
        return count;
    }
    bool at(double t) const { return std::abs(state->playbackTime() - t) < 1e-9; }

    QtPreviewPlayerBackend backend;
    FakeProgressSource progress;
};

// A 4 s recording written to a pipe, VP8 and VP9 with Opus: its whole length, and after each paused seek the
// picture of that time, in its last moments too and past its end (its last picture).
TEST_F(EverydayShapesPreview, ARecordingWrittenToAPipeShowsItsLengthAndThePictureOfEachTime) {
    for (const QString& codec : {QStringLiteral("libvpx"), QStringLiteral("libvpx-vp9")}) {
        SCOPED_TRACE(codec.toStdString());
        const QString recording = dir.filePath(codec + QStringLiteral(".webm"));
        QString error;
        ASSERT_TRUE(makeRecording(recording, codec, 4, true, &error)) << error.toStdString();
        auto view = open(recording);
        ASSERT_TRUE(view);
        EXPECT_NEAR(state->importedVideo()->duration.seconds(), 4.0, 0.05);
        ASSERT_TRUE(waitFor([&] { return view->model().player() != nullptr; }));
        PreviewPlayer& player = *view->model().player();
        ASSERT_TRUE(waitFor([&] { return player.duration() > 0; })) << "no length";
        EXPECT_NEAR(player.duration(), 4.0, 0.05);
        const VideoSurface& surface = *view->playerView()->surface();
        const auto number = [&] {
            const QColor c = shownColour(surface);
            return c.isValid() ? pictureNumber(c.red()) : -1;
        };
        for (const double t : {1.05, 2.55, 0.35, 3.65, 3.95, 2.05, 6.0}) {
            SCOPED_TRACE(t);
            const int expected = std::min(int(t * kNumberedRate), 39);
            state->setSeekToTime(t);
            EXPECT_TRUE(waitFor([&] { return state->playbackTime() > 0.3 && number() == expected; }))
                << "the picture shown is number " << number() << ", at " << state->playbackTime() << " s";
            EXPECT_FALSE(player.isPlaying());
        }
    }
}

// A single picture over 8 s of sound, in MP4 and MKV (H.264, PNG): the picture, with the caption over it,
// from its start to its end.
TEST_F(EverydayShapesPreview, ASinglePictureShowsForTheWholeLengthWithTheCaptionOverIt) {
    if (!QFile::exists(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    struct Case {
        const char* name;
        const char* codec;
    };
    for (const Case& c : {Case{"still.mp4", "libx264"}, Case{"still.mkv", "libx264"}, Case{"still-png.mkv", "png"}}) {
        SCOPED_TRACE(c.name);
        const QString still = dir.filePath(QLatin1String(c.name));
        QString error;
        ASSERT_TRUE(makeSinglePicture(still, QLatin1String(c.codec), 8, &error)) << error.toStdString();
        auto view = open(still);
        ASSERT_TRUE(view);
        ASSERT_TRUE(waitFor([&] { return view->model().player() != nullptr; }));
        VideoSurface& surface = *view->playerView()->surface();
        const auto red = [&] {
            const QColor c = shownColour(surface);
            return c.isValid() && c.red() > 200 && c.green() < 60 && c.blue() < 60;
        };
        for (const double t : {1.0, 4.5, 7.8}) {
            SCOPED_TRACE(t);
            state->setSeekToTime(t);
            EXPECT_TRUE(waitFor([&] { return at(t) && red() && captionInk(surface) > 20; }))
                << "shown: " << shownColour(surface).name().toStdString() << ", caption pixels " << captionInk(surface);
        }
    }
}

} // namespace
} // namespace norvelin::test
