// Preview clip and playback proxy operations of MediaToolService.
#include "foundation/AppFileSystem.h"
#include "foundation/DurableFile.h"
#include "foundation/Logger.h"
#include "media/MediaThreads.h"
#include "media/MediaToolService.h"
#include "media/Playability.h"
#include "media/VideoProcessService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <charconv>
#include <cmath>

namespace norvelin {

namespace {

// Every proxy name ends with this; proxySource and unreachableProxySource reject any path without
// it, so a video that merely sits in the data folder is never taken for a proxy.
const QString proxySuffix = QStringLiteral("-norvelin.mp4");

// Resolves a relative path against the current directory without resolving links, so ffmpeg
// arguments and source records hold full paths whatever directory the process later runs in.
QString absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// Canonical paths resolve links and are empty for a file that does not exist, so a missing `a`
// never counts as the same path, even when `b` is missing too.
bool samePath(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// The "<proxy>.tmp.mp4" form matches isUnfinishedClipName, so a leftover from a killed transcode
// is recognised like a preview clip's.
QString proxyTemporaryPath(const QString& proxy) { return proxy + QStringLiteral(".tmp.mp4"); }

// Finished files appear under their name at once and complete.
MediaResult<QString> moveInPlace(const QString& temporary, const QString& destination) {
    // The temporary always sits in the destination's directory, so rename replaces any file under
    // the final name in one step. The error text is read before the remove below, which could
    // otherwise change errno.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destination).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(temporary);
        return std::unexpected(MediaError(MediaFileError{QStringLiteral("Cannot move %1: %2").arg(destination, reason)}));
    }
    return destination;
}

// Remembers the original of a proxy, so that exports and subtitle extraction can read it.
// Without the record the proxy is only a playable copy: exports then read the proxy itself.
void recordProxySource(const QString& proxy, const QString& source) {
    // A failed record is only logged: the proxy is still returned and plays, but exports then read
    // the proxy itself.
    if (auto written = MediaToolService::recordSource(proxy, source); !written)
        Logger::shared().warning(QStringLiteral("Could not record the source of a proxy: ") +
                                 written.error().description());
}

// The source's picture stream, for the copy's colours (none when the probe fails).
std::optional<FFProbeStream> pictureStream(const QString& source, std::stop_token stop) {
    // Any probe failure, cancellation included, gives no stream, and the copy is then made without
    // colour arguments. The stream is copied out so that it outlives the probe result.
    auto probe = MediaToolService::probe(source, stop);
    const FFProbeStream* video = probe ? probe->firstStream(QStringLiteral("video")) : nullptr;
    return video ? std::optional(*video) : std::nullopt;
}

// Order: clear a stale temporary, probe the source's colours, transcode under the time limit, move
// into place, then record the source. The record is written only for a proxy that reached its
// final name.
MediaResult<QString> transcodeProxy(const QString& source, const QString& destination, double limitSeconds,
                                    std::stop_token stop) {
    const QString temporary = proxyTemporaryPath(destination);
    // A leftover from a killed earlier run would otherwise be mistaken for output.
    QFile::remove(temporary);
    const auto video = pictureStream(source, stop);
    auto run = MediaToolService::runToolWithTimeout(
        MediaToolService::toolPath(MediaTool::ffmpeg), QStringLiteral("ffmpeg"),
        MediaToolService::proxyArguments(source, temporary, video ? &*video : nullptr), limitSeconds, stop);
    if (!run) {
        QFile::remove(temporary); // a timed-out transcode is a valid but truncated file: never keep it
        return std::unexpected(run.error());
    }
    auto moved = moveInPlace(temporary, destination);
    if (moved) recordProxySource(destination, source);
    return moved;
}

} // namespace

// With no format, to_chars gives the shortest text that reads back as the same double. Traced: 8
// gives "8" and becomes "8.0"; 2.5 stays "2.5"; "1e+20" keeps its exponent; "inf", "-inf" and
// "nan" contain an 'n' and stay as they are.
QString MediaToolService::formatSeconds(double seconds) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    QString text = QString::fromLatin1(buffer, ec == std::errc() ? int(end - buffer) : 0);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

// Made absolute first so the temporary lands in the destination's own directory: "clip.mp4" run
// from /home/u gives "/home/u/clip.mp4.tmp.mp4", which moveInPlace can rename within one file
// system.
QString MediaToolService::previewTemporaryPath(const QString& destination) {
    const QFileInfo info(absolute(destination));
    return info.dir().filePath(info.fileName() + QStringLiteral(".tmp.mp4"));
}

bool MediaToolService::isUnfinishedClipName(const QString& fileName) {
    // At least one character must come before ".tmp.mp4", so a file named only ".tmp.mp4" does not
    // match; preview and proxy temporaries both do.
    static const QRegularExpression name(QStringLiteral("^.+\\.tmp\\.mp4$"));
    return name.match(fileName).hasMatch();
}

MediaToolService::PictureColours MediaToolService::pictureColours(const FFProbeStream& video) {
    // Matrices as the stream tags name them, with the scale filter's name for each; only known names
    // reach the command.
    static const std::pair<const char*, const char*> matrices[] = {{"bt709", "bt709"},         {"smpte170m", "smpte170m"},
                                                                   {"bt470bg", "bt470"},       {"smpte240m", "smpte240m"},
                                                                   {"fcc", "fcc"},             {"bt2020nc", "bt2020"}};
    static const QStringList primaries = {"bt709", "bt470m", "bt470bg", "smpte170m", "smpte240m", "film", "bt2020",
                                          "smpte428", "smpte431", "smpte432", "ebu3213"};
    // Transfers as the probe names them, with the output option's name where it differs (the probe
    // calls the BT.470 gammas by their systems).
    static const std::pair<const char*, const char*> transfers[] = {
        {"bt709", "bt709"},         {"bt470m", "gamma22"},           {"bt470bg", "gamma28"},
        {"smpte170m", "smpte170m"}, {"smpte240m", "smpte240m"},      {"linear", "linear"},
        {"log100", "log100"},       {"log316", "log316"},            {"iec61966-2-4", "iec61966-2-4"},
        {"bt1361e", "bt1361e"},     {"iec61966-2-1", "iec61966-2-1"}, {"bt2020-10", "bt2020-10"},
        {"bt2020-12", "bt2020-12"}, {"smpte2084", "smpte2084"},      {"smpte428", "smpte428"},
        {"arib-std-b67", "arib-std-b67"}};
    // What players take an untagged picture for, as mpv reads it: BT.709 from 1280 pixels across or above
    // 576 lines (HD, and crops of it such as 1280x544), BT.601 below; a 576-line picture is PAL, whose
    // primaries are BT.470 BG (players that honour primaries shift its colours when it is tagged with the
    // NTSC ones).
    const int height = video.height.value_or(0);
    // Worked cases: 1280x544 is hd by its width; 720x576 takes the PAL defaults, whose transfer is
    // still smpte170m; 720x480, or a stream with no size at all (both read as 0), takes BT.601
    // throughout.
    const bool hd = video.width.value_or(0) >= 1280 || height > 576;
    PictureColours colours = hd              ? PictureColours{"bt709", "bt709", "bt709", "bt709"}
                             : height == 576 ? PictureColours{"bt470", "bt470bg", "bt470bg", "smpte170m"}
                                             : PictureColours{"smpte170m", "smpte170m", "smpte170m", "smpte170m"};
    // A matrix tag outside the table leaves the size default in place. "bt470bg" is kept as the
    // stream tag but becomes "bt470" for the scale filter.
    for (const auto& [tag, scale] : matrices)
        if (video.colorSpace == QLatin1String(tag)) {
            colours.matrix = QLatin1String(tag);
            colours.scaleMatrix = QLatin1String(scale);
        }
    // Primaries are copied only when they appear in the list; an unknown name keeps the size
    // default rather than reaching the command.
    if (video.colorPrimaries && primaries.contains(*video.colorPrimaries)) colours.primaries = *video.colorPrimaries;
    // Only listed transfers replace the default, renamed where the option differs: a probed
    // "bt470bg" becomes "gamma28".
    for (const auto& [probed, option] : transfers)
        if (video.colorTransfer == QLatin1String(probed)) colours.transfer = QLatin1String(option);
    return colours;
}

namespace {

// A picture made anew is read by players with the colours its size suggests when it is untagged (a copy
// 1280 wide as BT.709, a clip 960 wide as BT.601): it is converted with the source's matrix (no change
// of matrix) and tagged with the source's colours. Without the source's stream nothing is added.
struct ColourArguments {
    // Uses %1 twice, once for the input matrix and once for the output matrix, so the scale
    // changes size without converting the matrix.
    QString scaleOptions; // appended to the scale filter
    // Go before the audio options and the output path, so they apply to the output file.
    QStringList tags;     // output options
};

// Without a stream both parts are empty and the commands come out exactly as without colours.
ColourArguments colourArguments(const FFProbeStream* video) {
    if (!video) return {};
    const MediaToolService::PictureColours colours = MediaToolService::pictureColours(*video);
    // Traced for an untagged 1920x1080 stream: scale gets
    // ":in_color_matrix=bt709:out_color_matrix=bt709", and the tags are -colorspace bt709
    // -color_primaries bt709 -color_trc bt709.
    return {QStringLiteral(":in_color_matrix=%1:out_color_matrix=%1").arg(colours.scaleMatrix),
            {QStringLiteral("-colorspace"), colours.matrix, QStringLiteral("-color_primaries"), colours.primaries,
             QStringLiteral("-color_trc"), colours.transfer}};
}

} // namespace

// No input seek: in a file without packet times (MPEG-2 in AVI) a seek to 0 lands seconds in, and
// without one every source starts at its first frame.
QStringList MediaToolService::previewCopyArguments(const QString& source, double seconds, const QString& output) {
    // "-t" before "-i" is an input option, so ffmpeg reads only the first `seconds` of the source.
    // The "?" in "0:a:0?" lets a source without sound succeed with a silent clip.
    return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
            QStringLiteral("-y"), QStringLiteral("-t"), formatSeconds(seconds),
            QStringLiteral("-i"), absolute(source), QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-map"),
            QStringLiteral("0:a:0?"), QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-reset_timestamps"),
            QStringLiteral("1"), QStringLiteral("-avoid_negative_ts"), QStringLiteral("make_zero"), absolute(output)};
}

