#pragma once
#include "storage/ProjectRecentEntry.h"
#include "storage/StorageError.h"
#include "storage/VideoWorkSession.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace norvelin {

// Encoded work sessions kept between saves: a save after one edit re-encodes only what changed. A
// group is known unchanged by its revision (one per group, given by whoever files the session; a
// revision names one content), so the cache keeps no copy of it: the store can change a group's
// events in place while the writer is idle. A group given without a revision (a whole archive
// written at once) is known by comparing it with a copy kept here, usually sharing its data.
class ProjectSessionEncodingCache {
public:
    // `groupRevisions`: one per group of the session, in its order; 0 or a missing one is none.
    QByteArray encodedSession(const QString& key, const VideoWorkSession& session,
                              const QList<quint64>& groupRevisions = {});
    // Forgets every key not in `keys`.
    void retainOnly(const QList<QString>& keys);

private:
    QByteArray encodedGroup(const SubtitleGroup& group, quint64 revision);

    struct Entry {
        // The session without its groups, the groups' revisions and ids, and the session's text;
        // the whole session when a group had no revision.
        VideoWorkSession shell;
        QList<quint64> revisions;
        QList<QUuid> groupIds;
        std::optional<VideoWorkSession> kept;
        QByteArray bytes;
    };
    struct GroupEntry {
        quint64 revision = 0;
        std::optional<SubtitleGroup> kept;
        QByteArray bytes;
    };
    QHash<QString, Entry> m_entries;
    // Groups of changed sessions: a click that changes only the selection re-encodes no group.
    QHash<QUuid, GroupEntry> m_groups;
};

// The content of "project-sessions.json": every video's work session, the last key and the recents.
struct ProjectSessionArchive {
    static constexpr qint64 currentVersion = 2;
    static constexpr qsizetype maxStoredRecents = 10;

    qint64 version = currentVersion;
    QMap<QString, VideoWorkSession> sessions;
    std::optional<QString> lastSessionKey;
    QList<ProjectRecentEntry> recents;

    bool operator==(const ProjectSessionArchive&) const = default;

    // Compact JSON with sorted keys; at most ten recent entries are written.
    QByteArray encode(ProjectSessionEncodingCache* cache = nullptr) const;
    // Any number of recent entries is read; a version above 2 is refused.
    static std::expected<ProjectSessionArchive, StorageError> decode(const QByteArray& bytes);
};

// One session of the archive, kept as the JSON text it was stored as until it is asked for: loading
// hundreds of sessions decodes none of them, and a save writes an untouched one back as it was.
class StoredSession {
public:
    StoredSession() = default;
    // `groupRevisions`: what tells the writer an unchanged group (see ProjectSessionEncodingCache).
    explicit StoredSession(VideoWorkSession session, QList<quint64> groupRevisions = {})
        : m_session(std::move(session)), m_groupRevisions(std::move(groupRevisions)) {}
    // The text lies at [offset, offset + length) of `source`, which it shares.
    static StoredSession fromText(QByteArray source, qsizetype offset, qsizetype length);

    bool isDecoded() const { return m_session.has_value(); }
    // The stored text; empty once the session was given as a value.
    QByteArrayView text() const { return QByteArrayView(m_source).sliced(m_offset, m_length); }
    const std::optional<VideoWorkSession>& value() const { return m_session; }
    const QList<quint64>& groupRevisions() const { return m_groupRevisions; }
    // The session, decoded from its text when it was not given as a value.
    std::expected<VideoWorkSession, StorageError> decode() const;
    // Copies the lists of events its groups share with another holder (the store's groups), on the
    // calling thread: that holder then changes its own lists in place without copying them.
    void unshareEvents();

private:
    QByteArray m_source;
    qsizetype m_offset = 0;
    qsizetype m_length = 0;
    std::optional<VideoWorkSession> m_session;
    QList<quint64> m_groupRevisions;
};

// The archive as the session store keeps it: the same file as ProjectSessionArchive, read without
// decoding the sessions. Reading checks the whole text's form, the archive's own fields and each
// session's small fields; a session's groups are decoded when it is opened.
struct StoredProjectSessionArchive {
    QMap<QString, StoredSession> sessions;
    std::optional<QString> lastSessionKey;
    QList<ProjectRecentEntry> recents;

    // The same bytes ProjectSessionArchive::encode writes for the same content; stored texts are
    // written back unchanged.
    QByteArray encode(ProjectSessionEncodingCache* cache = nullptr) const;
    // The same bytes as pieces to write one after the other: the stored texts are not copied, and
    // the pieces are valid while this archive and `owned` live.
    struct EncodedPieces {
        QList<QByteArray> owned;
        QList<QByteArrayView> pieces;
    };
    EncodedPieces encodePieces(ProjectSessionEncodingCache* cache = nullptr) const;
    static std::expected<StoredProjectSessionArchive, StorageError> decode(const QByteArray& bytes);
    // StoredSession::unshareEvents for each decoded session.
    void unshareEvents();
};

// Reads and writes the session archive; with no filePath, "project-sessions.json" in the data folder.
struct ProjectSessionStore {
    std::optional<QString> filePath;
    // Run by the archive's writer (ProjectSessionWriter) on its threads, for tests to follow or hold it
    // back: `unshared` once an archive handed over shares no list of events with the caller any more,
    // `encoding` as the writer starts encoding one.
    struct WriterProbes {
        std::function<void()> unshared;
        std::function<void()> encoding;
    };
    WriterProbes writerProbes = {};

    static QString defaultFileName() { return QStringLiteral("project-sessions.json"); }
    // Whether a file in the data folder is an unfinished write of the archive or of another JSON record
    // kept there (a preview clip's source record): a long name keeps only its last extension.
    static bool isUnfinishedWriteName(const QString& fileName);

    std::expected<QString, StorageError> storeFilePath() const;
    // No file: the empty archive.
    std::expected<ProjectSessionArchive, StorageError> loadArchive() const;
    // Replaces the file atomically: on failure the previous file stays whole.
    std::expected<void, StorageError> saveArchive(const ProjectSessionArchive& archive,
                                                  ProjectSessionEncodingCache* cache = nullptr) const;
    std::expected<StoredProjectSessionArchive, StorageError> loadStoredArchive() const;
    // The recents alone, read from the start of the file as it is written (the recents before the stored
    // sessions) and its version from the end, without reading the sessions between. None when the file is
    // missing, unreadable or not in that form: the whole read then tells.
    std::optional<QList<ProjectRecentEntry>> loadLeadingRecents() const;
    // Once encoded, the archive's decoded sessions are let go of before the bytes are written: the
    // store may then change their groups in place meanwhile, copying nothing.
    std::expected<void, StorageError> saveStoredArchive(StoredProjectSessionArchive archive,
                                                        ProjectSessionEncodingCache* cache = nullptr) const;
    // Renames an unreadable archive to "<name>.unreadable-<UTC time>" beside it, so that the next
    // save cannot overwrite it; gives the new path.
    std::expected<QString, StorageError> moveAsideUnreadableArchive() const;

private:
    std::expected<void, StorageError> writeArchiveBytes(const QByteArray& bytes) const;
    std::expected<void, StorageError> writeArchivePieces(const QList<QByteArrayView>& pieces) const;
};

} // namespace norvelin
