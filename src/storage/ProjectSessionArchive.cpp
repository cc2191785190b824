#include "storage/ProjectSessionArchive.h"

#include "foundation/AppFileSystem.h"
#include "storage/StorageJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace norvelin {

using namespace storagejson;

QByteArray ProjectSessionArchive::encode() const {
    QJsonObject object;
    object.insert(QStringLiteral("version"), currentVersion);
    QJsonObject sessionsObject;
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it) sessionsObject.insert(it.key(), it.value().toJson());
    object.insert(QStringLiteral("sessions"), sessionsObject);
    if (lastSessionKey) object.insert(QStringLiteral("lastSessionKey"), *lastSessionKey);
    QJsonArray recentArray;
    for (qsizetype i = 0; i < recents.size() && i < maxStoredRecents; ++i) recentArray.append(recents.at(i).toJson());
    object.insert(QStringLiteral("recents"), recentArray);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::expected<ProjectSessionArchive, StorageError> ProjectSessionArchive::decode(const QByteArray& bytes) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) return std::unexpected(decodingError(parseError.errorString()));
    if (!document.isObject()) return std::unexpected(decodingError(QStringLiteral("the archive is not an object")));
    const QJsonObject object = document.object();

    ProjectSessionArchive archive;
    auto version = requiredInteger(object, QStringLiteral("version"));
    if (!version) return std::unexpected(version.error());
    archive.version = *version;

    const QJsonValue sessionsValue = object.value(QStringLiteral("sessions"));
    if (!sessionsValue.isUndefined() && !sessionsValue.isNull()) {
        if (!sessionsValue.isObject()) return std::unexpected(decodingError(QStringLiteral("\"sessions\" is not an object")));
        const QJsonObject sessionsObject = sessionsValue.toObject();
        for (auto it = sessionsObject.constBegin(); it != sessionsObject.constEnd(); ++it) {
            auto session = VideoWorkSession::fromJson(it.value());
            if (!session) return std::unexpected(decodingError(session.error().at(it.key()).at(QStringLiteral("sessions"))));
            archive.sessions.insert(it.key(), std::move(*session));
        }
    }

    auto last = optionalString(object, QStringLiteral("lastSessionKey"));
    if (!last) return std::unexpected(last.error());
    archive.lastSessionKey = *last;

    const QJsonValue recentsValue = object.value(QStringLiteral("recents"));
    if (!recentsValue.isUndefined() && !recentsValue.isNull()) {
        if (!recentsValue.isArray()) return std::unexpected(decodingError(QStringLiteral("\"recents\" is not an array")));
        for (const QJsonValue& item : recentsValue.toArray()) {
            auto entry = ProjectRecentEntry::fromJson(item);
            if (!entry) return std::unexpected(entry.error());
            archive.recents.append(std::move(*entry));
        }
    }

    if (archive.version > currentVersion)
        return std::unexpected(StorageError{ProjectSessionStoreError{archive.version}});
    archive.version = currentVersion;
    return archive;
}

std::expected<QString, StorageError> ProjectSessionStore::storeFileURL() const {
    if (fileURL) return *fileURL;
    const auto folder = AppFileSystem::appDataDirectory();
    if (!folder) return std::unexpected(StorageError{FileError{{}, folder.error().description}});
    return QDir(*folder).filePath(defaultFileName());
}

std::expected<ProjectSessionArchive, StorageError> ProjectSessionStore::loadArchive() const {
    const auto url = storeFileURL();
    if (!url) return std::unexpected(url.error());
    const QFileInfo info(*url);
    if (!info.exists() && !info.isSymLink()) return ProjectSessionArchive{};
    const auto bytes = readWholeFile(*url);
    if (!bytes) return std::unexpected(bytes.error());
    return ProjectSessionArchive::decode(*bytes);
}

std::expected<void, StorageError> ProjectSessionStore::saveArchive(const ProjectSessionArchive& archive) const {
    const auto url = storeFileURL();
    if (!url) return std::unexpected(url.error());
    const QString folder = QFileInfo(*url).absolutePath();
    if (!QDir().mkpath(folder))
        return std::unexpected(StorageError{FileError{folder, QStringLiteral("could not create the folder")}});
    // Something that is not an archive has taken the archive's name (a video copied into the
    // folder under that name): keep it beside, never write over it.
    QFile existing(*url);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray head = existing.read(64).trimmed();
        existing.close();
        if (!head.isEmpty() && !head.startsWith('{')) {
            const QString target = *url + QStringLiteral(".displaced-")
                                   + nowWholeSeconds().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
            if (QFileInfo::exists(target) || !QFile::rename(*url, target))
                return std::unexpected(StorageError{FileError{*url, QStringLiteral("a file that is not the archive is in its place")}});
        }
    }
    return writeAtomically(*url, archive.encode());
}

std::expected<QString, StorageError> ProjectSessionStore::moveAsideUnreadableArchive() const {
    const auto url = storeFileURL();
    if (!url) return std::unexpected(url.error());
    const QString stamp = nowWholeSeconds().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = *url + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = *url + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(*url, target))
        return std::unexpected(StorageError{FileError{*url, QStringLiteral("could not move the unreadable archive aside")}});
    return target;
}

} // namespace norvelin
