#pragma once
#include "media/MediaError.h"
#include "model/SubtitleGroup.h"
#include "model/VideoMetadata.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace norvelin {

// One subtitle file to add to an exported video.
struct ExportSubtitleStream {
    QString url; // a local path: the styled ASS script
    QString title;
    std::optional<QString> languageCode;
    // SubRip of the group's plain text and times, for containers that keep no styles; empty: none.
    QString plainTextPath;
};

struct FFProbeResult;

// A file attached to the source (a font), in the source's attachment order.
struct SourceAttachment {
    QString fileName;
    QByteArray sha256; // of its content; empty when not known
};

// One report of an export run.
struct FFmpegOutput {
    QString outTimeMs;               // as ffmpeg wrote it (microseconds); "100" in the final report
    std::optional<QString> resource; // the exported file, in the final report
};

enum class ExportContainerKind { generic, quickTime, subRip };

// What an export of a playback copy does when the original it was made from is out of reach: refuse, or
// export the copy's re-encoded picture, as the user chose knowingly.
enum class MissingOriginal { refuse, exportTheCopy };

// One export run. Signals arrive queued in the thread that started it:
// started, progress..., then finished or error; nothing follows the final one.
class ExportJob : public QObject {
    Q_OBJECT
public:
    ExportJob() = default;

signals:
    void started();
    void progress(const norvelin::FFmpegOutput& output);
    void finished(const norvelin::FFmpegOutput& output);
    // ffmpeg's error output or why it could not run; none when that output is unreadable.
    void error(const std::optional<QString>& description);
};

// The export mux of MediaToolService, kept in its own type for readability.
class ExportMux {
public:
    // Run on the pool, for tests to follow or hold an export back: `releasing` once the run's end is
    // decided, just before the record of its temporary file is removed.
    struct Probes {
        std::function<void()> releasing;
    };

    static QString sanitizeFileName(const QString& name);
    static ExportContainerKind containerKind(const QString& extension);
    // ISO 639-2 (bibliographic) for a two-letter code: MP4 drops other codes, Matroska expects it.
    static QString exportLanguageCode(const QString& code);
    // The localised reason this output cannot hold the groups or the source's streams (an empty
    // list: streams not known, left to ffmpeg), or none when it can.
    static std::optional<QString> exportRefusal(const QString& outputPath, qsizetype subtitleCount,
                                                const QList<ContainerStream>& sourceStreams = {});
    // The localised refusal when the output is one of the export's own inputs under any spelling.
    static std::optional<QString> sameFileRefusal(const QString& outputPath, const QStringList& inputs);
    // Whether two paths name one file: the same inode when both exist, else the same clean path.
    static bool isSameFile(const QString& a, const QString& b);

    // Every stream of a probed file, for the video record.
    static ContainerLayout containerLayout(const QString& path, const FFProbeResult& probe);

    // Writes the group as a styled ASS file in the data folder, and beside it its plain-text SubRip.
    static MediaResult<ExportSubtitleStream> writeSubtitleStreamFile(const VideoMetadata& video,
                                                                     const SubtitleGroup& group);
    // The group's plain text and times as SubRip: line breaks kept, blank lines (which end a cue) and
    // empty cues dropped.
    static QByteArray plainSubRip(const SubtitleGroup& group);
    // That SubRip as ffmpeg must read it to make MP4 timed text: a caption line that ffmpeg would take
    // for a cue's number or times ("12", "00:00:01,000 --> ...") starts with an empty tag, which its
    // decoder drops.
    static QByteArray timedTextSubRip(const QByteArray& plainSubRip);

    // How long, in seconds, ffmpeg's muxer may hold packets back to interleave them: the whole source
    // when it is small, otherwise as much of it as a fixed memory budget holds (at least ffmpeg's own 10 s);
    // none when the size or the length is not known.
    static std::optional<qint64> interleaveSeconds(qint64 sourceBytes, double durationSeconds);
    // sourceStreams: every stream of the source in file order (may be empty when not known, and then
    // existingSubtitleCount counts its subtitle streams). A font whose content the source already carries
    // (sourceAttachments) is not attached again; one whose name a kept attachment has gets another name.
    // interleaveSeconds: see interleaveSeconds(); none
    // leaves ffmpeg's window.
    static QStringList buildExportArguments(const QString& sourcePath, const QList<ExportSubtitleStream>& subtitles,
                                            const QList<ContainerStream>& sourceStreams, int existingSubtitleCount,
                                            const QString& outputPath, const QStringList& fonts,
                                            std::optional<qint64> interleaveSeconds = std::nullopt,
                                            const QList<SourceAttachment>& sourceAttachments = {});
    // Where ffmpeg writes before the finished file is moved onto the chosen name: a hidden name in
    // the same folder, with the same extension so ffmpeg picks the same container.
    static QString temporaryOutputPath(const QString& outputPath);
    static FFmpegOutput parseExportProgress(const QString& text);
    // The original the video's playback copy was made from, when the export cannot reach it (see
    // MediaToolService::unreachableProxySource); none when the export reads the video's full content.
    static std::optional<QString> unreachableOriginal(const VideoMetadata& video);
    // The localised refusal of an export whose original is out of reach.
    static QString unreachableOriginalRefusal(const QString& original);
    // Exports from the original when the video is a playback proxy; from the proxy only when that
    // original is out of reach and `missing` says so. The streams come from the video record; the
    // source is probed only when the record has none for it. A file already at outputPath stays
    // untouched unless the export succeeds.
    static std::shared_ptr<ExportJob> exportWithSubtitles(const VideoMetadata& video,
                                                          const QList<ExportSubtitleStream>& subtitles,
                                                          const QString& outputPath, const QStringList& fonts,
                                                          MissingOriginal missing = MissingOriginal::refuse,
                                                          Probes probes = {});
};

} // namespace norvelin

Q_DECLARE_METATYPE(norvelin::FFmpegOutput)
