#include "foundation/Localization.h"
#include "support/FakePlaybackEngine.h"
#include "support/TestEnvironment.h"
#include "ui/AppButton.h"
#include "ui/PlayerView.h"

#include "WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace norvelin;

TEST(VideoSurface, AspectFitTable) {
    struct Case {
        QSizeF content;
        QRectF bounds;
        QRectF expected;
    };
    const Case cases[] = {
        {{1920, 1080}, {0, 0, 400, 300}, {0, 37.5, 400, 225}},  // wider: letterboxed
        {{640, 480}, {0, 0, 800, 300}, {200, 0, 400, 300}},     // taller: pillarboxed
        {{100, 50}, {10, 20, 200, 100}, {10, 20, 200, 100}},    // same shape: fills, offset kept
        {{10, 10}, {0, 0, 1000, 500}, {250, 0, 500, 500}},      // small pictures grow
        {{0, 0}, {0, 0, 400, 300}, {}},                         // no picture
        {{640, 480}, {0, 0, 0, 300}, {}},                       // no room
    };
    for (const Case& c : cases) {
        const QRectF r = VideoSurface::aspectFitRect(c.content, c.bounds);
        EXPECT_EQ(r, c.expected) << c.content.width() << "x" << c.content.height();
        if (!r.isEmpty()) {
            // Never cropped or stretched.
            EXPECT_TRUE(c.bounds.adjusted(-0.001, -0.001, 0.001, 0.001).contains(r));
            EXPECT_NEAR(r.width() / r.height(), c.content.width() / c.content.height(), 1e-9);
        }
    }
}

TEST(PlayerView, TimeLabels) {
    EXPECT_EQ(PlayerView::formatTime(0), QStringLiteral("0:00"));
    EXPECT_EQ(PlayerView::formatTime(59999), QStringLiteral("0:59"));
    EXPECT_EQ(PlayerView::formatTime(61000), QStringLiteral("1:01"));
    EXPECT_EQ(PlayerView::formatTime(3600000 + 62000), QStringLiteral("1:01:02"));
    EXPECT_EQ(PlayerView::formatTime(-5), QStringLiteral("0:00"));
}

TEST(PlayerView, OverlayHookDrawsOverTheFittedFrame) {
    VideoSurface surface;
    surface.resize(400, 200);
    QImage frame(160, 120, QImage::Format_RGB32);
    frame.fill(Qt::blue);
    QSignalSpy spy(&surface, &VideoSurface::frameChanged);
    surface.showFrame(frame);
    ASSERT_EQ(spy.count(), 1);
    QRectF seen;
    surface.setOverlayPainter([&](QPainter& p, const QRectF& rect, const QSize& size) {
        seen = rect;
        EXPECT_EQ(size, QSize(160, 120));
        p.fillRect(QRectF(rect.left(), rect.bottom() - 20, rect.width(), 20), Qt::red);
    });
    const QImage shot = surface.grab().toImage();
    EXPECT_EQ(seen, QRectF(400.0 / 2 - 200.0 * 4 / 3 / 2, 0, 200.0 * 4 / 3, 200));
    EXPECT_EQ(shot.pixelColor(200, 100), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(200, 195), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(5, 100), QColor(Qt::black)); // pillarbox bars
}

TEST(PlayerView, SettingPlayersInPlace) {
    MediaPlayer a, b;
    PlayerView view(&a);
    EXPECT_EQ(a.videoOutput(), view.surface());
    view.setPlayer(&a); // same player again: nothing changes
    EXPECT_EQ(a.videoOutput(), view.surface());
    view.setPlayer(&b);
    EXPECT_EQ(b.videoOutput(), view.surface());
    EXPECT_EQ(a.videoOutput(), nullptr);
    view.setPlayer(nullptr);
    EXPECT_FALSE(view.playButton()->isEnabled());
    EXPECT_EQ(b.videoOutput(), nullptr);
}

TEST(PlayerView, APlayerMovingToAnotherViewShowsItsLastPictureThere) {
    MediaPlayer player;
    auto first = std::make_unique<PlayerView>(&player);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(0x80, 0x80, 0x80));
    first->surface()->showFrame(picture);

    // The window's content built anew: the new view takes the player before the old view goes.
    PlayerView second;
    second.setPlayer(&player);
    EXPECT_EQ(player.videoOutput(), second.surface());
    EXPECT_EQ(second.surface()->currentFrame().size(), QSize(64, 48));
    first.reset();
    EXPECT_EQ(player.videoOutput(), second.surface()) << "the old view leaves the new one's output alone";
}

