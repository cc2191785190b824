/*
 * Saves and loads the project-session archive: one compact JSON object whose members come in the
 * order lastSessionKey, recents, sessions, version. ProjectSessionArchive decodes all of it at
 * once. StoredProjectSessionArchive scans it with JsonScanner and keeps each session as a slice of
 * the loaded bytes, decoding only what checking needs. Both encoders build the same head and tail
 * around the sessions, and ProjectSessionEncodingCache reuses the text of sessions and groups from
 * earlier saves when revisions or kept copies show them unchanged. ProjectSessionStore resolves
 * the path, refuses links, can read the recents alone from the file's head and tail, and writes
 * pieces durably after moving aside a foreign file in the archive's place.
 */
#include "storage/ProjectSessionArchive.h"

#include "foundation/AppFileSystem.h"
#include "foundation/DurableFile.h"
#include "storage/JsonScanner.h"
#include "storage/StorageJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelin {

using namespace storagejson;

namespace {

// The head and tail written by hand copy this compact form, so both encoders give identical bytes.
QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// A JSON string literal with Qt's own escaping.
QByteArray jsonString(const QString& text) {
    // Wrapping the text in a one-element array makes Qt escape it; for a"b this gives ["a\"b"].
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Dropping the first and last byte removes the brackets and leaves the quoted literal, here
    // "a\"b".
    return array.mid(1, array.size() - 2);
}

// A regular file whose first bytes are not a JSON object (a link or a FIFO is never opened here).
bool startsLikeSomethingElse(const QString& path) {
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO without a writer from
    // blocking; either failure, or a missing file, answers false.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    char head[64];
    ssize_t n = 0;
    // Only a regular file is read; for anything else, or a read error of -1, n stays at most 0 and
    // the start is empty.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) n = ::read(fd, head, sizeof head);
    ::close(fd);
    const QByteArray start = QByteArray(head, n > 0 ? qsizetype(n) : 0).trimmed();
    // An empty or all-whitespace file is not "something else", so it is written over; a file
    // starting with '{' counts as an archive even if the rest is broken.
    return !start.isEmpty() && !start.startsWith('{');
}

} // namespace

// Entries are keyed by group id: with a revision, a hit needs the same revision; without one, it
// needs a kept copy equal to the group.
QByteArray ProjectSessionEncodingCache::encodedGroup(const SubtitleGroup& group, quint64 revision) {
    const auto it = m_groups.constFind(group.id);
    if (it != m_groups.constEnd() && (revision ? it->revision == revision : it->kept && *it->kept == group))
        return it->bytes;
    QByteArray bytes = compact(group.toJson());
    // A copy of the group is kept only when there is no revision, since only then is equality the
    // test.
    m_groups.insert(group.id, GroupEntry{revision, revision ? std::nullopt : std::optional(group), bytes});
    return bytes;
}

QByteArray ProjectSessionEncodingCache::encodedSession(const QString& key, const VideoWorkSession& session,
                                                       const QList<quint64>& groupRevisions) {
    VideoWorkSession shell = session;
    shell.subtitleGroups.clear();
    // Revisions count only when every group has a nonzero one: for three groups with revisions {4,
    // 7, 0}, the whole session is compared with its kept copy instead.
    const bool revised = groupRevisions.size() == session.subtitleGroups.size() && !groupRevisions.contains(0);
    const auto it = m_entries.constFind(key);
    // With revisions, the cached text is reused only if the revision list and the group-less shell
    // both match; a changed selection alone re-encodes the shell but not the groups.
    if (it != m_entries.constEnd()
        && (revised ? it->revisions == groupRevisions && it->shell == shell : it->kept && *it->kept == session))
        return it->bytes;
    // The session's own fields are small; its groups are spliced in from the group cache. A JSON
    // text cannot hold this exact key-and-value outside the key itself (quotes in strings are escaped).
    QByteArray bytes = compact(shell.toJson());
    // The shell's groups were cleared, so its encoding holds this member with an empty array,
    // which is replaced by the groups' cached texts.
    static const QByteArray placeholder("\"subtitleGroups\":[]");
    const qsizetype at = bytes.indexOf(placeholder);
    QList<QUuid> groupIds;
    if (at >= 0) {
        QByteArray groups = "\"subtitleGroups\":[";
        for (qsizetype i = 0; i < session.subtitleGroups.size(); ++i) {
            if (i) groups += ',';
            const SubtitleGroup& group = session.subtitleGroups.at(i);
            // A missing revision reads as 0, so that group is matched by its kept copy.
            groups += encodedGroup(group, groupRevisions.value(i, 0));
            groupIds.append(group.id);
        }
        groups += ']';
        bytes.replace(at, placeholder.size(), groups);
    } else {
        // Without the placeholder the whole session is encoded directly; groupIds stays empty, so
        // none of its groups is kept by retainOnly.
        bytes = compact(session.toJson());
    }
    // The whole session is kept only when revisions could not be used, matching the test above.
    m_entries.insert(key, Entry{std::move(shell), groupRevisions, std::move(groupIds),
                                revised ? std::nullopt : std::optional(session), bytes});
    return bytes;
}

