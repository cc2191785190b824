#include "media/ExportMux.h"

#include "foundation/AppFileSystem.h"
#include "foundation/DurableFile.h"
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "formats/BurnInScript.h"
#include "formats/SRTCodec.h"
#include "media/FFProbeResult.h"
#include "media/MediaThreads.h"
#include "media/MediaToolService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelin {

namespace {

bool isMatroska(const QString& extension) {
    const QString e = extension.toLower();
    return e == QLatin1String("mkv") || e == QLatin1String("mka") || e == QLatin1String("mks");
}

template <class F> void post(const std::shared_ptr<ExportJob>& job, F f) {
    QMetaObject::invokeMethod(job.get(), [job, f = std::move(f)] { f(*job); }, Qt::QueuedConnection);
}

QString absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// What a container takes by stream copy in Debian's ffmpeg (checked codec by codec); the containers
// not listed here take what ffmpeg lets them, and ffmpeg's own error says the rest.
struct ContainerCodecs {
    QString name;
    QSet<QString> video;
    QSet<QString> audio;
    QSet<QString> subtitles; // source subtitle codecs the container keeps (after conversion)
};

const QSet<QString>& textSubtitleCodecs() {
    static const QSet<QString> codecs{QStringLiteral("subrip"), QStringLiteral("srt"),      QStringLiteral("ass"),
                                      QStringLiteral("ssa"),    QStringLiteral("mov_text"), QStringLiteral("webvtt"),
                                      QStringLiteral("text")};
    return codecs;
}

std::optional<ContainerCodecs> containerCodecs(const QString& extension) {
    const QString e = extension.toLower();
    if (e == QLatin1String("mp4") || e == QLatin1String("m4v"))
        return ContainerCodecs{e.toUpper(),
                               {"h264", "hevc", "mpeg4", "av1", "vp9", "mjpeg", "mpeg2video", "mpeg1video"},
                               {"aac", "mp3", "mp2", "ac3", "eac3", "opus", "alac", "vorbis", "dts"},
                               textSubtitleCodecs()};
    if (e == QLatin1String("mov"))
        return ContainerCodecs{e.toUpper(),
                               {"h264", "hevc", "mpeg4", "prores", "mjpeg", "mpeg2video", "mpeg1video", "ffv1", "dnxhd",
                                "png", "rawvideo", "qtrle"},
                               {"aac", "mp3", "mp2", "ac3", "eac3", "alac", "vorbis", "pcm_s16le", "pcm_s16be",
                                "pcm_s24le", "pcm_s24be", "pcm_s32le", "pcm_s32be", "pcm_f32le", "pcm_f32be", "pcm_u8"},
                               textSubtitleCodecs()};
    if (e == QLatin1String("webm"))
        return ContainerCodecs{e.toUpper(), {"vp8", "vp9", "av1"}, {"opus", "vorbis"}, {"webvtt"}};
    return std::nullopt;
}

QString codecDisplayName(const QString& codec) {
    if (codec == QLatin1String("h264")) return QStringLiteral("H.264");
    if (codec == QLatin1String("hevc")) return QStringLiteral("H.265");
    return codec.toUpper();
}

std::optional<QString> codecRefusal(const QString& extension, const QList<ContainerStream>& streams) {
    const auto rules = containerCodecs(extension);
    if (!rules) return std::nullopt;
    for (const ContainerStream& s : streams) {
        if (s.codecName.isEmpty()) continue;
        const QVariantList args{rules->name, codecDisplayName(s.codecName), QStringLiteral("MKV")};
        if (s.codecType == QLatin1String("video") && !rules->video.contains(s.codecName))
            return localizedFormat(QStringLiteral("O formato %@ não aceita o vídeo (%@) deste arquivo. Exporte em %@."),
                                   args);
        if (s.codecType == QLatin1String("audio") && !rules->audio.contains(s.codecName))
            return localizedFormat(QStringLiteral("O formato %@ não aceita o áudio (%@) deste arquivo. Exporte em %@."),
                                   args);
        if (s.codecType == QLatin1String("subtitle") && !rules->subtitles.contains(s.codecName))
            return localizedFormat(
                QStringLiteral("O formato %@ não aceita as legendas (%@) deste arquivo. Exporte em %@."), args);
    }
    return std::nullopt;
}

QList<ContainerStream> streamsOfType(const QList<ContainerStream>& streams, const QString& type) {
    QList<ContainerStream> out;
    for (const ContainerStream& s : streams)
        if (s.codecType == type) out.append(s);
    return out;
}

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

const QString kPendingExportsFolder = QStringLiteral("pending-exports");

// The hidden name temporaryOutputPath gives: ".<name>.<12 hex digits>.part[.<extension>]".
bool isTemporaryOutputName(const QString& fileName) {
    static const QRegularExpression name(QStringLiteral("^\\..*\\.[0-9a-f]{12}\\.part(\\.[^./]*)?$"));
    return name.match(fileName).hasMatch();
}

// Records a running export's temporary file in the data folder for as long as it may exist there:
// when the app is killed midway, the next start finds the record and removes the file.
class PendingOutputRecord {
public:
    explicit PendingOutputRecord(const QString& temporary) {
        const auto data = AppFileSystem::appDataDirectory();
        const QString folder = data ? QDir(*data).filePath(kPendingExportsFolder) : QString();
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            Logger::shared().warning(QStringLiteral("The export's temporary file could not be recorded"));
            return;
        }
        const QString path =
            QDir(folder).filePath(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".json"));
        const QByteArray record =
            QJsonDocument(QJsonObject{{QStringLiteral("temporary"), temporary}}).toJson(QJsonDocument::Compact);
        if (auto written = writeFileDurably(path, record); !written) {
            Logger::shared().warning(QStringLiteral("The export's temporary file could not be recorded: ") +
                                     written.error());
            return;
        }
        m_path = path;
    }
    ~PendingOutputRecord() {
        if (!m_path.isEmpty()) QFile::remove(m_path);
    }
    PendingOutputRecord(const PendingOutputRecord&) = delete;
    PendingOutputRecord& operator=(const PendingOutputRecord&) = delete;

