#include "state/GlobalAppState.h"

#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/ThreadCheck.h"
#include "state/SessionKey.h"
#include "storage/StorageJson.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <cmath>
#include <future>

namespace norvelin {

namespace {

bool isEmbedded(const SubtitleGroup& group) { return group.origin.kind == SubtitleGroupOrigin::Kind::embedded; }
bool isEmbeddedStream(const SubtitleGroup& group, qint64 k) { return isEmbedded(group) && group.origin.streamIndex == k; }

QSet<QUuid> eventIdsOf(const SubtitleGroup& group) {
    QSet<QUuid> ids;
    for (const SubtitleEvent& event : group.document.events) ids.insert(event.id);
    return ids;
}

// A number that is not finite would be written as null and make the archive unreadable.
void dropNonFinite(CaptionFieldOverride<double>& field) {
    if (field.isSet() && !std::isfinite(field.value())) field = CaptionFieldOverride<double>::inherit();
}
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

void keepFinite(CaptionAppearanceOverride& o) {
    dropNonFinite(o.fontScale);
    dropNonFinite(o.maxWidth);
    dropNonFinite(o.positionX);
    dropNonFinite(o.positionY);
    if (o.shadow.isSet()) {
        CaptionShadow s = o.shadow.value();
        s.radius = finiteOrZero(s.radius);
        s.offsetX = finiteOrZero(s.offsetX);
        s.offsetY = finiteOrZero(s.offsetY);
        if (!(s == o.shadow.value())) o.shadow = CaptionFieldOverride<CaptionShadow>::set(s);
    }
    if (o.outline.isSet() && !std::isfinite(o.outline.value().width)) {
        CaptionOutline line = o.outline.value();
        line.width = 0;
        o.outline = CaptionFieldOverride<CaptionOutline>::set(line);
    }
}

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

GlobalAppState::GlobalAppState(ProjectSessionStore sessionStore, QObject* parent, ArchiveLoading loading,
                               std::function<void()> beforeBackgroundRead)
    : QObject(parent), m_sessionStore(std::move(sessionStore)),
      m_writer(std::make_unique<ProjectSessionWriter>(
          m_sessionStore,
          [this](const StorageError& error) {
              Logger::shared().error(QStringLiteral("Failed to save project sessions"), error.description());
              // The writer's thread: the window hears of it on the GUI thread.
              QMetaObject::invokeMethod(
                  this, [this, text = error.description()] { emit sessionSaveFailed(text); }, Qt::QueuedConnection);
          },
          [this] { QMetaObject::invokeMethod(this, [this] { emit sessionSaved(); }, Qt::QueuedConnection); })) {
    if (loading == ArchiveLoading::now)
        adoptArchive(m_sessionStore.loadStoredArchive());
    else
        m_archiveReadDeferred = true;
    m_beforeBackgroundRead = std::move(beforeBackgroundRead);
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &GlobalAppState::flushPendingSave);
}

GlobalAppState::~GlobalAppState() { flushPendingSave(); }

GlobalAppState& GlobalAppState::shared() {
    requireApplicationThread("GlobalAppState::shared");
    // The window paints while the archive is read.
    static GlobalAppState* instance =
        new GlobalAppState(ProjectSessionStore{}, nullptr, GlobalAppState::ArchiveLoading::inBackground);
    return *instance;
}

void GlobalAppState::startReadingArchive() {
    if (!m_archiveReadDeferred) return;
    // The path is found here: the worker touches no settings or folders of the GUI thread's.
    const auto url = m_sessionStore.storeFileURL();
    if (!url) return ensureArchiveLoaded();
    m_archiveReadDeferred = false;
    ProjectSessionStore store = m_sessionStore;
    store.fileURL = *url;
    auto read = [this, store, before = m_beforeBackgroundRead] {
        if (before) before();
        auto archive = store.loadStoredArchive();
        // The store outlives the worker: its destructor waits for the result.
        QMetaObject::invokeMethod(this, &GlobalAppState::finishBackgroundLoad, Qt::QueuedConnection);
        return archive;
    };
    m_pendingArchive = std::async(std::launch::async, std::move(read));
}

void GlobalAppState::ensureArchiveLoaded() const {
    // Taking in the archive changes no value a caller has seen: before it, none was given out.
    auto* self = const_cast<GlobalAppState*>(this);
    if (m_archiveReadDeferred) {
        // Needed before the background read was started: read here, as with `now`.
        m_archiveReadDeferred = false;
        self->adoptArchive(m_sessionStore.loadStoredArchive());
        QMetaObject::invokeMethod(self, &GlobalAppState::finishBackgroundLoad, Qt::QueuedConnection);
        return;
    }
    if (m_pendingArchive.valid()) self->adoptArchive(self->m_pendingArchive.get());
}

void GlobalAppState::finishBackgroundLoad() {
    ensureArchiveLoaded();
    emit recentProjectsChanged();
    emit archiveLoaded();
}

void GlobalAppState::adoptArchive(std::expected<StoredProjectSessionArchive, StorageError> archive) {
    if (archive) {
        m_storedSessions = std::move(archive->sessions);
        m_lastSessionKey = archive->lastSessionKey;
        m_recentProjects = std::move(archive->recents);
        return;
    }
    Logger::shared().error(QStringLiteral("Failed to load saved project sessions"), archive.error().description());
    // The file holds the user's earlier work: never let the next save overwrite it.
    const auto url = m_sessionStore.storeFileURL();
    if (!url || (!QFileInfo(*url).exists() && !QFileInfo(*url).isSymLink())) return;
    const auto moved = m_sessionStore.moveAsideUnreadableArchive();
    if (moved) {
        Logger::shared().warning(QStringLiteral("The unreadable session archive was kept as %1").arg(*moved));
        m_unreadableArchiveNotice = localizedFormat(
            QStringLiteral("Os projetos salvos não puderam ser lidos. Uma cópia do arquivo foi guardada em %@."), {*moved});
    } else {
        Logger::shared().error(QStringLiteral("Failed to move the unreadable session archive aside"),
                               moved.error().description());
        m_archiveWritable = false;
        m_unreadableArchiveNotice = localized(
            QStringLiteral("Os projetos salvos não puderam ser lidos. As alterações desta sessão não serão salvas."));
    }
}

const GlobalAppState::SessionMap& GlobalAppState::sessions() const {
    ensureArchiveLoaded();
    // Rebuilt only after a change (a change detaches the stored map from the copy kept here), so
    // that two calls give the same map: sessions().cbegin() and sessions().cend() go together.
    if (m_decodedFrom && m_decodedFrom->isSharedWith(m_storedSessions)) return m_decodedSessions;
    m_decodedSessions.clear();
    for (auto it = m_storedSessions.cbegin(); it != m_storedSessions.cend(); ++it)
        if (auto session = it->decode()) m_decodedSessions.insert(it.key(), std::move(*session));
    m_decodedFrom = m_storedSessions;
    return m_decodedSessions;
}

std::optional<VideoWorkSession> GlobalAppState::storedSession(const QString& key) const {
    ensureArchiveLoaded();
    const auto it = m_storedSessions.constFind(key);
    if (it == m_storedSessions.cend()) return std::nullopt;
    auto session = it->decode();
    return session ? std::optional(std::move(*session)) : std::nullopt;
}

std::optional<VideoWorkSession> GlobalAppState::openStoredSession(const QString& key) {
    ensureArchiveLoaded();
    const auto it = m_storedSessions.constFind(key);
    if (it == m_storedSessions.cend()) return std::nullopt;
    auto session = it->decode();
    if (session) return std::move(*session);
    QString target = key + QStringLiteral("|unreadable");
    while (m_storedSessions.contains(target)) target += QLatin1Char('~');
    Logger::shared().error(QStringLiteral("Failed to read a saved project session; kept under %1").arg(target),
                           session.error().description());
    const StoredSession kept = *it;
    m_storedSessions.remove(key);
    m_storedSessions.insert(target, kept);
    persistSessions();
    return std::nullopt;
}

std::optional<QString> GlobalAppState::takeUnreadableArchiveNotice() {
    ensureArchiveLoaded();
    return std::exchange(m_unreadableArchiveNotice, {});
}

void GlobalAppState::setIdentityGenerator(std::function<QUuid()> generator) { m_identityGenerator = std::move(generator); }
QUuid GlobalAppState::newIdentity() const { return m_identityGenerator ? m_identityGenerator() : QUuid::createUuid(); }
void GlobalAppState::setVideoMetadataLoader(VideoMetadataLoader loader) { m_metadataLoader = std::move(loader); }

// --- assignments: each notifies, also for an equal value

void GlobalAppState::assignImportedVideo(const std::optional<VideoMetadata>& video, bool movedToCopy) {
    m_importedVideo = video;
    m_importedVideoMovedToCopy = movedToCopy && video;
    emit importedVideoChanged();
}
void GlobalAppState::assignSubtitleGroups(const QList<SubtitleGroup>& groups) {
    m_subtitleGroups = groups;
    emit subtitleGroupsChanged();
}
void GlobalAppState::assignActiveSubtitleSelection(const std::optional<SubtitleGroupSelection>& selection) {
    m_activeSubtitleSelection = selection;
    emit activeSubtitleSelectionChanged();
}
void GlobalAppState::assignExcluded(const QSet<qint64>& indices) {
    m_excludedEmbeddedStreamIndices = indices;
    emit excludedEmbeddedStreamIndicesChanged();
}
void GlobalAppState::assignSelectedIds(const QSet<QUuid>& ids) {
    m_selectedSubtitleEventIds = ids;
    emit selectedSubtitleEventIdsChanged();
}
void GlobalAppState::assignAnchor(const std::optional<QUuid>& id) {
    m_subtitleSelectionAnchorId = id;
    emit subtitleSelectionAnchorIdChanged();
}
void GlobalAppState::assignFocus(const std::optional<QUuid>& id) {
    m_focusedSubtitleEventId = id;
    emit focusedSubtitleEventIdChanged();
}
void GlobalAppState::assignRecentProjects(const QList<ProjectRecentEntry>& entries) {
    ensureArchiveLoaded();
    m_recentProjects = entries;
    emit recentProjectsChanged();
}

void GlobalAppState::setSelectedAudioStreamIndex(std::optional<qint64> index) {
    m_selectedAudioStreamIndex = index;
    emit selectedAudioStreamIndexChanged();
}
void GlobalAppState::setExportProgress(std::optional<double> progress) {
    if (progress && !std::isfinite(*progress)) progress = 0.0;
    m_exportProgress = progress;
    emit exportProgressChanged();
}
void GlobalAppState::setEditingSubtitleEventId(std::optional<QUuid> id) {
    m_editingSubtitleEventId = id;
    emit editingSubtitleEventIdChanged();
}
void GlobalAppState::setSeekToTime(std::optional<double> seconds) {
    m_seekToTime = seconds;
    emit seekToTimeChanged();
}
void GlobalAppState::setPlaybackTime(double seconds) {
    m_playbackTime = seconds;
    emit playbackTimeChanged();
}
void GlobalAppState::setResourceLoading(std::optional<GlobalAppStateAction> action) {
    m_resourceLoading = action;
    emit resourceLoadingChanged();
}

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
        assignSubtitleGroups({});
        assignActiveSubtitleSelection(std::nullopt);
        setSelectedAudioStreamIndex(std::nullopt);
        assignExcluded({});
        assignSelectedIds({});
        assignAnchor(std::nullopt);
        assignFocus(std::nullopt);
        setEditingSubtitleEventId(std::nullopt);
        return;
    }
    VideoWorkSession session = *given;
    session.migrateLegacyTemplateSelection();
    assignSubtitleGroups(session.subtitleGroups);
    assignActiveSubtitleSelection(session.activeSubtitleSelection);
    setSelectedAudioStreamIndex(session.selectedAudioStreamIndex);
    assignExcluded(session.excludedEmbeddedStreamIndices);
    QSet<QUuid> known;
    for (const SubtitleGroup& group : session.subtitleGroups) known.unite(eventIdsOf(group));
    assignSelectedIds(session.selectedSubtitleEventIds & known);
    auto existing = [&](const std::optional<QUuid>& id) {
        return id && known.contains(*id) ? id : std::optional<QUuid>{};
    };
    assignAnchor(existing(session.subtitleSelectionAnchorId));
    assignFocus(existing(session.focusedSubtitleEventId));
    setEditingSubtitleEventId(std::nullopt);
    ensureValidSubtitleSelection();
}