// Sessions are dropped first, then every group that no remaining session lists, so a group lives
// exactly as long as a session that used it.
void ProjectSessionEncodingCache::retainOnly(const QList<QString>& keys) {
    const QSet<QString> kept(keys.begin(), keys.end());
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = kept.contains(it.key()) ? std::next(it) : m_entries.erase(it);
    QSet<QUuid> groups;
    for (const Entry& entry : std::as_const(m_entries))
        for (const QUuid& id : entry.groupIds) groups.insert(id);
    for (auto it = m_groups.begin(); it != m_groups.end();)
        it = groups.contains(it.key()) ? std::next(it) : m_groups.erase(it);
}

namespace {

// Written piece by piece in the form QJsonDocument gives: compact, members sorted by key.
void appendArchiveHead(QByteArray& out, const std::optional<QString>& lastSessionKey,
                       const QList<ProjectRecentEntry>& recents) {
    QJsonArray recentArray;
    // Only the first maxStoredRecents (10) entries are written; later ones are lost on save.
    for (qsizetype i = 0; i < recents.size() && i < ProjectSessionArchive::maxStoredRecents; ++i)
        recentArray.append(recents.at(i).toJson());
    out += '{';
    // Optional and written first, as its key sorts before the others.
    if (lastSessionKey) out += "\"lastSessionKey\":" + jsonString(*lastSessionKey) + ',';
    // Ends with the open sessions object; the caller appends each "key":session pair with commas.
    out += "\"recents\":" + QJsonDocument(recentArray).toJson(QJsonDocument::Compact) + ',';
    out += "\"sessions\":{";
}

void appendArchiveTail(QByteArray& out) {
    // Closes the sessions object and puts version last, where loadLeadingRecents looks for it in
    // the file's final bytes.
    out += "},\"version\":" + QByteArray::number(ProjectSessionArchive::currentVersion) + '}';
}

} // namespace

QByteArray ProjectSessionArchive::encode(ProjectSessionEncodingCache* cache) const {
    QByteArray out;
    appendArchiveHead(out, lastSessionKey, recents);
    bool first = true;
    // The map iterates in key order, so session keys come out sorted.
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it) {
        if (!first) out += ',';
        first = false;
        out += jsonString(it.key()) + ':';
        out += cache ? cache->encodedSession(it.key(), it.value()) : compact(it.value().toJson());
    }
    appendArchiveTail(out);
    // Done after encoding so the cache holds entries only for the sessions just written.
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
    // The version is required; its absence fails the decode.
    auto version = requiredInteger(object, QStringLiteral("version"));
    if (!version) return std::unexpected(version.error());
    archive.version = *version;

    const QJsonValue sessionsValue = object.value(QStringLiteral("sessions"));
    // A missing or null sessions member means no sessions.
    if (!sessionsValue.isUndefined() && !sessionsValue.isNull()) {
        if (!sessionsValue.isObject()) return std::unexpected(decodingError(QStringLiteral("\"sessions\" is not an object")));
        const QJsonObject sessionsObject = sessionsValue.toObject();
        for (auto it = sessionsObject.constBegin(); it != sessionsObject.constEnd(); ++it) {
            auto session = VideoWorkSession::fromJson(it.value());
            // The error is placed under the session's key, then under "sessions".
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

    // Checked only after every field parsed, so a malformed file reports its decoding error before
    // a newer version is reported.
    if (archive.version > currentVersion)
        return std::unexpected(StorageError{ProjectSessionStoreError{archive.version}});
    // An older version is raised to the current one, so the next save writes version 2.
    archive.version = currentVersion;
    return archive;
}

// The range must lie inside source, since text() slices it without a check; the QByteArray is
// shared, not copied.
StoredSession StoredSession::fromText(QByteArray source, qsizetype offset, qsizetype length) {
    StoredSession session;
    session.m_source = std::move(source);
    session.m_offset = offset;
    session.m_length = length;
    return session;
}

std::expected<VideoWorkSession, StorageError> StoredSession::decode() const {
    // A session given as a value is returned as a copy, with no parsing.
    if (m_session) return *m_session;
    // The text stays alive in m_source for the whole parse: no copy of it is needed.
    const QByteArray text = QByteArray::fromRawData(m_source.constData() + m_offset, m_length);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) return std::unexpected(decodingError(parseError.errorString()));
    // The text was checked as an object by the scanner; VideoWorkSession::fromJson decides whether
    // its content is acceptable.
    auto session = VideoWorkSession::fromJson(document.object());
    if (!session) return std::unexpected(decodingError(session.error()));
    return std::move(*session);
}

