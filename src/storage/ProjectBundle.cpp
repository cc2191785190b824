#include "storage/ProjectBundle.h"

#include "foundation/AppFileSystem.h"
#include "foundation/PendingOutputFile.h"
#include "storage/StorageJson.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace norvelin {

namespace {

// Removes a folder we made, whatever happens to the operation.
class FolderGuard {
public:
    explicit FolderGuard(QString path) : m_path(std::move(path)) {}
    ~FolderGuard() {
        if (!m_path.isEmpty()) QDir(m_path).removeRecursively();
    }
    void release() { m_path.clear(); }

private:
    QString m_path;
};

// The video is unpacked, then copied into the data folder: both must fit before a byte is written,
// or the copy is refused after the long unpacking and the project has no video in place.
std::expected<void, StorageError> checkRoomToOpen(const QString& bundlePath, const QString& unpackFolder,
                                                  const ZipExtractionLimits& limits) {
    const auto size = declaredUnpackedSize(bundlePath);
    if (!size) return {}; // unreadable this way: the unpacking reports what is wrong
    struct Need {
        QString folder;
        qint64 bytes;
        qint64 reserve;
    };
    QList<Need> needs{{unpackFolder, *size, limits.minimumFreeBytes}};
    if (const auto data = AppFileSystem::appDataDirectory()) {
        if (AppFileSystem::onSameFileSystem(unpackFolder, *data)) {
            needs[0].bytes += *size;
            needs[0].reserve = std::max(needs[0].reserve, AppFileSystem::freeSpaceReserve);
        } else {
            needs.append({*data, *size, AppFileSystem::freeSpaceReserve});
        }
    }
    for (const Need& need : needs) {
        const auto available = AppFileSystem::availableBytes(need.folder);
        if (available && need.bytes > *available - need.reserve)
            return std::unexpected(StorageError{NorvelinProjectBundleError::notEnoughSpace(need.bytes, *available)});
    }
    return {};
}

const QDir::Filters kVisibleEntries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;

const QString kUnpackPrefix = QStringLiteral("norvelin-bundle-open-");

// In the data folder, where the next start removes what a killed open left (a whole video).
std::expected<QString, StorageError> makeUnpackFolder() {
    const auto data = AppFileSystem::appDataDirectory();
    if (!data) return std::unexpected(StorageError{FileError{QString(), data.error().description}});
    const QString path = QDir(*data).filePath(kUnpackPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return std::unexpected(StorageError{FileError{path, QStringLiteral("could not create the folder")}});
    return path;
}

} // namespace

QString NorvelinProjectBundleContents::videoName() const {
    // A name only: the record comes from outside.
    const QString recorded = project.sourceFileName ? QFileInfo(*project.sourceFileName).fileName() : QString();
    return recorded.isEmpty() ? QFileInfo(mediaPath).fileName() : recorded;
}

int removeAbandonedBundleUnpacks(const QString& dataFolder) {
    int removed = 0;
    for (const QFileInfo& entry : QDir(dataFolder).entryInfoList({kUnpackPrefix + QLatin1Char('*')},
                                                                 QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.isSymLink()) continue;
        if (QDir(entry.absoluteFilePath()).removeRecursively()) ++removed;
    }
    return removed;
}

std::expected<void, StorageError> writeProjectBundle(const QString& destination, const NorvelinProjectFile& project,
                                                     const QString& videoPath, const std::function<void()>& begun) {
    const QFileInfo video(videoPath);
    if (!video.isFile())
        return std::unexpected(StorageError{FileError{videoPath, QStringLiteral("the video file is missing")}});
    // The opener skips hidden files in "media": a video whose name starts with a dot would make a
    // bundle that never opens, so it is stored without the leading dots.
    QString mediaName = video.fileName();
    while (mediaName.startsWith(QLatin1Char('.'))) mediaName.remove(0, 1);
    if (mediaName.isEmpty()) mediaName = QStringLiteral("video");
    // The bundle grows beside the destination in a file recorded in the data folder, so a start after
    // a kill removes it; the record goes in from memory, and the video streams straight from where it
    // is: nothing is staged in the temporary folder.
    const auto pending = PendingOutputFile::create(PendingOutputFile::temporaryPathFor(destination));
    if (!pending) {
        DurableWriteError error = pending.error();
        error.path = destination;
        return std::unexpected(StorageError{error});
    }
    if (begun) begun();
    return zipFiles({{QStringLiteral("project.json"), QString(), project.encode()},
                     {QStringLiteral("media/") + mediaName, video.absoluteFilePath(), {}}},
                    destination, (*pending)->fd(), (*pending)->path());
}

std::expected<NorvelinProjectBundleContents, StorageError> openProjectBundle(const QString& bundlePath,
                                                                             const ZipExtractionLimits& limits) {
    const auto folder = makeUnpackFolder();
    if (!folder) return std::unexpected(folder.error());
    FolderGuard guard(*folder);
    if (auto room = checkRoomToOpen(bundlePath, *folder, limits); !room) return std::unexpected(room.error());
    if (auto unzipped = unzipArchive(bundlePath, *folder, limits); !unzipped) return std::unexpected(unzipped.error());
    const auto recordPath = findProjectJSON(*folder);
    if (!recordPath) return std::unexpected(recordPath.error());
    auto project = NorvelinProjectFile::read(*recordPath);
    if (!project) return std::unexpected(project.error());
    const QString mediaFolder = QDir(QFileInfo(*recordPath).absolutePath()).filePath(QStringLiteral("media"));
    const auto media = firstMediaFile(mediaFolder);
    if (!media) return std::unexpected(media.error());
    if (!*media) return std::unexpected(StorageError{NorvelinProjectBundleError::missingMedia()});
    guard.release();
    return NorvelinProjectBundleContents{std::move(*project), **media, *folder};
}

namespace {

std::optional<QString> searchProjectJSON(const QString& folderPath) {
    const QString direct = QDir(folderPath).filePath(QStringLiteral("project.json"));
    const QFileInfo directInfo(direct);
    if (directInfo.isFile() && !directInfo.isSymLink()) return direct;
    // Breadth first, names sorted: the result does not depend on the file system's listing order.
    QStringList level{folderPath};
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString& dirPath : level) {
            const QFileInfoList entries = QDir(dirPath).entryInfoList(kVisibleEntries, QDir::Name);
            for (const QFileInfo& info : entries) {
                if (info.isSymLink()) continue;
                if (info.isFile() && info.fileName() == QLatin1String("project.json")) return info.absoluteFilePath();
                if (info.isDir()) next.append(info.absoluteFilePath());
            }
        }
        level = next;
    }
    return std::nullopt;
}

} // namespace

std::expected<QString, StorageError> findProjectJSON(const QString& folderPath) {
    if (auto found = searchProjectJSON(folderPath)) return *found;
    return std::unexpected(StorageError{NorvelinProjectBundleError::missingProjectJSON()});
}

std::expected<std::optional<QString>, StorageError> firstMediaFile(const QString& folderPath) {
    const QFileInfo folder(folderPath);
    if (!folder.exists() && !folder.isSymLink()) return std::optional<QString>{};
    if (folder.isSymLink() || !folder.isDir()) return std::optional<QString>{};
    QDir dir(folderPath);
    if (!dir.isReadable()) return std::unexpected(StorageError{FileError{folderPath, QStringLiteral("cannot list the folder")}});
    for (const QFileInfo& info : dir.entryInfoList(kVisibleEntries, QDir::Name))
        if (!info.isSymLink() && info.isFile()) return std::optional<QString>{info.absoluteFilePath()};
    return std::optional<QString>{};
}

} // namespace norvelin
