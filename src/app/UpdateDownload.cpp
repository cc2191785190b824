#include "app/UpdateDownload.h"

#include "foundation/DurableFile.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelin {

namespace {

const QString kFolderPrefix = QStringLiteral("norvelin-update-");
const QString kFileName = QStringLiteral("download");
// A folder being made goes under this name, which no clean-up takes, until it is held.
const QString kMakingPrefix = QStringLiteral(".norvelin-update-making-");

int openFolder(const QByteArray& path) { return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// Whether the name still leads to the folder open at fd.
bool namesFolder(const QByteArray& path, int fd) {
    struct stat named {}, opened {};
    return ::lstat(path.constData(), &named) == 0 && ::fstat(fd, &opened) == 0 && named.st_ino == opened.st_ino
           && named.st_dev == opened.st_dev;
}

} // namespace

UpdateDownload::UpdateDownload(QString folder, int held) : m_folder(std::move(folder)), m_held(held) {}

std::unique_ptr<UpdateDownload> UpdateDownload::make() {
    // The folder gets its name only once it is held (locked), so that no instant of a download's life
    // shows a clean-up a folder it may take; the lock lasts until the folder is gone.
    const QString temporary = QDir::tempPath();
    QByteArray making = QFile::encodeName(temporary + QLatin1Char('/') + kMakingPrefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(making.data())) return nullptr; // only the user's (0700)
    const int held = openFolder(making);
    if (held < 0 || ::flock(held, LOCK_EX) != 0) {
        if (held >= 0) ::close(held);
        ::rmdir(making.constData());
        return nullptr;
    }
    const QString folder = temporary + QLatin1Char('/') + kFolderPrefix + QFile::decodeName(making.right(6));
    if (::renameat2(AT_FDCWD, making.constData(), AT_FDCWD, QFile::encodeName(folder).constData(), RENAME_NOREPLACE) != 0) {
        ::rmdir(making.constData());
        ::close(held);
        return nullptr;
    }
    return std::unique_ptr<UpdateDownload>(new UpdateDownload(folder, held));
}

UpdateDownload::~UpdateDownload() {
    m_file.close();
    ::unlinkat(m_held, QFile::encodeName(kFileName).constData(), 0);
    const QByteArray folder = QFile::encodeName(m_folder);
    if (namesFolder(folder, m_held)) ::rmdir(folder.constData());
    ::close(m_held); // the lock goes once the folder has
}

bool UpdateDownload::open() {
    m_file.setFileName(QDir(m_folder).filePath(kFileName));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    // Locked too, as earlier versions' clean-ups look only at the file.
    markAsBeingWritten(m_file.handle());
    return true;
}

int UpdateDownload::removeAbandoned() {
    const QDir temporary(QDir::tempPath());
    int removed = 0;
    for (const QString& name : temporary.entryList({kFolderPrefix + QStringLiteral("??????")},
                                                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)) {
        const QByteArray folder = QFile::encodeName(temporary.filePath(name));
        // Only a folder of this user's, reached through no link, that nobody holds: held here meanwhile.
        const int fd = openFolder(folder);
        if (fd < 0) continue;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && status.st_uid == ::getuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && namesFolder(folder, fd)) {
            const QByteArray download = folder + '/' + QFile::encodeName(kFileName);
            struct stat file {};
            if (::fstatat(fd, QFile::encodeName(kFileName).constData(), &file, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG(file.st_mode) && isAbandonedWrite(QFile::decodeName(download))
                && ::unlinkat(fd, QFile::encodeName(kFileName).constData(), 0) == 0)
                ++removed;
            ::rmdir(folder.constData()); // only once empty
        }
        ::close(fd);
    }
    return removed;
}

} // namespace norvelin
