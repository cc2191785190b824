#pragma once
#include "playback/MediaPlayer.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;

class QSlider;

namespace norvelin {

class AppButton;

// Paints the frames it is given fitted into the widget (letterboxed or pillarboxed, never cropped or
// stretched), then hands the painter to an overlay hook so captions draw on the same surface.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    // videoRect: where the picture lies in the widget, at its display aspect; frameSize: the picture's
    // stored size in pixels.
    using OverlayPainter = std::function<void(QPainter& painter, const QRectF& videoRect, const QSize& frameSize)>;

    explicit VideoSurface(QWidget* parent = nullptr);

    // Shows a new picture (a null one is ignored).
    void showFrame(const QImage& frame);
    // Shows no picture until the next one.
    void clearFrame();
    QImage currentFrame() const { return m_frame; }
    // A stored pixel's width over its height: the picture is shown at its display aspect, the frame's
    // width times this over its height.
    void setPixelAspectRatio(double ratio);
    double pixelAspectRatio() const { return m_pixelAspectRatio; }
    void setOverlayPainter(OverlayPainter painter);
    QRectF videoRect() const;

    // The largest rectangle of the content's shape that fits in bounds, centred.
    static QRectF aspectFitRect(const QSizeF& content, const QRectF& bounds);

signals:
    void frameChanged();
    void doubleClicked();
    // A press on the picture (widget coordinates); the surface keeps it, so it never moves the window.
    void pressed(QPointF position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage m_frame;
    double m_pixelAspectRatio = 1;
    OverlayPainter m_overlay;
};

// The video of a player with its controls: play/pause, seek slider, time labels, volume and full screen.
// The view does not own the player; its owner may swap players in place.
// Player calls are never made from inside the frame callback: they are queued to the event loop,
// because a player called from there stops its pipeline.
class PlayerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerView(MediaPlayer* player = nullptr, QWidget* parent = nullptr);
    ~PlayerView() override;

    // Sets the shown player, every time; the same player again has no visible effect. No player clears
    // the picture; a player put in place of another keeps it until its own first picture.
    void setPlayer(MediaPlayer* player);
    MediaPlayer* player() const { return m_player; }
    VideoSurface* surface() const { return m_surface; }
    void setOverlayPainter(VideoSurface::OverlayPainter painter) { m_surface->setOverlayPainter(std::move(painter)); }

    // Queued player operations (safe from any slot on the GUI thread). Seeks are exact.
    void play();
    void pause();
    void togglePlayPause();
    void seek(qint64 positionMs);

    bool isFullScreen() const { return m_fullScreen; }
    void setFullScreen(bool fullScreen);

    // The seek bar never gets narrower than this; the volume slider is at most this wide and hides when
    // less than its minimum is left.
    static constexpr int kSeekMinimumWidth = 120;
    static constexpr int kVolumeWidth = 80;
    static constexpr int kVolumeMinimumWidth = 40;

    // "m:ss", or "h:mm:ss" from one hour.
    static QString formatTime(qint64 ms);

    // The controls, for observers and tests.
    AppButton* playButton() const { return m_playButton; }
    AppButton* fullScreenButton() const { return m_fullScreenButton; }
    AppButton* muteButton() const { return m_muteButton; }
    QSlider* seekSlider() const { return m_seekSlider; }
    QSlider* volumeSlider() const { return m_volumeSlider; }
    QLabel* timeLabel() const { return m_timeLabel; }

signals:
    void fullScreenChanged(bool fullScreen);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void limitFrameSize();
    void detach();
    void updatePlayState();
    void updatePosition(qint64 positionMs);
    void updateDuration(qint64 durationMs);
    void updateAudio();
    void takeFrame();
    void refreshIcons();
    void fitVolume();

    QPointer<MediaPlayer> m_player;
    VideoSurface* m_surface;
    AppButton* m_playButton;
    QHBoxLayout* m_bar;
    QSlider* m_seekSlider;
    QLabel* m_timeLabel;
    AppButton* m_muteButton;
    QSlider* m_volumeSlider;
    AppButton* m_fullScreenButton;
    QList<QMetaObject::Connection> m_connections;
    bool m_fullScreen = false;
    Qt::WindowFlags m_embeddedFlags;
};

} // namespace norvelin
