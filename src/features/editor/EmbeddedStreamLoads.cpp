/*
 * Tracks extractions of embedded subtitle streams for one session store, keyed by video id and
 * stream index, and turns each finished one into a subtitle group. start() marks the key and runs
 * the extraction on the media thread pool through BackgroundJob, which hands the result back to
 * finish(). finish() clears the key and signals loadingChanged. It adds a group only if the same
 * video is still open, the read succeeded, the stream is not excluded and no embedded group for
 * that stream exists yet. One instance lives as the store's direct child, found or made by of().
 */
#include "features/editor/EmbeddedStreamLoads.h"

#include "features/editor/SubtitlesViewModel.h"
#include "foundation/BackgroundJob.h"
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/ToastManager.h"
#include "media/MediaThreads.h"
#include "media/SubtitlesService.h"
#include "state/GlobalAppState.h"

namespace norvelin {

EmbeddedStreamLoads::EmbeddedStreamLoads(GlobalAppState& state) : QObject(&state), m_state(state) {}

EmbeddedStreamLoads& EmbeddedStreamLoads::of(GlobalAppState& state) {
    // The constructor parents the new instance to the store, so this lookup finds that same
    // instance on every later call.
    if (auto* loads = state.findChild<EmbeddedStreamLoads*>(QString(), Qt::FindDirectChildrenOnly)) return *loads;
    return *new EmbeddedStreamLoads(state);
}

bool EmbeddedStreamLoads::isLoading() const {
    const auto& video = m_state.importedVideo();
    if (!video) return false;
    // Only the video id is compared: any stream still being read for the open video counts.
    return std::any_of(m_loading.cbegin(), m_loading.cend(), [&](const auto& load) { return load.first == video->id; });
}

void EmbeddedStreamLoads::start(const VideoMetadata& video, const SubtitleStream& stream, ToastManager& toasts) {
    const QPair<QUuid, qint64> key{video.id, stream.streamIndex};
    // A second request for the same video and stream is ignored while the first is still reading.
    if (m_loading.contains(key)) return;
    m_loading.insert(key);

    BackgroundJob::run(
        this, mediaThreadPool(),
        [path = video.url.toLocalFile(), stream](std::stop_token) { return SubtitlesService::loadEmbeddedSubtitle(path, stream); },
        [key, stream, &toasts](EmbeddedStreamLoads& loads, const SubtitlesService::LoadResult& result) {
            loads.finish(key, stream, result, toasts);
        });
    // ffmpeg starts before the page shows that it loads, not after.
    emit loadingChanged();
}

void EmbeddedStreamLoads::finish(const QPair<QUuid, qint64>& key, const SubtitleStream& stream,
                                 const SubtitlesService::LoadResult& result, ToastManager& toasts) {
    m_loading.remove(key);
    emit loadingChanged();
    // The user may have opened another video meanwhile: its session must not get this one's stream.
    const auto& open = m_state.importedVideo();
    if (!open || open->id != key.first) {
        Logger::shared().info(QStringLiteral("Dropped a subtitle stream loaded for a video that is no longer open"));
        return;
    }
    if (!result) {
        toasts.show(localized(QStringLiteral("Erro ao extrair")), result.error().description(), ToastStyle::error);
        return;
    }
    // An excluded stream, or one that already has its embedded group, is dropped without a message
    // even though the read succeeded.
    if (m_state.excludedEmbeddedStreamIndices().contains(stream.streamIndex)) return;
    for (const SubtitleGroup& existing : m_state.subtitleGroups())
        if (existing.origin.kind == SubtitleGroupOrigin::Kind::embedded && existing.origin.streamIndex == stream.streamIndex)
            return;
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = stream.displayName();
    group.languageCode = normalizedLanguageCode(stream.language);
    group.origin = SubtitleGroupOrigin::embedded(stream.streamIndex);
    group.document = *result;
    group.defaultStyle = SubtitlesViewModel::defaultGroupLook();
    m_state.addSubtitleGroup(group);
}

} // namespace norvelin
