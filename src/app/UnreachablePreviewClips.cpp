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
        if (entry.sessionKey.startsWith(QLatin1String("import|"))) {
            reachable.clipNames.insert(VideoProcessService::previewFileName(entry.videoPath));
            reachable.clipNames.insert(QFileInfo(entry.videoPath).fileName());
        }
    }
    return reachable;
}

} // namespace

int removeUnreachablePreviewClips(const QString& dataFolder) {
    const QFileInfoList clips =
        QDir(dataFolder).entryInfoList({QStringLiteral("*-preview.mp4")}, QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    if (clips.isEmpty()) return 0;
    // While the archive cannot be read, every clip stays.
    const auto reachable = reachableFrom(dataFolder);
    if (!reachable) return 0;
    int removed = 0;
    for (const QFileInfo& clip : clips) {
        if (clip.isSymLink() || reachable->clipNames.contains(clip.fileName())
            || reachable->files.contains(clip.canonicalFilePath()))
            continue;
        if (QFile::remove(clip.absoluteFilePath())) ++removed;
    }
    return removed;
}

} // namespace norvelin
