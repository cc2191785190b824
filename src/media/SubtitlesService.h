#pragma once
#include "media/MediaError.h"
#include "model/SubtitleError.h"
#include "model/SubtitleGroup.h"
#include "model/SubtitleTemplate.h"
#include "model/VideoMetadata.h"

#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>

namespace norvelin {

// Why an embedded stream could not be loaded: the extraction failed (or timed out), or the bytes did
// not decode in the stream's format.
// (Kept free of the media error type: this header is read beside the storage layer's own errors.)
struct EmbeddedSubtitleError {
    enum class Kind { extraction, decoding };
    Kind kind = Kind::extraction;
    std::optional<SubtitleError> codecError; // decoding
    QString reason;                          // extraction: the tool's message
    QString description() const;
};

// Subtitle data that does not live in the session store: embedded streams of the open video read into
// documents, the templates whose font can be drawn, and the ASS file that mirrors each subtitle group
// in the application data folder. Every group of a video has one file, `<stem>-<UUID>.ass`, where the
// stem is the video's file name with every ".<fileType>" taken out, cut so the name fits the file
// name limit; renaming a group keeps its file.
class SubtitlesService {
public:
    using LoadResult = std::expected<SubtitleDocument, EmbeddedSubtitleError>;
    // Whether a font family can be drawn.
    using FontCheck = std::function<bool(const QString& family)>;

    // Extracts one subtitle stream with ffmpeg (within the extraction time limit) and decodes it with
    // the codec of the stream's format; an unknown format fails after the extraction. Blocks: never
    // call it on the GUI thread.
    static LoadResult loadEmbeddedSubtitle(const QString& videoPath, const SubtitleStream& stream);

    // The built-in templates whose font family is installed or shipped, in their built-in order.
    // Nothing is cached: a font registered later is seen by the next call.
    static QList<SubtitleTemplate> availableTemplates(const FontCheck& hasFont = {});
    static bool isFontAvailable(const QString& family);

    // The path of a group's file in the data folder (the folder is created when missing).
    static MediaResult<QString> groupSubtitleFilePath(const QUuid& groupId, const VideoMetadata& video);
    // The file name alone, from the naming rule.
    static QString groupSubtitleFileName(const QUuid& groupId, const VideoMetadata& video);
    // The group files in the folder of the video with that file name (its type is its extension in
    // lower case, as the import records it); links are never listed.
    static QStringList groupSubtitleFiles(const QString& folder, const QString& videoFileName);

    // Encodes the group's document as ASS (whatever its format) and replaces the group's file durably.
    // The session store is never touched here.
    static MediaResult<void> saveGroupSubtitleFile(const SubtitleGroup& group, const VideoMetadata& video);
    // Removes the group's file; no file is success.
    static MediaResult<void> removeGroupSubtitleFile(const QUuid& groupId, const VideoMetadata& video);
    // Whether a file in the data folder is an unfinished write of a subtitle file kept there: a group's
    // file, or the ASS and SubRip an export writes from a group.
    static bool isUnfinishedWriteName(const QString& fileName);
};

} // namespace norvelin
