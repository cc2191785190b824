// The preview on the real player (GStreamer): exact seeks on a generated video, the captions compared
// with what libass draws for the same group exported as ASS, the progress panel during a real
// background copy, and screenshots of the screen (light and dark) when NORVELIN_ARTIFACTS_DIR is set.
#include "BackgroundCopy.h"
#include "FakePreviewPlayer.h"
#include "PreviewFixture.h"

#include "features/preview/LoadProgressSource.h"
#include "features/preview/VideoLoadProgressOverlay.h"
#include "features/preview/VideoPreviewView.h"
#include "formats/BurnInScript.h"
#include "foundation/FontLoader.h"
#include "media/ExportMux.h"
#include "media/Playability.h"
#include "model/CaptionAppearanceOverride.h"
#include "model/SubtitleTemplate.h"
#include "playback/MediaPlayer.h"
#include "ui/AppButton.h"
#include "ui/AppearanceController.h"
#include "ui/GlassSurface.h"
#include "ui/PlayerView.h"
#include "support/TestEnvironment.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <QTime>
#include <QtConcurrent>

#ifdef NORVELIN_HAVE_LIBASS
extern "C" {
#include <ass/ass.h>
}
#endif

namespace norvelin::test {
namespace {

constexpr int kWidth = 640, kHeight = 360;
constexpr qint64 kFrameMs = 40; // the test videos' pictures, 25 a second
const QString kFontFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// Which of the test's three caption colours a pixel is, if any (the picture itself is black).
enum class Ink { none, red, green, blue };
Ink inkOf(QRgb p) {
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    if (r > 150 && g < 90 && b < 90) return Ink::red;
    if (g > 150 && r < 90 && b < 90) return Ink::green;
    if (b > 150 && r < 90 && g < 120) return Ink::blue;
    return Ink::none;
}

struct InkFound {
    QRectF box;
    int count = 0;
};
InkFound findInk(const QImage& image, Ink ink, QRect within = {}) {
    if (within.isNull()) within = image.rect();
    InkFound found;
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (inkOf(image.pixel(x, y)) == ink) {
                ++found.count;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (found.count) found.box = QRectF(QPointF(left, top), QPointF(right + 1, bottom + 1));
    return found;
}

// sar: the stored pixel's shape, "w/h". No B-frames: the MP4 then has no edit list, and its pictures'
// time stamps are the times they show at.
QString makeBlackVideo(const QString& folder, QSize size = {kWidth, kHeight}, const QString& sar = QStringLiteral("1")) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) return {};
    const QString out = QDir(folder).filePath(QStringLiteral("black.mp4"));
    QProcess p;
    p.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i",
                     QStringLiteral("color=c=black:s=%1x%2:r=25:d=6,setsar=%3").arg(size.width()).arg(size.height()).arg(sar),
                     "-c:v", "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-g", "25", out});
    if (!p.waitForFinished(kPatientMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return out;
}

SubtitleGroup threeLooks() {
    SubtitleGroup group = groupOf({timedEvent(0.5, 1.5, "Primeira legenda"), timedEvent(2.0, 3.0, "Segunda"),
                                   timedEvent(3.5, 4.5, "Terceira\\Nlinha")});
    group.defaultStyle.fontFamily = QStringLiteral("DejaVu Sans");
    group.defaultStyle.fontScale = 0.06;
    group.defaultStyle.textColor = CaptionColor::fromHex(QStringLiteral("#FF0000"));
    CaptionAppearanceOverride second;
    second.textColor = CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex(QStringLiteral("#00FF00")));
    second.positionY = CaptionFieldOverride<double>::set(0.2);
    second.fontScale = CaptionFieldOverride<double>::set(0.09);
    group.document.events[1].appearanceOverride = second;
    CaptionAppearanceOverride third;
    third.textColor = CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex(QStringLiteral("#0000FF")));
    third.positionX = CaptionFieldOverride<double>::set(0.3);
    third.positionY = CaptionFieldOverride<double>::set(0.6);
    group.document.events[2].appearanceOverride = third;
    return group;
}

#ifdef NORVELIN_HAVE_LIBASS
// What libass draws of the script at a time over the black picture shown `shown` large, of a video
// stored `stored` large (as a player sets libass up).
QImage libassFrame(const QByteArray& script, qint64 ms, QSize shown = {kWidth, kHeight}, QSize stored = {kWidth, kHeight}) {
    // Over the black picture, as the player would show it: each image blended over what is drawn so far
    // (shadow, then outline, then the text).
    QImage frame(shown, QImage::Format_RGB32);
    frame.fill(Qt::black);
    QFile font(kFontFile);
    if (!font.open(QIODevice::ReadOnly)) return frame;
    QByteArray fontData = font.readAll();
    ASS_Library* library = ass_library_init();
    ass_set_message_cb(library, [](int, const char*, va_list, void*) {}, nullptr);
    ass_add_font(library, "DejaVu Sans", fontData.data(), int(fontData.size()));
    ASS_Renderer* renderer = ass_renderer_init(library);
    ass_set_frame_size(renderer, shown.width(), shown.height());
    ass_set_storage_size(renderer, stored.width(), stored.height());
    ass_set_fonts(renderer, nullptr, "DejaVu Sans", ASS_FONTPROVIDER_NONE, nullptr, 0);
    QByteArray bytes = script;
    ASS_Track* track = ass_read_memory(library, bytes.data(), size_t(bytes.size()), nullptr);
    int changed = 0;
    for (ASS_Image* img = track ? ass_render_frame(renderer, track, ms, &changed) : nullptr; img; img = img->next) {
        const int opacity = 255 - int(img->color & 0xff);
        const int r = int(img->color >> 24), g = int((img->color >> 16) & 0xff), b = int((img->color >> 8) & 0xff);
        for (int y = 0; y < img->h; ++y)
            for (int x = 0; x < img->w; ++x) {
                const int a = img->bitmap[y * img->stride + x] * opacity / 255;
                const int px = img->dst_x + x, py = img->dst_y + y;
                if (a == 0 || px < 0 || py < 0 || px >= shown.width() || py >= shown.height()) continue;
                const QRgb under = frame.pixel(px, py);
                auto mix = [a](int over, int base) { return (over * a + base * (255 - a)) / 255; };
                frame.setPixel(px, py, qRgb(mix(r, qRed(under)), mix(g, qGreen(under)), mix(b, qBlue(under))));
            }
    }
    if (track) ass_free_track(track);
    ass_renderer_done(renderer);
    ass_library_done(library);
    return frame;
}
#endif