private:
    QString m_path;
};

} // namespace

int ExportMux::removeAbandonedOutputs(const QString& dataFolder) {
    const QDir folder(QDir(dataFolder).filePath(kPendingExportsFolder));
    if (!folder.exists()) return 0;
    int removed = 0;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!entry.isSymLink() && entry.isFile() && entry.fileName().endsWith(QLatin1String(".json"))) {
            QFile file(entry.absoluteFilePath());
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(64 * 1024) : QByteArray();
            const QString temporary = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("temporary")).toString();
            // Only a name the export itself makes: a damaged record never takes another file with it.
            const QFileInfo target(temporary);
            if (target.isAbsolute() && isTemporaryOutputName(target.fileName())) {
                if ((target.isFile() || target.isSymLink()) && QFile::remove(temporary)) ++removed;
                // The timed-text copies an MP4 or MOV export makes beside its temporary file.
                const QDir beside = target.absoluteDir();
                for (const QString& copy : beside.entryList({target.fileName() + QStringLiteral(".*.srt")},
                                                            QDir::Files | QDir::Hidden | QDir::System))
                    if (QFile::remove(beside.filePath(copy))) ++removed;
            }
        }
        QFile::remove(entry.absoluteFilePath());
    }
    return removed;
}

QString ExportMux::sanitizeFileName(const QString& name) {
    QString out;
    for (const char32_t scalar : name.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        const bool allowed = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other) ||
                             (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other) ||
                             scalar == U'-' || scalar == U'_';
        if (allowed) out += QString::fromUcs4(&scalar, 1);
        else out += QLatin1Char('-');
    }
    qsizetype start = 0, end = out.size();
    while (start < end && out[start] == QLatin1Char('-')) ++start;
    while (end > start && out[end - 1] == QLatin1Char('-')) --end;
    out = out.mid(start, end - start);
    return out.isEmpty() ? QStringLiteral("subtitle") : out;
}