// Defined beside previewCopyArguments and used as its fallback; it maps the same streams and takes
// the same length.
QStringList MediaToolService::previewEncodeArguments(const QString& source, double seconds, const QString& output,
                                                     const FFProbeStream* video) {
    const ColourArguments colours = colourArguments(video);
    // "min(960\,iw)" narrows wide pictures to 960 but never widens a smaller one. The comma is
    // escaped so the filter parser does not split on it. "-2" gives the height that keeps the
    // aspect ratio, rounded to an even number as yuv420p requires.
    return QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                       QStringLiteral("-y"), QStringLiteral("-t"), formatSeconds(seconds), QStringLiteral("-i"), absolute(source),
                       QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-map"), QStringLiteral("0:a:0?"),
                       QStringLiteral("-vf"), QStringLiteral("scale=min(960\\,iw):-2") + colours.scaleOptions,
                       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                       QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-b:v"), QStringLiteral("1800k")} +
           colours.tags +
           QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                       QStringLiteral("-avoid_negative_ts"), QStringLiteral("make_zero"), absolute(output)};
}

// Unlike the preview, the whole source is converted, every sound stream is mapped ("0:a?"), and
// the width is always 1280, even for a narrower picture.
QStringList MediaToolService::proxyArguments(const QString& source, const QString& destination,
                                             const FFProbeStream* video) {
    const ColourArguments colours = colourArguments(video);
    return QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                       QStringLiteral("-y"), QStringLiteral("-i"), absolute(source), QStringLiteral("-map"), QStringLiteral("0:v:0"),
                       QStringLiteral("-map"), QStringLiteral("0:a?"), QStringLiteral("-vf"), QStringLiteral("scale=1280:-2") + colours.scaleOptions,
                       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                       QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-b:v"), QStringLiteral("3M")} +
           colours.tags + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), absolute(destination)};
}

