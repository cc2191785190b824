// The import pipeline and the video record builders of VideoProcessService.
#include "foundation/AppFileSystem.h"
#include "foundation/BackgroundJob.h"
#include "foundation/DurableFile.h"
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "media/ExportMux.h"
#include "media/MediaThreads.h"
#include "media/MediaToolService.h"
#include "media/Playability.h"
#include "media/VideoProcessService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace norvelin {

void ImportJob::cancel() {
    m_cancelled = true;
    m_stop.request_stop();
}

namespace {

using ImportContext = JobContext<ImportJob>;

const QLatin1String kPreviewClipEnding("-preview.mp4");

QString extensionOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

bool liesIn(const QString& path, const QString& folder) {
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    return !parent.isEmpty() && parent == QFileInfo(folder).canonicalFilePath();
}

MediaError readable(MediaError error) {
    // ffprobe may fail silently; the user must still read something.
    if (const ToolError* tool = error.as<ToolError>(); tool && tool->description.trimmed().isEmpty()) {
        ToolError copy = *tool;
        copy.description = localized(QStringLiteral("Erro desconhecido"));
        return MediaError(copy);
    }
    return error;
}

// Reports reach the job while it lives and until it is cancelled: nothing follows a cancel.
void runImportPipeline(const ImportContext& job, const QString& path, bool accessAlreadyHeld) {
    const std::stop_token stop = job.stopToken();
    auto fail = [&](MediaError error) {
        if (error.isCancellation()) return;
        job.postUnlessCancelled([error = readable(std::move(error))](ImportJob& j) { emit j.failed(error); });
    };
    auto report = [&](double value) {
        job.postUnlessCancelled([value](ImportJob& j) { emit j.backgroundProgress(value); });
    };
    // On Linux access is a check that the file is there and readable.
    if (!accessAlreadyHeld && !(QFileInfo(path).isFile() && QFileInfo(path).isReadable()))
        return fail(MediaError(VideoProcessError::sourceNotAccessible));
    if (stop.stop_requested()) return;
    job.postUnlessCancelled([](ImportJob& j) { emit j.analyzing(); });

    auto probe = MediaToolService::probeWithLength(path, stop);
    if (!probe) return fail(probe.error());
    const double probeSeconds = MediaToolService::durationSeconds(*probe);
    const auto lists = VideoProcessService::classifyStreams(*probe);
    VideoMetadata source = VideoProcessService::assetInfo(path, &*probe);
    source.audios = lists.audios;
    source.subtitles = lists.subtitles;
    const double assetSeconds = source.duration.seconds();
    const double known = VideoProcessService::knownDuration(probeSeconds, assetSeconds);
    const bool isLong = known > 60;
    // Audio alone has no picture to preview: the player plays the copied file as it is.
    const bool playable = Playability::isPlayable(*probe) || Playability::isAudioOnly(*probe);

    VideoMetadata working = source;
    // Tells this file from another later found at the same path (a second card in one reader). A file
    // that cannot be read here fails at its copy; until then it is only not told apart.
    const QString contentKey = VideoProcessService::contentKey(path).value_or(QString());
    working.contentKey = contentKey;
    if (isLong && !playable) {
        const double clipSeconds = VideoProcessService::previewClipSeconds(assetSeconds);
        auto preview = VideoProcessService::previewPath(path, contentKey);
        if (!preview) return fail(preview.error());
        // A clip already cut from this very content (an interrupted import resumed) is taken as it is:
        // the editor opens at once, and the playback copy's progress shows.
        QString clip = *preview;
        if (contentKey.isEmpty() || !VideoProcessService::isPreviewOf(*preview, path, contentKey)) {
            job.postUnlessCancelled([](ImportJob& j) { emit j.creatingPreview(); });
            // Recorded first: a clip under its name never stands without the file it was cut from.
            VideoProcessService::recordPreviewSource(*preview, path, contentKey);
            auto cut = MediaToolService::createPreviewClip(path, *preview, clipSeconds, stop);
            if (!cut) return fail(cut.error());
            clip = *cut;
        }
        // The clip stands in for the file picked while its playback copy is made: the record plays the
        // clip, but the user still sees the file picked, its name and its whole length.
        working.id = QUuid::createUuid();
        working.url = QUrl::fromLocalFile(clip);
        working.fileName = QFileInfo(clip).fileName();
        working.fileType = QFileInfo(clip).suffix().toLower();
        working.sourceFileName = QFileInfo(path).fileName();
        working.duration = MediaTime::fromSeconds(known, 600);
    }
    job.postUnlessCancelled([working](ImportJob& j) { emit j.workingVideoReady(working); });

    QString workspaceFile;
    if (!isLong || playable) {
        auto destination = VideoProcessService::workspaceDestination(path);
        if (!destination) return fail(destination.error());
        auto same = VideoProcessService::isSameFile(path, *destination);
        if (!same) return fail(same.error());
        if (*same) {
            report(1.0);
            workspaceFile = *destination;
        } else {
            auto copied = VideoProcessService::copyIntoWorkspace(path, *destination, report, stop);
            if (!copied) return fail(copied.error());
            workspaceFile = *copied;
        }
    } else {
        auto proxy = MediaToolService::prepareFullPlaybackProxy(path, known, report, stop);
        if (!proxy) return fail(proxy.error());
        workspaceFile = *proxy;
    }
    if (stop.stop_requested()) return;
    auto final = VideoProcessService::loadVideoMetadata(workspaceFile, stop);
    if (!final) return fail(final.error());
    // The copy keeps the data folder's name for it (another file of that name may be kept there); the
    // user still sees the name of the file picked.
    final->sourceFileName = QFileInfo(path).fileName();
    // The proxy holds no subtitle streams; they are read from the original it was made from.
    if (MediaToolService::proxySource(workspaceFile)) {
        final->subtitles = lists.subtitles;
        final->container = ExportMux::containerLayout(path, *probe);
    }
    job.postUnlessCancelled([video = *final](ImportJob& j) { emit j.finished(video); });
}

} // namespace

