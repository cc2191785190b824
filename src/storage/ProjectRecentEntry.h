#pragma once
#include "storage/StorageError.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <expected>

namespace norvelin {

// One entry of the recent-projects list; its identity is sessionKey.
struct ProjectRecentEntry {
    QString sessionKey;
    QString displayName;
    QString videoPath;
    qint64 fileSize = 0;
    QDateTime updatedAt;
    // The content key of the file an interrupted import's entry names (empty when unknown, as in
    // entries written before it was kept): another file later found at that path is not its video.
    QString contentKey{};

    bool operator==(const ProjectRecentEntry& other) const;

    QJsonObject toJson() const;
    static std::expected<ProjectRecentEntry, StorageError> fromJson(const QJsonValue& value);
};

} // namespace norvelin