void GlobalAppState::saveCurrentSession() {
    ensureArchiveLoaded();
    if (!m_currentVideoKey) return;
    const QString key = *m_currentVideoKey;
    VideoWorkSession session;
    session.videoKey = key;
    session.subtitleGroups = m_subtitleGroups;
    session.activeSubtitleSelection = m_activeSubtitleSelection;
    session.selectedAudioStreamIndex = m_selectedAudioStreamIndex;
    session.excludedEmbeddedStreamIndices = m_excludedEmbeddedStreamIndices;
    session.selectedSubtitleEventIds = m_selectedSubtitleEventIds;
    session.subtitleSelectionAnchorId = m_subtitleSelectionAnchorId;
    session.focusedSubtitleEventId = m_focusedSubtitleEventId;
    m_storedSessions.insert(key, StoredSession(std::move(session)));
    if (m_importedVideo)
        recordRecentProject(*m_importedVideo, key);
    else
        m_lastSessionKey = key;
    persistSessions();
}

void GlobalAppState::persistSessions() {
    ensureArchiveLoaded();
    if (m_savePending) return;
    m_savePending = true;
    QMetaObject::invokeMethod(this, &GlobalAppState::handPendingSaveToWriter, Qt::QueuedConnection);
}

void GlobalAppState::handPendingSaveToWriter() {
    if (!m_savePending) return;
    // Never write before the archive is in: the file would lose the stored work.
    ensureArchiveLoaded();
    m_savePending = false;
    if (!m_archiveWritable) {
        Logger::shared().error(QStringLiteral("Failed to save project sessions"),
                               QStringLiteral("the unreadable archive is still in place"));
        emit sessionSaveFailed(localized(QStringLiteral("O arquivo de projetos salvos não pôde ser lido e continua no lugar.")));
        return;
    }
    // Shares the maps and lists with the writer: the next edit copies what it changes.
    m_writer->write(StoredProjectSessionArchive{m_storedSessions, m_lastSessionKey, m_recentProjects});
}