ExportContainerKind ExportMux::containerKind(const QString& extension) {
    const QString e = extension.toLower();
    if (e == QLatin1String("mp4") || e == QLatin1String("m4v") || e == QLatin1String("mov"))
        return ExportContainerKind::quickTime;
    if (e == QLatin1String("srt")) return ExportContainerKind::subRip;
    return ExportContainerKind::generic;
}

QString ExportMux::exportLanguageCode(const QString& code) {
    const QString primary = code.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
    if (primary.size() != 2) return code;
    const QLocale::Language language = QLocale::codeToLanguage(primary, QLocale::ISO639Part1);
    if (language == QLocale::AnyLanguage) return code;
    const QString three = QLocale::languageToCode(language, QLocale::ISO639Part2B);
    return three.isEmpty() ? code : three;
}

std::optional<QString> ExportMux::exportRefusal(const QString& outputPath, qsizetype subtitleCount,
                                                const QList<ContainerStream>& sourceStreams) {
    const QString extension = QFileInfo(outputPath).suffix();
    switch (containerKind(extension)) {
    case ExportContainerKind::subRip:
        if (subtitleCount == 1) return std::nullopt;
        return localized(QStringLiteral("Um arquivo SRT guarda uma única legenda. Escolha uma legenda ou exporte em MKV."));
    case ExportContainerKind::quickTime:
        return codecRefusal(extension, sourceStreams);
    case ExportContainerKind::generic:
        // Only Matroska takes styled subtitle streams and font attachments; WebM and AVI refuse them.
        if (subtitleCount == 0 || isMatroska(extension)) return codecRefusal(extension, sourceStreams);
        return localizedFormat(QStringLiteral("O formato %@ não aceita estas legendas. Exporte em MKV, MP4 ou MOV."),
                               {extension.isEmpty() ? QStringLiteral("?") : extension.toUpper()});
    }
    return std::nullopt;
}

bool ExportMux::isSameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    const bool hasA = ::stat(QFile::encodeName(a).constData(), &sa) == 0;
    const bool hasB = ::stat(QFile::encodeName(b).constData(), &sb) == 0;
    // The inode settles symlinks, "..", hard links and names that differ only in case on a
    // case-insensitive mount.
    if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (hasA != hasB) return false;
    return QDir::cleanPath(absolute(a)) == QDir::cleanPath(absolute(b));
}

std::optional<QString> ExportMux::sameFileRefusal(const QString& outputPath, const QStringList& inputs) {
    for (const QString& input : inputs)
        if (!input.isEmpty() && isSameFile(outputPath, input))
            return localized(
                QStringLiteral("O arquivo escolhido é usado pela própria exportação. Escolha outro nome ou outra pasta."));
    return std::nullopt;
}

ContainerLayout ExportMux::containerLayout(const QString& path, const FFProbeResult& probe) {
    ContainerLayout layout{absolute(path), {}};
    for (const FFProbeStream& s : probe.streams) {
        ContainerStream stream;
        stream.streamIndex = s.index;
        stream.codecType = s.codecType;
        stream.codecName = s.codecName.value_or(QString());
        if (s.tags) stream.title = s.tags->title;
        layout.streams.append(stream);
    }
    return layout;
}

