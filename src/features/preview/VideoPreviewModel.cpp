#include "features/preview/VideoPreviewModel.h"

#include "caption/CaptionRenderer.h"
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "model/CaptionAppearanceOverride.h"
#include "state/GlobalAppState.h"

#include <QFileInfo>

#include <cmath>

namespace norvelin {

namespace {

std::optional<QString> openVideoPath(const GlobalAppState& state) {
    if (!state.importedVideo()) return std::nullopt;
    return state.importedVideo()->url.toLocalFile();
}

double toSeconds(const Duration& d) { return double(d.seconds()) + double(d.subsecondAttoseconds()) / 1e18; }

} // namespace

VideoPreviewModel::VideoPreviewModel(GlobalAppState& appState, PreviewPlayerBackend& backend,
                                     std::function<void()> openSubtitleEditor, QObject* parent)
    : QObject(parent), m_appState(appState), m_backend(backend), m_openSubtitleEditor(std::move(openSubtitleEditor)),
      m_shownPath(openVideoPath(appState)) {
    connect(&appState, &GlobalAppState::importedVideoChanged, this, &VideoPreviewModel::onImportedVideoChanged);
    connect(&appState, &GlobalAppState::seekToTimeChanged, this, &VideoPreviewModel::onSeekRequestChanged);
    // The shown caption is looked up anew in the store: an edit or a deletion shows at once, and so does
    // an event added or moved under the paused playhead, which sends no time update. An edit that names
    // events leaves the picture alone unless it changes which event is under the playhead or edits it.
    connect(&appState, &GlobalAppState::subtitleGroupsEdited, this, [this](const SubtitleGroupsChange& change) {
        using Kind = SubtitleGroupsChange::Kind;
        const bool namesEvents = change.kind == Kind::eventContents || change.kind == Kind::eventList;
        if (namesEvents && !(m_currentEvent && change.namesEvent(m_currentEvent->id))) {
            const std::optional<SubtitleEvent> found = eventAt(m_appState.playbackTime());
            const auto idOf = [](const std::optional<SubtitleEvent>& e) { return e ? e->id : QUuid(); };
            if (idOf(found) == idOf(m_currentEvent)) return;
        }
        redrawAtPlaybackTime();
    });
    // Another active group has other events: the one under the playhead is looked up there, since a
    // paused player sends no time update that would find it.
    connect(&appState, &GlobalAppState::activeSubtitleSelectionChanged, this, &VideoPreviewModel::redrawAtPlaybackTime);
}

VideoPreviewModel::~VideoPreviewModel() { removeTimeObserver(); }

void VideoPreviewModel::appear() {
    const std::optional<QString> path = openVideoPath(m_appState);
    // Shown again (by a view made anew) while it already shows, or loads, the open video: it keeps that
    // player, its place and whether it plays.
    if (m_appeared && path && path == m_shownPath && (m_player || m_isPlayerLoading || m_loadFailure)) return;
    m_appeared = true;
    m_shownPath = path;
    if (m_shownPath) handlePlaybackPathChange(*m_shownPath, std::nullopt);
}

void VideoPreviewModel::onImportedVideoChanged() {
    const std::optional<QString> path = openVideoPath(m_appState);
    if (path == m_shownPath) return; // the store notifies equal values too
    const std::optional<QString> previous = std::exchange(m_shownPath, path);
    if (!m_appeared) return;
    if (!path) {
        clearPlayer();
        return;
    }
    handlePlaybackPathChange(*path, previous, m_appState.importedVideoMovedToCopy());
}

void VideoPreviewModel::onSeekRequestChanged() { handleSeekRequest(m_appState.seekToTime()); }

void VideoPreviewModel::handlePlaybackPathChange(const QString& newPath, const std::optional<QString>& previousPath,
                                                bool movedToCopy) {
    const bool moved = previousPath && *previousPath != newPath;
    // A session moved from a working file to its copy or proxy: same player, same time, new picture source.
    if (moved && movedToCopy && m_player && m_activePlayerPath == previousPath) {
        replacePlayerItem(newPath);
        return;
    }
    if (m_player && m_activePlayerPath == newPath) return;
    if (moved && !movedToCopy) {
        // Another video: it starts at 0:00 and is checked like one picked on the start screen, never
        // played in the last one's player.
        clearPlayer();
        m_appState.setPlaybackTime(0);
        updateCurrentEvent(0);
    }
    preparePlayer(newPath);
}

bool VideoPreviewModel::isPreviewClip(const QString& path) {
    return QFileInfo(path).fileName().contains(QLatin1String("-preview."), Qt::CaseSensitive);
}

void VideoPreviewModel::preparePlayer(const QString& path) {
    if (m_player && m_activePlayerPath == path) return;
    m_isPlayerLoading = true;
    m_loadFailure.reset();
    emit playerStateChanged();
    // Meanwhile the view shows the loading state.
    ++m_pendingLoads;
    // A player that is slow to start is no video that cannot play: the load waits on, and says why.
    const auto late = [this] {
        m_isPlayerStartLate = true;
        emit playerStateChanged();
    };
    m_backend.whenPlayersCanBeMade(this, [this, path] {
        m_isPlayerStartLate = false;
        if (!isStillOpen(path) || (m_player && m_activePlayerPath == path)) {
            finishLoad(false);
            return;
        }
        --m_pendingLoads;
        if (isPreviewClip(path)) {
            makePlayer(path);
            m_isPlayerLoading = false;
            emit playerStateChanged();
            return;
        }
        checkPlayableAndLoad(path);
    }, late);
}

bool VideoPreviewModel::isStillOpen(const QString& requested) const { return openVideoPath(m_appState) == requested; }

void VideoPreviewModel::checkPlayableAndLoad(const QString& path) {
    ++m_pendingLoads;
    m_backend.checkPlayable(path, this, [this, path](std::expected<bool, QString> playable) {
        // Loads may overlap: only the one for the video that is open now installs its player.
        if (!isStillOpen(path)) {
            finishLoad(false);
            return;
        }
        if (playable && *playable) {
            makePlayer(path);
            finishLoad(true);
            return;
        }
        loadThroughProxy(path);
    });
}

void VideoPreviewModel::loadThroughProxy(const QString& path) {
    // One attempt only: a proxy that failed once is not transcoded again in silence.
    m_backend.ensurePlaybackProxy(path, this, [this, path](std::expected<QString, QString> proxy) {
        if (!isStillOpen(path)) {
            finishLoad(false);
            return;
        }
        if (proxy) {
            makePlayer(*proxy);
        } else {
            Logger::shared().error(QStringLiteral("The video cannot be played and its playback copy failed"), proxy.error());
            m_loadFailure = localized(QStringLiteral("Não foi possível reproduzir este vídeo."));
        }
        finishLoad(proxy.has_value());
    });
}

void VideoPreviewModel::finishLoad(bool installedOpenVideo) {
    if (m_pendingLoads > 0) --m_pendingLoads;
    // Once the open video plays, the loads still running are for videos no longer open.
    if (installedOpenVideo || m_pendingLoads == 0) m_isPlayerLoading = false;
    emit playerStateChanged();
}

void VideoPreviewModel::makePlayer(const QString& path) {
    removeTimeObserver();
    m_player = m_backend.makePlayer(path);
    if (!m_player) {
        m_activePlayerPath.reset();
        m_loadFailure = localized(QStringLiteral("Não foi possível reproduzir este vídeo."));
        emit playerStateChanged();
        return;
    }
    m_activePlayerPath = path;
    m_loadFailure.reset();
    installTimeObserver();
    emit playerStateChanged();
}

void VideoPreviewModel::clearPlayer() {
    removeTimeObserver();
    m_player.reset();
    m_activePlayerPath.reset();
    emit playerStateChanged();
}

void VideoPreviewModel::replacePlayerItem(const QString& path) {
    if (!m_player) {
        preparePlayer(path);
        return;
    }
    double t = m_player->currentTime();
    const bool wasPlaying = m_player->isPlaying();
    m_player->replaceSource(path);
    m_activePlayerPath = path;
    if (!(t > 0)) t = 0;
    PreviewPlayer* player = m_player.get();
    player->seekExact(t, [this, player, t, wasPlaying] {
        m_appState.setPlaybackTime(t);
        updateCurrentEvent(t);
        if (wasPlaying && m_player.get() == player) player->play();
    });
    emit playerStateChanged();
}

void VideoPreviewModel::installTimeObserver() {
    removeTimeObserver();
    if (!m_player) return;
    m_timeObserverToken =
        m_player->addPeriodicTimeObserver(kTimeObserverInterval, [this](double seconds) { handlePlaybackTick(seconds); });
}

void VideoPreviewModel::removeTimeObserver() {
    if (m_timeObserverToken && m_player) m_player->removeTimeObserver(*m_timeObserverToken);
    m_timeObserverToken.reset();
}

void VideoPreviewModel::handlePlaybackTick(double seconds) {
    m_appState.setPlaybackTime(seconds);
    updateCurrentEvent(seconds);
}

std::optional<SubtitleEvent> VideoPreviewModel::eventAt(double t) const {
    if (const auto group = m_appState.activeSubtitleGroup()) {
        for (const SubtitleEvent& event : group->document.events)
            if (toSeconds(event.start) <= t && t <= toSeconds(event.end)) return event;
    }
    return std::nullopt;
}

void VideoPreviewModel::updateCurrentEvent(double t) {
    std::optional<SubtitleEvent> found = eventAt(t);
    const bool changed = found != m_currentEvent;
    m_currentEvent = std::move(found);
    if (changed) emit currentEventChanged();
}

void VideoPreviewModel::redrawAtPlaybackTime() {
    m_currentEvent = eventAt(m_appState.playbackTime());
    emit currentEventChanged();
}

double VideoPreviewModel::clampedToVideo(double seconds) const {
    if (!std::isfinite(seconds) || seconds < 0) return 0;
    double end = m_player ? m_player->duration() : 0;
    if (!(end > 0) && m_appState.importedVideo() && m_appState.importedVideo()->duration.isValid())
        end = m_appState.importedVideo()->duration.seconds();
    return end > 0 ? std::min(seconds, end) : seconds;
}

void VideoPreviewModel::handleSeekRequest(const std::optional<double>& request) {
    if (!request) return; // clearing the request notifies too
    if (m_player) {
        const double t = clampedToVideo(*request);
        PreviewPlayer* player = m_player.get();
        player->seekExact(t, [this, t] {
            m_appState.setPlaybackTime(t);
            updateCurrentEvent(t);
        });
    }
    m_appState.setSeekToTime(std::nullopt);
}

std::optional<VideoPreviewModel::DisplayedCaption> VideoPreviewModel::displayedCaption() const {
    if (!m_currentEvent) return std::nullopt;
    const auto group = m_appState.activeSubtitleGroup();
    if (!group) return std::nullopt;
    for (const SubtitleEvent& event : group->document.events) {
        if (event.id != m_currentEvent->id) continue;
        return DisplayedCaption{event, CaptionAppearance::resolved(group->defaultStyle, event.appearanceOverride),
                                captionDisplayText(event.text.plainText())};
    }
    return std::nullopt;
}

void VideoPreviewModel::selectTappedEvent(const SubtitleEvent& event) {
    m_appState.selectSubtitleEvent(event.id, false, false);
    if (m_openSubtitleEditor) m_openSubtitleEditor();
}

QRectF VideoPreviewModel::fittedRect(double videoWidth, double videoHeight, double width, double height) {
    const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    if (!positive(videoWidth) || !positive(videoHeight) || !positive(width) || !positive(height)) return {};
    const double v = videoWidth / videoHeight, c = width / height;
    double w = 0, h = 0;
    if (c < v) {
        w = width;
        h = width / v;
    } else {
        h = height;
        w = height * v;
    }
    return QRectF((width - w) * 0.5, (height - h) * 0.5, w, h);
}

QRectF VideoPreviewModel::videoDisplayRect(double width, double height) const {
    const auto& video = m_appState.importedVideo();
    if (!video) return {};
    return fittedRect(video->width, video->height, width, height);
}

} // namespace norvelin
