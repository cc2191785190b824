#include "media/ExportMux.h"

#include "foundation/AppFileSystem.h"
#include "foundation/BackgroundJob.h"
#include "foundation/DurableFile.h"
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/PendingOutputFile.h"
#include "formats/BurnInScript.h"
#include "formats/SRTCodec.h"
#include "media/MediaThreads.h"
#include "media/MediaToolService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace norvelin {

namespace {

QString absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// The finished file takes the chosen name in one step, so a failed export never leaves a part of a
// video where the user's file was. It is not forced to the disk first: the bare ffmpeg command does
// not do that either and it would cost a fifth of the mux; ext4 flushes a file renamed over another
// before the rename itself commits.
std::expected<void, QString> moveIntoPlace(const QString& temporary, const QString& destination) {
    const QByteArray from = QFile::encodeName(temporary), to = QFile::encodeName(destination);
    if (::rename(from.constData(), to.constData()) != 0) {
        const int error = errno;
        ::unlink(from.constData());
        return std::unexpected(
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(destination), QString::fromLocal8Bit(std::strerror(error))));
    }
    return {};
}

} // namespace

QByteArray ExportMux::plainSubRip(const SubtitleGroup& group) {
    // Players take a SubRip file's cues in the file's order: the cues go by time, however the list runs
    // (a caption added later may start first); cues that start together keep the list's order.
    QList<const SubtitleEvent*> byTime;
    byTime.reserve(group.document.events.size());
    for (const SubtitleEvent& event : group.document.events) byTime.append(&event);
    std::stable_sort(byTime.begin(), byTime.end(),
                     [](const SubtitleEvent* a, const SubtitleEvent* b) { return a->start < b->start; });
    QByteArray out;
    qint64 number = 0;
    for (const SubtitleEvent* cue : byTime) {
        const SubtitleEvent& event = *cue;
        QString text = event.text.plainText();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QStringList lines;
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty()) lines.append(line);
        if (lines.isEmpty()) continue;
        out += QByteArray::number(++number) + '\n';
        out += SRTCodec::formatTime(event.start).toUtf8() + " --> " + SRTCodec::formatTime(event.end).toUtf8() + '\n';
        out += lines.join(QLatin1Char('\n')).toUtf8() + "\n\n";
    }
    return out;
}

QByteArray ExportMux::timedTextSubRip(const QByteArray& plain) {
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    QByteArrayList cues = plain.split('\n');
    // Cue by cue: a number line, a times line, text lines, a blank line.
    bool inText = false;
    int position = 0;
    for (QByteArray& line : cues) {
        if (line.isEmpty()) {
            inText = false;
            position = 0;
            continue;
        }
        if (++position > 2) inText = true;
        if (!inText) continue;
        const QString text = QString::fromUtf8(line);
        // ffmpeg's reader takes such a line for a cue's number or times; an empty tag, which its decoder
        // drops, keeps it text.
        if (text.contains(QLatin1String("-->")) || number.match(text).hasMatch()) line.prepend("<font></font>");
    }
    return cues.join('\n');
}

MediaResult<ExportSubtitleStream> ExportMux::writeSubtitleStreamFile(const VideoMetadata& video,
                                                                     const SubtitleGroup& group) {
    QString base = video.fileName;
    if (!video.fileType.isEmpty()) base.remove(QLatin1Char('.') + video.fileType, Qt::CaseSensitive);
    QString stem = base + QLatin1Char('-') + sanitizeFileName(group.name);
    const QString tail = QLatin1Char('-') + group.id.toString(QUuid::WithoutBraces).toUpper();
    // A file name holds at most 255 bytes, and the durable write's temporary name 7 more: long video and
    // group names are shortened, the id keeps the name unique.
    stem = AppFileSystem::shortenedName(stem, 255 - 7 - QFile::encodeName(tail + QStringLiteral(".ass")).size());
    const auto [playResX, playResY] = burnInPlayResolution(video.width, video.height);
    auto dir = AppFileSystem::appDataDirectory();
    if (!dir) return std::unexpected(MediaError(MediaFileError{dir.error().description}));
    const QString path = QDir(*dir).filePath(stem + tail + QStringLiteral(".ass"));
    if (auto written = writeFileDurably(path, makeBurnInScript(group, playResX, playResY).toUtf8()); !written)
        return std::unexpected(MediaError(written.error()));
    // Written as every other file: a link planted at the name is replaced, never followed.
    const QString plainPath = QDir(*dir).filePath(stem + tail + QStringLiteral(".srt"));
    if (auto written = writeFileDurably(plainPath, plainSubRip(group)); !written)
        return std::unexpected(MediaError(written.error()));
    return ExportSubtitleStream{path, group.name, group.languageCode, plainPath};
}

