#include "media/MediaToolService.h"

#include "foundation/CrashReporter.h"
#include "foundation/Localization.h"
#include "foundation/SchedulingPolicy.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <mutex>
#include <sys/prctl.h>
#include <unistd.h>

namespace norvelin {

namespace {

constexpr int pollIntervalMs = 50;

std::mutex toolPathMutex;
QString toolPathOverride[2];
std::atomic<qint64> killGraceMs{3000};

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

struct RawRun {
    QStringList arguments;
    bool launched = false;
    QString launchError;
    bool timedOut = false;
    bool cancelled = false;
    int exitCode = 0;
    bool crashed = false;
    QByteArray out;
    QByteArray err;

    bool succeeded() const { return launched && !timedOut && !cancelled && !crashed && exitCode == 0; }
};

void stopChild(QProcess& process) {
    process.terminate();
    if (process.waitForFinished(int(killGraceMs.load()))) return;
    // The tool ignored the terminate request: no run may hang for ever.
    process.kill();
    process.waitForFinished(-1);
}

// ffmpeg and ffprobe, wherever they are installed or overridden.
bool isMediaTool(const QString& program) {
    const QString name = QFileInfo(program).fileName();
    if (name == QLatin1String("ffmpeg") || name == QLatin1String("ffprobe")) return true;
    std::lock_guard lock(toolPathMutex);
    return (!toolPathOverride[0].isEmpty() && toolPathOverride[0] == program)
           || (!toolPathOverride[1].isEmpty() && toolPathOverride[1] == program)
           || program == qEnvironmentVariable("NORVELIN_FFMPEG") || program == qEnvironmentVariable("NORVELIN_FFPROBE");
}

// The tool whose executable a program is, when it is ffmpeg or ffprobe and not installed.
std::optional<MediaTool> missingMediaTool(const QString& program) {
    if (!isMediaTool(program) || QFileInfo(program).isFile()) return std::nullopt;
    for (const MediaTool tool : {MediaTool::ffmpeg, MediaTool::ffprobe})
        if (MediaToolService::toolPath(tool) == program) return tool;
    return QFileInfo(program).fileName() == QLatin1String("ffprobe") ? MediaTool::ffprobe : MediaTool::ffmpeg;
}

// A name with a line break, cut where its output is split into lines, would leave a piece no report's
// scrubber knows for a path: such names are known to the crash reports before the tool runs.
// No static object here: a run on a worker may come while the process exits and its statics are gone.
void rememberPathsWithBreaks(const QStringList& arguments) {
    const auto isBreak = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
    };
    for (const QString& argument : arguments)
        if (std::any_of(argument.cbegin(), argument.cend(), isBreak)) CrashReporting::rememberPath(argument);
}

RawRun runChild(const QString& program, const QStringList& arguments, const ToolRunOptions& options) {
    RawRun run;
    run.arguments = arguments;
    rememberPathsWithBreaks(arguments);
    if (const auto missing = missingMediaTool(program)) {
        run.launchError = MediaToolService::missingToolMessage(*missing);
        return run;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(isMediaTool(program) ? MediaToolService::quietArguments(arguments) : arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    // The tool dies with the thread that started it. That thread waits below until the tool has
    // ended, so only the app's own death (kill -9 included) can end it first. It runs as background
    // work, a batch process, whichever thread started it: its threads never take the GUI thread's
    // processor when they wake.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        applySchedulingPolicy(SchedulingPolicy::batch);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127); // the app died before the request took effect
    });
    process.start();
    if (!process.waitForStarted(-1)) {
        run.launchError = process.errorString();
        return run;
    }
    run.launched = true;
    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = options.timeLimitSeconds ? qint64(*options.timeLimitSeconds * 1000.0) : -1;
    auto drain = [&] {
        const QByteArray chunk = process.readAllStandardOutput();
        if (!chunk.isEmpty()) {
            run.out += chunk;
            if (options.onStandardOutput) options.onStandardOutput(chunk);
        }
        run.err += process.readAllStandardError();
    };
    for (;;) {
        // A reader of the output gets each chunk as it comes, not once a poll interval.
        if (options.onStandardOutput) process.waitForReadyRead(pollIntervalMs);
        else if (process.waitForFinished(pollIntervalMs)) break;
        if (process.state() == QProcess::NotRunning) break;
        drain();
        if (options.stop.stop_requested()) {
            run.cancelled = true;
            break;
        }
        if (limitMs >= 0 && clock.elapsed() >= limitMs) {
            run.timedOut = true;
            break;
        }
    }
    if (run.cancelled || run.timedOut) stopChild(process);
    drain();
    run.exitCode = process.exitCode();
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    return run;
}

// The meaningful line of a failed run's output, with the run's own arguments kept whole; none when the
// output is not UTF-8.
std::optional<QString> errorLineOf(const RawRun& run, const QByteArray& output) {
    return strictUtf8(output).transform(
        [&run](const QString& text) { return MediaToolService::meaningfulErrorLine(text, run.arguments); });
}

// Shared by the asynchronous and time-limited runners.
MediaResult<QByteArray> finishRun(const RawRun& run, const QString& commandName, const ToolRunOptions& options) {
    if (!run.launched) return std::unexpected(MediaError(LaunchError{commandName, run.launchError}));
    if (run.cancelled) return std::unexpected(MediaError(Cancelled{}));
    if (run.timedOut)
        return std::unexpected(
            MediaError(MediaToolProcessError::timedOut(commandName, options.timeLimitSeconds.value_or(0))));
    if (run.crashed || run.exitCode != 0) {
        const auto line = errorLineOf(run, run.err);
        return std::unexpected(MediaError(ToolError{commandName, run.crashed ? -1 : run.exitCode,
                                                    line.value_or(QStringLiteral("Unknown ffmpeg error")), !line}));
    }
    return run.out;
}

} // namespace

