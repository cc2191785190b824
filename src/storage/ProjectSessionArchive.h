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
#include <optional>

namespace norvelin {

// Encoded work sessions kept between saves: a save after one edit re-encodes only the sessions
// that changed (a session equal to its cached copy, usually sharing its data, is reused).
class ProjectSessionEncodingCache {
public:
    QByteArray encodedSession(const QString& key, const VideoWorkSession& session);
    // Forgets every key not in `keys`.
    void retainOnly(const QList<QString>& keys);

private:
    QByteArray encodedGroup(const SubtitleGroup& group);

    QHash<QString, std::pair<VideoWorkSession, QByteArray>> m_entries;
    // Groups of changed sessions: a click that changes only the selection re-encodes no group.
    QHash<QUuid, std::pair<SubtitleGroup, QByteArray>> m_groups;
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

// Reads and writes the session archive; with no fileURL, "project-sessions.json" in the data folder.
struct ProjectSessionStore {
    std::optional<QString> fileURL;

    static QString defaultFileName() { return QStringLiteral("project-sessions.json"); }

    std::expected<QString, StorageError> storeFileURL() const;
    // No file: the empty archive.
    std::expected<ProjectSessionArchive, StorageError> loadArchive() const;
    // Replaces the file atomically: on failure the previous file stays whole.
    std::expected<void, StorageError> saveArchive(const ProjectSessionArchive& archive,
                                                  ProjectSessionEncodingCache* cache = nullptr) const;
    // Renames an unreadable archive to "<name>.unreadable-<UTC time>" beside it, so that the next
    // save cannot overwrite it; gives the new path.
    std::expected<QString, StorageError> moveAsideUnreadableArchive() const;
};

} // namespace norvelin