namespace {

// Frame N of the fixture is grey level 5*N (10 frames a second, one key frame), so a frame names its time.
QString makeGreyRampVideo() {
    const QString path = QDir(norvelin::test::sandboxRoot()).filePath(QStringLiteral("ramp.mp4"));
    QString err;
    const bool ok = norvelin::test::runFfmpeg(
        {"-f", "lavfi", "-i", "color=c=black:s=160x120:r=10:d=5,format=gray,geq=lum='N*5'", "-pix_fmt", "yuv420p", "-c:v",
         "libx264", "-g", "1000", "-bf", "0", "-crf", "10", path},
        &err);
    EXPECT_TRUE(ok) << err.toStdString();
    return ok ? path : QString();
}

int centreGrey(const QImage& image) {
    if (image.isNull()) return -1;
    return qGray(image.pixel(image.width() / 2, image.height() / 2));
}

} // namespace

TEST(PlayerView, RealPlayerPlaysPausesSeeksExactlyAndGoesFullScreen) {
    const QString file = makeGreyRampVideo();
    ASSERT_FALSE(file.isEmpty());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("acima")));
    MediaPlayer player;
    ASSERT_TRUE(player.isAvailable()) << player.loadError().toStdString();
    auto* view = new PlayerView(&player);
    layout->addWidget(view);
    window.resize(480, 360);
    window.show();
    QSignalSpy errors(&player, &MediaPlayer::errorOccurred);

    player.setSource(QUrl::fromLocalFile(file));
    view->pause();
    ASSERT_TRUE(norvelin::test::waitFor([&] { return bool(!view->surface()->currentFrame().isNull()); })) << "no picture";
    ASSERT_TRUE(norvelin::test::waitFor([&] { return player.duration() == qint64(5000); })) << "the length never came: " << player.duration() << " ms";
    EXPECT_EQ(view->seekSlider()->maximum(), 5000);

    // Exact seeks, paused: the frame on screen at each time.
    for (const qint64 target : {2300, 1000, 4850, 51, 2399}) {
        SCOPED_TRACE(target);
        view->seek(target);
        const int expected = int(target / 100) * 5;
        const bool arrived = norvelin::test::waitFor(
            [&] { return std::abs(centreGrey(view->surface()->currentFrame()) - expected) <= 2; });
        ASSERT_TRUE(arrived) << "grey " << centreGrey(view->surface()->currentFrame()) << ", expected " << expected
                             << ", position " << player.position() << ", status " << int(player.mediaStatus());
        EXPECT_EQ(player.position(), target);
        EXPECT_EQ(view->seekSlider()->value(), target);
    }
    EXPECT_TRUE(view->timeLabel()->text().endsWith(QStringLiteral("/ 0:05")));

    // The overlay hook sees the letterboxed picture.
    QRectF overlayRect;
    view->setOverlayPainter([&](QPainter&, const QRectF& rect, const QSize&) { overlayRect = rect; });
    view->surface()->repaint();
    EXPECT_EQ(overlayRect, view->surface()->videoRect());
    EXPECT_FALSE(overlayRect.isEmpty());

    // Play, then pause through the button.
    view->seek(0);
    view->play();
    ASSERT_TRUE(norvelin::test::waitFor([&] { return player.playbackState() == MediaPlayer::PlaybackState::Playing; })) << "it does not play";
    ASSERT_TRUE(norvelin::test::waitFor([&] { return bool(player.position() > 300); })) << "it does not move on";
    QTest::mouseClick(view->playButton(), Qt::LeftButton);
    ASSERT_TRUE(norvelin::test::waitFor([&] { return player.playbackState() == MediaPlayer::PlaybackState::Paused; })) << "it does not pause";

    // Mute and volume reach the audio output.
    QTest::mouseClick(view->muteButton(), Qt::LeftButton);
    EXPECT_TRUE(player.isMuted());
    view->volumeSlider()->setValue(40);
    EXPECT_NEAR(player.volume(), 0.4f, 0.01f);

    // Full screen and back into its place.
    const QRect embedded = view->geometry();
    QTest::mouseClick(view->fullScreenButton(), Qt::LeftButton);
    EXPECT_TRUE(view->isFullScreen());
    EXPECT_TRUE(view->isWindow());
    EXPECT_TRUE(view->windowState().testFlag(Qt::WindowFullScreen));
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(view->isFullScreen());
    EXPECT_FALSE(view->isWindow());
    EXPECT_EQ(view->parentWidget(), &window);
    ASSERT_TRUE(norvelin::test::waitFor([&] { return view->geometry() == embedded; })) << "the view does not go back into its window";

    EXPECT_EQ(errors.count(), 0);
    EXPECT_NE(player.mediaStatus(), MediaPlayer::MediaStatus::Invalid);
}

