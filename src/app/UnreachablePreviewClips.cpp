#include "app/UnreachablePreviewClips.h"

#include "media/VideoProcessService.h"
#include "storage/ProjectSessionArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace norvelin {

namespace {

// The names of the clips the archive still reaches, and the canonical paths of the files it names.
struct Reachable {
    QSet<QString> clipNames;
    QSet<QString> files;
};

std::optional<Reachable> reachableFrom(const QString& dataFolder) {
    const ProjectSessionStore store{QDir(dataFolder).filePath(ProjectSessionStore::defaultFileName())};
    const auto archive = store.loadStoredArchive();
    if (!archive) return std::nullopt;
    Reachable reachable;
    auto addFile = [&](const QString& path) {
        if (const QString canonical = QFileInfo(path).canonicalFilePath(); !canonical.isEmpty()) reachable.files.insert(canonical);
    };
    // A session key is "<path>|<size>"; a provisional one ("import|...") names no file.
    for (auto key = archive->sessions.keyBegin(); key != archive->sessions.keyEnd(); ++key)
        addFile(key->left(key->lastIndexOf(QLatin1Char('|'))));
    for (const ProjectRecentEntry& entry : archive->recents) {
        addFile(entry.videoPath);
        // An interrupted import's entry names its source (or, as earlier versions wrote, the clip itself).
        // Its label is the name of the clip it opened on.
        if (entry.sessionKey.startsWith(QLatin1String("import|"))) {
            reachable.clipNames.insert(VideoProcessService::previewFileName(entry.videoPath));
            reachable.clipNames.insert(VideoProcessService::keyedPreviewFileName(entry.videoPath));
            reachable.clipNames.insert(QFileInfo(entry.videoPath).fileName());
            reachable.clipNames.insert(entry.displayName);
        }
    }
    return reachable;
}

} // namespace

int removeUnreachablePreviewClips(const QString& dataFolder) {
    const auto filter = QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive;
    int removed = 0;
    // The record of which file a clip was cut from goes when its clip has gone. Its name is the clip's
    // with the record's suffix.
    const QString recordSuffix = VideoProcessService::previewSourceRecordPath(QString());
    for (const QFileInfo& record : QDir(dataFolder).entryInfoList({QStringLiteral("*-preview.mp4") + recordSuffix}, filter)) {
        const QString clip = record.absoluteFilePath().chopped(recordSuffix.size());
        if (!record.isSymLink() && !QFileInfo::exists(clip) && !QFileInfo(clip).isSymLink()
            && QFile::remove(record.absoluteFilePath()))
            ++removed;
    }
    const QFileInfoList clips = QDir(dataFolder).entryInfoList({QStringLiteral("*-preview.mp4")}, filter);
    if (clips.isEmpty()) return removed;
    // While the archive cannot be read, every clip stays.
    const auto reachable = reachableFrom(dataFolder);
    if (!reachable) return removed;
    for (const QFileInfo& clip : clips) {
        if (clip.isSymLink() || reachable->clipNames.contains(clip.fileName())
            || reachable->files.contains(clip.canonicalFilePath()))
            continue;
        if (!QFile::remove(clip.absoluteFilePath())) continue;
        ++removed;
        if (QFile::remove(VideoProcessService::previewSourceRecordPath(clip.absoluteFilePath()))) ++removed;
    }
    return removed;
}

} // namespace norvelin
