#pragma once
#include "model/SubtitleGroup.h"
#include "model/VideoMetadata.h"

#include <QFuture>
#include <QString>
#include <QUuid>

#include <expected>

namespace norvelin {

// Subtitle data that does not live in the session store: the ASS file that mirrors each subtitle group
// in the application data folder. Every group of a video has one file, `<stem>-<UUID>.ass`, where the
// stem is the video's file name with every ".<fileType>" taken out; renaming a group keeps its file.
class SubtitlesService {
public:
    // The path of a group's file in the data folder (the folder is created when missing).
    static std::expected<QString, QString> groupSubtitleFilePath(const QUuid& groupId, const VideoMetadata& video);
    // The file name alone, from the naming rule.
    static QString groupSubtitleFileName(const QUuid& groupId, const VideoMetadata& video);

    // Encodes the group's document as ASS (whatever its format) and replaces the group's file durably.
    // The error is a readable sentence; the session store is never touched here.
    static std::expected<void, QString> saveGroupSubtitleFile(const SubtitleGroup& group, const VideoMetadata& video);
    // The same, off the GUI thread: a long group is not encoded and written while the window waits.
    static QFuture<std::expected<void, QString>> saveGroupSubtitleFileAsync(const SubtitleGroup& group,
                                                                             const VideoMetadata& video);
    // Removes the group's file; no file is success.
    static std::expected<void, QString> removeGroupSubtitleFile(const QUuid& groupId, const VideoMetadata& video);
};

} // namespace norvelin
