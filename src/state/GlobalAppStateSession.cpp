#include "state/GlobalAppState.h"

#include "foundation/Logger.h"
#include "state/GlobalAppStateHelpers.h"
#include "state/SessionKey.h"
#include "storage/StorageJson.h"

#include <QFileInfo>
#include <QPointer>

namespace norvelin {

using storehelpers::eventIdsOf;
using storehelpers::isEmbedded;

namespace {

// Both sessions hold work: keep every group of both. The saved session's groups come first, the
// groups made on the working video follow; the working video's choices (source, audio, selection) win.
VideoWorkSession mergedSession(const VideoWorkSession& existing, const VideoWorkSession& moved) {
    VideoWorkSession merged = moved;
    merged.excludedEmbeddedStreamIndices = existing.excludedEmbeddedStreamIndices + moved.excludedEmbeddedStreamIndices;
    merged.subtitleGroups.clear();
    QSet<QUuid> ids;
    QSet<qint64> embeddedStreams;
    auto take = [&](const SubtitleGroup& group) {
        if (ids.contains(group.id)) return;
        if (isEmbedded(group)) {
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
    if (!merged.selectedAudioStreamIndex) merged.selectedAudioStreamIndex = existing.selectedAudioStreamIndex;
    if (!merged.activeSubtitleSelection) merged.activeSubtitleSelection = existing.activeSubtitleSelection;
    return merged;
}

} // namespace

// --- lifecycle

void GlobalAppState::setImportedVideo(const std::optional<VideoMetadata>& video, const std::optional<QString>& key) {
    ensureArchiveLoaded();
    if (m_importedVideo) emit videoAboutToChange();
    saveCurrentSession();
    if (!video) {
        assignImportedVideo(std::nullopt);
        applySession(std::nullopt);
        m_currentVideoKey.reset();
        return;
    }
    const QString newKey = key ? *key : sessionKey(*video);
    if (isProvisionalSessionKey(newKey)) refileStaleProvisionalSession(newKey, videoFilePath(*video));
    m_currentVideoKey = newKey;
    applySession(openStoredSession(newKey).value_or(VideoWorkSession::fresh(newKey)));
    assignImportedVideo(video);
    saveCurrentSession();
}

// Provisional keys ignore the folder: a session left under one by another file of the same name
// (an import that never finished) must not be applied to this file. It moves to a key of its own
// and its recent entry follows it, so it can still be resumed.
void GlobalAppState::refileStaleProvisionalSession(const QString& key, const QString& videoPath) {
    ensureArchiveLoaded();
    const auto saved = m_storedSessions.constFind(key);
    if (saved == m_storedSessions.constEnd()) return;
    auto entry = std::find_if(m_recentProjects.cbegin(), m_recentProjects.cend(),
                              [&](const ProjectRecentEntry& e) { return e.sessionKey == key; });
    if (entry != m_recentProjects.cend() && entry->videoPath == videoPath) return;
    QString target = key + QLatin1Char('|')
                     + (entry != m_recentProjects.cend() ? standardizedPath(entry->videoPath)
                                                         : newIdentity().toString(QUuid::WithoutBraces));
    while (m_storedSessions.contains(target)) target += QLatin1Char('~');
    StoredSession refiled = *saved;
    if (auto session = saved->decode()) {
        session->videoKey = target;
        refiled = StoredSession(std::move(*session));
    }
    m_storedSessions.remove(key);
    m_storedSessions.insert(target, refiled);
    QList<ProjectRecentEntry> recents = m_recentProjects;
    for (ProjectRecentEntry& e : recents)
        if (e.sessionKey == key) e.sessionKey = target;
    if (m_lastSessionKey == key) m_lastSessionKey = target;
    assignRecentProjects(recents);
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
    session.migrateLegacyTemplateSelection();
    m_groups->assignSubtitleGroups(session.subtitleGroups);
    m_groups->assignActiveSubtitleSelection(session.activeSubtitleSelection);
    setSelectedAudioStreamIndex(session.selectedAudioStreamIndex);
    m_groups->assignExcluded(session.excludedEmbeddedStreamIndices);
    QSet<QUuid> known;
    for (const SubtitleGroup& group : session.subtitleGroups) known.unite(eventIdsOf(group));
    m_selection->restore(session.selectedSubtitleEventIds, session.subtitleSelectionAnchorId,
                         session.focusedSubtitleEventId, known);
    m_groups->ensureValidSubtitleSelection();
}

void GlobalAppState::rekeySessionForCopiedVideo(const VideoMetadata& copiedVideo, const QString& previousKey) {
    ensureArchiveLoaded();
    const QString newKey = sessionKey(copiedVideo);
    const std::optional<VideoWorkSession> old = openStoredSession(previousKey);
    const std::optional<VideoWorkSession> existing = openStoredSession(newKey);
    m_storedSessions.remove(previousKey);
    if (existing && (!old || old->subtitleGroups.isEmpty())) {
        m_storedSessions.insert(newKey, StoredSession(*existing));
        m_currentVideoKey = newKey;
        applySession(*existing);
    } else if (old) {
        VideoWorkSession moved = *old;
        moved.videoKey = newKey;
        moved.selectedTemplate.reset();
        // A saved session with groups of its own is never replaced: the two are merged.
        if (existing && !existing->subtitleGroups.isEmpty() && previousKey != newKey)
            moved = mergedSession(*existing, moved);
        m_storedSessions.insert(newKey, StoredSession(moved));
        m_currentVideoKey = newKey;
        applySession(moved);
    } else {
        m_currentVideoKey = newKey;
        applySession(VideoWorkSession::fresh(newKey));
    }
    assignImportedVideo(copiedVideo, true);
    saveCurrentSession();
}

void GlobalAppState::resetPlayerAndBusyState() {
    setSeekToTime(std::nullopt);
    setPlaybackTime(0);
    setResourceLoading(std::nullopt);
}

void GlobalAppState::dropOpenVideo(SiblingResets siblings) {
    assignImportedVideo(std::nullopt);
    m_currentVideoKey.reset();
    applySession(std::nullopt);
    setExportProgress(std::nullopt);
    resetPlayerAndBusyState();
    if (siblings.menu) emit menuSelectionResetRequested();
    emit transcriptionResetRequested();
    emit importResetRequested();
    if (siblings.exporter) emit exportResetRequested();
}

void GlobalAppState::closeCurrentVideo() {
    if (!m_importedVideo) return;
    emit videoAboutToChange();
    saveCurrentSession();
    dropOpenVideo({.menu = true, .exporter = true});
}

void GlobalAppState::removeRecentEntriesWithKey(const QString& key) {
    ensureArchiveLoaded();
    QList<ProjectRecentEntry> kept;
    for (const ProjectRecentEntry& entry : m_recentProjects)
        if (entry.sessionKey != key) kept.append(entry);
    assignRecentProjects(kept);
    if (m_lastSessionKey == key)
        m_lastSessionKey = m_recentProjects.isEmpty() ? std::nullopt : std::optional(m_recentProjects.first().sessionKey);
}

void GlobalAppState::resetAfterCancelledImport() {
    ensureArchiveLoaded();
    if (m_currentVideoKey) {
        const QString key = *m_currentVideoKey;
        m_storedSessions.remove(key);
        removeRecentEntriesWithKey(key);
        persistSessions();
    }
    dropOpenVideo({.menu = false, .exporter = false});
}

// --- recent projects

void GlobalAppState::recordRecentProject(const VideoMetadata& video, const QString& key) {
    ensureArchiveLoaded();
    ProjectRecentEntry entry{key, video.fileName, videoFilePath(video), video.fileSize, storagejson::nowWholeSeconds()};
    QList<ProjectRecentEntry> entries{entry};
    for (const ProjectRecentEntry& e : m_recentProjects)
        if (e.sessionKey != key) entries.append(e);
    if (entries.size() > ProjectSessionArchive::maxStoredRecents) entries.resize(ProjectSessionArchive::maxStoredRecents);
    assignRecentProjects(entries);
    m_lastSessionKey = key;
}

void GlobalAppState::removeRecentProject(const QString& key) {
    ensureArchiveLoaded();
    removeRecentEntriesWithKey(key);
    persistSessions();
}

void GlobalAppState::resumeRecentProject(const ProjectRecentEntry& entry, std::function<void(bool)> done) {
    auto finish = [done](bool opened) {
        if (done) done(opened);
    };
    const QFileInfo file(entry.videoPath);
    if (!file.exists()) {
        removeRecentProject(entry.sessionKey);
        finish(false);
        return;
    }
    if (!m_metadataLoader) {
        // A wiring fault, not a fault of the entry: the entry stays.
        Logger::shared().error(QStringLiteral("Failed to resume recent project"), QStringLiteral("no metadata loader"));
        finish(false);
        return;
    }
    QPointer<GlobalAppState> self(this);
    m_metadataLoader(entry.videoPath, [self, entry, finish](VideoMetadataLoaded loaded) {
        if (!self) return finish(false);
        if (!loaded) {
            Logger::shared().error(QStringLiteral("Failed to resume recent project"), loaded.error().description());
            self->removeRecentProject(entry.sessionKey);
            return finish(false);
        }
        if (loaded->fileSize != entry.fileSize) {
            self->removeRecentProject(entry.sessionKey);
            return finish(false);
        }
        self->setImportedVideo(*loaded, entry.sessionKey);
        self->recordRecentProject(*loaded, entry.sessionKey);
        self->persistSessions();
        emit self->backgroundJobFinishRequested();
        finish(true);
    });
}

// --- project file

std::expected<NorvelinProjectFile, ProjectExportError> GlobalAppState::makeProjectFile() {
    saveCurrentSession();
    const std::optional<VideoWorkSession> current = m_currentVideoKey ? storedSession(*m_currentVideoKey) : std::nullopt;
    if (!current) return std::unexpected(ProjectExportError::noActiveProject);
    const VideoWorkSession& session = *current;
    NorvelinProjectFile project;
    project.exportedAt = storagejson::nowWholeSeconds();
    if (m_importedVideo) {
        project.displayName = projectDisplayName(QFileInfo(videoFilePath(*m_importedVideo)).fileName());
        project.sourceFileName = m_importedVideo->fileName;
        project.sourceFileSize = m_importedVideo->fileSize;
    } else {
        project.displayName = session.videoKey;
    }
    project.session = session;
    return project;
}

void GlobalAppState::openProjectFile(const NorvelinProjectFile& project, const VideoMetadata& video) {
    ensureArchiveLoaded();
    const QString key = sessionKey(video);
    VideoWorkSession session = project.session;
    session.videoKey = key;
    session.selectedTemplate.reset();
    session.migrateLegacyTemplateSelection();
    m_storedSessions.insert(key, StoredSession(session));
    m_currentVideoKey = key;
    applySession(session);
    assignImportedVideo(video);
    recordRecentProject(video, key);
    persistSessions();
}

} // namespace norvelin
