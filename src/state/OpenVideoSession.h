#pragma once
#include "model/VideoMetadata.h"
#include "state/StateError.h"
#include "storage/ProjectSessionArchive.h"
#include "storage/VideoWorkSession.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <functional>
#include <future>
#include <optional>
#include <stop_token>

namespace norvelin {

// The open video and the key of its session, with the session archive: the stored sessions, the last
// one and the recent projects, read in the background or at once, owned by the store. Every assignment
// notifies, also of an equal value. Until the archive is in, anything that needs it waits for it,
// reading it there if no read was started. GUI thread only.
class OpenVideoSession : public QObject {
    Q_OBJECT

public:
    using SessionMap = QMap<QString, VideoWorkSession>;
    // Loads a video's metadata off the GUI thread and calls `done` back in the GUI thread. A stop request
    // (the user chose something else meanwhile) lets the probe go; what it gives then is not used.
    using VideoMetadataLoaded = std::expected<VideoMetadata, VideoMetadataLoadError>;
    using VideoMetadataLoader =
        std::function<void(const QString& path, std::stop_token stop, std::function<void(VideoMetadataLoaded)> done)>;

    // What the archive asks of the store.
    struct Hooks {
        // Asks for the archive to be written.
        std::function<void()> persist;
        // The unreadable archive could not be moved aside: it must not be replaced.
        std::function<void()> archiveUnwritable;
        std::function<QUuid()> newIdentity;
        // Files the open video's session again, as the store has it now.
        std::function<void()> refileCurrentSession;
    };

    // The archive is not read here: the store reads it (readArchiveNow) or starts the background read
    // (startReadingArchive). `beforeBackgroundRead` runs on the worker before it reads.
    OpenVideoSession(ProjectSessionStore sessionStore, std::function<void()> beforeBackgroundRead, Hooks hooks,
                     QObject* parent = nullptr);
    ~OpenVideoSession() override;

    const ProjectSessionStore& sessionStore() const { return m_sessionStore; }
    const std::optional<VideoMetadata>& importedVideo() const { return m_importedVideo; }
    bool importedVideoMovedToCopy() const { return m_importedVideoMovedToCopy; }
    // `importSource`: the file a preview clip stands in for while its playback copy is made; the
    // recent entry of an import's working video names it, so that an interrupted import can be resumed.
    void assignImportedVideo(const std::optional<VideoMetadata>& video, bool movedToCopy = false,
                             const std::optional<QString>& importSource = std::nullopt);
    const std::optional<QString>& importSource() const { return m_importSource; }
    // The open video is about to be closed or replaced.
    void announceVideoChange() { emit videoAboutToChange(); }
    const std::optional<QString>& currentVideoKey() const { return m_currentVideoKey; }
    void setCurrentVideoKey(const std::optional<QString>& key);
    const VideoMetadataLoader& metadataLoader() const { return m_metadataLoader; }
    void setVideoMetadataLoader(VideoMetadataLoader loader) { m_metadataLoader = std::move(loader); }

    // --- the archive
    void readArchiveNow();
    // Starts the background read, once; archiveLoaded comes when it is in.
    void startReadingArchive();
    // Also files again a session whose events were let go of (releaseFiledEvents): whatever reads the
    // stored sessions after this sees them whole.
    void ensureArchiveLoaded() const;
    bool isArchiveLoaded() const { return !m_archiveReadDeferred && !m_pendingArchive.valid(); }
    // A read still running is taken in (its worker calls back into this object).
    void finishPendingRead() {
        if (m_pendingArchive.valid()) ensureArchiveLoaded();
    }
    std::optional<QString> takeUnreadableArchiveNotice();
    // What the writer is handed: the archive as it is now, read in first.
    StoredProjectSessionArchive archiveToSave();