QString toolName(MediaTool tool) {
    return tool == MediaTool::ffmpeg ? QStringLiteral("ffmpeg") : QStringLiteral("ffprobe");
}

void MediaToolService::setToolPath(MediaTool tool, const QString& path) {
    std::lock_guard lock(toolPathMutex);
    toolPathOverride[int(tool)] = path;
}

QString MediaToolService::toolPath(MediaTool tool) {
    QString path;
    {
        std::lock_guard lock(toolPathMutex);
        path = toolPathOverride[int(tool)];
    }
    if (path.isEmpty())
        path = qEnvironmentVariable(tool == MediaTool::ffmpeg ? "NORVELIN_FFMPEG" : "NORVELIN_FFPROBE");
    if (path.isEmpty()) path = QStringLiteral("/usr/bin/") + toolName(tool);
    return path;
}

std::optional<MediaTool> MediaToolService::missingTool() {
    for (const MediaTool tool : {MediaTool::ffmpeg, MediaTool::ffprobe})
        if (!QFileInfo(toolPath(tool)).isFile()) return tool;
    return std::nullopt;
}

QString MediaToolService::missingToolMessage(MediaTool tool) {
    // Debian's ffmpeg package holds both tools.
    return localizedFormat(QStringLiteral("O %@ não está instalado, e o Norvelin precisa dele para abrir e exportar "
                                          "vídeos. Instale-o com: sudo apt install ffmpeg"),
                           {toolName(tool)});
}

std::chrono::milliseconds MediaToolService::killGracePeriod() { return std::chrono::milliseconds(killGraceMs.load()); }

void MediaToolService::setKillGracePeriod(std::chrono::milliseconds grace) { killGraceMs = grace.count(); }

MediaResult<QByteArray> MediaToolService::runToolSync(MediaTool tool, const QStringList& arguments,
                                                      const ToolRunOptions& options) {
    const QString name = toolName(tool);
    const RawRun run = runChild(toolPath(tool), arguments, options);
    if (!run.launched) return std::unexpected(MediaError(LaunchError{name, run.launchError}));
    if (run.cancelled) return std::unexpected(MediaError(Cancelled{}));
    if (run.timedOut)
        return std::unexpected(MediaError(MediaToolProcessError::timedOut(name, options.timeLimitSeconds.value_or(0))));
    if (run.crashed || run.exitCode != 0) {
        const auto line = errorLineOf(run, run.err);
        const QString unknown = localized(QStringLiteral("Erro desconhecido"));
        return std::unexpected(MediaError(ToolError{name, run.crashed ? -1 : run.exitCode, line.value_or(unknown), !line}));
    }
    return run.out;
}

MediaResult<QByteArray> MediaToolService::runProcess(const QString& executable, const QString& commandName,
                                                     const QStringList& arguments, const ToolRunOptions& options) {
    return finishRun(runChild(executable, arguments, options), commandName, options);
}

MediaResult<QByteArray> MediaToolService::runToolWithTimeout(const QString& executable, const QString& commandName,
                                                             const QStringList& arguments,
                                                             std::optional<double> limitSeconds, std::stop_token stop) {
    ToolRunOptions options;
    options.timeLimitSeconds = limitSeconds;
    options.stop = stop;
    return runProcess(executable, commandName, arguments, options);
}