QStringList MediaToolService::proxyProgressArguments(const QString& source, const QString& destination,
                                                     const FFProbeStream* video) {
    QStringList args = proxyArguments(source, destination, video);
    // Each insert goes just before the last argument, the destination, so the options stay output
    // options and the path stays last. "-progress pipe:1" writes key=value lines to standard
    // output for transcodeWithProgress; "-nostats" keeps the periodic statistics out of the error
    // output.
    args.insert(args.size() - 1, QStringLiteral("-progress"));
    args.insert(args.size() - 1, QStringLiteral("pipe:1"));
    args.insert(args.size() - 1, QStringLiteral("-nostats"));
    return args;
}

bool MediaToolService::isUsableFile(const QString& path) {
    const QFileInfo info(path);
    // A directory, a missing path or a zero-byte file made by a failed run all count as unusable.
    return info.isFile() && info.size() > 0;
}

MediaResult<QString> MediaToolService::createPreviewClip(const QString& source, const QString& destination,
                                                         double seconds, std::stop_token stop, PreviewLimits limits) {
    // Otherwise the removals below would delete the source itself.
    if (samePath(source, destination))
        return std::unexpected(MediaError(MediaFileError{QStringLiteral("The preview cannot replace its source.")}));
    // Held for the whole call, so two clips for one destination do not share its temporary.
    PathLock lock(destination);
    const QString temporary = previewTemporaryPath(destination);
    // Both are cleared first, so a call that fails leaves neither an old clip nor a partial one
    // under these names.
    QFile::remove(destination);
    QFile::remove(temporary);
    const QString ffmpeg = toolPath(MediaTool::ffmpeg);

    auto copied = runToolWithTimeout(ffmpeg, QStringLiteral("ffmpeg"), previewCopyArguments(source, seconds, temporary),
                                     limits.streamCopy, stop);
    // Only a cancellation ends the call here. A timeout or any other failure of the stream copy
    // falls through to the re-encode.
    if (!copied && copied.error().isCancellation()) {
        QFile::remove(temporary);
        return std::unexpected(copied.error());
    }
    if (copied && isUsableFile(temporary)) {
        // A stream copy keeps the source's codecs: accept it only when the player shows them.
        auto clip = probe(temporary, stop);
        const double d = clip ? durationSeconds(*clip) : 0;
        // A copy cuts where packets fall, so it may run a little long: asking for 60 s accepts a
        // clip of up to 62 s. A NaN, zero or longer duration, or codecs the player cannot show,
        // send it to the re-encode.
        if (clip && std::isfinite(d) && d > 0 && d <= seconds + 2 && Playability::isPlayable(*clip)) {
            // A failed move has already removed the temporary, and the re-encode then tries again.
            if (auto moved = moveInPlace(temporary, destination)) return moved;
        }
    }
    QFile::remove(temporary);

    // The source is probed only on this path, because a stream copy keeps the source's colours as
    // they are.
    const auto video = pictureStream(source, stop);
    auto encoded = runToolWithTimeout(ffmpeg, QStringLiteral("ffmpeg"),
                                      previewEncodeArguments(source, seconds, temporary, video ? &*video : nullptr),
                                      limits.reencode, stop);
    if (!encoded) {
        QFile::remove(temporary);
        return std::unexpected(encoded.error());
    }
    // ffmpeg can exit without error and still write nothing usable; that case becomes
    // invalidPreview instead of an empty clip.
    if (!isUsableFile(temporary)) {
        QFile::remove(temporary);
        return std::unexpected(MediaError(MediaToolProcessError::invalidPreview()));
    }
    return moveInPlace(temporary, destination);
}

