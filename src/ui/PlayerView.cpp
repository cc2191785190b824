#include "ui/PlayerView.h"

#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "ui/AppButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <cmath>
#include <initializer_list>

namespace norvelin {

// ---- VideoSurface

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(160, 90);
}

// Runs inside the frame callback: it only stores the picture and schedules a repaint, never touching
// the player.
void VideoSurface::showFrame(const QImage& frame) {
    if (frame.isNull()) return;
    m_frame = frame;
    update();
    emit frameChanged();
}

void VideoSurface::clearFrame() {
    if (m_frame.isNull()) return;
    m_frame = QImage();
    update();
}

void VideoSurface::setPixelAspectRatio(double ratio) {
    if (!(ratio > 0) || !std::isfinite(ratio)) ratio = 1;
    if (ratio == m_pixelAspectRatio) return;
    m_pixelAspectRatio = ratio;
    update();
}

void VideoSurface::setOverlayPainter(OverlayPainter painter) {
    m_overlay = std::move(painter);
    update();
}

QRectF VideoSurface::aspectFitRect(const QSizeF& content, const QRectF& bounds) {
    if (content.width() <= 0 || content.height() <= 0 || bounds.width() <= 0 || bounds.height() <= 0) return {};
    const qreal scale = std::min(bounds.width() / content.width(), bounds.height() / content.height());
    const QSizeF size(content.width() * scale, content.height() * scale);
    return QRectF(bounds.left() + (bounds.width() - size.width()) / 2, bounds.top() + (bounds.height() - size.height()) / 2,
                  size.width(), size.height());
}

QRectF VideoSurface::videoRect() const {
    return aspectFitRect(QSizeF(m_frame.width() * m_pixelAspectRatio, m_frame.height()), QRectF(rect()));
}

void VideoSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_frame.isNull()) return;
    const QRectF target = videoRect();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_frame);
    if (m_overlay) {
        p.save();
        p.setClipRect(target);
        m_overlay(p, target, m_frame.size());
        p.restore();
    }
}

void VideoSurface::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit pressed(event->position());
}

void VideoSurface::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void VideoSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit doubleClicked();
}

// ---- PlayerView

namespace {

// A press on the bar away from the handle jumps to the time under the pointer, as a scrubber does, and
// the press goes on as a drag of the handle from there.
class ScrubSlider : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && maximum() > minimum()) {
            QStyleOptionSlider option;
            initStyleOption(&option);
            const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
            if (!handle.contains(event->position().toPoint())) {
                const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
                const int span = groove.width() - handle.width();
                const int at = event->position().toPoint().x() - groove.x() - handle.width() / 2;
                setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(), at, span, option.upsideDown));
                initStyleOption(&option);
                const QRect moved = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
                // Beside the groove's ends the handle cannot come under the pointer: no page step then.
                if (!moved.contains(event->position().toPoint())) {
                    event->accept();
                    return;
                }
            }
        }
        QSlider::mousePressEvent(event);
    }
};

} // namespace

PlayerView::PlayerView(MediaPlayer* player, QWidget* parent) : QWidget(parent), m_surface(new VideoSurface(this)) {
    // A click on the picture gives the player the keys (below); one on its controls leaves them where the
    // user works, as a click on the toolbar does: in the event list, Escape and Ctrl+A still act on the
    // page and Space still plays. Tab reaches the player and each control.
    setFocusPolicy(Qt::TabFocus);
    setAutoFillBackground(true);
    const auto subtle = [this](const QString& icon, std::function<void()> action) {
        return new AppButton(QString(), icon, AppButtonVariant::subtle, AppButtonSize::compact, false, false,
                             std::move(action), this);
    };
    m_playButton = subtle(QStringLiteral("play.fill"), [this] { togglePlayPause(); });
    m_muteButton = subtle(QStringLiteral("speaker.wave.2.fill"), [this] {
        if (m_player) m_player->setMuted(!m_player->isMuted());
    });
    m_fullScreenButton = subtle(QStringLiteral("arrow.up.left.and.arrow.down.right"), [this] { setFullScreen(!m_fullScreen); });
    m_seekSlider = new ScrubSlider(Qt::Horizontal, this);
    m_seekSlider->setRange(0, 0);
    m_volumeSlider = new QSlider(Qt::Horizontal, this);
    m_volumeSlider->setRange(0, 100);
    m_seekSlider->setMinimumWidth(kSeekMinimumWidth);
    // The volume gives way before the seek bar: it shrinks from its full width, then hides.
    m_volumeSlider->setMinimumWidth(1);
    m_volumeSlider->setMaximumWidth(kVolumeWidth);
    for (QWidget* control : std::initializer_list<QWidget*>{m_playButton, m_muteButton, m_fullScreenButton, m_seekSlider,
                                                           m_volumeSlider})
        control->setFocusPolicy(Qt::TabFocus);
    m_timeLabel = new QLabel(this);
    m_timeLabel->setFont(AppTheme::captionFont());
    m_timeLabel->setTextFormat(Qt::PlainText);

    m_playButton->setToolTip(localized(QStringLiteral("Reproduzir")));
    m_muteButton->setToolTip(localized(QStringLiteral("Silenciar")));
    m_volumeSlider->setToolTip(localized(QStringLiteral("Volume")));
    m_seekSlider->setToolTip(localized(QStringLiteral("Posição")));

    auto* bar = m_bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    bar->setSpacing(8);
    bar->addWidget(m_playButton);
    bar->addWidget(m_seekSlider, 1);
    bar->addWidget(m_timeLabel);
    bar->addWidget(m_muteButton);
    bar->addWidget(m_volumeSlider);
    bar->addWidget(m_fullScreenButton);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_surface, 1);
    column->addLayout(bar);

    // Scrubbing seeks exactly to the slider's position.
    connect(m_seekSlider, &QSlider::sliderMoved, this, [this](int value) { seek(value); });
    connect(m_seekSlider, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove || !m_seekSlider->isSliderDown()) {
            // Page steps, arrow keys and a jump to the pointer: the slider has already moved when this
            // signal arrives. A drag seeks through sliderMoved.
            QMetaObject::invokeMethod(this, [this] { seek(m_seekSlider->value()); }, Qt::QueuedConnection);
        }
    });
    connect(m_volumeSlider, &QSlider::valueChanged, this, [this](int value) {
        if (m_player) m_player->setVolume(float(value) / 100.0f);
    });
    connect(m_surface, &VideoSurface::doubleClicked, this, [this] { setFullScreen(!m_fullScreen); });
    connect(m_surface, &VideoSurface::pressed, this, [this] { setFocus(Qt::MouseFocusReason); });
    m_surface->installEventFilter(this);
    connect(&AppTheme::shared(), &AppTheme::appearanceChanged, this, &PlayerView::refreshIcons);

    refreshIcons();
    setPlayer(player);
}

