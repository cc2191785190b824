/*
 * Runs the store's lifecycle: opening, re-keying, closing and resetting the open video, resuming
 * recent projects, and making or opening project files. An opening saves the old session, sets the
 * current key, applies a session to the groups, the selection and the audio choice, then assigns
 * the video and saves again. A resume probes the file through the metadata loader, decodes the
 * stored session on a worker, and opens only while its choice number is the latest;
 * beginOpenChoice stops the token of any earlier resume. dropOpenVideo is the shared tail of
 * closing, cancelling an import and clearing the archive.
 */
#include "state/GlobalAppState.h"

#include "foundation/Logger.h"
#include "state/GlobalAppStateHelpers.h"
#include "state/SessionKey.h"
#include "storage/StorageJson.h"

#include "foundation/BackgroundJob.h"

#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace norvelin {

using storehelpers::isEmbedded;

namespace {

// Both sessions hold work: keep every group of both. The saved session's groups come first, the
// groups made on the working video follow; the working video's choices (source, audio, selection) win.
VideoWorkSession mergedSession(const VideoWorkSession& existing, const VideoWorkSession& moved) {
    // Starts from the moved session, so its audio, selection and other fields win; only the groups
    // and exclusions are rebuilt.
    VideoWorkSession merged = moved;
    merged.excludedEmbeddedStreamIndices = existing.excludedEmbeddedStreamIndices + moved.excludedEmbeddedStreamIndices;
    merged.subtitleGroups.clear();
    QSet<QUuid> ids;
    QSet<qint64> embeddedStreams;
    auto take = [&](const SubtitleGroup& group) {
        // When the same id appears in both sessions, the first one seen is kept, which is the
        // saved session's copy.
        if (ids.contains(group.id)) return;
        if (isEmbedded(group)) {
            // At most one embedded group per stream, and none for an excluded stream. Example: if
            // the saved session has stream 2 and the moved one excludes stream 2 and has its own
            // stream-2 group, both groups are dropped.
            if (merged.excludedEmbeddedStreamIndices.contains(group.origin.streamIndex)
                || embeddedStreams.contains(group.origin.streamIndex))
                return;
            embeddedStreams.insert(group.origin.streamIndex);
        }
        ids.insert(group.id);
        merged.subtitleGroups.append(group);
    };
    for (const SubtitleGroup& group : existing.subtitleGroups) take(group);
    for (const SubtitleGroup& group : moved.subtitleGroups) take(group);
    // The saved session's choices fill in only what the moved session leaves empty.
    if (!merged.selectedAudioStreamIndex) merged.selectedAudioStreamIndex = existing.selectedAudioStreamIndex;
    if (!merged.activeSubtitleSelection) merged.activeSubtitleSelection = existing.activeSubtitleSelection;
    return merged;
}

} // namespace

// --- lifecycle

void GlobalAppState::setImportedVideo(const std::optional<VideoMetadata>& video, const std::optional<QString>& key,
                                      const std::optional<QString>& importSource) {
    openImportedVideo(video, key, importSource, nullptr);
}

void GlobalAppState::openImportedVideo(const std::optional<VideoMetadata>& video, const std::optional<QString>& key,
                                       const std::optional<QString>& importSource, const DecodedSession* decoded) {
    ensureArchiveLoaded();
    // Announced only when a video is open, while its session is still the current one.
    if (importedVideo()) m_session->announceVideoChange();
    // The outgoing session is filed before anything changes.
    saveCurrentSession();
    if (!video) {
        m_session->assignImportedVideo(std::nullopt);
        applySession(std::nullopt);
        m_session->setCurrentVideoKey(std::nullopt);
        return;
    }
    // A given key wins; otherwise the key is derived from the video.
    const QString newKey = key ? *key : sessionKey(*video);
    if (isProvisionalSessionKey(newKey)) {
        QStringList paths{videoFilePath(*video)};
        if (importSource) paths << *importSource;
        // Both the video's file and the import source, when one exists, are passed as paths the
        // provisional session may belong to.
        m_session->refileStaleProvisionalSession(newKey, paths, video->contentKey);
        m_session->bringBackSetAsideSession(newKey, importSource.value_or(videoFilePath(*video)), video->contentKey);
    }
    m_session->setCurrentVideoKey(newKey);
    // The worker's decoded session is used only if the archive still holds the very text it was
    // decoded from; otherwise the session is read again, and a fresh one is used when none is
    // stored.
    if (decoded && m_session->holdsStoredText(newKey, decoded->from))
        applySession(decoded->session);
    else
        applySession(m_session->openStoredSession(newKey).value_or(VideoWorkSession::fresh(newKey)));
    m_session->assignImportedVideo(video, false, importSource);
    // Saved again once the video is assigned, so that saveCurrentSession records the recent entry
    // and not just the last key.
    saveCurrentSession();
}

