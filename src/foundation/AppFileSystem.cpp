/*
 * Locates and manages the per-user data folder below the generic data location. appDataDirectory
 * joins that location with folderName and creates the result. totalSize and removeAll both start
 * from appDataDirectory, so each call recreates a missing folder before working on it. removeAll
 * empties the folder but keeps the instance lock file, and removes the folder itself only when no
 * lock remains. The other helpers are stateless queries through POSIX calls (free bytes, same
 * device) and a name shortener that measures names in the file system's encoding.
 */
#include "foundation/AppFileSystem.h"

#include "foundation/AppInfo.h"
#include "foundation/Localization.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace norvelin {

// Maps each error to a localized message for the user; a value outside the switch falls through to
// an empty string.
QString description(FileSystemError error) {
    switch (error) {
    case FileSystemError::failedToGetFileSize:
        return localized(QStringLiteral("Não foi possível calcular o tamanho da pasta de dados."));
    }
    return {};
}

QString AppFileSystem::folderName() {
    // The folder is deleted whole by removeAll, so its name must never reach the data location itself.
    const QString name = AppInfo::displayName().trimmed();
    // Names that would stand for the data location itself or its parent, or add a path level or a
    // NUL, fall back to the fixed name; for example, a display name of "  " trims to empty and
    // gives "Norvelin".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        return QStringLiteral("Norvelin");
    return name;
}

bool AppFileSystem::isReservedFileName(const QString& fileName) {
    static const QString archive = QStringLiteral("project-sessions.json");
    // The match ignores case and also covers companions with a dot suffix:
    // "Project-Sessions.JSON.tmp" is reserved, "project-sessions.jsonx" is not.
    return fileName.compare(archive, Qt::CaseInsensitive) == 0
           || fileName.startsWith(archive + QLatin1Char('.'), Qt::CaseInsensitive);
}

std::expected<QString, FileSystemFailure> AppFileSystem::appDataDirectory() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return std::unexpected(FileSystemFailure{QStringLiteral("No data location")});
    const QString path = QDir(base).filePath(folderName());
    // mkpath also succeeds when the folder already exists, and it creates any missing parents, so
    // repeated calls do no harm.
    if (!QDir().mkpath(path))
        return std::unexpected(FileSystemFailure{QStringLiteral("Could not create the folder %1").arg(path)});
    return path;
}

std::expected<qint64, FileSystemFailure> AppFileSystem::totalSize() {
    const auto folder = appDataDirectory();
    if (!folder) return std::unexpected(folder.error());
    const QFileInfo root(*folder);
    // Executable on a directory means it may be entered; without read and enter rights the
    // iterator would yield nothing and the size would come out as 0 instead of failing.
    if (!root.isDir() || !root.isReadable() || !root.isExecutable())
        return std::unexpected(FileSystemFailure{description(FileSystemError::failedToGetFileSize),
                                                 FileSystemError::failedToGetFileSize});
    qint64 sum = 0;
    // Symbolic links are neither followed nor counted: a link to a large file elsewhere is not ours.
    QDirIterator it(*folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Directories and special files add nothing; size() is a regular file's logical length,
        // not the disk blocks it takes.
        if (info.isSymLink() || !info.isFile()) continue;
        sum += info.size();
    }
    return sum;
}

std::expected<void, FileSystemFailure> AppFileSystem::removeAll() {
    const auto folder = appDataDirectory();
    if (!folder) return std::unexpected(folder.error());
    QDir dir(*folder);
    // The lock stays: without it a second start would run beside this one and the two would write
    // over each other's sessions.
    bool removed = true;
    // Only the top level is listed; each subfolder is removed whole below it.
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() == instanceLockFileName()) continue;
        // A link goes, never what it points to.
        if (entry.isDir() && !entry.isSymLink()) removed = QDir(entry.absoluteFilePath()).removeRecursively() && removed;
        else removed = QFile::remove(entry.absoluteFilePath()) && removed;
    }
    if (!removed) return std::unexpected(FileSystemFailure{QStringLiteral("Could not remove the folder %1").arg(*folder)});
    // Only when no lock file is left is the now-empty folder removed; rmdir's result is not
    // checked.
    if (!QFileInfo::exists(dir.filePath(instanceLockFileName()))) QDir().rmdir(*folder);
    return {};
}

std::optional<qint64> AppFileSystem::availableBytes(const QString& path) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    // f_bavail counts the blocks left to unprivileged users, in units of f_frsize; each is widened
    // to qint64 before the product, e.g. 1000 blocks of 4096 bytes give 4,096,000.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

bool AppFileSystem::onSameFileSystem(const QString& a, const QString& b) {
    struct stat first {}, second {};
    // Device numbers are compared only after both stat calls succeed, so a path that does not
    // exist gives false.
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 && ::stat(QFile::encodeName(b).constData(), &second) == 0
           && first.st_dev == second.st_dev;
}

QString AppFileSystem::shortenedName(QString name, qsizetype maxBytes) {
    // Length is measured in the bytes QFile::encodeName produces, not in characters. One UTF-16
    // unit is chopped at a time, or two when the last is the low half of a surrogate pair, so no
    // character is split. For example, "aé" under UTF-8 is 3 bytes; with maxBytes 2, "é" is
    // dropped, leaving "a".
    while (!name.isEmpty() && QFile::encodeName(name).size() > maxBytes)
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
    return name;
}

} // namespace norvelin
