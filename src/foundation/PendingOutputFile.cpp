#include "foundation/PendingOutputFile.h"

#include "foundation/AppFileSystem.h"
#include "foundation/FileDescriptor.h"
#include "foundation/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

#include <cerrno>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelin {

namespace {

const QString kFolderName = QStringLiteral("pending-exports");
const QString kTemporaryKey = QStringLiteral("temporary");
const QString kDeviceKey = QStringLiteral("device");
const QString kInodeKey = QStringLiteral("inode");
constexpr qint64 kMaxRecordBytes = 64 * 1024;

// The names in an open folder, without "." and "..".
QStringList namesIn(int folder) {
    QStringList names;
    const int listed = ::dup(folder);
    if (listed < 0) return names;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..")) names << name;
    }
    ::closedir(dir);
    return names;
}

// A regular file (not a link) of that name in the open folder.
bool isRegularFileIn(int folder, const QString& name, struct stat* status = nullptr) {
    struct stat found {};
    if (::fstatat(folder, QFile::encodeName(name).constData(), &found, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (status) *status = found;
    return S_ISREG(found.st_mode);
}

// A folder reached through no link: its path is its canonical path, and it is opened without following one.
int openRealFolder(const QString& path) {
    if (!QFileInfo(path).isAbsolute() || QFileInfo(path).canonicalFilePath() != path) return -1;
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool removeIn(int folder, const QString& name) {
    return ::unlinkat(folder, QFile::encodeName(name).constData(), 0) == 0;
}

// What removeRecorded gives for a file another process still writes: its record stays.
constexpr int kStillWritten = -1;

// The file one record names, and the timed-text copies beside it, when the record holds in every respect.
int removeRecorded(const QJsonObject& record, const std::function<bool(const QString&)>& isInUse) {
    const QString temporary = record.value(kTemporaryKey).toString();
    bool deviceRead = false, inodeRead = false;
    const qulonglong device = record.value(kDeviceKey).toString().toULongLong(&deviceRead);
    const qulonglong inode = record.value(kInodeKey).toString().toULongLong(&inodeRead);
    const bool identified = deviceRead && inodeRead;
    const QFileInfo target(temporary);
    if (!target.isAbsolute() || QDir::cleanPath(temporary) != temporary) return 0;
    const QString name = target.fileName();
    if (!PendingOutputFile::isTemporaryName(name)) return 0;
    const FileDescriptor folder(openRealFolder(target.absolutePath()));
    if (folder.fd < 0) return 0;
    struct stat found {};
    // Only the file that was made: another one put under the name since is not ours. A record without
    // the file's identity was written just before the file was made, and nothing was written into it yet.
    if (!isRegularFileIn(folder.fd, name, &found)) return 0;
    if (identified ? qulonglong(found.st_dev) != device || qulonglong(found.st_ino) != inode : found.st_size != 0)
        return 0;
    if (isInUse(temporary)) return 0;
    // The process that writes it holds it locked: a start that found the folder free while that process
    // still runs (its lock lost or released too early) leaves it, and the record, alone.
    const FileDescriptor held(::openat(folder.fd, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (held.fd >= 0 && ::flock(held.fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) return kStillWritten;
    if (!removeIn(folder.fd, name)) return 0;
    int removed = 1;
    // "<name>.<n>.srt" and the temporary file of its durable write.
    const QRegularExpression copy(QStringLiteral("^%1\\.[0-9]+\\.srt(\\.[A-Za-z0-9]{6})?$")
                                      .arg(QRegularExpression::escape(name)));
    for (const QString& entry : namesIn(folder.fd)) {
        if (!copy.match(entry).hasMatch() || !isRegularFileIn(folder.fd, entry)) continue;
        if (!isInUse(QDir(target.absolutePath()).filePath(entry)) && removeIn(folder.fd, entry)) ++removed;
    }
    return removed;
}

QJsonObject readRecord(int folder, const QString& name) {
    const FileDescriptor file(::openat(folder, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxRecordBytes)
        return {};
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype read = 0;
    while (read < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + read, size_t(bytes.size() - read));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        read += n;
    }
    return QJsonDocument::fromJson(bytes.left(read)).object();
}

} // namespace

QString PendingOutputFile::temporaryPathFor(const QString& destination) {
    const QFileInfo info(QFileInfo(destination).absoluteFilePath());
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString tag = QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128).left(12) +
                        QStringLiteral(".part") + suffix;
    const QString stem = AppFileSystem::shortenedName(QLatin1Char('.') + info.completeBaseName(),
                                                      AppFileSystem::maxFileNameBytes - QFile::encodeName(tag).size());
    return QDir(info.absolutePath()).filePath(stem + tag);
}

bool PendingOutputFile::isTemporaryName(const QString& fileName) {
    static const QRegularExpression name(QStringLiteral("^\\..*\\.[0-9a-f]{12}\\.part(\\.[^./]*)?$"));
    return name.match(fileName).hasMatch();
}

std::expected<std::unique_ptr<PendingOutputFile>, DurableWriteError> PendingOutputFile::create(const QString& temporary) {
    // Recorded before it exists, so no kill leaves it unrecorded; its identity follows once it is made.
    std::unique_ptr<PendingOutputFile> file(new PendingOutputFile(-1, temporary));
    file->record({});
    file->m_fd = ::open(QFile::encodeName(temporary).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file->m_fd < 0) {
        DurableWriteError error = DurableWriteError::fromErrno(errno);
        error.path = temporary;
        return std::unexpected(error);
    }
    // Held for as long as the file may be written, so that no start's clean-up takes it for a killed run's.
    if (::flock(file->m_fd, LOCK_EX | LOCK_NB) != 0)
        Logger::shared().warning(QStringLiteral("The export's temporary file could not be locked"));
    struct stat made {};
    if (::fstat(file->m_fd, &made) == 0) file->record(made);
    return file;
}

void PendingOutputFile::record(const std::optional<struct stat>& made) {
    const auto data = AppFileSystem::appDataDirectory();
    const QString folder = data ? QDir(*data).filePath(kFolderName) : QString();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        Logger::shared().warning(QStringLiteral("The export's temporary file could not be recorded"));
        return;
    }
    if (m_record.isEmpty())
        m_record = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".json"));
    // Under the folder's canonical path: the clean-up reaches the file through no link.
    const QFileInfo target(m_path);
    QJsonObject record{{kTemporaryKey, QFileInfo(target.absolutePath()).canonicalFilePath() + QLatin1Char('/') + target.fileName()}};
    if (made) {
        record.insert(kDeviceKey, QString::number(qulonglong(made->st_dev)));
        record.insert(kInodeKey, QString::number(qulonglong(made->st_ino)));
    }
    if (auto written = writeFileDurably(m_record, QJsonDocument(record).toJson(QJsonDocument::Compact)); !written)
        Logger::shared().warning(QStringLiteral("The export's temporary file could not be recorded: ") +
                                 written.error().description());
}

PendingOutputFile::~PendingOutputFile() {
    // Not moved into place: the run failed, and the file is only in the way.
    struct stat made {}, named {};
    const QByteArray native = QFile::encodeName(m_path);
    if (m_fd >= 0 && ::fstat(m_fd, &made) == 0 && ::lstat(native.constData(), &named) == 0 && made.st_dev == named.st_dev
        && made.st_ino == named.st_ino)
        ::unlink(native.constData());
    if (m_fd >= 0) ::close(m_fd);
    if (!m_record.isEmpty()) QFile::remove(m_record);
}

int PendingOutputFile::removeAbandoned(const QString& dataFolder, const std::function<bool(const QString&)>& isInUse) {
    static const QRegularExpression recordName(QStringLiteral("^[0-9a-f]{32}\\.json$"));
    static const QRegularExpression recordWrite(QStringLiteral("^[0-9a-f]{32}\\.json\\.[A-Za-z0-9]{6}$"));
    const QString path = QDir(QFileInfo(dataFolder).absoluteFilePath()).filePath(kFolderName);
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return 0;
    const FileDescriptor folder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.fd < 0) return 0;
    int removed = 0;
    for (const QString& name : namesIn(folder.fd)) {
        if (recordName.match(name).hasMatch() && isRegularFileIn(folder.fd, name)) {
            const int went = removeRecorded(readRecord(folder.fd, name), isInUse);
            if (went == kStillWritten) continue;
            removed += went;
            removeIn(folder.fd, name);
        } else if (recordWrite.match(name).hasMatch() && isAbandonedWrite(QDir(path).filePath(name))) {
            removeIn(folder.fd, name);
        }
    }
    return removed;
}

} // namespace norvelin