QStringList MediaToolService::quietArguments(const QStringList& arguments) {
    QStringList quiet;
    if (!arguments.contains(QLatin1String("-hide_banner"))) quiet << QStringLiteral("-hide_banner");
    if (!arguments.contains(QLatin1String("-v")) && !arguments.contains(QLatin1String("-loglevel")))
        quiet << QStringLiteral("-v") << QStringLiteral("error");
    return quiet + arguments;
}

QString MediaToolService::meaningfulErrorLine(const QString& errorOutput, const QStringList& arguments) {
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    // An argument (a file's path) that holds a line break is set aside before the output is split, and
    // put back into the line picked: split, the line would start inside the name, where nothing says
    // that a path begins. The longest first, as one may hold another.
    QStringList held;
    for (const QString& argument : arguments)
        if (argument.contains(breaks)) held << argument;
    std::sort(held.begin(), held.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    auto mark = [](qsizetype i) { return QChar(0xE000) + QString::number(i) + QChar(0xE001); };
    QString output = errorOutput;
    for (qsizetype i = 0; i < held.size(); ++i) output.replace(held[i], mark(i));
    auto restored = [&](QString line) {
        for (qsizetype i = 0; i < held.size(); ++i) line.replace(mark(i), held[i]);
        return line.left(500);
    };
    static const QRegularExpression banner(QStringLiteral(
        "^(ffmpeg|ffprobe) version |^built with |^configuration: |^lib(avutil|avcodec|avformat|avdevice|avfilter|"
        "swscale|swresample|postproc) +\\d"));
    // "[mp4 @ 0x55d0c0ffee00] " names an internal component by its address: noise to a reader.
    static const QRegularExpression address(QStringLiteral("^\\[[^\\]@]+ @ 0x[0-9a-fA-F]+\\] *"));
    // Closing words and hints that follow the reason without giving it.
    static const QStringList closing{QStringLiteral("Conversion failed!"),
                                     QStringLiteral("To ignore this, add a trailing '?' to the map."),
                                     QStringLiteral("Exiting normally, received signal 15.")};
    QStringList kept;
    for (const QString& raw : output.split(breaks, Qt::SkipEmptyParts)) {
        QString line = raw.trimmed();
        line.remove(address);
        if (!line.isEmpty() && !banner.match(line).hasMatch()) kept << line;
    }
    QStringList reasons = kept;
    reasons.removeIf([](const QString& line) { return closing.contains(line); });
    if (reasons.isEmpty()) return kept.isEmpty() ? QString() : restored(kept.last());
    // "<file>: Invalid argument" after a reason only repeats that the reason was fatal.
    if (reasons.size() > 1 && reasons.last().endsWith(QLatin1String(": Invalid argument"))) reasons.removeLast();
    return restored(reasons.last());
}

// ---- probing

QStringList MediaToolService::probeArguments(const QString& path) {
    return {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"), QStringLiteral("json"),
            QStringLiteral("-show_format"), QStringLiteral("-show_streams"), QFileInfo(path).absoluteFilePath()};
}

MediaResult<FFProbeResult> MediaToolService::probe(const QString& path, std::stop_token stop) {
    ToolRunOptions options;
    options.timeLimitSeconds = probeTimeLimit;
    options.stop = stop;
    auto out = runToolSync(MediaTool::ffprobe, probeArguments(path), options);
    if (!out) return std::unexpected(out.error());
    auto decoded = FFProbeResult::decode(*out);
    if (!decoded) return std::unexpected(decoded.error());
    return *decoded;
}

double MediaToolService::durationSeconds(const FFProbeResult& probe) {
    if (!probe.format.duration) return probe.soundAndPictureEnd().value_or(0);
    return parseStrictDouble(*probe.format.duration).value_or(0);
}

MediaResult<double> MediaToolService::probeDuration(const QString& path, std::stop_token stop) {
    auto result = probe(path, stop);
    if (!result) return std::unexpected(result.error());
    return durationSeconds(*result);
}

namespace {

bool isSoundOrPicture(const FFProbeStream& stream) {
    return stream.codecType == QLatin1String("video") || stream.codecType == QLatin1String("audio");
}

// The end of each stream's last packet, from ffprobe's "stream_index,pts_time,duration_time" lines.
// Packets come in decoding order: a later one may show earlier, so the latest end counts.
std::map<int, double> lastPacketEnds(const QByteArray& lines) {
    std::map<int, double> ends;
    for (const QByteArray& line : lines.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() != 3) continue;
        const auto index = parseStrictInteger(QString::fromLatin1(fields[0]));
        const auto start = parseStrictDouble(QString::fromLatin1(fields[1]));
        if (!index || !start) continue;
        const double end = *start + parseStrictDouble(QString::fromLatin1(fields[2])).value_or(0);
        const auto [at, added] = ends.try_emplace(int(*index), end);
        if (!added) at->second = std::max(at->second, end);
    }
    return ends;
}

// How far before the length a file gives its packets may stop while it still holds all of it.
constexpr double kDataEndSlack = 1;

} // namespace