// Paused past the video's last picture, where the player holds the position and its engine shows that
// picture, the mute button shows the sound it sets, Play shows the pause button at once, and Pause the
// play button again.
TEST(PlayerView, TheButtonsFollowMuteAndPlayAfterAPausedSeekPastTheVideo) {
    test::FakePlaybackEngine* engine = nullptr;
    const auto player = test::FakePlaybackEngine::makePlayer(engine);
    engine->setSourceLength(4500);
    PlayerView view(player.get());
    view.resize(480, 360);
    view.show();
    player->setSource(QUrl::fromLocalFile(QStringLiteral("/videos/film.mkv")));
    player->setVideoEnd(4000);
    view.pause();
    view.seek(4200);
    ASSERT_TRUE(norvelin::test::waitFor([&] { return player->position() == 4200; })) << "it does not seek";
    ASSERT_EQ(player->playbackState(), MediaPlayer::PlaybackState::Paused);
    const auto shown = [&] { return view.playButton()->icon().value_or(QString()).toStdString(); };
    const auto said = [&] { return view.playButton()->toolTip().toStdString(); };
    EXPECT_EQ(shown(), "play.fill");

    const auto sound = [&] { return view.muteButton()->icon().value_or(QString()).toStdString(); };
    QTest::mouseClick(view.muteButton(), Qt::LeftButton);
    EXPECT_TRUE(player->isMuted());
    EXPECT_EQ(sound(), "speaker.slash.fill") << "the button shows the sound on while the player is muted";
    QTest::mouseClick(view.muteButton(), Qt::LeftButton);
    EXPECT_FALSE(player->isMuted());
    EXPECT_EQ(sound(), "speaker.wave.2.fill");

    QTest::mouseClick(view.playButton(), Qt::LeftButton);
    ASSERT_TRUE(norvelin::test::waitFor([&] { return player->playbackState() == MediaPlayer::PlaybackState::Playing; }))
        << "it does not play";
    EXPECT_EQ(shown(), "pause.fill");
    EXPECT_EQ(said(), localized(QStringLiteral("Pausar")).toStdString());

    QTest::mouseClick(view.playButton(), Qt::LeftButton);
    ASSERT_TRUE(norvelin::test::waitFor([&] { return player->playbackState() == MediaPlayer::PlaybackState::Paused; }))
        << "it does not pause";
    EXPECT_EQ(shown(), "play.fill");
    EXPECT_EQ(said(), localized(QStringLiteral("Reproduzir")).toStdString());
}

// A picture reaches the GUI thread no larger than the surface shows it (scaled off that thread), and
// comes again at the new size when the surface grows while paused.
TEST(PlayerView, LargeFramesArriveScaledToTheSurface) {
    const QString file = QDir(norvelin::test::sandboxRoot()).filePath(QStringLiteral("large.mp4"));
    QString err;
    ASSERT_TRUE(norvelin::test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=5:d=1", "-pix_fmt", "yuv420p",
                                           "-c:v", "libx264", "-preset", "ultrafast", "-y", file},
                                          &err))
        << err.toStdString();
    MediaPlayer player;
    ASSERT_TRUE(player.isAvailable()) << player.loadError().toStdString();
    PlayerView view(&player);
    view.resize(360, 300);
    view.show();
    player.setSource(QUrl::fromLocalFile(file));
    view.pause();
    VideoSurface* surface = view.surface();
    const auto fitsSurface = [&] {
        const QSize frame = surface->currentFrame().size();
        const QSize room = (QSizeF(surface->size()) * surface->devicePixelRatioF()).toSize();
        // Covers the surface, one side exactly, keeping the picture's shape.
        return !frame.isEmpty() && frame.width() >= room.width() && frame.height() >= room.height() &&
               (frame.width() <= room.width() + 1 || frame.height() <= room.height() + 1) &&
               std::abs(double(frame.width()) / frame.height() - 16.0 / 9.0) < 0.02;
    };
    ASSERT_TRUE(norvelin::test::waitFor([&] { return !surface->currentFrame().isNull(); })) << "no picture";
    ASSERT_TRUE(norvelin::test::waitFor(fitsSurface))
        << "a " << surface->currentFrame().width() << "x" << surface->currentFrame().height() << " picture for a "
        << surface->width() << "x" << surface->height() << " surface";
    const int before = surface->currentFrame().width();
    view.resize(900, 700);
    ASSERT_TRUE(norvelin::test::waitFor([&] { return surface->currentFrame().width() > before && fitsSurface(); }))
        << "a " << surface->currentFrame().width() << "x" << surface->currentFrame().height() << " picture for a "
        << surface->width() << "x" << surface->height() << " surface";
    EXPECT_EQ(player.playbackState(), MediaPlayer::PlaybackState::Paused);
}