// Besides building the name, this reads the source to get its content key, and it can delete a
// file, so it is more than a string operation.
MediaResult<QString> MediaToolService::proxyPath(const QString& source) {
    auto dir = AppFileSystem::appDataDirectory();
    if (!dir) return std::unexpected(MediaError(MediaFileError{dir.error().description}));
    // Room within 255 bytes for "-<key>-norvelin.mp4" plus the endings of its unfinished form and its
    // source record (written through a temporary name).
    const QString base = AppFileSystem::shortenedName(QFileInfo(source).completeBaseName(), 255 - 45);
    // Keyed by content: two videos of one name never share a proxy, a video and its workspace copy do.
    auto key = VideoProcessService::contentKey(source);
    if (!key) return std::unexpected(key.error());
    // Example: base "Holiday" in data folder D gives "D/Holiday-<key>-norvelin.mp4".
    const QString proxy = QDir(*dir).filePath(base + QLatin1Char('-') + *key + proxySuffix);
    const QString legacy = QDir(*dir).filePath(base + QStringLiteral("-proxy.mp4"));
    // A "<base>-proxy.mp4" beside it is deleted only while the keyed proxy does not exist yet;
    // once the keyed proxy exists it is left alone.
    if (!QFileInfo::exists(proxy) && QFileInfo::exists(legacy)) QFile::remove(legacy);
    return proxy;
}

std::optional<QString> MediaToolService::proxySource(const QString& proxy) {
    if (!proxy.endsWith(proxySuffix)) return std::nullopt;
    const std::optional<QString> recorded = recordedSource(proxy);
    // Checked before proxyPath, which reads the file's content for its key.
    if (!recorded || !QFileInfo(*recorded).isFile()) return std::nullopt;
    const QString& source = *recorded;
    // Only while the original still holds the content the proxy was made from.
    auto expected = proxyPath(source);
    // The key is worked out again from the original as it is now: if the content has changed, the
    // key and so the path differ, and the original no longer counts as this proxy's source.
    if (!expected || absolute(*expected) != absolute(proxy)) return std::nullopt;
    return source;
}