std::shared_ptr<ImportJob> VideoProcessService::importVideo(const QString& path, bool accessAlreadyHeld) {
    // Dropping the last handle cancels the import, like cancel(). Only owners in this thread hold
    // handles; the run reports to the job while it lives. Each report emits one signal and then leaves
    // the job alone, so an owner may drop the last handle inside it.
    std::shared_ptr<ImportJob> job(new ImportJob, [](ImportJob* j) {
        j->cancel();
        delete j;
    });
    const QString absolute = QFileInfo(path).absoluteFilePath();
    BackgroundJob::start(
        job.get(), mediaThreadPool(),
        [absolute, accessAlreadyHeld](const ImportContext& context) { runImportPipeline(context, absolute, accessAlreadyHeld); },
        job->m_stop);
    return job;
}

double VideoProcessService::knownDuration(double probeSeconds, double assetSeconds) {
    if (std::isfinite(probeSeconds) && probeSeconds > 60) return probeSeconds;
    if (std::isfinite(assetSeconds) && assetSeconds > 60) return assetSeconds;
    const double larger =
        std::max(std::isfinite(probeSeconds) ? probeSeconds : 0.0, std::isfinite(assetSeconds) ? assetSeconds : 0.0);
    return larger <= 1 ? 1.0 : larger;
}

double VideoProcessService::previewClipSeconds(double assetSeconds) {
    return std::isfinite(assetSeconds) && assetSeconds > 0 && assetSeconds < 60 ? assetSeconds : 60.0;
}

namespace {

// "<base><tail>" within the file name limit with room for the ".part" of its unfinished copy.
QString copyName(const QString& base, const QString& tail) {
    return AppFileSystem::shortenedName(base, 255 - QFile::encodeName(tail + QStringLiteral(".part")).size()) + tail;
}

} // namespace

MediaResult<QString> VideoProcessService::workspaceCopyPath(const QString& source) {
    auto dir = workspaceDirectory();
    if (!dir) return std::unexpected(dir.error());
    return QDir(*dir).filePath(copyName(baseName(source), extensionOf(source)));
}