void GlobalAppState::applySession(const std::optional<VideoWorkSession>& given) {
    if (!given) {
        m_groups->assignSubtitleGroups({});
        m_groups->assignActiveSubtitleSelection(std::nullopt);
        setSelectedAudioStreamIndex(std::nullopt);
        m_groups->assignExcluded({});
        m_selection->clear();
        return;
    }
    VideoWorkSession session = *given;
    // The migration runs on this local copy; the given session is left as it was.
    session.migrateLegacyTemplateSelection();
    m_groups->assignSubtitleGroups(session.subtitleGroups);
    m_groups->assignActiveSubtitleSelection(session.activeSubtitleSelection);
    setSelectedAudioStreamIndex(session.selectedAudioStreamIndex);
    m_groups->assignExcluded(session.excludedEmbeddedStreamIndices);
    // Only the saved ids are looked for: a set of every event would hash each event of a long project.
    QSet<QUuid> wanted = session.selectedSubtitleEventIds;
    // Example: saved selection {a, b}, anchor c, no focus, and the groups hold a and c: wanted is
    // {a, b, c} and known is {a, c}.
    for (const auto& id : {session.subtitleSelectionAnchorId, session.focusedSubtitleEventId})
        if (id) wanted.insert(*id);
    QSet<QUuid> known;
    if (!wanted.isEmpty())
        for (const SubtitleGroup& group : session.subtitleGroups)
            for (const SubtitleEvent& event : group.document.events)
                if (wanted.contains(event.id)) known.insert(event.id);
    m_selection->restore(session.selectedSubtitleEventIds, session.subtitleSelectionAnchorId,
                         session.focusedSubtitleEventId, known);
    // Runs after the groups are assigned, so it judges the selection against them.
    m_groups->ensureValidSubtitleSelection();
}

void GlobalAppState::rekeySessionForCopiedVideo(const VideoMetadata& copiedVideo, const QString& previousKey) {
    ensureArchiveLoaded();
    const QString newKey = sessionKey(copiedVideo);
    // Both sessions are read before the previous key is forgotten; when both keys are equal,
    // forgetting would otherwise lose the one stored under the new key.
    const std::optional<VideoWorkSession> old = m_session->openStoredSession(previousKey);
    const std::optional<VideoWorkSession> existing = m_session->openStoredSession(newKey);
    m_session->forgetSession(previousKey);
    // The session already stored under the new key is kept as it is when the old session is
    // missing or has no groups.
    if (existing && (!old || old->subtitleGroups.isEmpty())) {
        m_session->fileSession(newKey, *existing);
        m_session->setCurrentVideoKey(newKey);
        applySession(*existing);
    } else if (old) {
        VideoWorkSession moved = *old;
        moved.videoKey = newKey;
        // The template choice does not move with the work.
        moved.selectedTemplate.reset();
        // A saved session with groups of its own is never replaced: the two are merged.
        if (existing && !existing->subtitleGroups.isEmpty() && previousKey != newKey)
            moved = mergedSession(*existing, moved);
        m_session->fileSession(newKey, moved);
        m_session->setCurrentVideoKey(newKey);
        applySession(moved);
    } else {
        // Nothing stored under either key: the video starts fresh.
        m_session->setCurrentVideoKey(newKey);
        applySession(VideoWorkSession::fresh(newKey));
    }
    m_session->assignImportedVideo(copiedVideo, true);
    // Saved after the video is assigned, so its recent entry is recorded.
    saveCurrentSession();
}

void GlobalAppState::resetPlayerAndBusyState() {
    setSeekToTime(std::nullopt);
    setPlaybackTime(0);
    setResourceLoading(std::nullopt);
}

