/*
 * Replaces a file whole or not at all. writeFileDurably makes a temporary file beside the target
 * with mkostemp, takes an exclusive flock on it, and hands it to fillAndReplace. That function
 * copies the old file's mode, runs the fill step, fsyncs, runs the optional check, and renames the
 * temporary over the target; on any failure it unlinks the temporary and stamps the path on the
 * error. After a success the folder is fsynced too. The same flock lets isAbandonedWrite tell a
 * live write from one whose writer is gone.
 */
#include "foundation/DurableFile.h"

#include "foundation/AppFileSystem.h"
#include "foundation/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelin {

namespace {

// 255 bytes per file name, so the name part gets 255 - 7 = 248 bytes before ".XXXXXX".
constexpr qsizetype kMaxNameBytes = 255;
const QByteArray kTemporarySuffix = QByteArrayLiteral(".XXXXXX");

std::unexpected<DurableWriteError> failure(int error) { return std::unexpected(DurableWriteError::fromErrno(error)); }

// "<name>.XXXXXX" beside the target. A name near the limit is shortened before its extension, which
// stays: the start-up clean-up knows the temporary files of each kind of file by it.
QByteArray temporaryTemplate(const QFileInfo& target) {
    const QString name = target.fileName();
    const QString suffix = target.suffix().isEmpty() ? QString() : QLatin1Char('.') + target.suffix();
    const qsizetype room = kMaxNameBytes - kTemporarySuffix.size();
    // For "clip.mp4" the extension ".mp4" takes 4 bytes, so the stem "clip" is given 248 - 4 = 244
    // bytes and the extension is put back after it.
    QString kept = AppFileSystem::shortenedName(name.chopped(suffix.size()), room - QFile::encodeName(suffix).size());
    // An empty stem falls back to shortening the whole name: ".config" has the suffix "config", so
    // chopping it leaves nothing and ".config" itself is fitted into 248 bytes.
    kept = kept.isEmpty() ? AppFileSystem::shortenedName(name, room) : kept + suffix;
    // mkostemp replaces the six trailing X's in place, so the template must end with them.
    return QFile::encodeName(target.absolutePath() + QLatin1Char('/') + kept) + kTemporarySuffix;
}

// The folder's entry for the new name reaches the disk too.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is not synced, and the write still counts as done.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

DurableWriteError DurableWriteError::fromErrno(int error) {
    Kind kind = Kind::system;
    switch (error) {
    case ENOSPC:
    case EDQUOT: kind = Kind::noSpace; break;
    case EACCES:
    case EPERM:
    case EROFS: kind = Kind::noPermission; break;
    case ENOENT:
    case ENOTDIR: kind = Kind::folderGone; break;
    default: break;
    }
    // The path is left empty here; callers that know the file fill it in.
    return {kind, {}, QString::fromLocal8Bit(std::strerror(error))};
}

QString DurableWriteError::description() const {
    // With a path the log line reads "<native path>: <reason>".
    if (path.isEmpty()) return reason;
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
}

QString DurableWriteError::userText() const {
    switch (kind) {
    case Kind::noSpace: return localized(QStringLiteral("O disco está cheio. Libere espaço e tente de novo."));
    case Kind::noPermission:
        return localized(QStringLiteral("Sem permissão para gravar: o arquivo ou a pasta está protegido contra gravação."));
    case Kind::folderGone: return localized(QStringLiteral("A pasta onde ele seria gravado não existe mais."));
    case Kind::system: return localizedFormat(QStringLiteral("O sistema recusou a gravação: %@"), {reason});
    case Kind::refused: return localizedFormat(QStringLiteral("A gravação não pôde ser concluída: %@"), {reason});
    }
    // Reached only when kind holds a value outside the enum.
    return reason;
}

DurableWriteResult writeAllDurably(int fd, const char* data, qint64 size) {
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop advances by what it took until
        // nothing is left.
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return failure(errno);
        // No progress at all: the device takes nothing more.
        if (written == 0) return failure(ENOSPC);
        data += written;
        size -= written;
    }
    return {};
}

