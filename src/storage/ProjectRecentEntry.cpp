/*
 * Compares recent-project entries field by field and converts them to and from a JSON object.
 * fromJson requires five fields and returns the first missing or mistyped one as an error.
 * contentKey is optional on read, and toJson writes it only when it is not empty.
 */
#include "storage/ProjectRecentEntry.h"

#include "storage/StorageJson.h"

namespace norvelin {

// All six fields count, contentKey included, so two entries that differ only in it are unequal.
bool ProjectRecentEntry::operator==(const ProjectRecentEntry& other) const {
    return sessionKey == other.sessionKey && displayName == other.displayName && videoPath == other.videoPath
           && fileSize == other.fileSize && updatedAt == other.updatedAt && contentKey == other.contentKey;
}

QJsonObject ProjectRecentEntry::toJson() const {
    QJsonObject object{{QStringLiteral("sessionKey"), sessionKey},
                       {QStringLiteral("displayName"), displayName},
                       {QStringLiteral("videoPath"), videoPath},
                       {QStringLiteral("fileSize"), fileSize},
                       {QStringLiteral("updatedAt"), storagejson::formatDate(updatedAt)}};
    // Written only when known: entries without it read as before.
    if (!contentKey.isEmpty()) object.insert(QStringLiteral("contentKey"), contentKey);
    return object;
}

std::expected<ProjectRecentEntry, StorageError> ProjectRecentEntry::fromJson(const QJsonValue& value) {
    using namespace storagejson;
    if (!value.isObject()) return std::unexpected(decodingError(QStringLiteral("a recent entry is not an object")));
    const QJsonObject object = value.toObject();
    ProjectRecentEntry entry;
    auto key = requiredString(object, QStringLiteral("sessionKey"));
    if (!key) return std::unexpected(key.error());
    auto name = requiredString(object, QStringLiteral("displayName"));
    if (!name) return std::unexpected(name.error());
    auto path = requiredString(object, QStringLiteral("videoPath"));
    if (!path) return std::unexpected(path.error());
    auto size = requiredInteger(object, QStringLiteral("fileSize"));
    if (!size) return std::unexpected(size.error());
    auto date = requiredDate(object, QStringLiteral("updatedAt"));
    if (!date) return std::unexpected(date.error());
    // A missing or non-string contentKey reads as an empty string, which toJson then omits again,
    // so entries without it round-trip unchanged.
    const QString content = object.value(QStringLiteral("contentKey")).toString();
    return ProjectRecentEntry{*key, *name, *path, *size, *date, content};
}

} // namespace norvelin
