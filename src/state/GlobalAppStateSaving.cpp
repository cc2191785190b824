#include "state/GlobalAppState.h"

#include "foundation/Localization.h"
#include "foundation/Logger.h"

#include <QFileInfo>

#include <future>

namespace norvelin {

// --- the archive and its writer

void GlobalAppState::startReadingArchive() {
    if (!m_archiveReadDeferred) return;
    // The path is found here: the worker touches no settings or folders of the GUI thread's.
    const auto path = m_sessionStore.storeFilePath();
    if (!path) return ensureArchiveLoaded();
    m_archiveReadDeferred = false;
    ProjectSessionStore store = m_sessionStore;
    store.filePath = *path;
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
    const auto url = m_sessionStore.storeFilePath();
    if (!url || (!QFileInfo(*url).exists() && !QFileInfo(*url).isSymLink())) return;
    const auto moved = m_sessionStore.moveAsideUnreadableArchive();
    if (moved) {
        Logger::shared().warning(QStringLiteral("The unreadable session archive was kept as %1").arg(*moved));
        m_unreadableArchiveNotice = localizedFormat(
            QStringLiteral("Os projetos salvos não puderam ser lidos. Uma cópia do arquivo foi guardada em %@."), {*moved});
    } else {
        Logger::shared().error(QStringLiteral("Failed to move the unreadable session archive aside"),
                               moved.error().description());
        m_saving->setArchiveWritable(false);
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

// --- saving

void GlobalAppState::saveCurrentSession() {
    ensureArchiveLoaded();
    if (!m_currentVideoKey) return;
    const QString key = *m_currentVideoKey;
    VideoWorkSession session;
    session.videoKey = key;
    session.subtitleGroups = m_groups->subtitleGroups();
    session.activeSubtitleSelection = m_groups->activeSubtitleSelection();
    session.selectedAudioStreamIndex = m_selectedAudioStreamIndex;
    session.excludedEmbeddedStreamIndices = m_groups->excludedEmbeddedStreamIndices();
    session.selectedSubtitleEventIds = selectedSubtitleEventIds();
    session.subtitleSelectionAnchorId = subtitleSelectionAnchorId();
    session.focusedSubtitleEventId = focusedSubtitleEventId();
    m_storedSessions.insert(key, StoredSession(std::move(session)));
    if (m_importedVideo)
        recordRecentProject(*m_importedVideo, key);
    else
        m_lastSessionKey = key;
    persistSessions();
}

void GlobalAppState::persistSessions() {
    ensureArchiveLoaded();
    m_saving->requestSave();
}

StoredProjectSessionArchive GlobalAppState::archiveToSave() {
    ensureArchiveLoaded();
    return StoredProjectSessionArchive{m_storedSessions, m_lastSessionKey, m_recentProjects};
}

void GlobalAppState::flushPendingSave() {
    // A read still running ends first: its worker calls back into this store.
    if (m_pendingArchive.valid()) ensureArchiveLoaded();
    m_saving->flush();
}

void GlobalAppState::clearStoredSessions() {
    ensureArchiveLoaded();
    m_storedSessions.clear();
    m_lastSessionKey.reset();
    assignRecentProjects({});
    dropOpenVideo({.menu = false, .exporter = true});
    // The user asked to forget everything; an unreadable archive kept in place may now be replaced.
    if (!m_saving->isArchiveWritable()) {
        const auto url = m_sessionStore.storeFilePath();
        m_saving->setArchiveWritable(url && !QFileInfo(*url).exists());
    }
    persistSessions();
}

} // namespace norvelin