void GlobalAppState::dropOpenVideo(SiblingResets siblings) {
    m_session->assignImportedVideo(std::nullopt);
    m_session->setCurrentVideoKey(std::nullopt);
    applySession(std::nullopt);
    setExportProgress(std::nullopt);
    resetPlayerAndBusyState();
    // The signals go out after the store's own state is cleared; which siblings reset depends on
    // the caller.
    if (siblings.menu) emit menuSelectionResetRequested();
    emit transcriptionResetRequested();
    emit importResetRequested();
    if (siblings.exporter) emit exportResetRequested();
}

void GlobalAppState::closeCurrentVideo() {
    // With no video open, nothing happens: no announcement and no save.
    if (!importedVideo()) return;
    m_session->announceVideoChange();
    // The work is filed before the video is dropped.
    saveCurrentSession();
    dropOpenVideo({.menu = true, .exporter = true});
}

void GlobalAppState::resetAfterCancelledImport() {
    ensureArchiveLoaded();
    // A cancelled import leaves nothing behind: its session and its recent entries are forgotten
    // and written out, rather than saved.
    if (currentVideoKey()) {
        const QString key = *currentVideoKey();
        m_session->forgetSession(key);
        m_session->removeRecentEntriesWithKey(key);
        persistSessions();
    }
    // The menu selection and the export state are kept.
    dropOpenVideo({.menu = false, .exporter = false});
}

// --- recent projects

void GlobalAppState::recordRecentProject(const VideoMetadata& video, const QString& key) {
    m_session->recordRecentProject(video, key);
}

void GlobalAppState::removeRecentProject(const QString& key) {
    ensureArchiveLoaded();
    m_session->removeRecentEntriesWithKey(key);
    persistSessions();
}

std::uint64_t GlobalAppState::beginOpenChoice() {
    // The number goes up before the stop, so a probe or decode that is stopped also fails
    // isLatestOpenChoice.
    ++m_openChoice;
    m_resumeStop.request_stop();
    // A new source, so the next resume's token does not start out stopped.
    m_resumeStop = std::stop_source();
    // The reading flag is cleared here, so a superseded decode does not need to clear it.
    if (m_readingResume) {
        m_readingResume = false;
        emit resumingProjectChanged();
    }
    return m_openChoice;
}

void GlobalAppState::resumeRecentProject(const ProjectRecentEntry& entry, std::function<void(ResumeOutcome)> done,
                                         const std::optional<QString>& previewClip) {
    // Each resume is itself a choice and supersedes any earlier one.
    const std::uint64_t choice = beginOpenChoice();
    auto finish = [done](ResumeOutcome outcome) {
        if (done) done(outcome);
    };
    const QString path = previewClip.value_or(entry.videoPath);
    const QFileInfo file(path);
    // A missing file removes the entry and reports unavailable.
    if (!file.exists()) {
        removeRecentProject(entry.sessionKey);
        finish(ResumeOutcome::unavailable);
        return;
    }
    if (!m_session->metadataLoader()) {
        // A wiring fault, not a fault of the entry: the entry stays.
        Logger::shared().error(QStringLiteral("Failed to resume recent project"), QStringLiteral("no metadata loader"));
        finish(ResumeOutcome::unavailable);
        return;
    }
    // The store may be gone by the time the probe calls back.
    QPointer<GlobalAppState> self(this);
    auto probed = [self, entry, previewClip, choice, finish](VideoMetadataLoaded loaded) {
        if (!self) return finish(ResumeOutcome::unavailable);
        // Chosen over since: a probe let go of fails, and that says nothing of the entry.
        if (!self->isLatestOpenChoice(choice)) return finish(ResumeOutcome::superseded);
        if (!loaded) {
            Logger::shared().error(QStringLiteral("Failed to resume recent project"), loaded.error().description());
            self->removeRecentProject(entry.sessionKey);
            return finish(ResumeOutcome::unavailable);
        }
        // A preview record carries the size and the content key of the video it stands in for.
        if (previewClip) loaded->fileSize = entry.fileSize;
        if (previewClip && !entry.contentKey.isEmpty()) loaded->contentKey = entry.contentKey;
        // A copy in the data folder may be named apart from the file picked, and a preview clip stands in
        // for it: the entry keeps that file's name.
        if (!entry.displayName.isEmpty()) loaded->sourceFileName = entry.displayName;
        // The entry's size is checked after the preview override. Example: entry 1000 bytes and
        // probe 1200 bytes, so the entry is removed and the result is unavailable. With a preview
        // clip the size was just copied from the entry, so the check passes.
        if (loaded->fileSize != entry.fileSize) {
            self->removeRecentProject(entry.sessionKey);
            return finish(ResumeOutcome::unavailable);
        }
        // When a preview clip opens, the entry's own video path becomes the import source.
        self->openResumedProject(*loaded, entry, previewClip ? std::optional(entry.videoPath) : std::nullopt, choice,
                                 finish);
    };
    // The resume's stop token goes to the loader, so a later beginOpenChoice can stop the probe.
    m_session->metadataLoader()(path, m_resumeStop.get_token(), std::move(probed));
}