QString ExportMux::temporaryOutputPath(const QString& outputPath) {
    return PendingOutputFile::temporaryPathFor(outputPath);
}

FFmpegOutput ExportMux::parseExportProgress(const QString& text) {
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("out_time_ms="))) {
            QString value = line;
            value.remove(QStringLiteral("out_time_ms="));
            return FFmpegOutput{value, std::nullopt};
        }
    }
    return FFmpegOutput{QStringLiteral("0"), std::nullopt};
}

namespace {

// ffmpeg's last line on a full disk often names only the stream it failed on ("Error initializing
// output stream 0:3 --"): the space left where the file was being written tells, read before the
// unfinished file is removed.
bool isShortOfSpace(const QString& temporary) {
    const auto available = AppFileSystem::availableBytes(QFileInfo(temporary).absolutePath());
    return available && *available < AppFileSystem::freeSpaceReserve;
}

bool isDiskFull(const QString& toolMessage, const QString& temporary) {
    return toolMessage.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive) ||
           isShortOfSpace(temporary);
}

// Our own writes say so by their kind, in whatever language the system's message is.
bool isDiskFull(const DurableWriteError& error, const QString& temporary) {
    return error.kind == DurableWriteError::Kind::noSpace || isShortOfSpace(temporary);
}

// The fonts attached to the source, with the hash of each one's content, so the export attaches no font twice.
QList<SourceAttachment> probeAttachments(const QString& source) {
    auto run = MediaToolService::runProcess(
        MediaToolService::toolPath(MediaTool::ffprobe), QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("t"),
         QStringLiteral("-show_data_hash"), QStringLiteral("SHA256"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=index,extradata_hash:stream_tags=filename"), QStringLiteral("-of"), QStringLiteral("json"),
         absolute(source)});
    QList<SourceAttachment> out;
    if (!run) return out;
    for (const QJsonValue& stream : QJsonDocument::fromJson(*run).object().value(QStringLiteral("streams")).toArray()) {
        const QString hash = stream[QStringLiteral("extradata_hash")].toString();
        out.append({stream[QStringLiteral("tags")][QStringLiteral("filename")].toString(),
                    hash.startsWith(QLatin1String("SHA256:")) ? hash.mid(7).toLower().toLatin1() : QByteArray()});
    }
    return out;
}

QString diskFullText() {
    return localized(QStringLiteral("O disco está cheio: não há espaço para salvar o vídeo exportado. Libere espaço e exporte de novo."));
}

// What one export run is asked to do.
struct ExportRequest {
    VideoMetadata video;
    QList<ExportSubtitleStream> subtitles;
    QString outputPath;
    QStringList fonts;
    MissingOriginal missing = MissingOriginal::refuse;
};

// How an export run ends: the one report its job gets last.
using ExportOutcome = std::function<void(ExportJob&)>;

ExportOutcome failure(const QString& text) {
    return [text](ExportJob& j) { emit j.error(text); };
}

ExportOutcome success(const QString& outputPath) {
    return [outputPath](ExportJob& j) { emit j.finished(FFmpegOutput{QStringLiteral("100"), absolute(outputPath)}); };
}

// What the export reads: the file whose streams it keeps, and those streams.
struct ExportSource {
    QString path;
    QList<ContainerStream> streams;
};

// The source, or the localised reason the export must not run.
std::expected<ExportSource, QString> exportSource(const ExportRequest& request) {
    const QString videoPath = request.video.url.toLocalFile();
    // A playback proxy holds a re-encoded picture and no subtitle streams: mux the original, and
    // the proxy in its place only when the user chose so.
    if (const auto missing = MediaToolService::unreachableProxySource(videoPath);
        missing && request.missing == MissingOriginal::refuse)
        return std::unexpected(ExportMux::unreachableOriginalRefusal(*missing));
    const QString source = MediaToolService::proxySource(videoPath).value_or(videoPath);
    QStringList inputs{videoPath, source};
    for (const ExportSubtitleStream& s : request.subtitles) inputs << s.url << s.plainTextPath;
    inputs += request.fonts;
    if (auto refusal = ExportMux::sameFileRefusal(request.outputPath, inputs)) return std::unexpected(*refusal);
    // The import recorded the source's streams; only a record without them costs a probe here.
    QList<ContainerStream> streams;
    const VideoMetadata& video = request.video;
    if (video.container && ExportMux::isSameFile(video.container->path, source)) streams = video.container->streams;
    else if (auto probe = MediaToolService::probe(source)) streams = ExportMux::containerLayout(source, *probe).streams;
    if (auto refusal = ExportMux::exportRefusal(request.outputPath, request.subtitles.size(), streams))
        return std::unexpected(*refusal);
    return ExportSource{source, streams};
}