void StoredSession::unshareEvents() {
    if (!m_session) return;
    // Only shared lists are detached, so one already owned costs nothing.
    for (SubtitleGroup& group : m_session->subtitleGroups)
        if (!group.document.events.isDetached()) group.document.events.detach();
}

void StoredProjectSessionArchive::unshareEvents() {
    // Most sessions are stored texts: the map is copied only when one is decoded.
    if (std::none_of(sessions.cbegin(), sessions.cend(), [](const StoredSession& s) { return s.isDecoded(); })) return;
    // The non-const loop over sessions is what would copy a shared map, hence the check above.
    for (StoredSession& session : sessions) session.unshareEvents();
}

StoredProjectSessionArchive::EncodedPieces StoredProjectSessionArchive::encodePieces(ProjectSessionEncodingCache* cache) const {
    EncodedPieces encoded;
    // Keys and separators gather here and become one owned piece just before each session's text;
    // for a stored session A and a decoded session B the pieces are the head with "A":, A's stored
    // text, ,"B":, B's encoding, then the tail.
    QByteArray between; // what comes before the next session's text
    appendArchiveHead(between, lastSessionKey, recents);
    QList<QString> decodedKeys;
    bool first = true;
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it) {
        if (!first) between += ',';
        first = false;
        between += jsonString(it.key()) + ':';
        if (const auto& session = it->value()) {
            // A piece of its own: the cached text of a long session is shared, not copied.
            encoded.owned.append(std::exchange(between, {}));
            // Views point at the byte buffer, not at the QByteArray in the list, so growth of
            // owned does not move what they see.
            encoded.pieces.append(encoded.owned.last());
            encoded.owned.append(cache ? cache->encodedSession(it.key(), *session, it->groupRevisions())
                                       : compact(session->toJson()));
            encoded.pieces.append(encoded.owned.last());
            decodedKeys.append(it.key());
            continue;
        }
        encoded.owned.append(std::exchange(between, {}));
        encoded.pieces.append(encoded.owned.last());
        // A view into the session's shared source bytes: valid only while this archive's sessions
        // live.
        encoded.pieces.append(it->text());
    }
    appendArchiveTail(between);
    encoded.owned.append(between);
    encoded.pieces.append(encoded.owned.last());
    // Only decoded sessions went through the cache, so entries for sessions written from stored
    // text are dropped.
    if (cache) cache->retainOnly(decodedKeys);
    return encoded;
}

QByteArray StoredProjectSessionArchive::encode(ProjectSessionEncodingCache* cache) const {
    const EncodedPieces encoded = encodePieces(cache);
    qsizetype size = 0;
    // Sizes are summed first so the result is allocated once.
    for (QByteArrayView piece : encoded.pieces) size += piece.size();
    QByteArray out;
    out.reserve(size);
    for (QByteArrayView piece : encoded.pieces) out += piece;
    return out;
}