void GlobalAppState::flushPendingSave() {
    // A read still running ends first: its worker calls back into this store.
    if (m_pendingArchive.valid()) ensureArchiveLoaded();
    handPendingSaveToWriter();
    m_writer->waitUntilWritten();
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

void GlobalAppState::closeCurrentVideo() {
    if (!m_importedVideo) return;
    emit videoAboutToChange();
    saveCurrentSession();
    assignImportedVideo(std::nullopt);
    m_currentVideoKey.reset();
    applySession(std::nullopt);
    setExportProgress(std::nullopt);
    resetPlayerAndBusyState();
    emit menuSelectionResetRequested();
    emit transcriptionResetRequested();
    emit importResetRequested();
    emit exportResetRequested();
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
    assignImportedVideo(std::nullopt);
    m_currentVideoKey.reset();
    applySession(std::nullopt);
    setExportProgress(std::nullopt);
    clearSubtitleEventSelection();
    resetPlayerAndBusyState();
    emit transcriptionResetRequested();
    emit importResetRequested();
}

void GlobalAppState::clearStoredSessions() {
    ensureArchiveLoaded();
    m_storedSessions.clear();
    m_lastSessionKey.reset();
    assignRecentProjects({});
    assignImportedVideo(std::nullopt);
    m_currentVideoKey.reset();
    applySession(std::nullopt);
    setExportProgress(std::nullopt);
    clearSubtitleEventSelection();
    resetPlayerAndBusyState();
    emit transcriptionResetRequested();
    emit importResetRequested();
    emit exportResetRequested();
    // The user asked to forget everything; an unreadable archive kept in place may now be replaced.
    if (!m_archiveWritable) {
        const auto url = m_sessionStore.storeFileURL();
        m_archiveWritable = url && !QFileInfo(*url).exists();
    }
    persistSessions();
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
    m_metadataLoader(entry.videoPath, [self, entry, finish](std::expected<VideoMetadata, QString> loaded) {
        if (!self) return finish(false);
        if (!loaded) {
            Logger::shared().error(QStringLiteral("Failed to resume recent project"), loaded.error());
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

// --- subtitle groups

const SubtitleGroup* GlobalAppState::activeGroupPointer() const {
    if (!m_activeSubtitleSelection) return nullptr;
    for (const SubtitleGroup& group : m_subtitleGroups) {
        if (m_activeSubtitleSelection->kind == SubtitleGroupSelection::Kind::userGroup) {
            if (group.id == m_activeSubtitleSelection->id) return &group;
        } else if (isEmbeddedStream(group, m_activeSubtitleSelection->streamIndex)) {
            return &group;
        }
    }
    return nullptr;
}

std::optional<SubtitleGroup> GlobalAppState::activeSubtitleGroup() const {
    const SubtitleGroup* group = activeGroupPointer();
    return group ? std::optional(*group) : std::nullopt;
}

QList<SubtitleStream> GlobalAppState::visibleEmbeddedSubtitleStreams() const {
    QList<SubtitleStream> streams;
    if (!m_importedVideo) return streams;
    for (const SubtitleStream& stream : m_importedVideo->subtitles)
        if (!m_excludedEmbeddedStreamIndices.contains(stream.streamIndex)) streams.append(stream);
    return streams;
}

std::optional<SubtitleGroupSelection> GlobalAppState::preferredSubtitleSelection() const {
    for (auto it = m_subtitleGroups.crbegin(); it != m_subtitleGroups.crend(); ++it)
        if (!isEmbedded(*it)) return SubtitleGroupSelection::userGroup(it->id);
    for (const SubtitleGroup& group : m_subtitleGroups)
        if (isEmbedded(group) && !m_excludedEmbeddedStreamIndices.contains(group.origin.streamIndex))
            return SubtitleGroupSelection::embedded(group.origin.streamIndex);
    const QList<SubtitleStream> visible = visibleEmbeddedSubtitleStreams();
    if (!visible.isEmpty()) return SubtitleGroupSelection::embedded(visible.first().streamIndex);
    return std::nullopt;
}

void GlobalAppState::ensureValidSubtitleSelection() {
    if (!m_activeSubtitleSelection) return;
    const SubtitleGroupSelection selection = *m_activeSubtitleSelection;
    bool valid = false;
    if (selection.kind == SubtitleGroupSelection::Kind::userGroup) {
        valid = std::any_of(m_subtitleGroups.cbegin(), m_subtitleGroups.cend(),
                            [&](const SubtitleGroup& g) { return g.id == selection.id; });
    } else {
        valid = !m_excludedEmbeddedStreamIndices.contains(selection.streamIndex)
                && std::any_of(m_subtitleGroups.cbegin(), m_subtitleGroups.cend(),
                               [&](const SubtitleGroup& g) { return isEmbeddedStream(g, selection.streamIndex); });
    }
    if (!valid) assignActiveSubtitleSelection(preferredSubtitleSelection());
}

void GlobalAppState::setActiveSubtitleSelection(const std::optional<SubtitleGroupSelection>& selection) {
    if (selection != m_activeSubtitleSelection) clearSubtitleEventSelection();
    assignActiveSubtitleSelection(selection);
    ensureValidSubtitleSelection();
    saveCurrentSession();
}

void GlobalAppState::upsertSubtitleGroup(const SubtitleGroup& group) {
    QList<SubtitleGroup> groups = m_subtitleGroups;
    auto byId = std::find_if(groups.begin(), groups.end(), [&](const SubtitleGroup& g) { return g.id == group.id; });
    if (byId != groups.end()) {
        *byId = group;
    } else {
        auto sameStream = isEmbedded(group) ? std::find_if(groups.begin(), groups.end(),
                                                           [&](const SubtitleGroup& g) {
                                                               return isEmbeddedStream(g, group.origin.streamIndex);
                                                           })
                                            : groups.end();
        if (sameStream != groups.end())
            *sameStream = group;
        else
            groups.append(group);
    }
    assignSubtitleGroups(groups);
    ensureValidSubtitleSelection();
    saveCurrentSession();
}

void GlobalAppState::addSubtitleGroup(const SubtitleGroup& group) {
    upsertSubtitleGroup(group);
    assignActiveSubtitleSelection(isEmbedded(group) ? SubtitleGroupSelection::embedded(group.origin.streamIndex)
                                                    : SubtitleGroupSelection::userGroup(group.id));
    clearSubtitleEventSelection();
    saveCurrentSession();
}

int GlobalAppState::transcriptionGroupOrdinal(const SubtitleGroup& group) const {
    if (group.origin.kind != SubtitleGroupOrigin::Kind::transcription) return 1;
    return 1 + int(std::count_if(m_subtitleGroups.cbegin(), m_subtitleGroups.cend(), [&](const SubtitleGroup& g) {
               return g.origin.kind == SubtitleGroupOrigin::Kind::transcription
                      && g.origin.streamIndex == group.origin.streamIndex && g.origin.languageCode == group.origin.languageCode;
           }));
}

int GlobalAppState::translationGroupOrdinal(const SubtitleGroup& group) const {
    if (group.origin.kind != SubtitleGroupOrigin::Kind::translation) return 1;
    return 1 + int(std::count_if(m_subtitleGroups.cbegin(), m_subtitleGroups.cend(), [&](const SubtitleGroup& g) {
               return g.origin.kind == SubtitleGroupOrigin::Kind::translation
                      && g.origin.languageCode == group.origin.languageCode;
           }));
}

SubtitleGroup GlobalAppState::addTranscriptionGroup(SubtitleGroup group) {
    const int n = transcriptionGroupOrdinal(group);
    if (n > 1) group.name += QLatin1Char(' ') + QString::number(n);
    QList<SubtitleGroup> groups = m_subtitleGroups;
    groups.append(group);
    assignSubtitleGroups(groups);
    assignActiveSubtitleSelection(SubtitleGroupSelection::userGroup(group.id));
    saveCurrentSession();
    return group;
}

SubtitleGroup GlobalAppState::addTranslationGroup(SubtitleGroup group) {
    const int n = translationGroupOrdinal(group);
    if (n > 1) group.name += QLatin1Char(' ') + QString::number(n);
    QList<SubtitleGroup> groups = m_subtitleGroups;
    groups.append(group);
    assignSubtitleGroups(groups);
    assignActiveSubtitleSelection(SubtitleGroupSelection::userGroup(group.id));
    clearSubtitleEventSelection();
    saveCurrentSession();
    return group;
}

void GlobalAppState::renameActiveSubtitleGroup(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return;
    const SubtitleGroup* active = activeGroupPointer();
    if (!active || isEmbedded(*active)) return;
    SubtitleGroup renamed = *active;
    renamed.name = trimmed;
    upsertSubtitleGroup(renamed);
}

std::optional<SubtitleGroup> GlobalAppState::createEditableCopy(const SubtitleGroup& source) {
    if (!isEmbedded(source)) return std::nullopt;
    QSet<QUuid> taken;
    for (const SubtitleGroup& group : m_subtitleGroups) taken.unite(eventIdsOf(group));
    QList<SubtitleEvent> events;
    for (const SubtitleEvent& event : source.document.events) {
        QUuid id = newIdentity();
        while (taken.contains(id)) id = newIdentity();
        taken.insert(id);
        events.append(SubtitleEvent(id, event.start, event.end, event.sourceStyleName, event.appearanceOverride, event.text));
    }
    SubtitleGroup copy;
    copy.id = newIdentity();
    copy.name = localizedFormat(QStringLiteral("%@ — Cópia"), {source.name});
    copy.languageCode = source.languageCode;
    copy.origin = SubtitleGroupOrigin::embeddedCopy(source.origin.streamIndex);
    copy.document.format = source.document.format;
    copy.document.metadata = source.document.metadata;
    copy.document.styles = source.document.styles;
    copy.document.events = events;
    copy.defaultStyle = source.defaultStyle.sanitized(CaptionAppearance::defaultAppearance());
    addSubtitleGroup(copy);
    return copy;
}

std::optional<QUuid> GlobalAppState::firstSelectedInDocumentOrder(const QSet<QUuid>& selection) const {
    // "One of the remaining selected": the first in the editor's order, so the choice is stable.
    for (const SubtitleGroup& group : m_subtitleGroups)
        for (const SubtitleEvent& event : group.document.events)
            if (selection.contains(event.id)) return event.id;
    if (!selection.isEmpty()) return *selection.cbegin();
    return std::nullopt;
}

void GlobalAppState::removeEventsFromSelection(const QSet<QUuid>& removed) {
    assignSelectedIds(m_selectedSubtitleEventIds - removed);
    if (m_focusedSubtitleEventId && removed.contains(*m_focusedSubtitleEventId))
        assignFocus(firstSelectedInDocumentOrder(m_selectedSubtitleEventIds));
}

void GlobalAppState::removeSubtitleGroup(const QUuid& id) {
    std::optional<SubtitleGroup> removedGroup;
    QList<SubtitleGroup> kept;
    for (const SubtitleGroup& group : m_subtitleGroups) {
        if (group.id == id) {
            if (!removedGroup) removedGroup = group;
        } else {
            kept.append(group);
        }
    }
    assignSubtitleGroups(kept);
    removeEventsFromSelection(removedGroup ? eventIdsOf(*removedGroup) : QSet<QUuid>{});
    if (m_activeSubtitleSelection) {
        const auto& active = *m_activeSubtitleSelection;
        if (active.kind == SubtitleGroupSelection::Kind::userGroup && active.id == id)
            assignActiveSubtitleSelection(std::nullopt);
        else if (removedGroup && isEmbedded(*removedGroup) && active.kind == SubtitleGroupSelection::Kind::embedded
                 && active.streamIndex == removedGroup->origin.streamIndex)
            assignActiveSubtitleSelection(std::nullopt);
    }
    ensureValidSubtitleSelection();
    saveCurrentSession();
}

void GlobalAppState::excludeEmbeddedSubtitleStream(qint64 k) {
    assignExcluded(m_excludedEmbeddedStreamIndices + QSet<qint64>{k});
    QSet<QUuid> removed;
    bool first = true;
    QList<SubtitleGroup> kept;
    for (const SubtitleGroup& group : m_subtitleGroups) {
        if (isEmbeddedStream(group, k)) {
            if (first) removed = eventIdsOf(group);
            first = false;
        } else {
            kept.append(group);
        }
    }
    assignSubtitleGroups(kept);
    removeEventsFromSelection(removed);
    if (m_activeSubtitleSelection && m_activeSubtitleSelection->kind == SubtitleGroupSelection::Kind::embedded
        && m_activeSubtitleSelection->streamIndex == k)
        assignActiveSubtitleSelection(std::nullopt);
    ensureValidSubtitleSelection();
    saveCurrentSession();
}

// --- event selection

void GlobalAppState::selectSubtitleEvent(const QUuid& id, bool toggle, bool extend) {
    const SubtitleGroup* active = activeGroupPointer();
    if (!active) return;
    const QList<SubtitleEvent>& events = active->document.events;
    auto positionOf = [&](const QUuid& eventId) -> qsizetype {
        for (qsizetype i = 0; i < events.size(); ++i)
            if (events.at(i).id == eventId) return i;
        return -1;
    };
    const qsizetype clicked = positionOf(id);
    if (clicked < 0) return;

    const qsizetype anchor = m_subtitleSelectionAnchorId ? positionOf(*m_subtitleSelectionAnchorId) : -1;
    QSet<QUuid> selection = m_selectedSubtitleEventIds;
    if (extend && anchor >= 0) {
        selection.clear();
        for (qsizetype i = std::min(anchor, clicked); i <= std::max(anchor, clicked); ++i) selection.insert(events.at(i).id);
        assignSelectedIds(selection);
    } else if (toggle) {
        if (selection.contains(id))
            selection.remove(id);
        else
            selection.insert(id);
        assignSelectedIds(selection);
        assignAnchor(id);
    } else {
        assignSelectedIds({id});
        assignAnchor(id);
    }
    assignFocus(m_selectedSubtitleEventIds.contains(id) ? std::optional(id)
                                                        : firstSelectedInDocumentOrder(m_selectedSubtitleEventIds));
    if (m_selectedSubtitleEventIds.size() != 1) setEditingSubtitleEventId(std::nullopt);
    saveCurrentSession();
}

void GlobalAppState::selectAllSubtitleEvents() {
    const SubtitleGroup* active = activeGroupPointer();
    QSet<QUuid> all;
    std::optional<QUuid> first;
    if (active) {
        all = eventIdsOf(*active);
        if (!active->document.events.isEmpty()) first = active->document.events.first().id;
    }
    assignSelectedIds(all);
    assignFocus(first);
    assignAnchor(first);
    setEditingSubtitleEventId(std::nullopt);
    saveCurrentSession();
}

void GlobalAppState::clearSubtitleEventSelection() {
    assignSelectedIds({});
    assignAnchor(std::nullopt);
    assignFocus(std::nullopt);
    setEditingSubtitleEventId(std::nullopt);
    saveCurrentSession();
}

void GlobalAppState::endEditingSubtitleEvent(const QUuid& id) {
    if (m_editingSubtitleEventId == id) setEditingSubtitleEventId(std::nullopt);
}

// --- caption styles

void GlobalAppState::editActiveGroup(const std::function<void(SubtitleGroup&)>& edit) {
    const SubtitleGroup* active = activeGroupPointer();
    if (!active || isEmbedded(*active)) return;
    SubtitleGroup copy = *active;
    edit(copy);
    upsertSubtitleGroup(copy);
}

void GlobalAppState::setActiveGroupDefaultStyle(const CaptionAppearance& look) {
    editActiveGroup([&](SubtitleGroup& group) { group.defaultStyle = look.sanitized(CaptionAppearance::defaultAppearance()); });
}

void GlobalAppState::setSelectedEventsOverride(const std::function<void(CaptionAppearanceOverride&)>& change) {
    editActiveGroup([&](SubtitleGroup& group) {
        // Selected events mostly have no override or share one (the last one given to all of them): the
        // change is worked out once for those without and once per run of equal overrides, and the
        // events that had one share the result.
        const auto changed = [&](const SharedOptional<CaptionAppearanceOverride>& given) {
            CaptionAppearanceOverride o = given.value_or(CaptionAppearanceOverride{});
            change(o);
            keepFinite(o);
            return o.isAllInherit() ? SharedOptional<CaptionAppearanceOverride>() : SharedOptional(std::move(o));
        };
        std::optional<SharedOptional<CaptionAppearanceOverride>> fromNone;
        std::optional<SharedOptional<CaptionAppearanceOverride>> before;
        SharedOptional<CaptionAppearanceOverride> after;
        for (SubtitleEvent& event : group.document.events) {
            if (!m_selectedSubtitleEventIds.contains(event.id)) continue;
            if (!event.appearanceOverride) {
                if (!fromNone) fromNone = changed(event.appearanceOverride);
                event.appearanceOverride = *fromNone;
                continue;
            }
            if (!before || !(*before == event.appearanceOverride)) {
                before = event.appearanceOverride;
                after = changed(event.appearanceOverride);
            }
            event.appearanceOverride = after;
        }
    });
}

void GlobalAppState::setSelectedEventsShadow(const std::optional<CaptionShadow>& shadow) {
    setSelectedEventsOverride(&CaptionAppearanceOverride::shadow,
                              shadow ? CaptionFieldOverride<CaptionShadow>::set(*shadow)
                                     : CaptionFieldOverride<CaptionShadow>::remove());
}

void GlobalAppState::setSelectedEventsOutline(const std::optional<CaptionOutline>& outline) {
    setSelectedEventsOverride(&CaptionAppearanceOverride::outline,
                              outline ? CaptionFieldOverride<CaptionOutline>::set(*outline)
                                      : CaptionFieldOverride<CaptionOutline>::remove());
}

void GlobalAppState::applyAppearanceToSelectedEvents(const CaptionAppearance& look) {
    CaptionAppearanceOverride o = CaptionAppearanceOverride::fullOverride(look);
    keepFinite(o);
    // One override shared by every selected event.
    const SharedOptional<CaptionAppearanceOverride> applied =
        o.isAllInherit() ? SharedOptional<CaptionAppearanceOverride>() : SharedOptional(std::move(o));
    editActiveGroup([&](SubtitleGroup& group) {
        for (SubtitleEvent& event : group.document.events)
            if (m_selectedSubtitleEventIds.contains(event.id)) event.appearanceOverride = applied;
    });
}

void GlobalAppState::revertSelectedEventStyles() {
    editActiveGroup([&](SubtitleGroup& group) {
        for (SubtitleEvent& event : group.document.events)
            if (m_selectedSubtitleEventIds.contains(event.id)) event.appearanceOverride.reset();
    });
}

void GlobalAppState::clearEventStyleOverrides() {
    editActiveGroup([](SubtitleGroup& group) {
        for (SubtitleEvent& event : group.document.events) event.appearanceOverride.reset();
    });
}

} // namespace norvelin
