#pragma once
#include "media/MediaError.h"
#include "model/SubtitleGroup.h"
#include "model/VideoMetadata.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace norvelin {

// One subtitle file to add to an exported video.
struct ExportSubtitleStream {
    QString url; // a local path
    QString title;
    std::optional<QString> languageCode;
};

// One report of an export run.
struct FFmpegOutput {
    QString outTimeMs;               // as ffmpeg wrote it (microseconds); "100" in the final report
    std::optional<QString> resource; // the exported file, in the final report
};

enum class ExportContainerKind { generic, quickTime, subRip };

// One export run. Signals arrive queued in the thread that started it:
// started, progress..., then finished or error; nothing follows the final one.
class ExportJob : public QObject {
    Q_OBJECT
signals:
    void started();
    void progress(const norvelin::FFmpegOutput& output);
    void finished(const norvelin::FFmpegOutput& output);
    // ffmpeg's error output or why it could not run; none when that output is unreadable.
    void error(const std::optional<QString>& description);

private:
    friend class ExportMux;
    ExportJob() = default;
};

// The export mux of MediaToolService, kept in its own type for readability.
class ExportMux {
public:
    static QString sanitizeFileName(const QString& name);
    static ExportContainerKind containerKind(const QString& extension);
    // ISO 639-2 (bibliographic) for a two-letter code: MP4 drops other codes, Matroska expects it.
    static QString exportLanguageCode(const QString& code);
    // The localised reason this output cannot hold the groups, or none when it can.
    static std::optional<QString> exportRefusal(const QString& outputPath, qsizetype subtitleCount);
    // Writes the group as a styled ASS file in the data folder.
    static MediaResult<ExportSubtitleStream> writeSubtitleStreamFile(const VideoMetadata& video,
                                                                     const SubtitleGroup& group);
    // sourceSubtitleCodecs: codec names of the source's subtitle streams, in order (may be empty).
    static QStringList buildExportArguments(const QString& sourcePath, const QList<ExportSubtitleStream>& subtitles,
                                            int existingSubtitleCount, const QString& outputPath,
                                            const QStringList& fonts, const QStringList& sourceSubtitleCodecs = {});
    static FFmpegOutput parseExportProgress(const QString& text);
    // Exports from the original when the video is a playback proxy whose original is still in place.
    static std::shared_ptr<ExportJob> exportWithSubtitles(const VideoMetadata& video,
                                                          const QList<ExportSubtitleStream>& subtitles,
                                                          const QString& outputPath, const QStringList& fonts);
};

} // namespace norvelin

Q_DECLARE_METATYPE(norvelin::FFmpegOutput)