void markAsBeingWritten(int fd) {
    // Blocks until the lock is granted and retries when a signal interrupts; any other failure
    // leaves the file unlocked.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

DurableWriteResult writeFileDurably(const QString& path, const QByteArray& bytes) {
    // Capturing bytes by reference holds because the step runs before writeFileDurably returns.
    return writeFileDurably(path, [&bytes](int fd) { return writeAllDurably(fd, bytes.constData(), bytes.size()); });
}

DurableWriteResult writeFileDurably(const QString& path, const QList<QByteArrayView>& pieces) {
    return writeFileDurably(path, [&pieces](int fd) -> DurableWriteResult {
        // Pieces are written in list order, and the first failing piece stops the rest.
        for (const QByteArrayView piece : pieces)
            if (auto written = writeAllDurably(fd, piece.data(), piece.size()); !written) return written;
        return {};
    });
}

namespace {

// Fills the temporary file, forces it to the disk and renames it over the target; removes it on failure.
DurableWriteResult fillAndReplace(int fd, const QByteArray& temporary, const QString& path, const DurableFileStep& fill,
                                  const DurableFileStep& check) {
    const QByteArray native = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // The new file keeps the old one's permissions (mkostemp makes it 0600).
    struct stat old {};
    ::fchmod(fd, ::stat(native.constData(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    auto outcome = fill(fd);
    // Each step runs only after the previous one succeeded; the fsync comes before the rename so
    // the new name never points at data not yet on disk.
    if (outcome && ::fsync(fd) != 0) outcome = failure(errno);
    if (outcome && check) outcome = check(fd);
    if (outcome && ::rename(temporary.constData(), native.constData()) != 0) outcome = failure(errno);
    if (!outcome) {
        ::unlink(temporary.constData());
        // Failures from fill and check get their path here too, since writeAllDurably leaves it
        // empty.
        outcome.error().path = path;
    }
    return outcome;
}

} // namespace

DurableWriteResult writeFileDurably(const QString& path, const DurableFileStep& fill, const DurableFileStep& check) {
    const QFileInfo target(path);
    QByteArray temporary = temporaryTemplate(target);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        DurableWriteError error = DurableWriteError::fromErrno(errno);
        error.path = path;
        return std::unexpected(error);
    }
    // Locked before anything is written, so a clean-up run in another process sees the file as
    // live.
    markAsBeingWritten(fd);
    auto outcome = fillAndReplace(fd, temporary, path, fill, check);
    // The lock goes with the descriptor, once the file has its final name (or is gone).
    ::close(fd);
    // Only a successful rename needs its folder entry forced to disk.
    if (outcome) syncFolder(target.absolutePath());
    return outcome;
}

DurableWriteResult replaceDurably(int fd, const QString& temporary, const QString& path, const DurableFileStep& fill,
                                  const DurableFileStep& check) {
    // The caller keeps fd open, so the lock lasts until the caller closes it.
    markAsBeingWritten(fd);
    auto outcome = fillAndReplace(fd, QFile::encodeName(temporary), path, fill, check);
    if (outcome) syncFolder(QFileInfo(path).absolutePath());
    return outcome;
}

QString durableWriteTemporaryPattern(const QString& target) {
    // For the target pattern "clip\\.mp4" this gives a pattern that matches "clip.mp4.a1B2c3" but
    // not "clip.mp4" or "clip.mp4.a1B2c".
    return QLatin1Char('^') + target + QStringLiteral("\\.[A-Za-z0-9]{6}$");
}

bool isAbandonedWrite(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes a link fail the open, and O_NONBLOCK keeps a FIFO with that name from
    // blocking the open.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {}, named {};
    // LOCK_NB fails while a writer still holds its lock, so only a file with no writer counts as
    // abandoned.
    bool abandoned = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Still the same file under that name (not renamed into place meanwhile).
    abandoned = abandoned && ::lstat(native.constData(), &named) == 0 && named.st_ino == opened.st_ino
                && named.st_dev == opened.st_dev;
    ::close(fd);
    // Closing fd also drops the probe's own lock.
    return abandoned;
}

} // namespace norvelin
