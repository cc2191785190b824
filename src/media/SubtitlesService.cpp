#include "media/SubtitlesService.h"

#include "formats/ASSCodec.h"
#include "foundation/AppFileSystem.h"
#include "foundation/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent>

namespace norvelin {

QString SubtitlesService::groupSubtitleFileName(const QUuid& groupId, const VideoMetadata& video) {
    QString stem = video.fileName;
    stem.replace(QLatin1Char('.') + video.fileType, QString());
    return stem + QLatin1Char('-') + groupId.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".ass");
}

std::expected<QString, QString> SubtitlesService::groupSubtitleFilePath(const QUuid& groupId,
                                                                        const VideoMetadata& video) {
    const auto folder = AppFileSystem::appDataDirectory();
    if (!folder) return std::unexpected(folder.error().description);
    return QDir(*folder).filePath(groupSubtitleFileName(groupId, video));
}

std::expected<void, QString> SubtitlesService::saveGroupSubtitleFile(const SubtitleGroup& group,
                                                                     const VideoMetadata& video) {
    const auto bytes = ASSCodec().encode(group.document);
    if (!bytes) return std::unexpected(description(bytes.error()));
    const auto path = groupSubtitleFilePath(group.id, video);
    if (!path) return std::unexpected(path.error());
    return writeFileDurably(*path, *bytes);
}

QFuture<std::expected<void, QString>> SubtitlesService::saveGroupSubtitleFileAsync(const SubtitleGroup& group,
                                                                                    const VideoMetadata& video) {
    return QtConcurrent::run([group, video] { return saveGroupSubtitleFile(group, video); });
}

std::expected<void, QString> SubtitlesService::removeGroupSubtitleFile(const QUuid& groupId, const VideoMetadata& video) {
    const auto path = groupSubtitleFilePath(groupId, video);
    if (!path) return std::unexpected(path.error());
    QFile file(*path);
    if (!file.exists()) return {};
    if (!file.remove()) return std::unexpected(file.errorString());
    return {};
}

} // namespace norvelin