class RealPlayer : public PreviewStateTest {
protected:
    void SetUp() override {
        if (!QFile::exists(kFontFile)) GTEST_SKIP() << "DejaVu Sans is not installed";
        video = makeBlackVideo(dir.path(), stored, sar);
        ASSERT_FALSE(video.isEmpty()) << "ffmpeg could not make the test video";
        VideoMetadata metadata = previewVideo(video, stored.width(), stored.height(), 6);
        state->setImportedVideo(metadata);
        group = threeLooks();
        state->addSubtitleGroup(group);
    }

    std::unique_ptr<VideoPreviewView> makeView() {
        auto view = std::make_unique<VideoPreviewView>(*state, backend, &progress, [] {}, [] {});
        view->resize(900, 620);
        view->show();
        return view;
    }

    // Seeks through the session store and waits until the picture of that time is shown (not one shown
    // before, sent again). The seek's completion sets the time and the caption together, and grab() paints
    // what the surface holds then: nothing is left to wait for by the clock. `holdMs`: the GUI thread is
    // held that long right after the player seeks, as a busy window would.
    QImage seekAndGrab(VideoPreviewView& view, double seconds, int holdMs = 0) {
        VideoSurface* surface = view.playerView()->surface();
        const MediaPlayer* player = view.model().player()->mediaPlayer();
        const qint64 ms = std::llround(seconds * 1000);
        int frames = 0;
        const auto connection = QObject::connect(surface, &VideoSurface::frameChanged, [&] { ++frames; });
        QMetaObject::Connection hold;
        if (holdMs > 0)
            hold = QObject::connect(player, &MediaPlayer::positionChanged, [&] {
                QObject::disconnect(hold);
                QThread::msleep(holdMs);
            });
        state->setPlaybackTime(-1);
        state->setSeekToTime(seconds);
        const auto shown = [&] {
            const qint64 start = player->lastFrameTime();
            return start >= 0 && start <= ms && ms < start + kFrameMs;
        };
        const bool arrived = waitFor([&] { return frames > 0 && std::abs(state->playbackTime() - seconds) < 1e-9 && shown(); });
        QObject::disconnect(connection);
        QObject::disconnect(hold);
        EXPECT_TRUE(arrived) << "no frame after the seek to " << seconds << "; the picture shown starts at "
                             << player->lastFrameTime() << " ms, the time is " << state->playbackTime() << " s";
        return surface->grab().toImage();
    }

    QSize stored{kWidth, kHeight};
    QString sar = QStringLiteral("1");
    QString video;
    SubtitleGroup group;
    QtPreviewPlayerBackend backend;
    FakeProgressSource progress;
};

// A DVD-style picture: 720x576 stored, shown 16:9.
class AnamorphicPlayer : public RealPlayer {
protected:
    void SetUp() override {
        stored = QSize(720, 576);
        sar = QStringLiteral("64/45");
        RealPlayer::SetUp();
    }
};

TEST_F(AnamorphicPlayer, ThePictureShowsAtItsDisplayAspectWithCaptionsWhereLibassPutsThem) {
    auto view = makeView();
    ASSERT_TRUE(waitFor([&] { return view->model().player() != nullptr; }));
    VideoSurface* surface = view->playerView()->surface();
    ASSERT_TRUE(waitFor([&] { return !surface->currentFrame().isNull(); })) << "the player shows no picture";
    const auto aspect = [&] { return surface->videoRect().width() / surface->videoRect().height(); };
    ASSERT_TRUE(waitFor([&] { return std::abs(aspect() - 16.0 / 9.0) < 0.01; })) << "shown at " << aspect() << ":1";

    // The export's script for this video, drawn by libass as a player sets it up: on the picture shown
    // 1024x576, stored 720x576.
    const QSize shown(1024, 576);
    const QByteArray script = makeBurnInScript(group, stored.width(), stored.height()).toUtf8();
    for (const auto& [t, ink] : {std::pair{1.0, Ink::red}, std::pair{2.5, Ink::green}, std::pair{4.0, Ink::blue}}) {
        SCOPED_TRACE(t);
        const QImage shot = seekAndGrab(*view, t);
        const QRectF picture = surface->videoRect();
        const InkFound found = findInk(shot, ink, picture.toAlignedRect().intersected(shot.rect()));
        ASSERT_GT(found.count, 20) << "the caption is not drawn";
        const double scale = picture.height() / shown.height();
        const QPointF centre = (found.box.center() - picture.topLeft()) / scale;
#ifdef NORVELIN_HAVE_LIBASS
        const InkFound drawn = findInk(libassFrame(script, qint64(std::llround(t * 1000)), shown, stored), ink);
        ASSERT_GT(drawn.count, 20) << "libass draws nothing";
        EXPECT_NEAR(centre.x(), drawn.box.center().x(), 6.0);
        EXPECT_NEAR(centre.y(), drawn.box.center().y(), 6.0);
        EXPECT_NEAR(found.box.width() / scale / drawn.box.width(), 1.0, 0.05);
        EXPECT_NEAR(found.box.height() / scale / drawn.box.height(), 1.0, 0.05);
#else
        (void)centre;
#endif
    }
}

