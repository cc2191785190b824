#pragma once
#include "caption/CaptionRenderer.h"
#include "features/preview/VideoPreviewModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace norvelin {

class GlassSurface;
class LoadProgressSource;
class PlayerView;
class VideoLoadProgressOverlay;

// The screen while a video is open: the video in a titled panel, the caption of the current event drawn
// over the picture, and the import's progress panel at the bottom while the full video is still coming.
class VideoPreviewView : public QWidget {
    Q_OBJECT
public:
    // progress may be null (no panel); onCancelImport: the shell's cancel-import action.
    VideoPreviewView(GlobalAppState& appState, PreviewPlayerBackend& backend, LoadProgressSource* progress,
                     std::function<void()> onCancelImport, std::function<void()> openSubtitleEditor,
                     QWidget* parent = nullptr);
    // Over a model that outlives the view, so a view made again (a new look or language) shows the same
    // player where it was.
    VideoPreviewView(GlobalAppState& appState, VideoPreviewModel& model, LoadProgressSource* progress,
                     std::function<void()> onCancelImport, QWidget* parent = nullptr);

    VideoPreviewModel& model() { return m_model; }
    PlayerView* playerView() const { return m_playerView; }
    QLabel* loadingLabel() const { return m_loading; }
    QLabel* failureLabel() const { return m_failure; }
    VideoLoadProgressOverlay* progressOverlay() const { return m_progressPanel; }
    GlassSurface* surface() const { return m_panel; }
    // Where the shown caption's label was last drawn, in the video surface's coordinates (empty: none).
    QRectF captionRect() const { return m_captionRect; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VideoPreviewView(GlobalAppState& appState, std::unique_ptr<VideoPreviewModel> ownModel,
                     VideoPreviewModel* sharedModel, LoadProgressSource* progress,
                     std::function<void()> onCancelImport, QWidget* parent);
    void syncPlayer();
    void syncProgress();
    void placeProgressPanel();
    void paintCaption(QPainter& painter, const QRectF& videoRect, const QSize& frameSize);

    GlobalAppState& m_appState;
    std::unique_ptr<VideoPreviewModel> m_ownModel;
    VideoPreviewModel& m_model;
    QPointer<LoadProgressSource> m_progress;
    GlassSurface* m_panel;
    QLabel* m_loading;
    QLabel* m_failure;
    PlayerView* m_playerView;
    VideoLoadProgressOverlay* m_progressPanel;
    CaptionRenderer m_renderer;
    QRectF m_captionRect;
    std::optional<SubtitleEvent> m_captionEvent;
};

} // namespace norvelin