namespace {

// The names a clip of source may be cut under when its content is known, in the order they are taken.
QStringList contentAwarePreviewNames(const QString& folder, const QString& source, const QString& contentKey) {
    return {QDir(folder).filePath(VideoProcessService::previewFileName(source)),
            QDir(folder).filePath(VideoProcessService::keyedPreviewFileName(source)),
            QDir(folder).filePath(VideoProcessService::contentKeyedPreviewFileName(source, contentKey))};
}

// Whether the record beside clip names source and the given (known) content key.
bool recordsSourceAndContent(const QString& clip, const QString& source, const QString& contentKey) {
    const MediaToolService::SourceRecord record = MediaToolService::sourceRecord(clip);
    return !record.contentKey.isEmpty() && record.contentKey == contentKey && record.source == QFileInfo(source).absoluteFilePath();
}

} // namespace

MediaResult<QString> VideoProcessService::previewPath(const QString& source, const QString& contentKey) {
    auto dir = workspaceDirectory();
    if (!dir) return std::unexpected(dir.error());
    if (!contentKey.isEmpty()) {
        // A clip of this path but of another content (or of an unknown one) may be the clip of another
        // file once found at this path, whose project still opens on it: it is never cut over.
        const QStringList names = contentAwarePreviewNames(*dir, source, contentKey);
        for (const QString& name : names)
            if (recordsSourceAndContent(name, source, contentKey)) return name;
        for (const QString& name : names)
            if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink()) return name;
        return names.last();
    }
    const QString keyed = QDir(*dir).filePath(keyedPreviewFileName(source));
    if (QFileInfo::exists(keyed)) return keyed;
    const QString plain = QDir(*dir).filePath(previewFileName(source));
    // A clip that records no source may be another file's: only a free name or our own is taken.
    if (!QFileInfo::exists(plain) || previewSource(plain) == QFileInfo(source).absoluteFilePath()) return plain;
    return keyed;
}

bool VideoProcessService::isPreviewOf(const QString& clip, const QString& source, const QString& contentKey) {
    return QFileInfo(clip).isFile() && recordsSourceAndContent(clip, source, contentKey);
}

std::optional<QString> VideoProcessService::existingPreviewClip(const QString& source, const QString& contentKey) {
    if (!contentKey.isEmpty()) {
        auto dir = workspaceDirectory();
        if (!dir) return std::nullopt;
        for (const QString& name : contentAwarePreviewNames(*dir, source, contentKey))
            if (isPreviewOf(name, source, contentKey)) return name;
        return std::nullopt;
    }
    auto own = previewPath(source);
    if (!own) return std::nullopt;
    if (QFileInfo::exists(*own)) return *own;
    // Earlier versions shortened a long name less.
    const QString earlier = AppFileSystem::shortenedName(baseName(source), 255 - 20) + kPreviewClipEnding;
    for (const QString& name : {previewFileName(source), earlier}) {
        const QString plain = QDir(QFileInfo(*own).absolutePath()).filePath(name);
        if (QFileInfo::exists(plain) && !QFileInfo::exists(previewSourceRecordPath(plain))) return plain;
    }
    return std::nullopt;
}

namespace {

// Room within 255 bytes for "-<path key>-preview.mp4", the ".tmp.mp4" of an unfinished clip and the
// ".source.json" of its record written through a temporary name.
QString shortPreviewBase(const QString& source) {
    return AppFileSystem::shortenedName(VideoProcessService::baseName(source), 255 - 9 - 12 - 19);
}

} // namespace

bool VideoProcessService::isPreviewClipFileName(const QString& fileName) { return fileName.endsWith(kPreviewClipEnding); }

QString VideoProcessService::previewClipNameFilter() { return QLatin1Char('*') + kPreviewClipEnding; }

QString VideoProcessService::previewFileName(const QString& source) { return shortPreviewBase(source) + kPreviewClipEnding; }

namespace {

// Stable for one path, whether the file is there or not: a resume without the source finds its clip.
QString pathKey(const QString& source) {
    const QByteArray path = QFile::encodeName(QFileInfo(source).absoluteFilePath());
    return QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(8));
}

} // namespace

QString VideoProcessService::keyedPreviewFileName(const QString& source) {
    return shortPreviewBase(source) + QLatin1Char('-') + pathKey(source) + kPreviewClipEnding;
}

