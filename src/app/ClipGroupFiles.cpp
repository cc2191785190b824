#include "app/ClipGroupFiles.h"

#include "media/SubtitlesService.h"
#include "state/SessionKey.h"

#include <QFileInfo>

namespace norvelin {

namespace {

// The video whose work a session key holds, as far as its group files' names go: the file the key
// names, or for an interrupted import the file picked, whose base name and extension the key begins with.
VideoMetadata videoOfSession(const QString& key) {
    VideoMetadata video;
    if (isProvisionalSessionKey(key)) {
        const QStringList parts = key.split(QLatin1Char('|'));
        if (parts.size() < 3) return video;
        video.fileType = parts[2];
        video.fileName = video.fileType.isEmpty() ? parts[1] : parts[1] + QLatin1Char('.') + video.fileType;
    } else {
        const QFileInfo file(sessionKeyFilePath(key));
        video.fileName = file.fileName();
        video.fileType = file.suffix().toLower();
    }
    return video;
}

// One video's group files share all but the group's id: the name with the null id stands for them all.
QString groupFilesPattern(const VideoMetadata& video) { return SubtitlesService::groupSubtitleFileName(QUuid(), video); }

} // namespace

QSet<QString> groupFileNamesOfOtherVideos(const QString& clipFileName, const QStringList& sessionKeys,
                                          const StoredSessionReader& readSession) {
    VideoMetadata clip;
    clip.fileName = clipFileName;
    clip.fileType = QFileInfo(clipFileName).suffix().toLower();
    const QString clipPattern = groupFilesPattern(clip);
    QSet<QString> names;
    for (const QString& key : sessionKeys) {
        const VideoMetadata video = videoOfSession(key);
        if (video.fileName.isEmpty() || video.fileName == clipFileName || groupFilesPattern(video) != clipPattern) continue;
        if (const std::optional<VideoWorkSession> session = readSession(key))
            for (const SubtitleGroup& group : session->subtitleGroups)
                names.insert(SubtitlesService::groupSubtitleFileName(group.id, video));
    }
    return names;
}

} // namespace norvelin
