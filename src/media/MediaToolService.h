#pragma once
#include "foundation/DurableFile.h"
#include "media/FFProbeResult.h"
#include "media/MediaError.h"
#include "model/VideoMetadata.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

namespace norvelin {

enum class MediaTool { ffmpeg, ffprobe };
QString toolName(MediaTool tool);

struct ToolRunOptions {
    std::optional<double> timeLimitSeconds; // none: no limit
    std::stop_token stop;                   // cancellation: terminate, then kill after the grace period
    // Standard output chunks as they arrive (on the calling thread); they are also collected.
    std::function<void(const QByteArray&)> onStandardOutput;
};

// Time limits of the two preview attempts, in seconds. A stream copy that takes long gives way to the
// re-encode; the re-encode has none: it is at most a minute of the video, which a busy machine cuts
// slowly but cuts (a cancel stops it).
struct PreviewLimits {
    double streamCopy = 8;
    std::optional<double> reencode;
};

// Runs Debian's ffmpeg and ffprobe as child processes: argument lists, never a shell, standard
// input on the null device. Every run blocks the calling thread, which must never be the GUI
// thread: callers run them as a BackgroundJob. Runs on different threads may overlap.
class MediaToolService {
public:
    // /usr/bin/ffmpeg and /usr/bin/ffprobe, or NORVELIN_FFMPEG / NORVELIN_FFPROBE, or a path set
    // here (tests put fake tools in place). An empty path restores the default.
    static void setToolPath(MediaTool tool, const QString& path);
    // The executable's path, whether or not it is installed: a run of a missing tool fails with
    // missingToolMessage as its LaunchError.
    static QString toolPath(MediaTool tool);
    // The first of ffmpeg and ffprobe that is not installed where toolPath points.
    static std::optional<MediaTool> missingTool();
    // "ffprobe is not installed…" with the command that installs it, in the interface language.
    static QString missingToolMessage(MediaTool tool);

    // A terminated tool that is still running after this long is killed.
    static std::chrono::milliseconds killGracePeriod();
    static void setKillGracePeriod(std::chrono::milliseconds grace);

    // Failures: domain = the tool's name; description = the meaningful line of standard error, or
    // "Erro desconhecido" when it is not UTF-8.
    static MediaResult<QByteArray> runToolSync(MediaTool tool, const QStringList& arguments,
                                               const ToolRunOptions& options = {});
    // Failures: domain = commandName; description = the meaningful line of standard error, or
    // "Unknown ffmpeg error".
    static MediaResult<QByteArray> runProcess(const QString& executable, const QString& commandName,
                                              const QStringList& arguments, const ToolRunOptions& options = {});
    static MediaResult<QByteArray> runToolWithTimeout(const QString& executable, const QString& commandName,
                                                      const QStringList& arguments, std::optional<double> limitSeconds,
                                                      std::stop_token stop = {});

    // Every run of ffmpeg or ffprobe goes without the version banner and with "-v error" (unless
    // the arguments choose a level), so its error output holds only the reason of a failure.
    static QStringList quietArguments(const QStringList& arguments);
    // The line of a tool's error output that says why it failed: the last one that is not part of
    // the banner or a closing "Conversion failed!". A failed run's ToolError carries this line. The
    // run's arguments (its files' paths) are kept whole in it, line breaks in their names and all.
    static QString meaningfulErrorLine(const QString& errorOutput, const QStringList& arguments = {});

    // Probing. The probe runs with "-v error" so a failure carries ffprobe's reason.
    static constexpr double probeTimeLimit = 120;
    static QStringList probeArguments(const QString& path);
    static MediaResult<FFProbeResult> probe(const QString& path, std::stop_token stop = {});
    static MediaResult<double> probeDuration(const QString& path, std::stop_token stop = {});
    static double durationSeconds(const FFProbeResult& probe); // format duration, 0 when unreadable
    // The probe with its sound and picture streams' ends where the file's container does not give them
    // (a Matroska file written to a pipe has no stream's DURATION tag): the end of each one's last
    // packet, read from shortly before the end of the file, and from further back only where a stream
    // has no packet there. They stay unknown where no window up to lastPacketsWidestWindow seconds
    // shows them, where the file gives no length, where the read fails, and where its packets stop well
    // before the length it gives (a file cut short, whose last packets end where its data stops and not
    // where its streams do). Reads nothing when no end is missing.
    static constexpr double lastPacketsFirstWindow = 60;
    static constexpr double lastPacketsWidestWindow = 600;
    static constexpr double lastPacketsTimeLimit = 60; // each read's
    static QStringList lastPacketsArguments(const QString& path, double fromSeconds);
    static FFProbeResult withStreamEnds(const QString& path, FFProbeResult probe, std::stop_token stop = {});
    static QStringList countSubtitleArguments(const QString& path);
    // Never fails: any failure of the run gives recordedCount.
    static int countSubtitleStreams(const QString& videoPath, int recordedCount, double limitSeconds = 10);
    static int countSubtitleStreams(const VideoMetadata& video);
    static int countSubtitleLines(const QByteArray& output);