namespace {

// Reads one session's members: the small ones are decoded now, so that a session the decoder would
// refuse makes the archive unreadable at start as before; the groups stay text.
std::expected<StoredSession, StorageError> scanSession(JsonScanner& scanner, const QByteArray& bytes, const QString& key) {
    auto failed = [&](const StorageError& error) -> std::expected<StoredSession, StorageError> {
        return std::unexpected(error);
    };
    if (scanner.peek() != '{')
        return failed(decodingError(QStringLiteral("the session \"%1\" is not an object").arg(key)));
    // The session's stored text starts at its opening brace.
    const qsizetype begin = scanner.position();
    QByteArray shell = "{";
    bool legacy = false;
    const bool read = scanner.readObject([&](const JsonScanner::Key& field) {
        const qsizetype from = scanner.position();
        // The value's form is checked by skipping it, and its bytes are then copied as they stand.
        if (!scanner.skipValue()) return false;
        // The first byte tells an array from null without parsing the value.
        const char first = bytes.at(from);
        // An array of groups is decoded on opening; anything else is left to the decoder to refuse.
        if (field == QLatin1String("subtitleGroups") && (first == '[' || first == 'n')) return true;
        if (field == QLatin1String("selectedTemplate")) legacy = true;
        shell += '"';
        // The raw key bytes keep the source's own escaping, so the shell stays valid JSON.
        shell += field.raw;
        shell += "\":";
        shell += QByteArrayView(bytes).sliced(from, scanner.position() - from);
        shell += ',';
        return true;
    });
    if (!read) return failed(decodingError(scanner.error()));
    // Covers the whole object from its brace to its closing brace.
    const qsizetype length = scanner.position() - begin;
    // A session with no kept members gives "{}".
    if (shell.endsWith(',')) shell.chop(1);
    shell += '}';
    // Decoding the shell applies the full session rules to every small field, so a bad one fails
    // the archive at load.
    auto small = VideoWorkSession::fromJson(QJsonDocument::fromJson(shell).object());
    if (!small) return failed(decodingError(small.error().at(key).at(QStringLiteral("sessions"))));
    // The usual case: nothing decoded is kept, only the range in the shared bytes.
    if (!legacy) return StoredSession::fromText(bytes, begin, length);
    // An older form whose look moves into the groups as it is read: decoded now, written anew.
    auto whole = StoredSession::fromText(bytes, begin, length).decode();
    if (!whole) return failed(whole.error());
    // Kept as a value so the next save writes it in the current form.
    return StoredSession(std::move(*whole));
}

} // namespace

std::expected<StoredProjectSessionArchive, StorageError>
StoredProjectSessionArchive::decode(const QByteArray& bytes) {
    JsonScanner scanner(bytes);
    StoredProjectSessionArchive archive;
    std::optional<StorageError> failure;
    // The archive's own fields are small: the full decoder reads them from a copy of their text.
    QByteArray own = "{";
    auto readSessions = [&] {
        // Clearing makes a repeated "sessions" member leave only the last one's sessions; a
        // repeated session key inside keeps the last as well.
        archive.sessions.clear();
        return scanner.readObject([&](const JsonScanner::Key& raw) {
            const QString key = raw.toString();
            auto session = scanSession(scanner, bytes, key);
            if (!session) {
                failure = session.error();
                return false;
            }
            archive.sessions.insert(key, std::move(*session));
            return true;
        });
    };
    const bool read = scanner.readObject([&](const JsonScanner::Key& key) {
        if (key == QLatin1String("sessions")) {
            if (scanner.peek() == '{') return readSessions();
            // Null is accepted as no sessions; any other non-object is refused.
            if (scanner.peek() == 'n' && scanner.skipValue()) return true;
            failure = decodingError(QStringLiteral("\"sessions\" is not an object"));
            return false;
        }
        const qsizetype from = scanner.position();
        if (!scanner.skipValue()) return false;
        // Only the archive's own members are copied; any other member is skipped once its form is
        // checked.
        if (key == QLatin1String("version") || key == QLatin1String("lastSessionKey") || key == QLatin1String("recents")) {
            own += '"';
            own += key.raw;
            own += "\":";
            own += QByteArrayView(bytes).sliced(from, scanner.position() - from);
            own += ',';
        }
        return true;
    });
    // Checked before the scanner's result, because a refusal from a callback also ends readObject
    // with false and its own error is the more precise one.
    if (failure) return std::unexpected(*failure);
    if (!read) return std::unexpected(decodingError(scanner.error()));
    // Text after the closing brace is refused, as a full parse would.
    if (!scanner.atEnd()) return std::unexpected(decodingError(QStringLiteral("garbage at the end of the archive")));
    if (own.endsWith(',')) own.chop(1);
    own += '}';
    // The full decoder checks these fields, including the required version and the newer-version
    // refusal; the version itself is not kept.
    auto fields = ProjectSessionArchive::decode(own);
    if (!fields) return std::unexpected(fields.error());
    archive.lastSessionKey = fields->lastSessionKey;
    archive.recents = std::move(fields->recents);
    return archive;
}