    // --- stored sessions
    const SessionMap& sessions() const;
    bool hasStoredSession(const QString& key) const {
        ensureArchiveLoaded();
        return m_storedSessions.contains(key);
    }
    std::optional<VideoWorkSession> storedSession(const QString& key) const;
    QStringList storedSessionKeys() const {
        ensureArchiveLoaded();
        return m_storedSessions.keys();
    }
    // The stored session under the key, decoded. One that cannot be decoded is filed under a key of
    // its own, so that the session opened in its place never overwrites its text.
    std::optional<VideoWorkSession> openStoredSession(const QString& key);
    // The session under the key while it is still the text it was read as (it can then be decoded off
    // the GUI thread); none otherwise.
    std::optional<StoredSession> storedText(const QString& key) const;
    // Whether the key still holds that very text.
    bool holdsStoredText(const QString& key, const StoredSession& text) const;
    // `groupRevisions`: one per group, telling the writer which groups are unchanged.
    void fileSession(const QString& key, VideoWorkSession session, QList<quint64> groupRevisions = {});
    // The open video's group is about to change its events in place: the filed copy of its session lets
    // go of that group's events, so that the change copies no list. The store files the session again
    // right after the change; until then, anything that reads the stored sessions files it first.
    void releaseFiledEvents(const QUuid& groupId);
    void forgetSession(const QString& key);
    // Provisional keys ignore the folder: a session left under one by another file of the same name
    // moves to a key of its own, with its recent entry. `videoPaths`: what the entry of this import
    // may name (its source, or its preview clip as earlier versions recorded). `contentKey`: the
    // content key of this import's source (empty when unknown); an entry that records another was made
    // for another file at the same path.
    void refileStaleProvisionalSession(const QString& key, const QStringList& videoPaths, const QString& contentKey = {});
    // A session set aside for the import's source (that path and content key) once its entry went comes
    // back under the import's key, with any entry that names it; nothing when the key holds a session.
    void bringBackSetAsideSession(const QString& key, const QString& source, const QString& contentKey);
    // No stored session, no last one and no recents.
    void clearStoredSessions();

    // --- recent projects
    const std::optional<QString>& lastSessionKey() const {
        ensureArchiveLoaded();
        return m_lastSessionKey;
    }
    void setLastSessionKey(const QString& key) { m_lastSessionKey = key; }
    const QList<ProjectRecentEntry>& recentProjects() const {
        ensureArchiveLoaded();
        return m_recentProjects;
    }
    // Until the archive is in, those at the head of its file, read on the first call without the sessions.
    QList<ProjectRecentEntry> loadedRecentProjects() const;
    void recordRecentProject(const VideoMetadata& video, const QString& sessionKey);
    void removeRecentEntriesWithKey(const QString& key);

signals:
    // The open video is about to be closed or replaced; its session is still the current one.
    void videoAboutToChange();
    void importedVideoChanged();
    void recentProjectsChanged();
    // The archive read in the background is in (recentProjectsChanged just before, unless the recents
    // read ahead of it were the same).
    void archiveLoaded();

private:
    void assignRecentProjects(const QList<ProjectRecentEntry>& entries);
    // Moves the stored session to the key (or one after it with "~" when taken); gives the key it went to.
    QString moveStoredSession(const QString& from, QString to);
    void followMovedSession(const QString& from, const QString& to);
    void setAsideSessionsOfDroppedEntries(const QList<ProjectRecentEntry>& before);
    // Takes in the archive as read (or the error reading it).
    void adoptArchive(std::expected<StoredProjectSessionArchive, StorageError> archive);
    // On the GUI thread, once the background read is done.
    void finishBackgroundLoad();

    ProjectSessionStore m_sessionStore;
    Hooks m_hooks;
    std::optional<VideoMetadata> m_importedVideo;
    bool m_importedVideoMovedToCopy = false;
    std::optional<QString> m_importSource;
    std::optional<QString> m_currentVideoKey;
    // The open video's session was filed without the events of a group (releaseFiledEvents).
    mutable bool m_filedEventsReleased = false;
    // Sessions not opened since start stay as their stored text.
    QMap<QString, StoredSession> m_storedSessions;
    mutable SessionMap m_decodedSessions;
    mutable std::optional<QMap<QString, StoredSession>> m_decodedFrom;
    std::optional<QString> m_lastSessionKey;
    QList<ProjectRecentEntry> m_recentProjects;
    // Read ahead of the rest of the archive, for the list shown while the rest is read.
    mutable std::optional<QList<ProjectRecentEntry>> m_leadingRecents;
    // The background read still to be taken in; not valid once it is.
    mutable std::future<std::expected<StoredProjectSessionArchive, StorageError>> m_pendingArchive;
    // A read not started yet.
    mutable bool m_archiveReadDeferred = true;
    std::function<void()> m_beforeBackgroundRead;
    std::optional<QString> m_unreadableArchiveNotice;
    VideoMetadataLoader m_metadataLoader;
};

} // namespace norvelin
