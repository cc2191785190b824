#include "state/OpenVideoSession.h"

#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "state/SessionKey.h"
#include "storage/StorageJson.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace norvelin {

OpenVideoSession::OpenVideoSession(ProjectSessionStore sessionStore, std::function<void()> beforeBackgroundRead,
                                   Hooks hooks, QObject* parent)
    : QObject(parent), m_sessionStore(std::move(sessionStore)), m_hooks(std::move(hooks)),
      m_beforeBackgroundRead(std::move(beforeBackgroundRead)) {}

// A read still running ends here: the future waits for its worker.
OpenVideoSession::~OpenVideoSession() = default;

// --- assignments: each notifies, also for an equal value

void OpenVideoSession::assignImportedVideo(const std::optional<VideoMetadata>& video, bool movedToCopy,
                                           const std::optional<QString>& importSource) {
    m_importedVideo = video;
    m_importedVideoMovedToCopy = movedToCopy && video;
    m_importSource = video ? importSource : std::nullopt;
    emit importedVideoChanged();
}

void OpenVideoSession::assignRecentProjects(const QList<ProjectRecentEntry>& entries) {
    ensureArchiveLoaded();
    const QList<ProjectRecentEntry> before = std::exchange(m_recentProjects, entries);
    setAsideSessionsOfDroppedEntries(before);
    emit recentProjectsChanged();
}

// --- the archive

void OpenVideoSession::readArchiveNow() {
    m_archiveReadDeferred = false;
    adoptArchive(m_sessionStore.loadStoredArchive());
}

void OpenVideoSession::startReadingArchive() {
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
        // This object outlives the worker: its destructor waits for the result.
        QMetaObject::invokeMethod(this, &OpenVideoSession::finishBackgroundLoad, Qt::QueuedConnection);
        return archive;
    };
    // std::async, not a BackgroundJob: a caller that needs the archive before the delivery takes it from
    // the future at once (ensureArchiveLoaded), so the read must start now, not wait behind the pool's work.
    m_pendingArchive = std::async(std::launch::async, std::move(read));
}

void OpenVideoSession::ensureArchiveLoaded() const {
    // Taking in the archive changes no value a caller has seen: before it, none was given out.
    auto* self = const_cast<OpenVideoSession*>(this);
    if (std::exchange(m_filedEventsReleased, false)) m_hooks.refileCurrentSession();
    if (m_archiveReadDeferred) {
        // Needed before the background read was started: read here, as with a read at once.
        m_archiveReadDeferred = false;
        self->adoptArchive(m_sessionStore.loadStoredArchive());
        QMetaObject::invokeMethod(self, &OpenVideoSession::finishBackgroundLoad, Qt::QueuedConnection);
        return;
    }
    if (m_pendingArchive.valid()) self->adoptArchive(self->m_pendingArchive.get());
}

QList<ProjectRecentEntry> OpenVideoSession::loadedRecentProjects() const {
    if (isArchiveLoaded()) return m_recentProjects;
    // What the start screen lists: a few entries at the head of the file, read at once, while the stored
    // sessions wait for the background read.
    if (!m_leadingRecents) m_leadingRecents = m_sessionStore.loadLeadingRecents().value_or(QList<ProjectRecentEntry>{});
    return *m_leadingRecents;
}

void OpenVideoSession::finishBackgroundLoad() {
    ensureArchiveLoaded();
    // Recents shown ahead of the rest are told again only when the whole archive lists others.
    const auto shown = std::exchange(m_leadingRecents, std::nullopt);
    if (!shown || *shown != m_recentProjects) emit recentProjectsChanged();
    emit archiveLoaded();
}

void OpenVideoSession::adoptArchive(std::expected<StoredProjectSessionArchive, StorageError> archive) {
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
        m_hooks.archiveUnwritable();
        m_unreadableArchiveNotice = localized(
            QStringLiteral("Os projetos salvos não puderam ser lidos. As alterações desta sessão não serão salvas."));
    }
}

std::optional<QString> OpenVideoSession::takeUnreadableArchiveNotice() {
    ensureArchiveLoaded();
    return std::exchange(m_unreadableArchiveNotice, {});
}

StoredProjectSessionArchive OpenVideoSession::archiveToSave() {
    ensureArchiveLoaded();
    return StoredProjectSessionArchive{m_storedSessions, m_lastSessionKey, m_recentProjects};
}

// --- stored sessions