void GlobalAppState::openResumedProject(const VideoMetadata& video, const ProjectRecentEntry& entry,
                                        const std::optional<QString>& importSource, std::uint64_t choice,
                                        const std::function<void(ResumeOutcome)>& finish) {
    // The shared final step, run right away when nothing is stored, or on the GUI thread after the
    // decode.
    auto open = [video, entry, importSource, finish](GlobalAppState& self, const DecodedSession* decoded) {
        self.openImportedVideo(video, entry.sessionKey, importSource, decoded);
        self.recordRecentProject(video, entry.sessionKey);
        self.persistSessions();
        emit self.backgroundJobFinishRequested();
        finish(ResumeOutcome::opened);
    };
    const std::optional<StoredSession> stored = m_session->storedText(entry.sessionKey);
    // With no stored text, the video opens now with a fresh session.
    if (!stored) return open(*this, nullptr);
    // A long project's groups take a while to decode: the window goes on meanwhile.
    m_readingResume = true;
    emit resumingProjectChanged();
    using Decoded = std::optional<std::expected<VideoWorkSession, StorageError>>;
    BackgroundJob::run(
        this, QThreadPool::globalInstance(),
        [stored = *stored, decoder = m_sessionDecoder, stop = m_resumeStop.get_token()](std::stop_token) -> Decoded {
            // Chosen over before the reading began: nothing to read.
            if (stop.stop_requested()) return std::nullopt;
            // The injected decoder if one is set; otherwise StoredSession::decode.
            return decoder ? decoder(stored) : stored.decode();
        },
        [stored = *stored, open, choice, finish](GlobalAppState& self, Decoded session) {
            // Chosen over while it was read: the decoded work goes with this call, the stored text stays.
            if (!self.isLatestOpenChoice(choice) || !session) return finish(ResumeOutcome::superseded);
            self.m_readingResume = false;
            emit self.resumingProjectChanged();
            // One that cannot be decoded is read again where it is set aside.
            if (!*session) return open(self, nullptr);
            // The stored text travels with the result, so openImportedVideo can check that the
            // archive still holds it.
            const DecodedSession decoded{stored, std::move(**session)};
            open(self, &decoded);
        });
}

// --- project file

std::expected<NorvelinProjectFile, ProjectExportError> GlobalAppState::makeProjectFile() {
    // Saved first, so the stored session read back below is up to date.
    saveCurrentSession();
    const std::optional<VideoWorkSession> current = currentVideoKey() ? storedSession(*currentVideoKey()) : std::nullopt;
    // No current key, or nothing stored under it.
    if (!current) return std::unexpected(ProjectExportError::noActiveProject);
    const VideoWorkSession& session = *current;
    NorvelinProjectFile project;
    project.exportedAt = storagejson::nowWholeSeconds();
    // With a video open, the names and size come from it; otherwise the session's key serves as
    // the display name.
    if (const auto& video = importedVideo()) {
        project.displayName = projectDisplayName(video->displayName());
        project.sourceFileName = video->displayName();
        project.sourceFileSize = video->fileSize;
    } else {
        project.displayName = session.videoKey;
    }
    project.session = session;
    return project;
}

void GlobalAppState::openProjectFile(const NorvelinProjectFile& project, const VideoMetadata& video) {
    ensureArchiveLoaded();
    // The work is filed under the key of the video being opened, not the key inside the project.
    const QString key = sessionKey(video);
    VideoWorkSession session = project.session;
    session.videoKey = key;
    session.selectedTemplate.reset();
    session.migrateLegacyTemplateSelection();
    m_session->fileSession(key, session);
    m_session->setCurrentVideoKey(key);
    // Filed under the new key before being applied, so the saves that follow file the same work.
    applySession(session);
    m_session->assignImportedVideo(video);
    recordRecentProject(video, key);
    persistSessions();
}

} // namespace norvelin
