/*
 * Builds the preview screen's widgets over a VideoPreviewModel and keeps them in step with it. The
 * model's playerStateChanged drives syncPlayer, which shows the player view, the loading text or
 * the failure text and then calls syncProgress for the import progress overlay that sits over the
 * player surface. An event filter on that surface re-places the overlay on resize and turns a left
 * press on the drawn caption into a selection. The caption is painted through the player view's
 * overlay painter, which records the label's rectangle and its event for that click test. The view
 * either owns its model or borrows one that outlives it.
 */
#include "features/preview/VideoPreviewView.h"

#include "features/preview/LoadProgressSource.h"
#include "features/preview/VideoLoadProgressOverlay.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "state/GlobalAppState.h"
#include "ui/GlassSurface.h"
#include "ui/PlayerView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace norvelin {

namespace {

// No title while no video is imported; otherwise the imported video's display name.
std::optional<QString> panelTitle(const GlobalAppState& state) {
    if (!state.importedVideo()) return std::nullopt;
    return state.importedVideo()->displayName();
}

// A centred, word-wrapped label in the body font and the secondary text colour, with 16 points
// above and below.
QLabel* secondaryText(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(AppTheme::bodyFont());
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(0, 16, 0, 16);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, AppTheme::textSecondary());
    label->setPalette(pal);
    return label;
}

} // namespace

// Makes a model of its own from the backend and hands ownership to the private constructor, with
// no shared model.
VideoPreviewView::VideoPreviewView(GlobalAppState& appState, PreviewPlayerBackend& backend, LoadProgressSource* progress,
                                   std::function<void()> onCancelImport, std::function<void()> openSubtitleEditor,
                                   QWidget* parent)
    : VideoPreviewView(appState, std::make_unique<VideoPreviewModel>(appState, backend, std::move(openSubtitleEditor)),
                       nullptr, progress, std::move(onCancelImport), parent) {}

// Borrows the caller's model; nothing is owned, so the model must outlive the view.
VideoPreviewView::VideoPreviewView(GlobalAppState& appState, VideoPreviewModel& model, LoadProgressSource* progress,
                                   std::function<void()> onCancelImport, QWidget* parent)
    : VideoPreviewView(appState, nullptr, &model, progress, std::move(onCancelImport), parent) {}

// m_model binds to sharedModel when one is given, else to *m_ownModel; m_ownModel is declared
// before m_model, so it is already set when the reference binds.
VideoPreviewView::VideoPreviewView(GlobalAppState& appState, std::unique_ptr<VideoPreviewModel> ownModel,
                                   VideoPreviewModel* sharedModel, LoadProgressSource* progress,
                                   std::function<void()> onCancelImport, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_ownModel(std::move(ownModel)),
      m_model(sharedModel ? *sharedModel : *m_ownModel), m_progress(progress) {
    setObjectName(QStringLiteral("videoPreview"));
    m_panel = new GlassSurface(panelTitle(appState), BackgroundLayout::vertical, 12, this);
    m_loading = secondaryText(localized(QStringLiteral("Carregando...")), QStringLiteral("previewLoading"), this);
    m_failure = secondaryText(QString(), QStringLiteral("previewFailure"), this);
    m_playerView = new PlayerView(nullptr, this);
    m_playerView->setObjectName(QStringLiteral("previewPlayer"));
    m_panel->addWidget(m_loading);
    m_panel->addWidget(m_failure);
    // Stretch 1 gives the player all the spare height; the two labels keep their natural heights.
    m_panel->addWidget(m_playerView, 1);
    m_panel->contentLayout()->addStretch(0);
    // The screen's panel takes the whole screen, and the player all the height the panel has.
    m_panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // An empty alignment lets the content layout fill the panel instead of packing its widgets to
    // one side.
    m_panel->contentLayout()->setAlignment(Qt::Alignment());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);

    // Parented to the player's surface so it draws over the picture; it stays hidden until
    // syncProgress finds work to show.
    m_progressPanel = new VideoLoadProgressOverlay(QString(), std::nullopt, std::move(onCancelImport),
                                                   m_playerView->surface());
    m_progressPanel->hide();
    // Resizes and mouse presses on the surface reach eventFilter.
    m_playerView->surface()->installEventFilter(this);
    // Runs on every repaint of the surface, so the caption always follows the model's current
    // event.
    m_playerView->setOverlayPainter(
        [this](QPainter& painter, const QRectF& videoRect, const QSize& frameSize) { paintCaption(painter, videoRect, frameSize); });

    connect(&m_model, &VideoPreviewModel::playerStateChanged, this, &VideoPreviewView::syncPlayer);
    // paintCaption fetches the caption itself, so a new current event only needs the surface
    // repainted.
    connect(&m_model, &VideoPreviewModel::currentEventChanged, m_playerView->surface(), qOverload<>(&QWidget::update));
    connect(&appState, &GlobalAppState::importedVideoChanged, this, [this] {
        // Only a panel with a title label gets the new name; a cleared video leaves the old text.
        if (m_panel->titleLabel() && m_appState.importedVideo()) m_panel->titleLabel()->setText(m_appState.importedVideo()->displayName());
    });
    if (m_progress) connect(m_progress, &LoadProgressSource::changed, this, &VideoPreviewView::syncProgress);

    // Shows the model's state as it already is (a shared model may already hold a player) before
    // appear() changes it; later changes arrive through the signal connected above.
    syncPlayer();
    m_model.appear();
}