QString VideoProcessService::contentKeyedPreviewFileName(const QString& source, const QString& contentKey) {
    // Room as for the keyed name, less what the content key takes.
    const QString ending = QLatin1Char('-') + pathKey(source) + QLatin1Char('-') + contentKey + kPreviewClipEnding;
    return AppFileSystem::shortenedName(baseName(source), 255 - 19 - QFile::encodeName(ending).size()) + ending;
}

QString VideoProcessService::previewSourceRecordPath(const QString& clip) { return MediaToolService::sourceRecordPath(clip); }

void VideoProcessService::recordPreviewSource(const QString& clip, const QString& source, const QString& contentKey) {
    // Without the record the clip is taken for another file's: the next import cuts its own beside it.
    if (auto written = MediaToolService::recordSource(clip, source, contentKey); !written)
        Logger::shared().warning(QStringLiteral("Could not record the source of a preview clip: ")
                                 + written.error().description());
}

std::optional<QString> VideoProcessService::previewSource(const QString& clip) { return MediaToolService::recordedSource(clip); }

QString VideoProcessService::previewSourceContentKey(const QString& clip) {
    return MediaToolService::recordedContentKey(clip);
}

MediaResult<QString> VideoProcessService::workspaceDestination(const QString& source) {
    auto dir = workspaceDirectory();
    if (!dir) return std::unexpected(dir.error());
    if (liesIn(source, *dir)) return QFileInfo(source).absoluteFilePath();
    auto usable = [&](const QString& candidate) -> MediaResult<bool> {
        // The session archive's name (and its kept-aside copies) never goes to a video.
        if (AppFileSystem::isReservedFileName(QFileInfo(candidate).fileName())) return false;
        // Nor do the names of another video's preview clip or old-style proxy: making that preview,
        // or clearing that proxy, deletes the file of that name.
        if (isPreviewClipFileName(candidate) || candidate.endsWith(QStringLiteral("-proxy.mp4")))
            return false;
        if (!QFileInfo::exists(candidate)) return true;
        return isSameFile(source, candidate);
    };
    auto first = workspaceCopyPath(source);
    if (!first) return first;
    auto ok = usable(*first);
    if (!ok) return std::unexpected(ok.error());
    if (*ok) return *first;
    // Another video of the same name is there, perhaps used by a saved session: keep it.
    auto key = contentKey(source);
    if (!key) return std::unexpected(key.error());
    for (int n = 1;; ++n) {
        const QString tail = QLatin1Char('-') + *key + (n == 1 ? QString() : QLatin1Char('-') + QString::number(n))
                             + extensionOf(source);
        const QString candidate = QDir(*dir).filePath(copyName(baseName(source), tail));
        ok = usable(candidate);
        if (!ok) return std::unexpected(ok.error());
        if (*ok) return candidate;
    }
}

MediaResult<void> VideoProcessService::removeWorkspaceFiles(const QString& source) {
    auto dir = workspaceDirectory();
    if (!dir) return std::unexpected(dir.error());
    auto preview = previewPath(source);
    if (!preview) return std::unexpected(preview.error());
    QStringList doomed{*preview, MediaToolService::previewTemporaryPath(*preview), previewSourceRecordPath(*preview)};
    // Unfinished copies of this name: "<base>.<ext>.part", "<base>-<key>[-n].<ext>.part".
    // Long names are shortened, so each is compared with the name this source would be given.
    static const QRegularExpression keyed(QStringLiteral("-[0-9a-f]{12}(-[0-9]+)?$"));
    const QString base = baseName(source);
    const QString ext = extensionOf(source);
    for (const QFileInfo& entry : QDir(*dir).entryInfoList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden)) {
        const QString finished = entry.fileName().chopped(5);
        bool ours = finished == copyName(base, ext);
        if (!ours && finished.endsWith(ext)) {
            const auto match = keyed.match(finished.chopped(ext.size()));
            ours = match.hasMatch() && finished == copyName(base, match.captured(0) + ext);
        }
        if (ours) doomed << entry.absoluteFilePath();
    }
    for (const QString& file : doomed) {
        if (QFileInfo(file).canonicalFilePath() == QFileInfo(source).canonicalFilePath()) continue;
        if (QFileInfo::exists(file)) QFile::remove(file);
    }
    return {};
}

