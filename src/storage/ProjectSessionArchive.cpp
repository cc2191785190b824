#include "storage/ProjectSessionArchive.h"

#include "foundation/AppFileSystem.h"
#include "storage/StorageJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelin {

using namespace storagejson;

namespace {

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// A JSON string literal with Qt's own escaping.
QByteArray jsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A regular file whose first bytes are not a JSON object (a link or a FIFO is never opened here).
bool startsLikeSomethingElse(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    char head[64];
    ssize_t n = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) n = ::read(fd, head, sizeof head);
    ::close(fd);
    const QByteArray start = QByteArray(head, n > 0 ? qsizetype(n) : 0).trimmed();
    return !start.isEmpty() && !start.startsWith('{');
}

} // namespace

QByteArray ProjectSessionEncodingCache::encodedGroup(const SubtitleGroup& group) {
    const auto it = m_groups.constFind(group.id);
    if (it != m_groups.constEnd() && it->first == group) return it->second;
    QByteArray bytes = compact(group.toJson());
    m_groups.insert(group.id, {group, bytes});
    return bytes;
}

QByteArray ProjectSessionEncodingCache::encodedSession(const QString& key, const VideoWorkSession& session) {
    const auto it = m_entries.constFind(key);
    if (it != m_entries.constEnd() && it->first == session) return it->second;
    // The session's own fields are small; its groups are spliced in from the group cache. A JSON
    // text cannot hold this exact key-and-value outside the key itself (quotes in strings are escaped).
    VideoWorkSession shell = session;
    shell.subtitleGroups.clear();
    QByteArray bytes = compact(shell.toJson());
    static const QByteArray placeholder("\"subtitleGroups\":[]");
    const qsizetype at = bytes.indexOf(placeholder);
    if (at >= 0) {
        QByteArray groups = "\"subtitleGroups\":[";
        for (qsizetype i = 0; i < session.subtitleGroups.size(); ++i) {
            if (i) groups += ',';
            groups += encodedGroup(session.subtitleGroups.at(i));
        }
        groups += ']';
        bytes.replace(at, placeholder.size(), groups);
    } else {
        bytes = compact(session.toJson());
    }
    m_entries.insert(key, {session, bytes});
    return bytes;
}

void ProjectSessionEncodingCache::retainOnly(const QList<QString>& keys) {
    const QSet<QString> kept(keys.begin(), keys.end());
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = kept.contains(it.key()) ? std::next(it) : m_entries.erase(it);
    QSet<QUuid> groups;
    for (const auto& entry : std::as_const(m_entries))
        for (const SubtitleGroup& group : entry.first.subtitleGroups) groups.insert(group.id);
    for (auto it = m_groups.begin(); it != m_groups.end();)
        it = groups.contains(it.key()) ? std::next(it) : m_groups.erase(it);
}

QByteArray ProjectSessionArchive::encode(ProjectSessionEncodingCache* cache) const {
    // Written piece by piece in the form QJsonDocument gives: compact, members sorted by key.
    QJsonArray recentArray;
    for (qsizetype i = 0; i < recents.size() && i < maxStoredRecents; ++i) recentArray.append(recents.at(i).toJson());
    QByteArray out;
    out += '{';
    if (lastSessionKey) out += "\"lastSessionKey\":" + jsonString(*lastSessionKey) + ',';
    out += "\"recents\":" + QJsonDocument(recentArray).toJson(QJsonDocument::Compact) + ',';
    out += "\"sessions\":{";
    bool first = true;
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it) {
        if (!first) out += ',';
        first = false;
        out += jsonString(it.key()) + ':';
        out += cache ? cache->encodedSession(it.key(), it.value()) : compact(it.value().toJson());
    }
    out += "},\"version\":" + QByteArray::number(currentVersion) + '}';
    if (cache) cache->retainOnly(sessions.keys());
    return out;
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
    // A link is refused like an unreadable file: saves must never write outside the data folder.
    const auto bytes = readWholeFile(*url, kMaxArchiveBytes, LinkPolicy::refuse);
    if (!bytes) return std::unexpected(bytes.error());
    return ProjectSessionArchive::decode(*bytes);
}

std::expected<void, StorageError> ProjectSessionStore::saveArchive(const ProjectSessionArchive& archive,
                                                                   ProjectSessionEncodingCache* cache) const {
    const auto url = storeFileURL();
    if (!url) return std::unexpected(url.error());
    const QString folder = QFileInfo(*url).absolutePath();
    if (!QDir().mkpath(folder))
        return std::unexpected(StorageError{FileError{folder, QStringLiteral("could not create the folder")}});
    // Something that is not an archive has taken the archive's name (a video copied into the
    // folder under that name): keep it beside, never write over it.
    if (startsLikeSomethingElse(*url)) {
        const QString target = *url + QStringLiteral(".displaced-")
                               + nowWholeSeconds().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        if (QFileInfo::exists(target) || !QFile::rename(*url, target))
            return std::unexpected(StorageError{FileError{*url, QStringLiteral("a file that is not the archive is in its place")}});
    }
    return writeAtomically(*url, archive.encode(cache));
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