PlayerView::~PlayerView() { detach(); }

void PlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitVolume();
}

bool PlayerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_surface && event->type() == QEvent::Resize) limitFrameSize();
    return QWidget::eventFilter(watched, event);
}

// Pictures come no larger than the surface shows them: a huge frame is scaled down off the GUI thread,
// never painted from full size here.
void PlayerView::limitFrameSize() {
    if (m_player && m_player->videoOutput() == m_surface)
        m_player->setFrameSizeLimit((QSizeF(m_surface->size()) * m_surface->devicePixelRatioF()).toSize());
}

void PlayerView::fitVolume() {
    int others = m_bar->contentsMargins().left() + m_bar->contentsMargins().right();
    int gaps = 2; // the seek bar's and the volume's
    for (QWidget* w : std::initializer_list<QWidget*>{m_playButton, m_timeLabel, m_muteButton, m_fullScreenButton}) {
        if (w->isHidden()) continue;
        others += w->sizeHint().width();
        ++gaps;
    }
    const int room = width() - others - m_bar->spacing() * (gaps - 1) - kSeekMinimumWidth;
    m_volumeSlider->setVisible(room >= kVolumeMinimumWidth);
}

void PlayerView::setPlayer(MediaPlayer* player) {
    // No player, no picture (the one shown may be gone already, deleted by its owner): the next player's
    // first picture is of its own file. One player put in place of another keeps the picture shown
    // until its own first one.
    if (!player) m_surface->clearFrame();
    if (player == m_player) {
        // The same player again: nothing visible changes; make sure it still draws here.
        if (m_player && m_player->videoOutput() != m_surface) m_player->setVideoOutput(m_surface);
        return;
    }
    detach();
    m_player = player;
    attach();
}

void PlayerView::detach() {
    for (const auto& c : std::as_const(m_connections)) disconnect(c);
    m_connections.clear();
    if (m_player && m_player->videoOutput() == m_surface) m_player->setVideoOutput(nullptr);
}

void PlayerView::attach() {
    const bool has = m_player != nullptr;
    for (QWidget* w : std::initializer_list<QWidget*>{m_playButton, m_seekSlider, m_muteButton, m_volumeSlider})
        w->setEnabled(has);
    if (!has) {
        updateDuration(0);
        updatePosition(0);
        return;
    }
    // A player that comes from another view (the window's content built anew) shows its last picture here
    // at once: paused, it would send none until it moves.
    if (auto* previous = qobject_cast<VideoSurface*>(m_player->videoOutput()); previous && previous != m_surface)
        m_surface->showFrame(previous->currentFrame());
    m_player->setVideoOutput(m_surface);
    m_surface->setPixelAspectRatio(m_player->pixelAspectRatio());
    limitFrameSize();
    m_connections << connect(m_player, &MediaPlayer::playbackStateChanged, this, &PlayerView::updatePlayState)
                  << connect(m_player, &MediaPlayer::positionChanged, this, &PlayerView::updatePosition)
                  << connect(m_player, &MediaPlayer::durationChanged, this, &PlayerView::updateDuration)
                  << connect(m_player, &MediaPlayer::audioChanged, this, &PlayerView::updateAudio)
                  << connect(m_player, &MediaPlayer::frameChanged, this, &PlayerView::takeFrame)
                  << connect(m_player, &MediaPlayer::pixelAspectRatioChanged, this, [this] {
                         if (m_player->videoOutput() == m_surface) m_surface->setPixelAspectRatio(m_player->pixelAspectRatio());
                     });
    updateDuration(m_player->duration());
    updatePosition(m_player->position());
    updatePlayState();
    updateAudio();
}