// ---- records

VideoProcessService::StreamLists VideoProcessService::classifyStreams(const FFProbeResult& probe) {
    StreamLists lists;
    for (const FFProbeStream& s : probe.streams) {
        const std::optional<QString> language = s.tags ? s.tags->language : std::nullopt;
        const std::optional<QString> title = s.tags ? s.tags->title : std::nullopt;
        if (s.codecType == QLatin1String("audio")) {
            lists.audios.append(AudioStream{s.index, language, title, s.codecName});
        } else if (s.codecType == QLatin1String("subtitle") && s.codecName) {
            const QString name = s.codecName->toLower();
            SubtitleCodec codec = SubtitleCodec::unknown;
            if (name.contains(QLatin1String("subrip")) || name == QLatin1String("srt")) codec = SubtitleCodec::srt;
            else codec = subtitleCodecFromString(name).value_or(SubtitleCodec::unknown);
            if (codec != SubtitleCodec::unknown) lists.subtitles.append(SubtitleStream{s.index, title, language, codec});
        }
    }
    return lists;
}

std::pair<double, double> VideoProcessService::displaySize(const FFProbeStream& video) {
    const double w = std::abs(double(video.width.value_or(0)));
    const double h = std::abs(double(video.height.value_or(0)));
    return video.quarterTurns() % 2 ? std::pair{h, w} : std::pair{w, h};
}

double VideoProcessService::pixelAspectRatio(const FFProbeStream& video) {
    const QStringList parts = video.sampleAspectRatio.value_or(QString()).split(QLatin1Char(':'));
    if (parts.size() != 2) return 1;
    const auto num = parseStrictInteger(parts[0]), den = parseStrictInteger(parts[1]);
    if (!num || !den || *num <= 0 || *den <= 0) return 1;
    const double ratio = double(*num) / double(*den);
    // Beyond any real picture's: a damaged header, not a shape to draw.
    return ratio >= 0.1 && ratio <= 10 ? ratio : 1;
}

VideoMetadata VideoProcessService::assetInfo(const QString& path, const FFProbeResult* probe) {
    VideoMetadata v;
    const QFileInfo info(path);
    v.url = QUrl::fromLocalFile(info.absoluteFilePath());
    v.fileName = info.fileName();
    v.fileSize = info.size() > 0 ? info.size() : 0;
    v.fileType = info.suffix().toLower();
    v.duration = MediaTime{0, 600};
    if (!probe) return v;
    if (const double seconds = MediaToolService::durationSeconds(*probe); seconds > 0)
        v.duration = MediaTime::fromSeconds(seconds, 600);
    if (const FFProbeStream* video = probe->firstStream(QStringLiteral("video")))
        std::tie(v.width, v.height) = displaySize(*video);
    return v;
}

VideoMetadata VideoProcessService::loadAssetInfo(const QString& path) {
    auto probe = MediaToolService::probe(path);
    return assetInfo(path, probe ? &*probe : nullptr);
}

VideoMetadata VideoProcessService::videoMetadata(const QString& path, const FFProbeResult& probe) {
    VideoMetadata v;
    const QFileInfo info(path);
    v.url = QUrl::fromLocalFile(info.absoluteFilePath());
    v.fileName = info.fileName();
    v.fileSize = parseStrictInteger(probe.format.size.value_or(QStringLiteral("0"))).value_or(0);
    v.fileType = info.suffix().toLower();
    v.duration = MediaTime::fromSeconds(MediaToolService::durationSeconds(probe), 600);
    if (const FFProbeStream* video = probe.firstStream(QStringLiteral("video")))
        std::tie(v.width, v.height) = displaySize(*video);
    const auto lists = classifyStreams(probe);
    v.audios = lists.audios;
    v.subtitles = lists.subtitles;
    v.container = ExportMux::containerLayout(path, probe);
    return v;
}

MediaResult<VideoMetadata> VideoProcessService::loadVideoMetadata(const QString& path, std::stop_token stop) {
    auto probe = MediaToolService::probeWithLength(path, stop);
    if (!probe) return std::unexpected(probe.error());
    return videoMetadata(path, *probe);
}

} // namespace norvelin