// A click on the bar seeks to the time under the pointer (not a page step towards it), and a press
// that lands there goes on as a drag.
TEST(PlayerView, ClickOnTheSeekBarJumpsToThePointerAndDragGoesOn) {
    const QString file = QDir(norvelin::test::sandboxRoot()).filePath(QStringLiteral("minute.mp4"));
    QString err;
    ASSERT_TRUE(norvelin::test::runFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=32x24:r=2:d=60", "-pix_fmt", "yuv420p",
                                           "-c:v", "libx264", "-y", file},
                                          &err))
        << err.toStdString();
    MediaPlayer player;
    PlayerView view(&player);
    view.resize(640, 360);
    view.show();
    player.setSource(QUrl::fromLocalFile(file));
    ASSERT_TRUE(norvelin::test::waitFor([&] { return player.duration() >= 59000; })) << "the length never came: " << player.duration() << " ms";
    ASSERT_TRUE(norvelin::test::waitFor([&] { return view.seekSlider()->maximum() == player.duration(); }));
    // The length is known before the pipeline is ready to seek; a seek before that is dropped (the preview's
    // own player holds it back until then).
    ASSERT_TRUE(norvelin::test::waitFor([&] {
        const auto status = player.mediaStatus();
        return status == MediaPlayer::MediaStatus::Loaded || status == MediaPlayer::MediaStatus::Buffered;
    })) << "never ready to seek";
    QSlider* bar = view.seekSlider();
    // A pixel of the bar is about a fifth of a second here; allow a few.
    const double tolerance = 4.0 * player.duration() / bar->width();
    const auto xFor = [&](double fraction) {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Horizontal;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        const QRect groove = bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, bar);
        const QRect handle = bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar);
        // The time under the pointer is where the handle's centre would be.
        return int(groove.left() + handle.width() / 2 + fraction * (groove.width() - handle.width()));
    };
    const int y = bar->height() / 2;

    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(xFor(0.5), y));
    ASSERT_TRUE(norvelin::test::waitFor([&] { return std::abs(player.position() - 30000) <= tolerance; }))
        << "the click at the middle seeked to " << player.position() << " ms";
    EXPECT_NEAR(bar->value(), 30000, tolerance);

    // Press at three quarters and drag back to a quarter, without letting go in between.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(xFor(0.75), y));
    ASSERT_TRUE(norvelin::test::waitFor([&] { return std::abs(player.position() - 45000) <= tolerance; }))
        << "the press at three quarters seeked to " << player.position() << " ms";
    EXPECT_TRUE(bar->isSliderDown()) << "the press goes on as a drag of the handle";
    for (const double fraction : {0.6, 0.4, 0.25}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(xFor(fraction), y), bar->mapToGlobal(QPointF(xFor(fraction), y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(xFor(0.25), y));
    ASSERT_TRUE(norvelin::test::waitFor([&] { return std::abs(player.position() - 15000) <= tolerance; }))
        << "the drag ended at " << player.position() << " ms";
}

// At the narrowest sizes the volume slider gives way (it narrows, then hides) before the seek bar gets
// narrower than a usable width.
TEST(PlayerView, NarrowBarKeepsTheSeekBarUsableAndTheVolumeGivesWayFirst) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new PlayerView;
    layout->addWidget(view);
    window.show();
    const int narrowest = window.minimumSizeHint().width();
    EXPECT_LE(narrowest, 400) << "the controls alone ask for a wide window";
    for (const int width : {900, 520, 420, 380, 340, narrowest}) {
        SCOPED_TRACE(width);
        window.resize(width, 360);
        QApplication::processEvents();
        const int seek = view->seekSlider()->width();
        const QSlider* volume = view->volumeSlider();
        EXPECT_GE(seek, PlayerView::kSeekMinimumWidth);
        if (volume->isVisible()) {
            EXPECT_GE(volume->width(), PlayerView::kVolumeMinimumWidth / 2);
            // While the volume is narrower than its full width, the seek bar is at its minimum.
            if (volume->width() < PlayerView::kVolumeWidth) {
                EXPECT_EQ(seek, PlayerView::kSeekMinimumWidth);
            }
        }
        if (width >= 520) {
            EXPECT_TRUE(volume->isVisible());
            EXPECT_EQ(volume->width(), PlayerView::kVolumeWidth);
        }
        if (width == narrowest) {
            EXPECT_FALSE(volume->isVisible()) << "the volume is the first to go";
        }
    }
}