const OpenVideoSession::SessionMap& OpenVideoSession::sessions() const {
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

std::optional<VideoWorkSession> OpenVideoSession::storedSession(const QString& key) const {
    ensureArchiveLoaded();
    const auto it = m_storedSessions.constFind(key);
    if (it == m_storedSessions.cend()) return std::nullopt;
    auto session = it->decode();
    return session ? std::optional(std::move(*session)) : std::nullopt;
}

std::optional<VideoWorkSession> OpenVideoSession::openStoredSession(const QString& key) {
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
    m_hooks.persist();
    return std::nullopt;
}

std::optional<StoredSession> OpenVideoSession::storedText(const QString& key) const {
    ensureArchiveLoaded();
    const auto it = m_storedSessions.constFind(key);
    if (it == m_storedSessions.cend() || it->isDecoded()) return std::nullopt;
    return *it;
}

bool OpenVideoSession::holdsStoredText(const QString& key, const StoredSession& text) const {
    const auto it = m_storedSessions.constFind(key);
    // The text is shared, not copied: the same bytes at the same place are the same text.
    return it != m_storedSessions.cend() && !it->isDecoded() && it->text().data() == text.text().data()
           && it->text().size() == text.text().size();
}

void OpenVideoSession::setCurrentVideoKey(const std::optional<QString>& key) {
    // The session let go of while it was open is filed whole before another one is open.
    if (key != m_currentVideoKey && m_filedEventsReleased) ensureArchiveLoaded();
    m_currentVideoKey = key;
}

void OpenVideoSession::fileSession(const QString& key, VideoWorkSession session, QList<quint64> groupRevisions) {
    m_filedEventsReleased = false;
    ensureArchiveLoaded();
    m_storedSessions.insert(key, StoredSession(std::move(session), std::move(groupRevisions)));
}

void OpenVideoSession::releaseFiledEvents(const QUuid& groupId) {
    if (!m_currentVideoKey || m_archiveReadDeferred || m_pendingArchive.valid()) return;
    // The decoded copies of the stored sessions hold the same lists.
    m_decodedFrom.reset();
    m_decodedSessions.clear();
    const auto it = m_storedSessions.find(*m_currentVideoKey);
    if (it == m_storedSessions.end() || !it->value()) return;
    VideoWorkSession session = *it->value();
    QList<quint64> revisions = it->groupRevisions();
    // The filed value goes first: emptying the group below then takes this copy's groups apart from
    // the store's, which are left unshared.
    *it = StoredSession();
    for (qsizetype i = 0; i < session.subtitleGroups.size(); ++i) {
        if (session.subtitleGroups.at(i).id != groupId) continue;
        session.subtitleGroups[i].document.events = {};
        if (i < revisions.size()) revisions[i] = 0;
    }
    *it = StoredSession(std::move(session), std::move(revisions));
    m_filedEventsReleased = true;
}

void OpenVideoSession::forgetSession(const QString& key) {
    ensureArchiveLoaded();
    m_storedSessions.remove(key);
}

// An import that never finished may leave a session under a provisional key; it must not be applied
// to another file of the same name. Its recent entry follows it, so it can still be resumed.
void OpenVideoSession::refileStaleProvisionalSession(const QString& key, const QStringList& videoPaths,
                                                     const QString& contentKey) {
    ensureArchiveLoaded();
    if (!m_storedSessions.contains(key)) return;
    auto entry = std::find_if(m_recentProjects.cbegin(), m_recentProjects.cend(),
                              [&](const ProjectRecentEntry& e) { return e.sessionKey == key; });
    auto named = [&](const QString& path) {
        return std::any_of(videoPaths.cbegin(), videoPaths.cend(),
                           [&](const QString& p) { return standardizedPath(p) == standardizedPath(path); });
    };
    // Entries that record no content key (written before it was kept) are known by their path alone.
    const bool sameContent = contentKey.isEmpty() || entry == m_recentProjects.cend() || entry->contentKey.isEmpty()
                             || entry->contentKey == contentKey;
    if (entry != m_recentProjects.cend() && named(entry->videoPath) && sameContent) return;
    const QString target = moveStoredSession(
        key, entry != m_recentProjects.cend() ? setAsideSessionKey(entry->videoPath, entry->contentKey)
                                              : key + QLatin1Char('|') + m_hooks.newIdentity().toString(QUuid::WithoutBraces));
    followMovedSession(key, target);
}

void OpenVideoSession::bringBackSetAsideSession(const QString& key, const QString& source, const QString& contentKey) {
    ensureArchiveLoaded();
    if (m_storedSessions.contains(key)) return;
    // One set aside without a content key (its entry was written before it was kept) is known by its path alone.
    QString from = setAsideSessionKey(source, contentKey);
    if (!m_storedSessions.contains(from)) from = setAsideSessionKey(source, {});
    if (from == key || !m_storedSessions.contains(from)) return;
    followMovedSession(from, moveStoredSession(from, key));
}

QString OpenVideoSession::moveStoredSession(const QString& from, QString to) {
    while (m_storedSessions.contains(to)) to += QLatin1Char('~');
    const StoredSession stored = m_storedSessions.take(from);
    StoredSession moved = stored;
    if (auto session = stored.decode()) {
        session->videoKey = to;
        moved = StoredSession(std::move(*session), stored.groupRevisions());
    }
    m_storedSessions.insert(to, moved);
    return to;
}

// The entries and the last session key that named a session moved from one key to another follow it.
void OpenVideoSession::followMovedSession(const QString& from, const QString& to) {
    QList<ProjectRecentEntry> recents = m_recentProjects;
    for (ProjectRecentEntry& e : recents)
        if (e.sessionKey == from) e.sessionKey = to;
    if (m_lastSessionKey == from) m_lastSessionKey = to;
    assignRecentProjects(recents);
}

// The session of an interrupted import outlives its entry (removed, or found gone on a resume, or pushed
// off the list): it is set aside under a key that names its source and content, where an import of
// that very file finds it again and no other file of the same name takes it.
void OpenVideoSession::setAsideSessionsOfDroppedEntries(const QList<ProjectRecentEntry>& before) {
    for (const ProjectRecentEntry& entry : before) {
        const QString& key = entry.sessionKey;
        if (!isProvisionalSessionKey(key) || key == m_currentVideoKey || !m_storedSessions.contains(key)) continue;
        if (std::any_of(m_recentProjects.cbegin(), m_recentProjects.cend(),
                        [&](const ProjectRecentEntry& e) { return e.sessionKey == key; }))
            continue;
        if (const QString target = setAsideSessionKey(entry.videoPath, entry.contentKey); target != key)
            moveStoredSession(key, target);
    }
}

void OpenVideoSession::clearStoredSessions() {
    ensureArchiveLoaded();
    m_storedSessions.clear();
    m_lastSessionKey.reset();
    assignRecentProjects({});
}

// --- recent projects

void OpenVideoSession::recordRecentProject(const VideoMetadata& video, const QString& key) {
    ensureArchiveLoaded();
    // A preview record carries its source's size: its entry names the source, which resuming imports again.
    const bool working = m_importSource && m_currentVideoKey == key && m_importedVideo && m_importedVideo->id == video.id;
    ProjectRecentEntry entry{key, video.displayName(), working ? *m_importSource : videoFilePath(video), video.fileSize,
                             storagejson::nowWholeSeconds()};
    // The entry of an interrupted import keeps the content its source had, so that another file later
    // at that path is not taken for it; one that lost track of it (opened by an earlier version's
    // entry) keeps what the entry recorded.
    if (working) {
        entry.contentKey = m_importedVideo->contentKey;
        for (const ProjectRecentEntry& e : m_recentProjects)
            if (entry.contentKey.isEmpty() && e.sessionKey == key && e.videoPath == entry.videoPath) entry.contentKey = e.contentKey;
    }
    QList<ProjectRecentEntry> entries{entry};
    for (const ProjectRecentEntry& e : m_recentProjects)
        if (e.sessionKey != key) entries.append(e);
    if (entries.size() > ProjectSessionArchive::maxStoredRecents) entries.resize(ProjectSessionArchive::maxStoredRecents);
    assignRecentProjects(entries);
    m_lastSessionKey = key;
}

void OpenVideoSession::removeRecentEntriesWithKey(const QString& key) {
    ensureArchiveLoaded();
    QList<ProjectRecentEntry> kept;
    for (const ProjectRecentEntry& entry : m_recentProjects)
        if (entry.sessionKey != key) kept.append(entry);
    assignRecentProjects(kept);
    if (m_lastSessionKey == key)
        m_lastSessionKey = m_recentProjects.isEmpty() ? std::nullopt : std::optional(m_recentProjects.first().sessionKey);
}

} // namespace norvelin