QByteArray ExportMux::plainSubRip(const SubtitleGroup& group) {
    QByteArray out;
    qint64 number = 0;
    for (const SubtitleEvent& event : group.document.events) {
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
        return std::unexpected(MediaError(MediaFileError{written.error()}));
    // Written as every other file: a link planted at the name is replaced, never followed.
    const QString plainPath = QDir(*dir).filePath(stem + tail + QStringLiteral(".srt"));
    if (auto written = writeFileDurably(plainPath, plainSubRip(group)); !written)
        return std::unexpected(MediaError(MediaFileError{written.error()}));
    return ExportSubtitleStream{path, group.name, group.languageCode, plainPath};
}

QStringList ExportMux::buildExportArguments(const QString& sourcePath, const QList<ExportSubtitleStream>& subtitles,
                                            const QList<ContainerStream>& sourceStreams, int existingSubtitleCount,
                                            const QString& outputPath, const QStringList& fonts) {
    const ExportContainerKind kind = containerKind(QFileInfo(outputPath).suffix());
    const QStringList head{QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("error"),
                           QStringLiteral("-y")};
    const QStringList tail{QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-nostats"),
                           absolute(outputPath)};
    // Containers that keep no styles get the plain text, never a conversion of the styled script.
    auto subtitleInput = [&](const ExportSubtitleStream& s) {
        return kind != ExportContainerKind::generic && !s.plainTextPath.isEmpty() ? s.plainTextPath : s.url;
    };
    if (kind == ExportContainerKind::subRip && subtitles.size() == 1) {
        // An SRT file holds one stream: the group alone.
        const bool plain = !subtitles[0].plainTextPath.isEmpty();
        return head + QStringList{QStringLiteral("-i"), absolute(subtitleInput(subtitles[0])), QStringLiteral("-map"),
                                  QStringLiteral("0:0"), QStringLiteral("-c:s"),
                                  plain ? QStringLiteral("copy") : QStringLiteral("subrip")} +
               tail;
    }
    QStringList args = head + QStringList{QStringLiteral("-i"), absolute(sourcePath)};
    for (const ExportSubtitleStream& s : subtitles) args << QStringLiteral("-i") << absolute(subtitleInput(s));
    QStringList attached;
    if (kind == ExportContainerKind::generic) {
        for (const QString& font : fonts) {
            const QString ext = QFileInfo(font).suffix().toLower();
            if (ext == QLatin1String("ttf") || ext == QLatin1String("otf")) attached << font;
        }
    }
    for (const QString& font : attached) args << QStringLiteral("-attach") << absolute(font);
    args << QStringLiteral("-map") << QStringLiteral("0:v?") << QStringLiteral("-map") << QStringLiteral("0:a?")
         << QStringLiteral("-map") << QStringLiteral("0:s?");
    for (qsizetype i = 1; i <= subtitles.size(); ++i) args << QStringLiteral("-map") << QString::number(i) + QStringLiteral(":0");
    // The source's styled streams keep their fonts; a font the export attaches itself is not kept twice.
    const bool keepsAttachments = isMatroska(QFileInfo(outputPath).suffix());
    if (keepsAttachments) {
        args << QStringLiteral("-map") << QStringLiteral("0:t?");
        for (const QString& font : attached)
            args << QStringLiteral("-map") << QStringLiteral("-0:t:m:filename:") + QFileInfo(font).fileName();
    }
    args << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-c:s");
    switch (kind) {
    case ExportContainerKind::generic: args << QStringLiteral("copy"); break;
    case ExportContainerKind::quickTime: args << QStringLiteral("mov_text"); break;
    case ExportContainerKind::subRip: args << QStringLiteral("subrip"); break;
    }
    const QList<ContainerStream> sourceSubtitles = streamsOfType(sourceStreams, QStringLiteral("subtitle"));
    const int existing = sourceStreams.isEmpty() ? existingSubtitleCount : int(sourceSubtitles.size());
    if (kind == ExportContainerKind::generic) {
        // Matroska cannot carry MP4 timed text: convert those source streams to SubRip.
        for (qsizetype i = 0; i < sourceSubtitles.size(); ++i)
            if (sourceSubtitles[i].codecName == QLatin1String("mov_text"))
                args << QStringLiteral("-c:s:") + QString::number(i) << QStringLiteral("srt");
    }
    if (kind == ExportContainerKind::quickTime) {
        // MP4 players show a stream's handler name as its title: the source's titles become theirs.
        for (const QString& type : {QStringLiteral("audio"), QStringLiteral("subtitle")}) {
            const QList<ContainerStream> streams = streamsOfType(sourceStreams, type);
            for (qsizetype i = 0; i < streams.size(); ++i)
                if (streams[i].title && !streams[i].title->isEmpty())
                    args << QStringLiteral("-metadata:s:%1:%2").arg(type.left(1)).arg(i)
                         << QStringLiteral("handler_name=") + *streams[i].title;
        }
    }
    for (qsizetype i = 0; i < subtitles.size(); ++i) {
        const QString k = QStringLiteral("-metadata:s:s:") + QString::number(existing + i);
        args << k << QStringLiteral("title=") + subtitles[i].title;
        if (subtitles[i].languageCode && !subtitles[i].languageCode->isEmpty())
            args << k << QStringLiteral("language=") + exportLanguageCode(*subtitles[i].languageCode);
        if (kind == ExportContainerKind::quickTime) args << k << QStringLiteral("handler_name=") + subtitles[i].title;
    }
    for (qsizetype j = 0; j < attached.size(); ++j) {
        // The source's attachments come first in the output: the export's own are found by their file name.
        const QString name = QFileInfo(attached[j]).fileName();
        if (keepsAttachments) {
            args << QStringLiteral("-metadata:s:t:m:filename:") + name << QStringLiteral("mimetype=application/x-truetype-font");
            continue;
        }
        const QString k = QStringLiteral("-metadata:s:t:") + QString::number(j);
        args << k << QStringLiteral("mimetype=application/x-truetype-font") << k << QStringLiteral("filename=") + name;
    }
    return args + tail;
}

QString ExportMux::temporaryOutputPath(const QString& outputPath) {
    const QFileInfo info(absolute(outputPath));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString tag = QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128).left(12) +
                        QStringLiteral(".part") + suffix;
    const QString stem = AppFileSystem::shortenedName(QLatin1Char('.') + info.completeBaseName(), 255 - QFile::encodeName(tag).size());
    return QDir(info.absolutePath()).filePath(stem + tag);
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
bool isDiskFull(const QString& toolMessage, const QString& temporary) {
    if (toolMessage.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive)) return true;
    const auto available = AppFileSystem::availableBytes(QFileInfo(temporary).absolutePath());
    return available && *available < AppFileSystem::freeSpaceReserve;
}

