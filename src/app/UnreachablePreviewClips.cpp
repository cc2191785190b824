#include "app/UnreachablePreviewClips.h"

#include "app/ClipGroupFiles.h"

#include "media/MediaToolService.h"
#include "media/SubtitlesService.h"
#include "media/VideoProcessService.h"
#include "state/SessionKey.h"
#include "storage/ProjectSessionArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QSet>

#include <algorithm>

namespace norvelin {

namespace {

// What the archive still reaches: the canonical paths of the files it names, the sources (clean
// absolute paths) of its interrupted imports with the content key each recorded (empty when none), and
// the clip names those imports may have, for clips that record no source.
struct Reachable {
    QSet<QString> files;
    QMultiHash<QString, QString> sources;
    QSet<QString> unrecordedClipNames;
    // The clip names entries opened on, which keep a clip recorded without a content key.
    QSet<QString> labels;
};

Reachable reachableFrom(const StoredProjectSessionArchive& archive) {
    Reachable reachable;
    auto addFile = [&](const QString& path) {
        if (const QString canonical = QFileInfo(path).canonicalFilePath(); !canonical.isEmpty()) reachable.files.insert(canonical);
    };
    for (auto key = archive.sessions.keyBegin(); key != archive.sessions.keyEnd(); ++key)
        if (const QString file = sessionKeyFilePath(*key); !file.isEmpty()) addFile(file);
    for (const ProjectRecentEntry& entry : archive.recents) {
        addFile(entry.videoPath);
        // An interrupted import's entry names its source (or, as earlier versions wrote, the clip itself).
        // Its label is the name of the clip it opened on.
        if (isProvisionalSessionKey(entry.sessionKey)) {
            reachable.sources.insert(QDir::cleanPath(QFileInfo(entry.videoPath).absoluteFilePath()), entry.contentKey);
            reachable.unrecordedClipNames.insert(VideoProcessService::previewFileName(entry.videoPath));
            reachable.unrecordedClipNames.insert(VideoProcessService::keyedPreviewFileName(entry.videoPath));
            reachable.unrecordedClipNames.insert(QFileInfo(entry.videoPath).fileName());
            reachable.unrecordedClipNames.insert(entry.displayName);
            reachable.labels.insert(entry.displayName);
        }
    }
    return reachable;
}

// A clip is kept by the file it records it was cut from, and that file's content: a clip of another
// file once at the same path, or of the same name elsewhere, is not kept by this one's entry. A clip
// that records no source (as earlier versions cut them) is kept by the names its entry could give it.
bool isReached(const Reachable& reachable, const QFileInfo& clip) {
    if (reachable.files.contains(clip.canonicalFilePath())) return true;
    const MediaToolService::SourceRecord record = MediaToolService::sourceRecord(clip.absoluteFilePath());
    if (record.source.isEmpty()) return reachable.unrecordedClipNames.contains(clip.fileName());
    const QString& contentKey = record.contentKey;
    const auto entries = reachable.sources.values(QDir::cleanPath(record.source));
    return std::any_of(entries.cbegin(), entries.cend(), [&](const QString& entryContentKey) {
        // An entry or a record of an earlier version tells no content: the entry keeps the clip it opened
        // on, and a clip it cannot tell from its own.
        if (contentKey.isEmpty()) return entryContentKey.isEmpty() || reachable.labels.contains(clip.fileName());
        return entryContentKey.isEmpty() || entryContentKey == contentKey;
    });
}

// The group subtitle files written while a clip was the open video go with it; those a saved session
// names for a video of its own, whose name gives the same stem, stay.
int removeGroupFilesOf(const QString& dataFolder, const QSet<QString>& clipNames, const StoredProjectSessionArchive& archive) {
    const StoredSessionReader read = [&](const QString& key) -> std::optional<VideoWorkSession> {
        const auto session = archive.sessions.value(key).decode();
        return session ? std::optional(*session) : std::nullopt;
    };
    int removed = 0;
    for (const QString& clip : clipNames) {
        const QSet<QString> others = groupFileNamesOfOtherVideos(clip, archive.sessions.keys(), read);
        for (const QString& file : SubtitlesService::groupSubtitleFiles(dataFolder, clip))
            if (!others.contains(QFileInfo(file).fileName()) && QFile::remove(file)) ++removed;
    }
    return removed;
}

} // namespace

int removeUnreachablePreviewClips(const QString& dataFolder) {
    const auto filter = QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive;
    int removed = 0;
    // The record of which file a clip was cut from goes when its clip has gone. Its name is the clip's
    // with the record's suffix. The clip's group files go with it, unless an entry may cut it again.
    QSet<QString> goneBefore;
    const QString recordSuffix = VideoProcessService::previewSourceRecordPath(QString());
    for (const QFileInfo& record : QDir(dataFolder).entryInfoList({VideoProcessService::previewClipNameFilter() + recordSuffix}, filter)) {
        const QString clip = record.absoluteFilePath().chopped(recordSuffix.size());
        if (!record.isSymLink() && !QFileInfo::exists(clip) && !QFileInfo(clip).isSymLink()
            && QFile::remove(record.absoluteFilePath())) {
            ++removed;
            goneBefore.insert(QFileInfo(clip).fileName());
        }
    }
    const QFileInfoList clips = QDir(dataFolder).entryInfoList({VideoProcessService::previewClipNameFilter()}, filter);
    if (clips.isEmpty() && goneBefore.isEmpty()) return removed;
    // While the archive cannot be read, every clip and its files stay.
    const ProjectSessionStore store{QDir(dataFolder).filePath(ProjectSessionStore::defaultFileName())};
    const auto archive = store.loadStoredArchive();
    if (!archive) return removed;
    const Reachable reachable = reachableFrom(*archive);
    QSet<QString> goneClips;
    for (const QString& clip : goneBefore)
        if (!reachable.unrecordedClipNames.contains(clip)) goneClips.insert(clip);
    for (const QFileInfo& clip : clips) {
        if (clip.isSymLink() || isReached(reachable, clip)) continue;
        if (!QFile::remove(clip.absoluteFilePath())) continue;
        ++removed;
        goneClips.insert(clip.fileName());
        if (QFile::remove(VideoProcessService::previewSourceRecordPath(clip.absoluteFilePath()))) ++removed;
    }
    return removed + removeGroupFilesOf(dataFolder, goneClips, *archive);
}

} // namespace norvelin