QStringList MediaToolService::lastPacketsArguments(const QString& path, std::optional<double> fromSeconds) {
    QStringList args{QStringLiteral("-v"), QStringLiteral("error")};
    if (fromSeconds)
        args << QStringLiteral("-read_intervals") << formatSeconds(std::max(0.0, *fromSeconds)) + QLatin1Char('%');
    return args + QStringList{QStringLiteral("-show_entries"), QStringLiteral("packet=stream_index,pts_time,duration_time"),
                              QStringLiteral("-of"), QStringLiteral("csv=p=0"), QFileInfo(path).absoluteFilePath()};
}

MediaResult<FFProbeResult> MediaToolService::probeWithLength(const QString& path, std::stop_token stop) {
    auto probed = probe(path, stop);
    if (!probed || probed->format.duration) return probed;
    return withStreamEnds(path, std::move(*probed), stop);
}

FFProbeResult MediaToolService::withStreamEnds(const QString& path, FFProbeResult probe, std::stop_token stop) {
    const auto endUnsaid = [](const FFProbeStream& s) { return isSoundOrPicture(s) && !s.endSeconds; };
    if (std::ranges::none_of(probe.streams, endUnsaid)) return probe;
    ToolRunOptions options;
    options.timeLimitSeconds = lastPacketsTimeLimit;
    options.stop = stop;
    // A file that gives no length at all (a recording written to a pipe) has no cues to start a read near
    // its end from: all its packets are read, and where they end is where its streams end.
    if (!probe.format.duration) {
        auto out = runToolSync(MediaTool::ffprobe, lastPacketsArguments(path, std::nullopt), options);
        if (!out) return probe;
        const std::map<int, double> ends = lastPacketEnds(*out);
        for (FFProbeStream& s : probe.streams)
            if (endUnsaid(s) && ends.contains(s.index)) s.endSeconds = ends.at(s.index);
        return probe;
    }
    // The length the file gives, which its last packet reaches at least: some writers give the time where
    // it ends (ffmpeg's Matroska writer does), others the time from the first packet.
    const auto length = probe.format.duration.and_then(parseStrictDouble);
    if (!length) return probe;
    const double end = *length;
    // ffprobe starts a window at the video's last key frame before it: the first one holds the video's last
    // packets however long the subtitles run on past them. A sound that ends earlier may need a wider one.
    for (double window = lastPacketsFirstWindow;; window *= 10) {
        const double from = std::max(0.0, end - std::min(window, lastPacketsWidestWindow));
        auto out = runToolSync(MediaTool::ffprobe, lastPacketsArguments(path, from), options);
        if (!out) return probe;
        const std::map<int, double> ends = lastPacketEnds(*out);
        double dataEnd = 0;
        for (const auto& [index, packetEnd] : ends) dataEnd = std::max(dataEnd, packetEnd);
        const bool allShown = std::ranges::all_of(probe.streams, [&](const FFProbeStream& s) {
            return !endUnsaid(s) || ends.contains(s.index);
        });
        if (allShown && dataEnd >= end - kDataEndSlack) {
            for (FFProbeStream& s : probe.streams)
                if (endUnsaid(s)) s.endSeconds = ends.at(s.index);
            return probe;
        }
        if (from <= 0 || window >= lastPacketsWidestWindow) return probe;
    }
}

QStringList MediaToolService::countSubtitleArguments(const QString& path) {
    return {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("s"),
            QStringLiteral("-show_entries"), QStringLiteral("stream=index"), QStringLiteral("-of"),
            QStringLiteral("csv=p=0"), QFileInfo(path).absoluteFilePath()};
}

