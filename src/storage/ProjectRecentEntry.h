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

    bool operator==(const ProjectRecentEntry& other) const;

    QJsonObject toJson() const;
    static std::expected<ProjectRecentEntry, StorageError> fromJson(const QJsonValue& value);
};

} // namespace norvelin
