#pragma once
#include "storage/StorageError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace norvelin {

// One file to put into a zip archive: its path inside the archive and where its bytes are (a file, or
// the bytes themselves when filePath is empty).
struct ZipEntrySource {
    QString archivePath;
    QString filePath;
    QByteArray contents = {};
};

// Bounds for unpacking an archive from outside; a zip bomb or a flood of entries fails the unpacking.
struct ZipExtractionLimits {
    qint64 maxEntries = 10000;
    // Total unpacked bytes may not exceed this multiple of the archive's size, plus expansionAllowance.
    qint64 maxExpansionRatio = 100;
    qint64 expansionAllowance = qint64(64) << 20;
    // Never more than this in all.
    qint64 maxTotalBytes = qint64(1) << 40;
    // Unpacking stops when the target's file system would keep less than this free.
    qint64 minimumFreeBytes = qint64(256) << 20;
    qint64 maxPathLength = 1024;
};

// Writes the entries into a zip archive at archivePath. The archive is made beside its destination
// and renamed over it only when it is complete, so an existing file survives any failure.
std::expected<void, StorageError> zipFiles(const QList<ZipEntrySource>& entries, const QString& archivePath);
// The same through a temporary file the caller made beside archivePath and holds open at fd (an
// export's, recorded while it is written): it takes archivePath's place only when complete.
std::expected<void, StorageError> zipFiles(const QList<ZipEntrySource>& entries, const QString& archivePath, int fd,
                                           const QString& temporary);

// Zips the contents of a folder (not the folder itself) into an archive; symbolic links are refused.
std::expected<void, StorageError> zipDirectory(const QString& folderPath, const QString& archivePath);

// Unpacks a zip archive into an existing, empty folder. Only regular files and folders are taken; an
// absolute path, a ".." component, a link, a device or a limit exceeded fails the whole unpacking
// with NorvelinProjectBundleError::zipFailed. Nothing is ever written outside the folder.
std::expected<void, StorageError> unzipArchive(const QString& archivePath, const QString& folderPath,
                                               const ZipExtractionLimits& limits = {});

// The bytes the archive's regular files take once unpacked, as the archive declares them (an archive
// may lie: unpacking still checks as it goes). None when the archive cannot be read this way.
std::optional<qint64> declaredUnpackedSize(const QString& archivePath);

// A new private folder (mode 0700) in the temporary folder, named prefix + a new UUID.
std::expected<QString, StorageError> makeTemporaryFolder(const QString& prefix);

} // namespace norvelin