TEST_F(RealPlayer, CaptionsMatchWhatLibassDrawsForTheExportedGroupAtTheSameTimes) {
    auto view = makeView();
    ASSERT_TRUE(waitFor([&] { return view->model().player() != nullptr; }));
    VideoSurface* surface = view->playerView()->surface();
    ASSERT_TRUE(waitFor([&] { return !surface->currentFrame().isNull(); })) << "the player shows no picture";
    EXPECT_EQ(surface->currentFrame().size(), QSize(kWidth, kHeight));

    const QByteArray script = makeBurnInScript(group, kWidth, kHeight).toUtf8();
    struct Moment {
        double t;
        Ink ink; // none: no caption at that time
    };
    for (const Moment m : {Moment{1.0, Ink::red}, Moment{2.5, Ink::green}, Moment{1.8, Ink::none}, Moment{4.0, Ink::blue},
                           Moment{0.2, Ink::none}, Moment{2.1, Ink::green}}) {
        SCOPED_TRACE(m.t);
        const QImage shot = seekAndGrab(*view, m.t);
        EXPECT_NEAR(view->model().player()->currentTime(), m.t, 0.002); // exact, to the millisecond
        const QRectF picture = surface->videoRect();
        const QRect pictureArea = picture.toAlignedRect().intersected(shot.rect());
        for (const Ink other : {Ink::red, Ink::green, Ink::blue})
            if (other != m.ink) {
                EXPECT_EQ(findInk(shot, other, pictureArea).count, 0) << "a caption that is not due";
            }
#ifdef NORVELIN_HAVE_LIBASS
        const QImage reference = libassFrame(script, qint64(std::llround(m.t * 1000)));
        for (const Ink other : {Ink::red, Ink::green, Ink::blue})
            if (other != m.ink) {
                EXPECT_EQ(findInk(reference, other).count, 0);
            }
#endif
        if (m.ink == Ink::none) continue;
        const InkFound shown = findInk(shot, m.ink, pictureArea);
        ASSERT_GT(shown.count, 20) << "the caption is not drawn";
        // In the video's own pixels.
        const double scale = picture.width() / kWidth;
        const QPointF centre = (shown.box.center() - picture.topLeft()) / scale;
        const double height = shown.box.height() / scale, width = shown.box.width() / scale;
#ifdef NORVELIN_HAVE_LIBASS
        const InkFound drawn = findInk(reference, m.ink);
        ASSERT_GT(drawn.count, 20) << "libass draws nothing";
        EXPECT_NEAR(centre.x(), drawn.box.center().x(), 5.0);
        EXPECT_NEAR(centre.y(), drawn.box.center().y(), 5.0);
        // The same size as libass draws it, within 5 %.
        EXPECT_NEAR(height / drawn.box.height(), 1.0, 0.05);
        EXPECT_NEAR(width / drawn.box.width(), 1.0, 0.05);
#else
        (void)centre;
        (void)height;
        (void)width;
#endif
    }
}

// A window busy for a moment right after a paused seek (styling captions, a slow paint, a loaded machine)
// still shows the picture of that time with its caption, however late it is free.
TEST_F(RealPlayer, APausedSeekShowsItsPictureThoughTheWindowIsBusyRightAfter) {
    auto view = makeView();
    ASSERT_TRUE(waitFor([&] { return view->model().player() != nullptr; }));
    VideoSurface* surface = view->playerView()->surface();
    ASSERT_TRUE(waitFor([&] { return !surface->currentFrame().isNull(); })) << "the player shows no picture";
    for (const auto& [t, ink] : {std::pair{1.0, Ink::red}, std::pair{2.5, Ink::green}, std::pair{4.0, Ink::blue}}) {
        SCOPED_TRACE(t);
        const QImage shot = seekAndGrab(*view, t, 500);
        EXPECT_GT(findInk(shot, ink, surface->videoRect().toAlignedRect().intersected(shot.rect())).count, 20)
            << "the caption is not drawn";
    }
}

// A file whose subtitle stream runs on to 0:18 past its 4 s of video and sound, red but for its last
// picture (blue, at 3.96 s).
class PastTheVideo : public PreviewStateTest {
protected:
    void SetUp() override {
        QFile srt(dir.filePath(QStringLiteral("late.srt")));
        ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:00,500 --> 00:00:01,500\nCedo\n\n2\n00:00:15,000 --> 00:00:18,000\nTarde\n");
        srt.close();
        video = dir.filePath(QStringLiteral("late.mkv"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i",
                      "color=c=red:s=320x240:r=25:d=4,drawbox=color=blue:t=fill:enable='gte(t,3.95)'", "-f", "lavfi", "-i",
                      "sine=duration=4", "-i", srt.fileName(), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-c:s",
                      "srt", video});
        // No limit: a slow ffmpeg is no reason to pass; a failing one fails the test.
        ASSERT_TRUE(ffmpeg.waitForFinished(kPatientMs) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0)
            << "ffmpeg cannot make the test video: " << ffmpeg.readAllStandardError().toStdString();
        openWithCaptions(video);
    }
    // The file opened, with a group of the captions its subtitle stream holds.
    void openWithCaptions(const QString& file) {
        state->setImportedVideo(previewVideo(file, 320, 240, 18)); // the file's length, as its probe gives it
        state->addSubtitleGroup(groupOf({timedEvent(0.5, 1.5, "Cedo"), timedEvent(15, 18, "Tarde")}));
    }