std::optional<QString> MediaToolService::unreachableProxySource(const QString& proxy) {
    // Reaches the record only when proxySource has refused it, so a reachable original gives none;
    // a proxy without a readable record gives none too.
    if (!proxy.endsWith(proxySuffix) || proxySource(proxy)) return std::nullopt;
    return recordedSource(proxy);
}

QString MediaToolService::sourceRecordPath(const QString& file) { return file + QStringLiteral(".source.json"); }

DurableWriteResult MediaToolService::recordSource(const QString& file, const QString& source, const QString& contentKey) {
    // Traced: recordSource(p, "a.mkv", "k") writes {"source":"<cwd>/a.mkv","content":"k"} in
    // compact form to "p.source.json"; with an empty key the "content" field is left out.
    QJsonObject object{{"source", absolute(source)}};
    if (!contentKey.isEmpty()) object.insert("content", contentKey);
    return writeFileDurably(sourceRecordPath(file), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

MediaToolService::SourceRecord MediaToolService::sourceRecord(const QString& file) {
    QFile record(sourceRecordPath(file));
    // Anything but a regular file there (a FIFO would block the open) is no record.
    if (!QFileInfo(record.fileName()).isFile() || !record.open(QIODevice::ReadOnly)) return {};
    // At most 64 KiB is read. Text that does not parse, or JSON that is not an object, gives an
    // empty object, and then both fields are empty.
    const QJsonObject object = QJsonDocument::fromJson(record.read(64 * 1024)).object();
    return {object.value("source").toString(), object.value("content").toString()};
}

std::optional<QString> MediaToolService::recordedSource(const QString& file) {
    const QString source = sourceRecord(file).source;
    return source.isEmpty() ? std::nullopt : std::optional(source);
}

QString MediaToolService::recordedContentKey(const QString& file) { return sourceRecord(file).contentKey; }

MediaResult<QString> MediaToolService::ensurePlaybackProxy(const QString& source, std::stop_token stop,
                                                           double limitSeconds) {
    auto proxy = proxyPath(source);
    if (!proxy) return std::unexpected(proxy.error());
    // The source is the proxy file itself, as happens when a proxy is opened as a video;
    // transcoding it onto itself is avoided.
    if (samePath(source, *proxy)) return *proxy;
    PathLock lock(*proxy); // a later caller waits for the running transcode, then reuses its file
    // Checked only after the lock, so a caller that waited finds the file the running transcode
    // made. Any file at the path is reused here; its length is not checked, unlike in
    // prepareFullPlaybackProxy.
    if (QFileInfo::exists(*proxy)) return *proxy;
    return transcodeProxy(source, *proxy, limitSeconds, stop);
}

MediaResult<QString> MediaToolService::prepareFullPlaybackProxy(const QString& source, double knownDuration,
                                                                const ProgressCallback& onProgress,
                                                                std::stop_token stop) {
    auto proxy = proxyPath(source);
    if (!proxy) return std::unexpected(proxy.error());
    if (samePath(source, *proxy)) return *proxy;
    PathLock lock(*proxy);
    const double probed = probeDuration(source, stop).value_or(0);
    // The expected length never falls below 61 s: with an unreadable probe and no known duration
    // it is 61.
    const double expected = std::max({probed, knownDuration, 61.0});
    if (QFileInfo::exists(*proxy)) {
        const double existing = probeDuration(*proxy, stop).value_or(0);
        // A proxy within 5% of the expected length is reused: for 3600 s, anything from 3420 s on
        // counts as complete; a shorter one is deleted and made again.
        if (existing >= 0.95 * expected) {
            // Reported directly, not through a ProgressReporter, since no transcode runs.
            if (onProgress) onProgress(1.0);
            return *proxy;
        }
        QFile::remove(*proxy);
    }
    return transcodeWithProgress(source, *proxy, expected, onProgress, stop);
}

MediaResult<QString> MediaToolService::transcodeWithProgress(const QString& source, const QString& destination,
                                                             double totalSeconds, const ProgressCallback& onProgress,
                                                             std::stop_token stop) {
    ProgressReporter reporter(onProgress);
    reporter.report(0);
    // A floor of 1 s keeps the fraction from dividing by zero or by a negative total.
    const double total = std::max(totalSeconds, 1.0);
    const QString temporary = proxyTemporaryPath(destination);
    QFile::remove(temporary);
    const auto video = pictureStream(source, stop);
    // A chunk can end in the middle of a line; the unfinished part stays here until the next chunk
    // completes it.
    QByteArray lineBuffer;
    ToolRunOptions options;
    options.stop = stop;
    options.onStandardOutput = [&](const QByteArray& chunk) {
        lineBuffer += chunk;
        qsizetype end;
        while ((end = lineBuffer.indexOf('\n')) >= 0) {
            const QByteArray line = lineBuffer.left(end);
            lineBuffer.remove(0, end + 1);
            // A fresh decoder per line, so a line that is not UTF-8 is skipped alone and leaves no
            // decoding state for the next one.
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder.decode(line);
            if (decoder.hasError()) continue;
            // Example: "out_time_us=30000000" with a total of 60 gives 0.5.
            if (auto fraction = parseProgressLine(text.trimmed(), total)) reporter.report(*fraction);
        }
    };
    // No timeLimitSeconds is set, so the full transcode runs until it ends or the stop token
    // fires.
    auto run = runProcess(toolPath(MediaTool::ffmpeg), QStringLiteral("ffmpeg"),
                          proxyProgressArguments(source, temporary, video ? &*video : nullptr), options);
    if (!run) {
        QFile::remove(temporary);
        const MediaError& error = run.error();
        // Cancellation and a launch failure, such as a missing ffmpeg, keep their own error. Every
        // other failure becomes invalidPreview, and ffmpeg's reason is not passed on.
        if (error.isCancellation() || error.as<LaunchError>()) return std::unexpected(error);
        return std::unexpected(MediaError(MediaToolProcessError::invalidPreview()));
    }
    auto moved = moveInPlace(temporary, destination);
    if (!moved) return moved;
    recordProxySource(destination, source);
    // Any report of 1.0 already made from a progress line makes this one a no-op, since the
    // reporter drops repeats.
    reporter.report(1.0);
    return destination;
}

std::optional<double> MediaToolService::parseProgressLine(const QString& line, double totalSeconds) {
    // Both keys carry microseconds and are divided by 1,000,000 alike. "out_time=" does not match
    // these because the '=' falls where they have '_'. A number that does not parse counts as 0,
    // not as no value.
    for (const QLatin1String key : {QLatin1String("out_time_us="), QLatin1String("out_time_ms=")}) {
        if (line.startsWith(key)) {
            const double micros = parseStrictDouble(line.mid(key.size())).value_or(0);
            return micros / 1000000.0 / totalSeconds;
        }
    }
    // Example: "out_time=00:01:30.5" with a total of 180 gives 90.5 / 180 ≈ 0.503.
    if (line.startsWith(QLatin1String("out_time="))) {
        const auto seconds = parseClockTime(line.mid(9));
        if (!seconds) return std::nullopt;
        // Can be negative or above 1; the reporter clamps it.
        return *seconds / totalSeconds;
    }
    return std::nullopt;
}

std::optional<double> MediaToolService::parseClockTime(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    // Exactly three fields: "90.5" and "01:30" both give no value.
    if (parts.size() != 3) return std::nullopt;
    double values[3];
    for (int i = 0; i < 3; ++i) {
        const auto v = parseStrictDouble(parts[i]);
        if (!v) return std::nullopt;
        values[i] = *v;
    }
    // ffmpeg writes a negative time with the sign before the hours only.
    const double sign = parts[0].startsWith(QLatin1Char('-')) ? -1 : 1;
    // Traced: "-00:00:01.5" gives hours −0, whose absolute value is 0, so the sum is 1.5 and the
    // sign makes it −1.5.
    return sign * (std::abs(values[0]) * 3600 + values[1] * 60 + values[2]);
}

void ProgressReporter::report(double fraction) {
    // Values below 1 are capped at 0.999, so 1.0 comes only from a fraction of 1 or more; negative
    // values become 0.
    const double clamped = fraction >= 1 ? 1.0 : std::clamp(fraction, 0.0, 0.999);
    // Starting from −1 lets the first report of 0 through. Traced: 0, 0.5 and 1.2 are passed on as
    // 0, 0.5 and 1.0; a later 0.4 or a second 1.0 is dropped.
    if (m_lastReported < clamped) {
        m_lastReported = clamped;
        if (m_handler) m_handler(clamped);
    }
}

} // namespace norvelin