// The temporary output, made and recorded, or why it could not be made.
std::expected<std::unique_ptr<PendingOutputFile>, QString> pendingOutput(const QString& temporary,
                                                                         const QString& outputPath) {
    auto pending = PendingOutputFile::create(temporary);
    if (pending) return std::move(*pending);
    if (isDiskFull(pending.error(), temporary)) return std::unexpected(diskFullText());
    return std::unexpected(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(absolute(outputPath)), pending.error().reason));
}

// The group's SubRip as written, copied into the temporary file and moved onto the chosen name: read
// back by ffmpeg, a caption that looks like a cue's number or times would be lost.
ExportOutcome copySubRip(const QString& plainTextPath, const PendingOutputFile& pending, const QString& temporary,
                         const QString& outputPath) {
    QFile plain(plainTextPath);
    const QByteArray bytes = plain.open(QIODevice::ReadOnly) ? plain.readAll() : QByteArray();
    const auto copied = plain.error() != QFileDevice::NoError
                            ? DurableWriteResult(std::unexpected(DurableWriteError::refused(plain.errorString())))
                            : writeAllDurably(pending.fd(), bytes.constData(), bytes.size());
    if (!copied) {
        const bool diskFull = isDiskFull(copied.error(), temporary);
        QFile::remove(temporary);
        if (diskFull) return failure(diskFullText());
        return failure(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(absolute(outputPath)), copied.error().reason));
    }
    if (auto moved = moveIntoPlace(temporary, outputPath); !moved) return failure(moved.error());
    return success(outputPath);
}

void removeFiles(const QStringList& paths) {
    for (const QString& path : paths) QFile::remove(path);
}

// MP4 timed text is made from the SubRip by ffmpeg: each stream's SubRip is copied beside the temporary
// file (named in `scratch`) where no caption line can pass for a cue line. The streams to mux, or why
// the copies could not be made (and none is left).
std::expected<QList<ExportSubtitleStream>, QString> timedTextCopies(QList<ExportSubtitleStream> muxed,
                                                                    const QString& temporary, QStringList& scratch) {
    for (ExportSubtitleStream& s : muxed) {
        if (s.plainTextPath.isEmpty()) continue;
        QFile plain(s.plainTextPath);
        if (!plain.open(QIODevice::ReadOnly)) {
            removeFiles(scratch);
            return std::unexpected(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(s.plainTextPath), plain.errorString()));
        }
        const QByteArray bytes = ExportMux::timedTextSubRip(plain.readAll());
        const QString path = temporary + QStringLiteral(".%1.srt").arg(scratch.size());
        scratch << path;
        if (auto written = writeFileDurably(path, bytes); !written) {
            removeFiles(scratch);
            return std::unexpected(isDiskFull(written.error(), temporary) ? diskFullText() : written.error().description());
        }
        s.plainTextPath = path;
    }
    return muxed;
}

// ffmpeg muxing the source's streams and the subtitle streams into the temporary file, its progress
// reported to the job.
MediaResult<QByteArray> runMux(const JobContext<ExportJob>& job, const ExportRequest& request, const ExportSource& source,
                               const QList<ExportSubtitleStream>& muxed, ExportContainerKind kind,
                               const QString& temporary) {
    ToolRunOptions options;
    options.onStandardOutput = [&job](const QByteArray& chunk) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(chunk);
        if (decoder.hasError()) text.clear();
        job.post([output = ExportMux::parseExportProgress(text)](ExportJob& j) { emit j.progress(output); });
    };
    const bool attachesFonts = kind == ExportContainerKind::generic && !request.fonts.isEmpty() &&
                               std::any_of(source.streams.begin(), source.streams.end(), [](const ContainerStream& s) {
                                   return s.codecType == QLatin1String("attachment");
                               });
    QStringList arguments = ExportMux::buildExportArguments(
        source.path, muxed, source.streams, int(request.video.subtitles.size()), temporary, request.fonts,
        ExportMux::interleaveSeconds(QFileInfo(source.path).size(), request.video.duration.seconds()),
        attachesFonts ? probeAttachments(source.path) : QList<SourceAttachment>());
    // Without it ffmpeg exits with success after failing to write the end of the file (a full
    // disk), and a cut-off file would take the chosen name.
    arguments.prepend(QStringLiteral("-xerror"));
    return MediaToolService::runProcess(MediaToolService::toolPath(MediaTool::ffmpeg), QStringLiteral("ffmpeg"),
                                        arguments, options);
}