    // The colour the preview's picture shows in its middle.
    static QColor shownColour(const VideoSurface& surface) {
        const QImage frame = surface.currentFrame();
        return frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 2, frame.height() / 2);
    }
    static bool isRed(const QColor& c) { return c.isValid() && c.red() > 200 && c.blue() < 60; }
    static bool isBlue(const QColor& c) { return c.isValid() && c.blue() > 200 && c.red() < 60; }

    QString video;
    QtPreviewPlayerBackend backend;
    FakeProgressSource progress;
};

TEST_F(PastTheVideo, ASeekPastTheLastPictureShowsThatPictureWithTheCaptionOfTheTimeAskedFor) {
    VideoPreviewView view(*state, backend, &progress, [] {}, [] {});
    view.resize(900, 620);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.model().player() != nullptr; }));
    const VideoSurface& surface = *view.playerView()->surface();
    const auto captionText = [&] {
        const auto caption = view.model().displayedCaption();
        return caption ? caption->text : QString();
    };

    state->setSeekToTime(1.0);
    const auto pictureOfASecond = [&] { // not the first picture, shown before the seek
        const qint64 start = view.model().player()->mediaPlayer()->lastFrameTime();
        return start >= 0 && start <= 1000 && 1000 < start + kFrameMs;
    };
    ASSERT_TRUE(waitFor([&] { return isRed(shownColour(surface)) && captionText() == "Cedo" && pictureOfASecond(); }))
        << "no picture at 0:01";

    // Past the video, paused, then from there after play.
    for (const double t : {15.0, 16.5}) {
        SCOPED_TRACE(t);
        state->setSeekToTime(t);
        EXPECT_TRUE(waitFor([&] { return isBlue(shownColour(surface)) && std::abs(state->playbackTime() - t) < 1e-9; }))
            << "the picture shown is not the video's last one: " << shownColour(surface).name().toStdString();
        EXPECT_EQ(captionText(), "Tarde");
        EXPECT_NEAR(view.model().player()->currentTime(), t, 0.002);
        EXPECT_EQ(view.model().player()->mediaPlayer()->position(), qint64(t * 1000));
    }
    view.model().player()->play();
    // The button shows that it plays as soon as it does.
    ASSERT_TRUE(waitFor([&] { return view.model().player()->isPlaying(); })) << "it does not play";
    EXPECT_EQ(view.playerView()->playButton()->icon().value_or(QString()).toStdString(), "pause.fill");
    ASSERT_TRUE(waitFor([&] { return view.model().player()->currentTime() > 16.6; })) << "it does not play on";
    EXPECT_TRUE(isBlue(shownColour(surface)));
    EXPECT_EQ(captionText(), "Tarde");
}

// Played on past its video, the file runs to its end with the video's last picture and the caption of each
// time, through a pause and a seek there.
TEST_F(PastTheVideo, PlayingOnRunsToTheEndOfTheFileWithTheLastPicture) {
    VideoPreviewView view(*state, backend, &progress, [] {}, [] {});
    view.resize(900, 620);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.model().player() != nullptr; }));
    PreviewPlayer& player = *view.model().player();
    const VideoSurface& surface = *view.playerView()->surface();
    const auto captionText = [&] {
        const auto caption = view.model().displayedCaption();
        return caption ? caption->text : QString();
    };
    const auto at = [&](double t) { return std::abs(state->playbackTime() - t) < 1e-9; };
    state->setSeekToTime(3.0);
    ASSERT_TRUE(waitFor([&] { return isRed(shownColour(surface)) && at(3.0); })) << "no picture at 0:03";

    // Before the late caption, then in it.
    player.play();
    ASSERT_TRUE(waitFor([&] { return player.isPlaying(); })) << "it does not play";
    for (const double t : {6.0, 15.2}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(waitFor([&] { return player.currentTime() > t || !player.isPlaying(); }));
        ASSERT_TRUE(player.isPlaying()) << "stopped at " << player.currentTime();
        EXPECT_TRUE(isBlue(shownColour(surface))) << "the picture shown is not the video's last one: "
                                                  << shownColour(surface).name().toStdString();
        EXPECT_TRUE(waitFor([&] { return captionText() == (t > 15 ? "Tarde" : ""); })) << captionText().toStdString();
    }

    // Paused there and moved on, it plays from there to the file's end.
    view.playerView()->togglePlayPause();
    ASSERT_TRUE(waitFor([&] { return !player.isPlaying(); })) << "it does not pause";
    state->setSeekToTime(16.0);
    ASSERT_TRUE(waitFor([&] { return at(16.0); }));
    player.play();
    ASSERT_TRUE(waitFor([&] { return player.isPlaying(); })) << "it does not play from 0:16";
    ASSERT_TRUE(waitFor([&] { return player.currentTime() > 16.5 || !player.isPlaying(); }));
    EXPECT_EQ(captionText(), "Tarde");
    ASSERT_TRUE(waitFor([&] { return !player.isPlaying(); })) << "it does not end";
    EXPECT_NEAR(player.currentTime(), player.duration(), 0.05) << "it ends before the end of the file";
    EXPECT_TRUE(isBlue(shownColour(surface)));

    // Then a seek shows the picture of its time, paused.
    state->setSeekToTime(1.0);
    EXPECT_TRUE(waitFor([&] { return isRed(shownColour(surface)) && at(1.0) && captionText() == "Cedo"; }))
        << "the picture shown after the end is not the one at 0:01: " << shownColour(surface).name().toStdString();
    EXPECT_FALSE(player.isPlaying());
}