bool ProjectSessionStore::isUnfinishedWriteName(const QString& fileName) {
    // Compiled once; matches the temporary name durable writes use for any name ending in .json.
    static const QRegularExpression name(durableWriteTemporaryPattern(QStringLiteral(".+\\.json")));
    return name.match(fileName).hasMatch();
}

std::expected<QString, StorageError> ProjectSessionStore::storeFilePath() const {
    if (filePath) return *filePath;
    const auto folder = AppFileSystem::appDataDirectory();
    // The error carries no path, since none could be formed.
    if (!folder) return std::unexpected(StorageError{FileError{{}, folder.error().description}});
    return QDir(*folder).filePath(defaultFileName());
}

std::expected<ProjectSessionArchive, StorageError> ProjectSessionStore::loadArchive() const {
    const auto url = storeFilePath();
    if (!url) return std::unexpected(url.error());
    const QFileInfo info(*url);
    // A dangling link does not exist but is a link, so it goes on to readWholeFile and is refused
    // rather than read as an empty archive.
    if (!info.exists() && !info.isSymLink()) return ProjectSessionArchive{};
    // A link is refused like an unreadable file: saves must never write outside the data folder.
    const auto bytes = readWholeFile(*url, kMaxArchiveBytes, LinkPolicy::refuse);
    if (!bytes) return std::unexpected(bytes.error());
    return ProjectSessionArchive::decode(*bytes);
}

std::expected<StoredProjectSessionArchive, StorageError> ProjectSessionStore::loadStoredArchive() const {
    const auto url = storeFilePath();
    if (!url) return std::unexpected(url.error());
    const QFileInfo info(*url);
    if (!info.exists() && !info.isSymLink()) return StoredProjectSessionArchive{};
    // A link, a FIFO or an oversized file is refused like an unreadable archive.
    const auto bytes = readWholeFile(*url, kMaxArchiveBytes, LinkPolicy::refuse);
    if (!bytes) return std::unexpected(bytes.error());
    return StoredProjectSessionArchive::decode(*bytes);
}

