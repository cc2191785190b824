/*
 * Gives plain-function access to the data-folder files an import makes, over the video process,
 * media tool and subtitle services: preview clip paths and content keys, cleanup of an import's
 * leftovers, and a metadata probe whose error becomes its description text.
 */
#include "features/import/ImportFiles.h"

#include "media/MediaToolService.h"
#include "media/SubtitlesService.h"
#include "media/VideoProcessService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace norvelin {

QString canonicalOrAbsolute(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a missing file, so the cleaned absolute path stands in; a
    // missing "a/../b.mp4" becomes "<cwd>/b.mp4".
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

std::optional<QString> importPreviewPath(const QString& source, const QString& contentKey) {
    const auto preview = VideoProcessService::previewPath(source, contentKey);
    return preview ? std::optional(*preview) : std::nullopt;
}

std::optional<QString> existingImportPreviewClip(const QString& source, const QString& contentKey) {
    return VideoProcessService::existingPreviewClip(source, contentKey);
}

QString importContentKey(const QString& path) { return VideoProcessService::contentKey(path).value_or(QString()); }

bool isImportPreviewClip(const QString& path) { return VideoProcessService::isPreviewClipFileName(QFileInfo(path).fileName()); }

void removeImportFiles(const QString& source, const QString& preview, const QSet<QString>& keep, bool keepPreview) {
    const auto dir = VideoProcessService::workspaceDirectory();
    // Without a workspace folder nothing is removed, the preview included.
    if (!dir) return;
    QStringList doomed;
    // The preview's temporary file is removed even when keepPreview holds.
    if (!preview.isEmpty()) doomed << MediaToolService::previewTemporaryPath(preview);
    if (!preview.isEmpty() && !keepPreview) {
        doomed << preview << VideoProcessService::previewSourceRecordPath(preview);
        // The group files written while the clip was open go with it, unless saved work still opens it.
        if (!keep.contains(canonicalOrAbsolute(preview)))
            doomed << SubtitlesService::groupSubtitleFiles(QFileInfo(preview).absolutePath(), QFileInfo(preview).fileName());
    }
    // Unfinished copies of this name: "<base>.<ext>.part", "<base>-<key>[-n].<ext>.part".
    const QString base = VideoProcessService::baseName(source);
    const QString suffix = QFileInfo(source).suffix();
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    for (const QFileInfo& entry : QDir(*dir).entryInfoList({base + QStringLiteral("*.part")}, QDir::Files)) {
        // chopped(5) drops ".part": if base is "clip" and the source is "clip.mp4",
        // "clip.mp4.part" and "clip-abc-2.mp4.part" match, while "clips.mp4.part" passes the glob
        // but fails this test.
        const QString finished = entry.fileName().chopped(5);
        if (finished == base + ext || (finished.startsWith(base + QLatin1Char('-')) && finished.endsWith(ext)))
            doomed << entry.absoluteFilePath();
    }
    // Each candidate is checked against keep by its canonical path, so a kept file reached through
    // another path is still spared.
    for (const QString& file : doomed)
        if (QFileInfo::exists(file) && !keep.contains(canonicalOrAbsolute(file))) QFile::remove(file);
}

std::expected<VideoMetadata, VideoMetadataLoadError> loadVideoRecord(const QString& path, std::stop_token stop) {
    auto loaded = VideoProcessService::loadVideoMetadata(path, stop);
    if (!loaded) return std::unexpected(VideoMetadataLoadError{loaded.error().description()});
    return *loaded;
}

} // namespace norvelin