// A video of 4 s whose subtitles or sound run on for many minutes: a seek past its last picture shows that
// picture, paused, and keeps it once it plays from there. The decoder hands its last pictures over only at
// the end of its stream: the player must not play through the rest of the file to show one.
TEST_F(PreviewStateTest, ASeekPastTheVideoShowsItsLastPictureWithoutPlayingTheRestOfTheFile) {
    struct Case {
        const char* what;
        QStringList input; // what runs on past the video
        QStringList codec;
    };
    // A caption every other second: a player reads them as their times come.
    QFile srt(dir.filePath(QStringLiteral("far.srt")));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    for (int i = 0; i < 600; ++i) {
        const auto at = [](int s) { return QTime(0, 0).addSecs(s).toString(QStringLiteral("HH:mm:ss")).toLatin1(); };
        srt.write(QByteArray::number(i + 1) + "\n" + at(6 + 2 * i) + ",000 --> " + at(7 + 2 * i) + ",000\nDepois\n\n");
    }
    srt.close();
    const Case cases[] = {
        {"subtitles to 20:05", {"-i", srt.fileName()}, {"-c:s", "srt"}},
        {"sound to 12:00", {"-f", "lavfi", "-i", "sine=duration=720:sample_rate=8000"}, {"-c:a", "libopus", "-b:a", "6k"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString video = dir.filePath(QStringLiteral("far-%1.mkv").arg(int(&c - cases)));
        QString error;
        ASSERT_TRUE(runFfmpeg(QStringList{"-f", "lavfi", "-i",
                                          "color=c=red:s=320x240:r=25:d=4,drawbox=color=blue:t=fill:enable='gte(t,3.95)'"} +
                                  c.input + QStringList{"-map", "0", "-map", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p"} + c.codec +
                                  QStringList{"-y", video},
                              &error))
            << error.toStdString();
        state->setImportedVideo(previewVideo(video, 320, 240, 1205));
        state->addSubtitleGroup(groupOf({timedEvent(6, 9, "Depois")}));

        QtPreviewPlayerBackend backend;
        FakeProgressSource progress;
        VideoPreviewView view(*state, backend, &progress, [] {}, [] {});
        view.resize(900, 620);
        view.show();
        ASSERT_TRUE(waitFor([&] { return view.model().player() != nullptr; }));
        PreviewPlayer& player = *view.model().player();
        const VideoSurface& surface = *view.playerView()->surface();
        const auto shown = [&] {
            const QImage frame = surface.currentFrame();
            return frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 2, frame.height() / 2);
        };
        const auto isBlue = [](const QColor& c) { return c.isValid() && c.blue() > 200 && c.red() < 60; };
        const auto isRed = [](const QColor& c) { return c.isValid() && c.red() > 200 && c.blue() < 60; };
        ASSERT_TRUE(waitFor([&] { return isRed(shown()); })) << "no first picture";

        state->setSeekToTime(8.0);
        ASSERT_TRUE(waitFor([&] { return isBlue(shown()); }))
            << "the picture shown is not the video's last one: " << shown().name().toStdString();
        EXPECT_FALSE(player.isPlaying());
        EXPECT_NEAR(player.currentTime(), 8.0, 0.002);

        player.play();
        ASSERT_TRUE(waitFor([&] { return player.isPlaying(); })) << "it does not play";
        ASSERT_TRUE(waitFor([&] { return player.currentTime() > 8.5 || !player.isPlaying(); }));
        EXPECT_TRUE(player.isPlaying()) << "stopped at " << player.currentTime();
        EXPECT_TRUE(isBlue(shown())) << "the last picture does not stay while it plays on: " << shown().name().toStdString();
        view.playerView()->togglePlayPause();
        ASSERT_TRUE(waitFor([&] { return !player.isPlaying(); }));
    }
}

// Written to a pipe, where no tag says where its streams end, the file plays alike: on past its video to
// the end of the file with the video's last picture and the late caption, and a paused seek past its last
// picture shows that picture. (It plays from its start: a paused seek inside its video lands where the
// media framework finds a cluster, without cues to lead it to a key frame, and its picture is grey.)
TEST_F(PastTheVideo, WrittenToAPipeItPlaysOnToTheEndOfTheFileAlike) {
    const QString piped = dir.filePath(QStringLiteral("piped.mkv"));
    QString error;
    ASSERT_TRUE(remuxThroughPipe(video, piped, &error)) << error.toStdString();
    openWithCaptions(piped);
    VideoPreviewView view(*state, backend, &progress, [] {}, [] {});
    view.resize(900, 620);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.model().player() != nullptr; }));
    PreviewPlayer& player = *view.model().player();
    const VideoSurface& surface = *view.playerView()->surface();
    const auto captionText = [&] {
        const auto caption = view.model().displayedCaption();
        return caption ? caption->text : QString();
    };
    ASSERT_TRUE(waitFor([&] { return isRed(shownColour(surface)); })) << "no first picture";

    player.play();
    ASSERT_TRUE(waitFor([&] { return player.isPlaying(); })) << "it does not play";
    for (const double t : {6.0, 15.2}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(waitFor([&] { return player.currentTime() > t || !player.isPlaying(); }));
        ASSERT_TRUE(player.isPlaying()) << "stopped at " << player.currentTime();
        EXPECT_TRUE(isBlue(shownColour(surface))) << "the picture shown is not the video's last one: "
                                                  << shownColour(surface).name().toStdString();
        EXPECT_TRUE(waitFor([&] { return captionText() == (t > 15 ? "Tarde" : ""); })) << captionText().toStdString();
    }
    ASSERT_TRUE(waitFor([&] { return !player.isPlaying(); })) << "it does not end";
    EXPECT_NEAR(player.duration(), 18.0, 0.1);
    EXPECT_NEAR(player.currentTime(), player.duration(), 0.05) << "it ends before the end of the file";

    state->setSeekToTime(16.5);
    EXPECT_TRUE(waitFor([&] { return isBlue(shownColour(surface)) && std::abs(state->playbackTime() - 16.5) < 1e-9; }))
        << "the picture shown is not the video's last one: " << shownColour(surface).name().toStdString();
    EXPECT_EQ(captionText(), "Tarde");
    EXPECT_EQ(view.model().player()->mediaPlayer()->position(), 16500);
}