    // Extraction. maxSeconds: only the start of the stream (none: all of it).
    static QStringList extractAudioArguments(const QString& videoPath, int streamIndex, const QString& outputPath,
                                             bool filterNonSpeech, std::optional<double> maxSeconds = std::nullopt);
    static MediaResult<QString> extractAudio(const QString& videoPath, int streamIndex, const QString& outputPath,
                                             bool filterNonSpeech, std::stop_token stop = {},
                                             std::optional<double> maxSeconds = std::nullopt);
    static constexpr double subtitleExtractionTimeLimit = 600;
    // formatName: "ass", "srt" (or anything else, which ffmpeg refuses).
    static QStringList extractSubtitleArguments(const QString& videoPath, int streamIndex, const QString& formatName);
    static MediaResult<QByteArray> extractSubtitleStream(const QString& videoPath, int streamIndex,
                                                         const QString& formatName, std::stop_token stop = {},
                                                         std::function<void(const QByteArray&)> onBytes = {});
    // onBytes: the output as it arrives (on the calling thread), to read it while ffmpeg still runs.
    static MediaResult<QByteArray> extractSubtitleStream(const QString& videoPath, int streamIndex, SubtitleCodec codec,
                                                         std::stop_token stop = {},
                                                         std::function<void(const QByteArray&)> onBytes = {});

    // Preview clip and playback proxy. (The export mux is ExportMux.)
    static QString formatSeconds(double seconds); // shortest round-trip text, always with a fraction
    static QString previewTemporaryPath(const QString& destination);
    // Whether a file is a preview clip or a playback copy a killed run left unfinished
    // ("<file>.tmp.mp4"). A video may have such a name too.
    static bool isUnfinishedClipName(const QString& fileName);
    static QStringList previewCopyArguments(const QString& source, double seconds, const QString& output);
    static QStringList previewEncodeArguments(const QString& source, double seconds, const QString& output,
                                              const FFProbeStream* video = nullptr);
    // How a picture's colours are read: its matrix (as the scale filter and as the stream tag name it),
    // primaries and transfer. From the stream's own tags; what they leave out is what players take a
    // picture of its height for (BT.601 up to 576 lines, with PAL's primaries at 576; BT.709 above).
    struct PictureColours {
        QString scaleMatrix, matrix, primaries, transfer;
        bool operator==(const PictureColours&) const = default;
    };
    static PictureColours pictureColours(const FFProbeStream& video);
    // video: the source's picture stream; the picture made keeps its colours (none known: it is untagged).
    static QStringList proxyArguments(const QString& source, const QString& destination,
                                      const FFProbeStream* video = nullptr);
    static QStringList proxyProgressArguments(const QString& source, const QString& destination,
                                              const FFProbeStream* video = nullptr);
    static MediaResult<QString> createPreviewClip(const QString& source, const QString& destination, double seconds,
                                                  std::stop_token stop = {}, PreviewLimits limits = {});
    // The proxy of a source in the data folder: "<base>-<content key>-norvelin.mp4".
    static MediaResult<QString> proxyPath(const QString& source);
    static constexpr double proxyTimeLimit = 120;
    static MediaResult<QString> ensurePlaybackProxy(const QString& source, std::stop_token stop = {},
                                                    double limitSeconds = proxyTimeLimit);
    using ProgressCallback = std::function<void(double)>;
    static MediaResult<QString> prepareFullPlaybackProxy(const QString& source, double knownDuration,
                                                         const ProgressCallback& onProgress, std::stop_token stop = {});
    static MediaResult<QString> transcodeWithProgress(const QString& source, const QString& destination,
                                                      double totalSeconds, const ProgressCallback& onProgress,
                                                      std::stop_token stop = {});
    // The original a proxy was made from, when it is still in place and unchanged.
    static std::optional<QString> proxySource(const QString& proxy);
    // The original a proxy names when it no longer stands for it: gone, unreadable or changed since the
    // proxy was made (a card pulled out, another put in). None for a file that is no proxy, or whose original is there.
    static std::optional<QString> unreachableProxySource(const QString& proxy);
    // Beside a file made from another (a playback copy, a preview clip), "<file>.source.json" names the
    // file it was made from.
    static QString sourceRecordPath(const QString& file);
    // `contentKey`: the source's content key, when the maker read it.
    static DurableWriteResult recordSource(const QString& file, const QString& source, const QString& contentKey = {});
    // The file the record names; none without a readable record.
    static std::optional<QString> recordedSource(const QString& file);
    // The content key the record gives its source; empty when it gives none.
    static QString recordedContentKey(const QString& file);
    // Both, from one read of the record; empty where it gives none.
    struct SourceRecord {
        QString source;
        QString contentKey;
    };
    static SourceRecord sourceRecord(const QString& file);

    static bool isUsableFile(const QString& path);
    static std::optional<double> parseProgressLine(const QString& line, double totalSeconds);
    static std::optional<double> parseClockTime(const QString& text);
};

// Forwards only rising progress: 0 first, then values below 1, then a single 1.0.
class ProgressReporter {
public:
    explicit ProgressReporter(MediaToolService::ProgressCallback handler) : m_handler(std::move(handler)) {}
    void report(double fraction);

private:
    double m_lastReported = -1;
    MediaToolService::ProgressCallback m_handler;
};

} // namespace norvelin