void VideoPreviewView::syncPlayer() {
    PreviewPlayer* player = m_model.player();
    // The keys given to the preview (Space plays and pauses) are the player's while there is one.
    const bool focused = QApplication::focusWidget() == this;
    setFocusProxy(player ? m_playerView : nullptr);
    m_playerView->setPlayer(player ? player->mediaPlayer() : nullptr);
    m_playerView->setVisible(player != nullptr);
    if (focused && player) m_playerView->setFocus(Qt::OtherFocusReason);
    // Loading and failure texts show only while there is no player.
    m_loading->setVisible(!player && m_model.isPlayerLoading());
    m_loading->setText(m_model.isPlayerStartLate()
                           ? localized(QStringLiteral("O reprodutor de vídeo está demorando para iniciar. O vídeo aparece assim que ele estiver pronto."))
                           : localized(QStringLiteral("Carregando...")));
    m_failure->setVisible(!player && m_model.loadFailure().has_value());
    m_failure->setText(m_model.loadFailure().value_or(QString()));
    // The overlay depends on the player being present, so it is synced again.
    syncProgress();
}

void VideoPreviewView::syncProgress() {
    // Without a source, default-constructed inputs are used; m_progress is a QPointer and turns
    // null once the source is destroyed.
    const LoadProgressInputs in = m_progress ? m_progress->inputs() : LoadProgressInputs{};
    // A layer of the player: only while there is one to draw over.
    const bool shown = in.isWorking && m_model.player() != nullptr;
    // Label and progress are set even while hidden, so the panel shows current values when it
    // appears.
    m_progressPanel->setLabel(in.label);
    m_progressPanel->setProgress(in.progress);
    m_progressPanel->setVisible(shown);
    if (shown) placeProgressPanel();
}

// Pins the panel 8 points in from the left, right and bottom edges. Example: a 640 x 360 surface
// has bottom() 359; with a hint height of 40 the panel lands at x 8, y 312, width 624.
void VideoPreviewView::placeProgressPanel() {
    const QRect area = m_playerView->surface()->rect();
    const int height = m_progressPanel->sizeHint().height();
    m_progressPanel->setGeometry(area.left() + 8, area.bottom() + 1 - 8 - height, std::max(0, area.width() - 16), height);
    m_progressPanel->raise();
}

bool VideoPreviewView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_playerView->surface()) {
        // syncProgress places a panel as it shows it, so a resize only needs to move a visible
        // one.
        if (event->type() == QEvent::Resize && m_progressPanel->isVisible()) placeProgressPanel();
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Hit-tests against the rectangle recorded by the last paint; with no caption drawn
            // that rectangle is empty.
            if (mouse->button() == Qt::LeftButton && m_captionEvent && m_captionRect.contains(mouse->position())) {
                // Copied first, so the argument does not change if m_captionEvent is reset or
                // replaced during the call.
                const SubtitleEvent tapped = *m_captionEvent;
                m_model.selectTappedEvent(tapped);
                // Consumed, so the player does not also receive the press.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VideoPreviewView::paintCaption(QPainter& painter, const QRectF& videoRect, const QSize& frameSize) {
    const auto caption = m_model.displayedCaption();
    // Clearing the rectangle and the event here means a click after the caption vanished selects
    // nothing.
    if (!caption || videoRect.isEmpty() || frameSize.isEmpty()) {
        m_captionRect = {};
        m_captionEvent.reset();
        return;
    }
    // A caption near the picture's edge may reach into the bars around it, as it would on the screen of a
    // player; the surface's own bounds still hold it.
    painter.setClipping(false);
    // Players lay a caption out on the stored picture and stretch it with the picture to its display
    // aspect: laid out over a rectangle of the stored shape, then stretched across.
    QRectF stored(videoRect.topLeft(), QSizeF(videoRect.height() * frameSize.width() / frameSize.height(), videoRect.height()));
    // Example: a 640 x 360 area for a 720 x 480 frame gives a stored width of 360 * 720 / 480 =
    // 540; the ratio 640 / 540 is about 1.185, so the stretch widens x by that factor.
    QTransform stretch;
    // Within 1 % the pixels count as square: the caption is laid out on the display rectangle
    // itself and the transform stays the identity.
    if (std::abs(videoRect.width() / stored.width() - 1) < 1e-2) stored = videoRect; // square pixels
    else stretch.translate(videoRect.left(), 0).scale(videoRect.width() / stored.width(), 1).translate(-videoRect.left(), 0);
    const double dpr = m_playerView->surface()->devicePixelRatioF();
    // Rendered at the stored height and wrap width and at the device pixel ratio, so the layout
    // matches the unstretched picture and stays sharp.
    const CaptionImage& image = m_renderer.cachedRender(caption->text, caption->look, stored.height(),
                                                        CaptionRenderer::labelWrapWidth(caption->look, stored), dpr);
    const QRectF box = CaptionRenderer::captionBox(caption->look, stored, image.labelSize().height());
    const QRectF label = CaptionRenderer::labelRectIn(box, image.labelSize(), caption->look.alignment);
    // save and restore keep the stretch and the render hint from reaching later painting on the
    // same painter.
    painter.save();
    painter.setTransform(stretch, true);
    if (!stretch.isIdentity()) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    image.draw(painter, label.topLeft());
    painter.restore();
    // Mapped through the same stretch, so a click tests against where the label's pixels really
    // are.
    m_captionRect = stretch.mapRect(label);
    m_captionEvent = caption->event;
}

} // namespace norvelin