// Where the data of a file ends, as ffprobe reads its packets (-1 when it cannot).
double dataEnd(const QString& video) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-show_entries", "packet=pts_time,duration_time", "-of", "csv=p=0", video});
    if (!ffprobe.waitForFinished(kPatientMs) || ffprobe.exitCode() != 0) return -1;
    double end = -1;
    for (const QByteArray& line : ffprobe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() == 2) end = std::max(end, fields[0].toDouble() + fields[1].toDouble());
    }
    return end;
}

// A recording of 20 s whose second half is missing, as a partly copied file: its streams still say 20 s,
// or, written to a pipe, its header does while no tag says where its streams end. Played from 0:06 it ends
// where its data ends, as players end it, not with a still, silent picture to 0:20.
TEST_F(PreviewStateTest, AFileCutShortEndsWhereItsDataEnds) {
    const QString whole = dir.filePath(QStringLiteral("whole.mkv"));
    QString error;
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=20", "-f", "lavfi", "-i", "sine=duration=20",
                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-y", whole},
                          &error))
        << error.toStdString();
    const QString piped = dir.filePath(QStringLiteral("piped.mkv"));
    ASSERT_TRUE(remuxThroughPipe(whole, piped, &error)) << error.toStdString();

    for (const QString& written : {whole, piped}) {
        SCOPED_TRACE(written.toStdString());
        const QByteArray bytes = readAll(written);
        const QString video = dir.filePath(QStringLiteral("cut-") + QFileInfo(written).fileName());
        ASSERT_TRUE(writeFile(video, bytes.left(bytes.size() / 2)));
        const double end = dataEnd(video);
        ASSERT_TRUE(end > 7 && end < 15) << "the cut file's data ends at " << end << " s";
        state->setImportedVideo(previewVideo(video, 160, 120, 20));

        QtPreviewPlayerBackend backend;
        FakeProgressSource progress;
        VideoPreviewView view(*state, backend, &progress, [] {}, [] {});
        view.resize(900, 620);
        view.show();
        ASSERT_TRUE(waitFor([&] { return view.model().player() != nullptr; }));
        PreviewPlayer& player = *view.model().player();
        // A picture shows once the file's probe has answered (its colours are awaited), and with it where the
        // file's streams say they end.
        state->setSeekToTime(6.0);
        ASSERT_TRUE(waitFor([&] {
            return !view.playerView()->surface()->currentFrame().isNull() && std::abs(state->playbackTime() - 6.0) < 1e-9;
        })) << "no picture at 0:06";
        player.play();
        ASSERT_TRUE(waitFor([&] { return player.isPlaying(); })) << "it does not play";
        ASSERT_TRUE(waitFor([&] { return !player.isPlaying(); })) << "it does not end";
        EXPECT_NEAR(player.currentTime(), end, 0.5) << "it does not end where its data ends";
        EXPECT_EQ(player.mediaPlayer()->playbackState(), MediaPlayer::PlaybackState::Stopped);
        EXPECT_EQ(player.mediaPlayer()->mediaStatus(), MediaPlayer::MediaStatus::EndOfMedia);
    }
}