void PlayerView::takeFrame() {
    // Only the view the player draws into shows its pictures.
    if (m_player && m_player->videoOutput() == m_surface) m_surface->showFrame(m_player->lastFrame());
}

void PlayerView::updateAudio() {
    const bool has = m_player && m_player->isAvailable();
    m_muteButton->setEnabled(has);
    m_volumeSlider->setEnabled(has);
    if (!has) return;
    const QSignalBlocker block(m_volumeSlider);
    m_volumeSlider->setValue(int(m_player->volume() * 100.0f + 0.5f));
    refreshIcons();
}

void PlayerView::play() {
    QMetaObject::invokeMethod(this, [p = m_player] { if (p) p->play(); }, Qt::QueuedConnection);
}

void PlayerView::pause() {
    QMetaObject::invokeMethod(this, [p = m_player] { if (p) p->pause(); }, Qt::QueuedConnection);
}

void PlayerView::togglePlayPause() {
    if (!m_player) return;
    if (m_player->playbackState() == MediaPlayer::PlaybackState::Playing) pause();
    else play();
}

void PlayerView::seek(qint64 positionMs) {
    QMetaObject::invokeMethod(this, [p = m_player, positionMs] { if (p) p->setPosition(std::max<qint64>(0, positionMs)); },
                              Qt::QueuedConnection);
}

void PlayerView::updatePlayState() {
    const bool playing = m_player && m_player->playbackState() == MediaPlayer::PlaybackState::Playing;
    m_playButton->setIcon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_playButton->setToolTip(localized(playing ? QStringLiteral("Pausar") : QStringLiteral("Reproduzir")));
}

void PlayerView::updatePosition(qint64 positionMs) {
    if (!m_seekSlider->isSliderDown()) {
        const QSignalBlocker block(m_seekSlider);
        m_seekSlider->setValue(int(std::min<qint64>(positionMs, std::numeric_limits<int>::max())));
    }
    const qint64 duration = m_player ? m_player->duration() : 0;
    const QString time = formatTime(positionMs) + QStringLiteral(" / ") + formatTime(duration);
    if (time.size() == m_timeLabel->text().size()) {
        m_timeLabel->setText(time);
        return;
    }
    m_timeLabel->setText(time);
    fitVolume(); // a longer time takes room from the bar
}

void PlayerView::updateDuration(qint64 durationMs) {
    m_seekSlider->setRange(0, int(std::min<qint64>(std::max<qint64>(durationMs, 0), std::numeric_limits<int>::max())));
    m_seekSlider->setPageStep(5000);
    m_seekSlider->setSingleStep(1000);
    updatePosition(m_player ? m_player->position() : 0);
}

void PlayerView::refreshIcons() {
    const bool muted = m_player && m_player->isMuted();
    m_muteButton->setIcon(muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"));
    m_muteButton->setToolTip(localized(muted ? QStringLiteral("Ativar som") : QStringLiteral("Silenciar")));
    m_fullScreenButton->setIcon(m_fullScreen ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                             : QStringLiteral("arrow.up.left.and.arrow.down.right"));
    m_fullScreenButton->setToolTip(
        localized(m_fullScreen ? QStringLiteral("Sair da tela cheia") : QStringLiteral("Tela cheia")));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppTheme::windowBackdrop().current());
    pal.setColor(QPalette::WindowText, AppTheme::textSecondary());
    setPalette(pal);
}

void PlayerView::setFullScreen(bool fullScreen) {
    if (fullScreen == m_fullScreen) return;
    m_fullScreen = fullScreen;
    if (fullScreen) {
        // The view leaves its place as a window of its own and comes back to it afterwards.
        m_embeddedFlags = windowFlags();
        QScreen* screen = this->screen();
        setWindowFlags(m_embeddedFlags | Qt::Window);
        // Without a window manager nobody answers the full-screen request: cover the screen ourselves.
        if (screen) setGeometry(screen->geometry());
        showFullScreen();
    } else {
        setWindowFlags(m_embeddedFlags);
        showNormal();
        show();
    }
    setFocus();
    refreshIcons();
    emit fullScreenChanged(fullScreen);
}

void PlayerView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_fullScreen) {
        setFullScreen(false);
        return;
    }
    if (event->key() == Qt::Key_Space) {
        togglePlayPause();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString PlayerView::formatTime(qint64 ms) {
    const qint64 total = std::max<qint64>(ms, 0) / 1000;
    const qint64 h = total / 3600, m = (total / 60) % 60, s = total % 60;
    if (h > 0) return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

} // namespace norvelin