std::optional<QList<ProjectRecentEntry>> ProjectSessionStore::loadLeadingRecents() const {
    const auto url = storeFilePath();
    if (!url) return std::nullopt;
    // Only a regular file, never through a link, as the whole read.
    const int fd = ::open(QFile::encodeName(*url).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    QFile file;
    struct stat info{};
    // Once QFile has opened the descriptor it closes it; before that, this branch closes it
    // itself.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxArchiveBytes
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // The version comes last: a newer archive's recents are not ours to show.
    constexpr qint64 kTail = 64;
    // Seeks to the last 64 bytes, or to the start of a shorter file.
    if (!file.seek(std::max<qint64>(0, info.st_size - kTail))) return std::nullopt;
    const QByteArray tail = file.read(kTail).trimmed();
    const qsizetype versionAt = tail.lastIndexOf("\"version\":");
    if (versionAt < 0 || !tail.endsWith('}')) return std::nullopt;
    bool isNumber = false;
    // Takes the bytes between "version": and the closing brace: for the tail },"version":2} the
    // key starts at 2, the number at 12 and its length is 14 - 2 - 11 = 1, giving 2.
    const int version = tail.mid(versionAt + 10, tail.size() - versionAt - 11).trimmed().toInt(&isNumber);
    if (!isNumber || version > ProjectSessionArchive::currentVersion || !file.seek(0)) return std::nullopt;

    QByteArray head;
    while (true) {
        // Read in 64 KiB chunks; the head is rescanned from its start after each chunk.
        const QByteArray chunk = file.read(qint64(64) << 10);
        // End of file before the sessions member gives none.
        if (chunk.isEmpty()) return std::nullopt;
        head += chunk;
        JsonScanner scanner(head);
        std::optional<QByteArray> recents;
        bool reachedSessions = false;
        scanner.readObject([&](const JsonScanner::Key& key) {
            if (key == QLatin1String("sessions")) {
                // Keys are sorted, so recents, when present, come before sessions and the scan can
                // stop here.
                reachedSessions = true;
                return false;
            }
            const qsizetype from = scanner.position();
            if (!scanner.skipValue()) return false;
            if (key == QLatin1String("recents")) recents = head.sliced(from, scanner.position() - from);
            return true;
        });
        // The head goes on in the next chunk, up to what ten recents could take.
        if (!reachedSessions && head.size() < (qsizetype(1) << 20)) continue;
        if (!reachedSessions) return std::nullopt;
        if (!recents) return std::nullopt;
        // A small object built from the recents text and the tail's version lets the full decoder
        // check the entries.
        const auto fields = ProjectSessionArchive::decode("{\"recents\":" + *recents + ",\"version\":" + QByteArray::number(version) + '}');
        if (!fields) return std::nullopt;
        return fields->recents;
    }
}

std::expected<void, StorageError> ProjectSessionStore::saveArchive(const ProjectSessionArchive& archive,
                                                                   ProjectSessionEncodingCache* cache) const {
    return writeArchiveBytes(archive.encode(cache));
}

std::expected<void, StorageError> ProjectSessionStore::saveStoredArchive(StoredProjectSessionArchive archive,
                                                                         ProjectSessionEncodingCache* cache) const {
    if (writerProbes.encoding) writerProbes.encoding();
    // Untouched sessions go to the file straight from their stored texts, which stay.
    const auto encoded = archive.encodePieces(cache);
    // The decoded sessions' texts live in encoded.owned, so they can be let go before the write;
    // stored-text sessions stay, as their pieces view their bytes.
    for (auto it = archive.sessions.begin(); it != archive.sessions.end(); ++it)
        if (it->isDecoded()) *it = StoredSession();
    return writeArchivePieces(encoded.pieces);
}

std::expected<void, StorageError> ProjectSessionStore::writeArchiveBytes(const QByteArray& bytes) const {
    return writeArchivePieces({bytes});
}

std::expected<void, StorageError> ProjectSessionStore::writeArchivePieces(const QList<QByteArrayView>& pieces) const {
    const auto url = storeFilePath();
    if (!url) return std::unexpected(url.error());
    const QString folder = QFileInfo(*url).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return std::unexpected(StorageError{FileError{folder, QStringLiteral("could not create the folder")}});
    // Something that is not an archive has taken the archive's name (a video copied into the
    // folder under that name): keep it beside, never write over it.
    if (startsLikeSomethingElse(*url)) {
        // The foreign file is renamed with a whole-second timestamp beside the archive.
        const QString target = *url + QStringLiteral(".displaced-")
                               + nowWholeSeconds().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        // If that name is taken, as by a second displacement in the same second, the save is
        // refused rather than overwrite either file.
        if (QFileInfo::exists(target) || !QFile::rename(*url, target))
            return std::unexpected(StorageError{FileError{*url, QStringLiteral("a file that is not the archive is in its place")}});
    }
    // Any failure before this point leaves the archive file as it was.
    const auto written = writeFileDurably(*url, pieces);
    if (!written) return std::unexpected(StorageError{written.error()});
    return {};
}

std::expected<QString, StorageError> ProjectSessionStore::moveAsideUnreadableArchive() const {
    const auto url = storeFilePath();
    if (!url) return std::unexpected(url.error());
    const QString stamp = nowWholeSeconds().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = *url + QStringLiteral(".unreadable-") + stamp;
    // Suffixes -2, -3 and on are tried until a name is free; a dangling link counts as taken.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = *url + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(*url, target))
        return std::unexpected(StorageError{FileError{*url, QStringLiteral("could not move the unreadable archive aside")}});
    return target;
}

} // namespace norvelin