TEST_F(RealPlayer, EachLookAndAlignmentNextToAFrameOfTheExportedFile) {
    const QString folder = qEnvironmentVariable("NORVELIN_ARTIFACTS_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "NORVELIN_ARTIFACTS_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fonts = QStringLiteral(NORVELIN_TEST_APP_FONTS);
    ASSERT_TRUE(FontLoader::loadFonts(fonts));
    // A moving picture, one caption per look and alignment on it.
    const QString source = QDir(dir.path()).filePath(QStringLiteral("pattern.mkv"));
    QProcess make;
    make.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                          QStringLiteral("testsrc2=s=%1x%2:r=25:d=13").arg(kWidth).arg(kHeight), "-c:v",
                                          "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", source});
    ASSERT_TRUE(make.waitForFinished(kPatientMs) && make.exitCode() == 0);
    VideoMetadata metadata = previewVideo(source, kWidth, kHeight, 13);
    metadata.fileType = QStringLiteral("mkv");
    state->setImportedVideo(metadata);
    struct Shown {
        QString name;
        double at;
    };
    QList<Shown> shown;
    SubtitleGroup looks = groupOf({}, QStringLiteral("Looks"));
    looks.defaultStyle = SubtitleTemplate::defaultTemplate().appearance;
    QStringList families, files;
    for (const SubtitleTemplate& t : SubtitleTemplate::builtInTemplates()) {
        families << t.appearance.fontFamily;
        files << FontLoader::fontFilePath(t.appearance.fontFamily).value_or(QString());
        for (const auto& [alignment, name] : {std::pair{CaptionAlignment::leading, "left"}, std::pair{CaptionAlignment::center, "centre"},
                                              std::pair{CaptionAlignment::trailing, "right"}}) {
            const double start = 0.5 + shown.size() * 0.9;
            SubtitleEvent event = timedEvent(start, start + 0.8, t.name + QStringLiteral(" ") + QString::fromLatin1(name) +
                                                                     QStringLiteral("\\Nsegunda linha"));
            CaptionAppearanceOverride change;
            change.fontFamily = CaptionFieldOverride<QString>::set(t.appearance.fontFamily);
            change.fontScale = CaptionFieldOverride<double>::set(0.06);
            change.alignment = CaptionFieldOverride<CaptionAlignment>::set(alignment);
            change.positionY = CaptionFieldOverride<double>::set(0.8);
            event.appearanceOverride = change;
            looks.document.events << event;
            shown << Shown{QStringLiteral("%1-%2").arg(QString(t.id).remove(QStringLiteral("builtin.")), QString::fromLatin1(name)),
                           start + 0.4};
        }
    }
    {
        // A caption too long for one line, broken by the width.
        const double start = 0.5 + shown.size() * 0.9;
        SubtitleEvent event = timedEvent(start, start + 0.8,
                                         QStringLiteral("Uma legenda bastante longa, que não cabe numa linha só e por isso quebra em duas linhas"));
        CaptionAppearanceOverride change;
        change.fontScale = CaptionFieldOverride<double>::set(0.06);
        change.positionY = CaptionFieldOverride<double>::set(0.8);
        event.appearanceOverride = change;
        looks.document.events << event;
        shown << Shown{QStringLiteral("montserrat-wrapped"), start + 0.4};
    }
    state->addSubtitleGroup(looks);
    state->setActiveSubtitleSelection(SubtitleGroupSelection::userGroup(looks.id));

    // The export of that group, as the app makes it.
    const auto stream = ExportMux::writeSubtitleStreamFile(metadata, looks);
    ASSERT_TRUE(stream.has_value());
    files.removeDuplicates();
    const QString exported = QDir(dir.path()).filePath(QStringLiteral("exported.mkv"));
    auto job = ExportMux::exportWithSubtitles(metadata, {*stream}, exported, files);
    bool done = false;
    QObject::connect(job.get(), &ExportJob::finished, [&](const FFmpegOutput&) { done = true; });
    QObject::connect(job.get(), &ExportJob::error, [&](const std::optional<QString>&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(QFileInfo::exists(exported));
    // libass through ffmpeg, with the file's attachments and a fontconfig that sees only the app's fonts.
    const QString config = QDir(dir.path()).filePath(QStringLiteral("fonts.conf"));
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig><dir>%1</dir><cachedir>%2</cachedir></fontconfig>\n")
                       .arg(fonts, QDir(dir.path()).filePath(QStringLiteral("fc-cache")))
                       .toUtf8());
    }

    auto view = makeView();
    ASSERT_TRUE(waitFor([&] { return view->model().player() != nullptr; }));
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.name.toStdString());
        seekAndGrab(*view, s.at);
        VideoSurface* surface = view->playerView()->surface();
        const QImage window = surface->grab().toImage();
        const QImage preview = window.copy(surface->videoRect().toAlignedRect()).scaled(kWidth, kHeight, Qt::IgnoreAspectRatio,
                                                                                       Qt::SmoothTransformation);
        QProcess render;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), config);
        render.setProcessEnvironment(environment);
        const QString frame = QDir(dir.path()).filePath(s.name + QStringLiteral(".png"));
        render.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", exported, "-vf",
                                                QStringLiteral("subtitles=filename=%1,select='gte(t,%2)'").arg(exported).arg(s.at),
                                                "-frames:v", "1", frame});
        ASSERT_TRUE(render.waitForFinished(kPatientMs) && render.exitCode() == 0) << render.readAllStandardError().toStdString();
        QImage pair(kWidth * 2 + 8, kHeight, QImage::Format_RGB32);
        pair.fill(Qt::white);
        {
            QPainter p(&pair);
            p.drawImage(0, 0, preview);
            p.drawImage(kWidth + 8, 0, QImage(frame));
        }
        EXPECT_TRUE(pair.save(QDir(folder).filePath(QStringLiteral("caption-pair-%1.png").arg(s.name))));
    }
}

TEST_F(RealPlayer, TheProgressPanelFollowsABackgroundCopy) {
    auto view = makeView();
    ASSERT_TRUE(waitFor([&] { return view->model().player() != nullptr; }));
    VideoLoadProgressOverlay* panel = view->progressOverlay();
    const QString label = QStringLiteral("Preparando vídeo completo...");
    progress.set({true, label, std::nullopt});
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->percentView()->isVisible());

    // A real transcode of the video, its progress fed to the panel as the import state would.
    QList<double> seen;
    const QString destination = QDir(dir.path()).filePath(QStringLiteral("full.mp4"));
    auto job = QtConcurrent::run([&, destination] {
        return transcodeWithProgress(video, destination, 6, [&](double fraction) {
            QMetaObject::invokeMethod(view.get(), [&, fraction] {
                progress.set({true, label, fraction});
                seen << fraction;
                EXPECT_TRUE(panel->percentView()->isVisible());
            });
        });
    });
    ASSERT_TRUE(waitFor([&] { return job.isFinished(); }));
    const auto result = job.result();
    ASSERT_TRUE(result.has_value()) << result.error().toStdString();
    QCoreApplication::processEvents();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen.last(), 1.0);
    EXPECT_TRUE(waitFor([&] { return panel->bar()->value() == panel->bar()->maximum(); }));
    EXPECT_TRUE(panel->percentView()->text().startsWith(QStringLiteral("100")));

    progress.set({false, label, 1.0}); // the import has the complete video
    EXPECT_FALSE(panel->isVisible());
}