QString diskFullText() {
    return localized(QStringLiteral("O disco está cheio: não há espaço para salvar o vídeo exportado. Libere espaço e exporte de novo."));
}

} // namespace

std::shared_ptr<ExportJob> ExportMux::exportWithSubtitles(const VideoMetadata& video,
                                                          const QList<ExportSubtitleStream>& subtitles,
                                                          const QString& outputPath, const QStringList& fonts) {
    std::shared_ptr<ExportJob> job(new ExportJob, [](ExportJob* j) { j->deleteLater(); });
    mediaThreadPool()->start([job, video, subtitles, outputPath, fonts] {
        post(job, [](ExportJob& j) { emit j.started(); });
        auto fail = [&job](const QString& text) { post(job, [text](ExportJob& j) { emit j.error(text); }); };
        const QString videoPath = video.url.toLocalFile();
        // A playback proxy holds a re-encoded picture and no subtitle streams: mux the original.
        const QString source = MediaToolService::proxySource(videoPath).value_or(videoPath);
        QStringList inputs{videoPath, source};
        for (const ExportSubtitleStream& s : subtitles) inputs << s.url << s.plainTextPath;
        inputs += fonts;
        if (auto refusal = sameFileRefusal(outputPath, inputs)) return fail(*refusal);
        // The import recorded the source's streams; only a record without them costs a probe here.
        QList<ContainerStream> streams;
        if (video.container && isSameFile(video.container->path, source)) streams = video.container->streams;
        else if (auto probe = MediaToolService::probe(source)) streams = containerLayout(source, *probe).streams;
        if (auto refusal = exportRefusal(outputPath, subtitles.size(), streams)) return fail(*refusal);

        const QString temporary = temporaryOutputPath(outputPath);
        const PendingOutputRecord pending(temporary); // goes once the file is moved into place or removed
        const ExportContainerKind kind = containerKind(QFileInfo(outputPath).suffix());
        if (kind == ExportContainerKind::subRip && subtitles.size() == 1 && !subtitles[0].plainTextPath.isEmpty()) {
            // The group's SubRip as written: read back by ffmpeg, a caption that looks like a cue's number
            // or times would be lost.
            QFile plain(subtitles[0].plainTextPath);
            if (!plain.copy(temporary)) {
                const QString reason = plain.errorString();
                const bool diskFull = isDiskFull(reason, temporary);
                QFile::remove(temporary);
                if (diskFull) return fail(diskFullText());
                return fail(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(absolute(outputPath)), reason));
            }
            if (auto moved = moveIntoPlace(temporary, outputPath); !moved) return fail(moved.error());
            post(job, [outputPath](ExportJob& j) {
                emit j.finished(FFmpegOutput{QStringLiteral("100"), absolute(outputPath)});
            });
            return;
        }
        // MP4 timed text is made from the SubRip by ffmpeg: a copy where no caption line can pass for a cue line.
        QList<ExportSubtitleStream> muxed = subtitles;
        QStringList scratch;
        auto removeScratch = [&scratch] {
            for (const QString& path : scratch) QFile::remove(path);
        };
        if (kind == ExportContainerKind::quickTime) {
            for (ExportSubtitleStream& s : muxed) {
                if (s.plainTextPath.isEmpty()) continue;
                QFile plain(s.plainTextPath);
                if (!plain.open(QIODevice::ReadOnly)) {
                    removeScratch();
                    return fail(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(s.plainTextPath), plain.errorString()));
                }
                const QByteArray bytes = timedTextSubRip(plain.readAll());
                const QString path = temporary + QStringLiteral(".%1.srt").arg(scratch.size());
                scratch << path;
                if (auto written = writeFileDurably(path, bytes); !written) {
                    removeScratch();
                    return fail(isDiskFull(written.error(), temporary) ? diskFullText() : written.error());
                }
                s.plainTextPath = path;
            }
        }
        ToolRunOptions options;
        options.onStandardOutput = [&job](const QByteArray& chunk) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            QString text = decoder.decode(chunk);
            if (decoder.hasError()) text.clear();
            post(job, [output = parseExportProgress(text)](ExportJob& j) { emit j.progress(output); });
        };
        QStringList arguments = buildExportArguments(source, muxed, streams, int(video.subtitles.size()), temporary, fonts);
        // Without it ffmpeg exits with success after failing to write the end of the file (a full
        // disk), and a cut-off file would take the chosen name.
        arguments.prepend(QStringLiteral("-xerror"));
        auto run = MediaToolService::runProcess(MediaToolService::toolPath(MediaTool::ffmpeg), QStringLiteral("ffmpeg"),
                                                arguments, options);
        removeScratch();
        if (!run) {
            const bool diskFull = isDiskFull(run.error().description(), temporary);
            QFile::remove(temporary);
            if (diskFull) return fail(diskFullText());
            // Error output that is not UTF-8 is no message: the export service has its own text for that.
            const ToolError* tool = run.error().as<ToolError>();
            if (tool && tool->description == QLatin1String("Unknown ffmpeg error")) {
                post(job, [](ExportJob& j) { emit j.error(std::nullopt); });
                return;
            }
            // ffmpeg names the file it wrote; the user knows the one they chose.
            return fail(run.error().description().replace(temporary, absolute(outputPath)));
        }
        if (auto moved = moveIntoPlace(temporary, outputPath); !moved) return fail(moved.error());
        post(job, [outputPath](ExportJob& j) {
            emit j.finished(FFmpegOutput{QStringLiteral("100"), absolute(outputPath)});
        });
    });
    return job;
}

} // namespace norvelin
