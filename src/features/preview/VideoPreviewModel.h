#pragma once
#include "features/preview/PreviewPlayerBackend.h"
#include "model/SubtitleDocument.h"

#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvelin {

class GlobalAppState;

// The logic of the video preview, without widgets: which file is played, the fallback to a playback
// proxy, the playback time written to the session, the event under the playhead and the seek requests.
class VideoPreviewModel : public QObject {
    Q_OBJECT
public:
    // openSubtitleEditor: opens the subtitle editor page (a click on a caption does).
    VideoPreviewModel(GlobalAppState& appState, PreviewPlayerBackend& backend,
                      std::function<void()> openSubtitleEditor = {}, QObject* parent = nullptr);
    ~VideoPreviewModel() override;

    static constexpr double kTimeObserverInterval = 0.05;

    // Starts showing the open video (a view appeared). A view made anew while the open video shows, or
    // loads, keeps the player as it is.
    void appear();

    PreviewPlayer* player() const { return m_player.get(); }
    const std::optional<QString>& activePlayerPath() const { return m_activePlayerPath; }
    bool isPlayerLoading() const { return m_isPlayerLoading; }
    // Loading, and the player's start takes far longer than it should (a loaded machine).
    bool isPlayerStartLate() const { return m_isPlayerStartLate; }
    const std::optional<SubtitleEvent>& currentEvent() const { return m_currentEvent; }
    // Why the open video cannot be shown, when neither it nor its proxy plays.
    const std::optional<QString>& loadFailure() const { return m_loadFailure; }

    // The current event as it now stands in the active group, with the group's default look.
    struct DisplayedCaption {
        SubtitleEvent event;
        CaptionAppearance look; // resolved: group look with the event's override
        QString text;           // cleaned for display
    };
    std::optional<DisplayedCaption> displayedCaption() const;
    // A click on the shown caption: that event alone is selected and the subtitle editor opens.
    void selectTappedEvent(const SubtitleEvent& event);

    // The open video's picture fitted into an area of width x height, centred; empty when either
    // side of the picture or of the area is not a positive number.
    QRectF videoDisplayRect(double width, double height) const;
    static QRectF fittedRect(double videoWidth, double videoHeight, double width, double height);

    // The steps, public for the tests.
    // movedToCopy: the same work moved to its copied file (GlobalAppState::importedVideoMovedToCopy).
    void handlePlaybackPathChange(const QString& newPath, const std::optional<QString>& previousPath,
                                 bool movedToCopy = false);
    void preparePlayer(const QString& path);
    void handlePlaybackTick(double seconds);
    void updateCurrentEvent(double seconds);
    void handleSeekRequest(const std::optional<double>& request);

    // Whether the file is a preview clip cut by the import, played without any check.
    static bool isPreviewClip(const QString& path);

signals:
    // The player, the loading flag or the failure changed.
    void playerStateChanged();
    void currentEventChanged();

private:
    void checkPlayableAndLoad(const QString& path);
    void loadThroughProxy(const QString& path);
    void makePlayer(const QString& path);
    void replacePlayerItem(const QString& path);
    void installTimeObserver();
    void removeTimeObserver();
    void clearPlayer();
    void finishLoad(bool installedOpenVideo);
    bool isStillOpen(const QString& requested) const;
    double clampedToVideo(double seconds) const;
    void onImportedVideoChanged();
    void onSeekRequestChanged();
    // The active group's first event under time t, in list order.
    std::optional<SubtitleEvent> eventAt(double t) const;
    // The caption is drawn again for the event now under the playhead (another group, or an edit).
    void redrawAtPlaybackTime();

    GlobalAppState& m_appState;
    PreviewPlayerBackend& m_backend;
    std::function<void()> m_openSubtitleEditor;
    std::unique_ptr<PreviewPlayer> m_player;
    std::optional<QString> m_activePlayerPath;
    std::optional<int> m_timeObserverToken;
    bool m_isPlayerLoading = false;
    bool m_isPlayerStartLate = false;
    std::optional<SubtitleEvent> m_currentEvent;
    std::optional<QString> m_loadFailure;
    std::optional<QString> m_shownPath; // the open video's path as last seen
    bool m_appeared = false;
    int m_pendingLoads = 0;
};

} // namespace norvelin