// Still videos of one colour each: which video a picture is of shows in its middle.
class WhosePicture : public PreviewStateTest {
protected:
    QString makeStill(const QString& name, const QString& colour) {
        const QString out = dir.filePath(name);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                QStringLiteral("color=c=%1:s=320x240:r=25:d=2").arg(colour), "-c:v",
                                                "libx264", "-pix_fmt", "yuv420p", out});
        const bool made =
            ffmpeg.waitForFinished(kPatientMs) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
        EXPECT_TRUE(made) << "ffmpeg cannot make the test video: " << ffmpeg.readAllStandardError().toStdString();
        return made ? out : QString();
    }
    static QString colourOf(const QImage& picture) {
        if (picture.isNull()) return QStringLiteral("none");
        const QColor c = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return QStringLiteral("red");
        if (c.blue() > 200 && c.red() < 60 && c.green() < 60) return QStringLiteral("blue");
        if (c.red() < 30 && c.green() < 30 && c.blue() < 30) return QStringLiteral("black");
        return QStringLiteral("other");
    }
    std::unique_ptr<VideoPreviewView> makeView() {
        auto view = std::make_unique<VideoPreviewView>(*state, backend, &progress, [] {}, [] {});
        view->resize(900, 620);
        view->show();
        return view;
    }
    // What the view shows under its title each time its player or its picture changes, while `when`
    // holds: the picture it holds, and what it paints.
    void watch(VideoPreviewView& view, std::function<bool()> when) {
        VideoSurface* surface = view.playerView()->surface();
        const auto note = [this, &view, surface, when] {
            if (!when() || !view.playerView()->player()) return;
            shown << QStringLiteral("%1 (painted %2) under %3")
                         .arg(colourOf(surface->currentFrame()), colourOf(surface->grab().toImage()),
                              view.surface()->titleLabel()->text());
        };
        // After the view's own handlers: what it shows once they have run.
        QObject::connect(&view.model(), &VideoPreviewModel::playerStateChanged, &view, note);
        QObject::connect(surface, &VideoSurface::frameChanged, &view, note);
    }

    QtPreviewPlayerBackend backend;
    FakeProgressSource progress;
    QStringList shown;
};

// "Importar outro vídeo": from the moment the next video's player is in the view to its first picture,
// the picture of the video open before never shows under the next one's name.
TEST_F(WhosePicture, AnotherVideoNeverShowsThePictureOfTheOneBefore) {
    const QString red = makeStill(QStringLiteral("whose-red.mp4"), QStringLiteral("red"));
    const QString blue = makeStill(QStringLiteral("whose-blue.mp4"), QStringLiteral("blue"));
    ASSERT_FALSE(red.isEmpty() || blue.isEmpty());
    state->setImportedVideo(previewVideo(red, 320, 240, 2));
    auto view = makeView();
    VideoSurface* surface = view->playerView()->surface();
    ASSERT_TRUE(waitFor([&] { return colourOf(surface->currentFrame()) == QStringLiteral("red"); }))
        << "the first video shows " << colourOf(surface->currentFrame()).toStdString();
    watch(*view, [&] { return view->model().activePlayerPath() == blue; });

    state->setImportedVideo(previewVideo(blue, 320, 240, 2));
    ASSERT_TRUE(waitFor([&] { return colourOf(surface->currentFrame()) == QStringLiteral("blue"); }))
        << "the next video shows " << colourOf(surface->currentFrame()).toStdString();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.filter(QStringLiteral("red")).isEmpty()) << shown.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("blue (painted blue) under whose-blue.mp4")))
        << shown.join(QStringLiteral("; ")).toStdString();
}

// A video the player refuses plays through its playback copy; once the import has copied it, its copy's
// own playback copy plays in a new player. The picture shown stays until the new player's first one:
// the same video never goes black between.
TEST_F(WhosePicture, ANewPlayerForTheSameVideoKeepsItsPictureUntilItsOwnComes) {
    Playability::setPredicate([](const FFProbeResult&) { return false; });
    const auto restore = qScopeGuard([] { Playability::setPredicate({}); });
    const QString red = makeStill(QStringLiteral("whose-refused.mp4"), QStringLiteral("red"));
    ASSERT_FALSE(red.isEmpty());
    const QString copied = dir.filePath(QStringLiteral("data/whose-refused-3b031d7456a2.mp4"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copied).path()) && QFile::copy(red, copied));
    state->setImportedVideo(previewVideo(red, 320, 240, 2));
    auto view = makeView();
    VideoSurface* surface = view->playerView()->surface();
    ASSERT_TRUE(waitFor([&] { return colourOf(surface->currentFrame()) == QStringLiteral("red"); }))
        << "the video shows " << colourOf(surface->currentFrame()).toStdString();
    const std::optional<QString> first = view->model().activePlayerPath();
    ASSERT_TRUE(first && *first != red) << "played through its playback copy";
    int secondPlayersPictures = 0;
    watch(*view, [&] { return true; });
    QObject::connect(surface, &VideoSurface::frameChanged, view.get(), [&] {
        if (view->model().activePlayerPath() != first) ++secondPlayersPictures;
    });

    state->rekeySessionForCopiedVideo(previewVideo(copied, 320, 240, 2), state->currentVideoKey().value());
    ASSERT_TRUE(waitFor([&] { return secondPlayersPictures > 0; })) << shown.join(QStringLiteral("; ")).toStdString();
    EXPECT_NE(view->model().activePlayerPath(), first) << "a new player for the copy";
    ASSERT_FALSE(shown.isEmpty());
    for (const QString& moment : shown)
        EXPECT_TRUE(moment.startsWith(QStringLiteral("red (painted red)")))
            << shown.join(QStringLiteral("; ")).toStdString();
}

TEST_F(RealPlayer, Screenshots) {
    const QString folder = qEnvironmentVariable("NORVELIN_ARTIFACTS_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "NORVELIN_ARTIFACTS_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QString name = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        AppearanceController::apply(appearance);
        auto view = makeView();
        ASSERT_TRUE(waitFor([&] { return view->model().player() != nullptr; }));
        progress.set({true, QStringLiteral("Carregando vídeo completo..."), 0.42});
        seekAndGrab(*view, 2.5);
        const QImage shot = view->grab().toImage();
        ASSERT_TRUE(shot.save(QDir(folder).filePath(QStringLiteral("preview-%1.png").arg(name))));
        progress.set({});
    }
    AppearanceController::apply(Appearance::light);
}

} // namespace
} // namespace norvelin::test