// The end of a failed ffmpeg run; its temporary file goes.
ExportOutcome failedMux(const MediaError& error, const QString& temporary, const QString& outputPath) {
    const bool diskFull = isDiskFull(error.description(), temporary);
    QFile::remove(temporary);
    if (diskFull) return failure(diskFullText());
    // Error output that is not UTF-8 is no message: the export service has its own text for that.
    const ToolError* tool = error.as<ToolError>();
    if (tool && tool->unreadableOutput) return [](ExportJob& j) { emit j.error(std::nullopt); };
    // ffmpeg names the file it wrote; the user knows the one they chose.
    return failure(error.description().replace(temporary, absolute(outputPath)));
}

// One export run, on the pool. Its end is given back once its temporary file's record is removed.
ExportOutcome runExport(const JobContext<ExportJob>& job, const ExportRequest& request, const ExportMux::Probes& probes) {
    const auto source = exportSource(request);
    if (!source) return failure(source.error());
    const QString& outputPath = request.outputPath;
    const QString temporary = ExportMux::temporaryOutputPath(outputPath);
    // Made here and recorded until it is moved into place or removed: ffmpeg writes over it.
    const auto pending = pendingOutput(temporary, outputPath);
    if (!pending) return failure(pending.error());
    // Made after the file: runs before the file's record goes.
    const auto releasing = qScopeGuard([&probes] {
        if (probes.releasing) probes.releasing();
    });
    const ExportContainerKind kind = ExportMux::containerKind(QFileInfo(outputPath).suffix());
    const QList<ExportSubtitleStream>& subtitles = request.subtitles;
    if (kind == ExportContainerKind::subRip && subtitles.size() == 1 && !subtitles[0].plainTextPath.isEmpty())
        return copySubRip(subtitles[0].plainTextPath, **pending, temporary, outputPath);
    QStringList scratch;
    const auto muxed = kind == ExportContainerKind::quickTime ? timedTextCopies(subtitles, temporary, scratch)
                                                              : std::expected<QList<ExportSubtitleStream>, QString>(subtitles);
    if (!muxed) return failure(muxed.error());
    const auto run = runMux(job, request, *source, *muxed, kind, temporary);
    removeFiles(scratch);
    if (!run) return failedMux(run.error(), temporary, outputPath);
    if (auto moved = moveIntoPlace(temporary, outputPath); !moved) return failure(moved.error());
    return success(outputPath);
}

} // namespace

std::optional<QString> ExportMux::unreachableOriginal(const VideoMetadata& video) {
    return MediaToolService::unreachableProxySource(video.url.toLocalFile());
}

QString ExportMux::unreachableOriginalRefusal(const QString& original) {
    const QFileInfo file(original);
    return localizedFormat(QStringLiteral("O vídeo original “%1$@” não está mais em %2$@. Conecte de novo o disco ou "
                                          "cartão onde ele está e exporte outra vez."),
                           {file.fileName(), QDir::toNativeSeparators(file.absolutePath())});
}

std::shared_ptr<ExportJob> ExportMux::exportWithSubtitles(const VideoMetadata& video,
                                                          const QList<ExportSubtitleStream>& subtitles,
                                                          const QString& outputPath, const QStringList& fonts,
                                                          MissingOriginal missing, Probes probes) {
    // Only owners in this thread hold the job; the run reports to it while it lives, and goes on to the
    // end when it is dropped (the file is still written, nobody hears of it). Each report emits one
    // signal and then leaves the job alone, so an owner may drop the last handle inside it.
    auto job = std::make_shared<ExportJob>();
    BackgroundJob::start(job.get(), mediaThreadPool(),
                         [request = ExportRequest{video, subtitles, outputPath, fonts, missing},
                          probes](const JobContext<ExportJob>& job) {
                             job.post([](ExportJob& j) { emit j.started(); });
                             // The end is reported once the run is over, its temporary file's record
                             // removed: whoever hears of it finds nothing of this run left in the data folder.
                             job.post(runExport(job, request, probes));
                         });
    return job;
}

} // namespace norvelin