int MediaToolService::countSubtitleLines(const QByteArray& output) {
    const QString text = strictUtf8(output).value_or(QString());
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    int count = 0;
    for (const QString& line : text.split(breaks, Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty()) ++count;
    return count;
}

int MediaToolService::countSubtitleStreams(const QString& videoPath, int recordedCount, double limitSeconds) {
    auto out = runToolWithTimeout(toolPath(MediaTool::ffprobe), QStringLiteral("ffprobe"),
                                  countSubtitleArguments(videoPath), limitSeconds);
    if (!out) return recordedCount;
    return countSubtitleLines(*out);
}

int MediaToolService::countSubtitleStreams(const VideoMetadata& video) {
    return countSubtitleStreams(video.url.toLocalFile(), int(video.subtitles.size()));
}

// ---- extraction

QStringList MediaToolService::extractAudioArguments(const QString& videoPath, int streamIndex,
                                                    const QString& outputPath, bool filterNonSpeech,
                                                    std::optional<double> maxSeconds) {
    // "-v error" keeps the error output to the reason of a failure, which becomes its description.
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                     QFileInfo(videoPath).absoluteFilePath(), QStringLiteral("-map"),
                     QStringLiteral("0:") + QString::number(streamIndex)};
    if (filterNonSpeech) args << QStringLiteral("-af") << QStringLiteral("highpass=f=200,lowpass=f=3000");
    if (maxSeconds) args << QStringLiteral("-t") << formatSeconds(*maxSeconds);
    args << QStringLiteral("-ar") << QStringLiteral("16000") << QStringLiteral("-ac") << QStringLiteral("1")
         << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le") << QFileInfo(outputPath).absoluteFilePath();
    return args;
}

MediaResult<QString> MediaToolService::extractAudio(const QString& videoPath, int streamIndex,
                                                    const QString& outputPath, bool filterNonSpeech,
                                                    std::stop_token stop, std::optional<double> maxSeconds) {
    ToolRunOptions options;
    options.stop = stop;
    const RawRun run = runChild(toolPath(MediaTool::ffmpeg),
                                extractAudioArguments(videoPath, streamIndex, outputPath, filterNonSpeech, maxSeconds),
                                options);
    const QString domain = QStringLiteral("FFmpeg");
    if (!run.launched) return std::unexpected(MediaError(LaunchError{domain, run.launchError}));
    if (run.cancelled) return std::unexpected(MediaError(Cancelled{}));
    if (run.crashed || run.exitCode != 0) {
        const QByteArray text = run.out.trimmed().isEmpty() ? run.err.trimmed() : run.out;
        const auto line = errorLineOf(run, text);
        const QString unknown = localized(QStringLiteral("Erro desconhecido"));
        return std::unexpected(MediaError(ToolError{domain, run.crashed ? -1 : run.exitCode, line.value_or(unknown), !line}));
    }
    return QFileInfo(outputPath).absoluteFilePath();
}

QStringList MediaToolService::extractSubtitleArguments(const QString& videoPath, int streamIndex,
                                                       const QString& formatName) {
    // On a pipe ffmpeg would flush every packet, one write and one wake-up of the reader per
    // caption; "-flush_packets 0" lets it fill its buffer first. The bytes are the same.
    return {QStringLiteral("-y"), QStringLiteral("-i"), QFileInfo(videoPath).absoluteFilePath(), QStringLiteral("-map"),
            QStringLiteral("0:") + QString::number(streamIndex), QStringLiteral("-flush_packets"), QStringLiteral("0"),
            QStringLiteral("-f"), formatName, QStringLiteral("pipe:1")};
}

MediaResult<QByteArray> MediaToolService::extractSubtitleStream(const QString& videoPath, int streamIndex,
                                                                const QString& formatName, std::stop_token stop,
                                                                std::function<void(const QByteArray&)> onBytes) {
    // A playback proxy carries no subtitle streams: read them from its original.
    const QString input = proxySource(videoPath).value_or(videoPath);
    ToolRunOptions options;
    options.timeLimitSeconds = subtitleExtractionTimeLimit;
    options.stop = stop;
    options.onStandardOutput = std::move(onBytes);
    return runToolSync(MediaTool::ffmpeg, extractSubtitleArguments(input, streamIndex, formatName), options);
}

MediaResult<QByteArray> MediaToolService::extractSubtitleStream(const QString& videoPath, int streamIndex,
                                                                SubtitleCodec codec, std::stop_token stop,
                                                                std::function<void(const QByteArray&)> onBytes) {
    return extractSubtitleStream(videoPath, streamIndex, toString(codec), stop, std::move(onBytes));
}

} // namespace norvelin
