#include "foundation/DurableFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelin {

namespace {

QString failure(const QString& path, int error) {
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error)));
}

bool writeAll(int fd, QByteArrayView bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// The folder's entry for the new name reaches the disk too.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::expected<void, QString> writeFileDurably(const QString& path, const QByteArray& bytes) {
    return writeFileDurably(path, QList<QByteArrayView>{bytes});
}

std::expected<void, QString> writeFileDurably(const QString& path, const QList<QByteArrayView>& pieces) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    QByteArray temporary = QFile::encodeName(folder + QLatin1Char('/') + target.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(failure(path, errno));
    // The new file keeps the old one's permissions (mkostemp makes it 0600).
    struct stat old {};
    ::fchmod(fd, ::stat(QFile::encodeName(path).constData(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    int error = 0;
    for (QByteArrayView piece : pieces) {
        if (!writeAll(fd, piece)) {
            error = errno;
            break;
        }
    }
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) error = errno;
    if (error) {
        ::unlink(temporary.constData());
        return std::unexpected(failure(path, error));
    }
    syncFolder(folder);
    return {};
}

} // namespace norvelin
