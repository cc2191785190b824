// ExportMux's container rules and the ffmpeg arguments of an export.
#include "media/ExportMux.h"

#include "foundation/Localization.h"
#include "media/FFProbeResult.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace norvelin {

namespace {

bool isMatroska(const QString& extension) {
    const QString e = extension.toLower();
    return e == QLatin1String("mkv") || e == QLatin1String("mka") || e == QLatin1String("mks");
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

// The first of the source's streams whose codec the container's rules leave out.
std::optional<ContainerStream> unfitStream(const ContainerCodecs& rules, const QList<ContainerStream>& streams) {
    for (const ContainerStream& s : streams) {
        if (s.codecName.isEmpty()) continue;
        if ((s.codecType == QLatin1String("video") && !rules.video.contains(s.codecName)) ||
            (s.codecType == QLatin1String("audio") && !rules.audio.contains(s.codecName)) ||
            (s.codecType == QLatin1String("subtitle") && !rules.subtitles.contains(s.codecName)))
            return s;
    }
    return std::nullopt;
}

// The types the export names that keep every stream of the source: "MKV", "MKV ou MOV", "MKV, MP4 ou MOV".
QString typesThatKeep(const QList<ContainerStream>& streams) {
    QStringList types{QStringLiteral("MKV")}; // Matroska takes any codec
    for (const QString& extension : {QStringLiteral("mp4"), QStringLiteral("mov")})
        if (!unfitStream(*containerCodecs(extension), streams)) types << extension.toUpper();
    if (types.size() == 1) return types.constFirst();
    const QString last = types.takeLast();
    return localizedFormat(QStringLiteral("%1$@ ou %2$@"), {types.join(QStringLiteral(", ")), last});
}

std::optional<QString> codecRefusal(const QString& extension, const QList<ContainerStream>& streams) {
    const auto rules = containerCodecs(extension);
    if (!rules) return std::nullopt;
    const auto unfit = unfitStream(*rules, streams);
    if (!unfit) return std::nullopt;
    const QVariantList args{rules->name, codecDisplayName(unfit->codecName), typesThatKeep(streams)};
    if (unfit->codecType == QLatin1String("video"))
        return localizedFormat(QStringLiteral("O formato %@ não aceita o vídeo (%@) deste arquivo. Exporte em %@."), args);
    if (unfit->codecType == QLatin1String("audio"))
        return localizedFormat(QStringLiteral("O formato %@ não aceita o áudio (%@) deste arquivo. Exporte em %@."), args);
    return localizedFormat(QStringLiteral("O formato %@ não aceita as legendas (%@) deste arquivo. Exporte em %@."), args);
}

QList<ContainerStream> streamsOfType(const QList<ContainerStream>& streams, const QString& type) {
    QList<ContainerStream> out;
    for (const ContainerStream& s : streams)
        if (s.codecType == type) out.append(s);
    return out;
}

QByteArray fileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

// "name.ttf", else "name-2.ttf", "name-3.ttf"... whichever no other attachment has.
QString distinctName(const QString& fileName, const QSet<QString>& taken) {
    if (!taken.contains(fileName)) return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2;; ++n) {
        const QString name = info.completeBaseName() + QLatin1Char('-') + QString::number(n) + suffix;
        if (!taken.contains(name)) return name;
    }
}

// A phone's upright video is stored sideways with a turn in its display matrix, which only MP4 and MOV
// keep: Matroska (as ffmpeg 5.1 writes it), WebM and AVI would show it sideways, the captions over it.
// Such a picture is encoded again, upright (ffmpeg turns it as the matrix says when it decodes it for an
// encoder); the other streams are still copied.
QStringList uprightVideo(const QString& extension, const QList<ContainerStream>& sourceStreams) {
    const QList<ContainerStream> video = streamsOfType(sourceStreams, QStringLiteral("video"));
    if (video.isEmpty() || video.first().quarterTurns == 0) return {};
    if (extension.toLower() == QLatin1String("webm"))
        return {QStringLiteral("-c:v:0"), QStringLiteral("libvpx-vp9"), QStringLiteral("-crf"), QStringLiteral("30"),
                QStringLiteral("-b:v"), QStringLiteral("0"), QStringLiteral("-row-mt"), QStringLiteral("1")};
    return {QStringLiteral("-c:v:0"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
            QStringLiteral("-crf"), QStringLiteral("18")};
}

} // namespace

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
        stream.quarterTurns = s.quarterTurns();
        layout.streams.append(stream);
    }
    return layout;
}

std::optional<qint64> ExportMux::interleaveSeconds(qint64 sourceBytes, double durationSeconds) {
    if (sourceBytes <= 0 || !(durationSeconds > 0)) return std::nullopt;
    // ffmpeg's muxer keeps what it read within the window in memory (never more than the whole source);
    // a window of at most this many bytes of the source holds back events read ahead by all but the
    // longest gaps of the sparsest streams.
    constexpr double kBudgetBytes = 256.0 * 1024 * 1024;
    const double seconds = durationSeconds * std::min(1.0, kBudgetBytes / double(sourceBytes));
    return std::max<qint64>(10, qint64(std::ceil(seconds)) + 1);
}

QStringList ExportMux::buildExportArguments(const QString& sourcePath, const QList<ExportSubtitleStream>& subtitles,
                                            const QList<ContainerStream>& sourceStreams, int existingSubtitleCount,
                                            const QString& outputPath, const QStringList& fonts,
                                            std::optional<qint64> interleaveSeconds,
                                            const QList<SourceAttachment>& sourceAttachments) {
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
    const QList<ContainerStream> sourceSubtitles = streamsOfType(sourceStreams, QStringLiteral("subtitle"));
    const int existing = sourceStreams.isEmpty() ? existingSubtitleCount : int(sourceSubtitles.size());
    // An AVI keeps no presentation times: Matroska refuses its packets ("unknown timestamp") and MP4 puts
    // B-frames out of order. ffmpeg works out the missing ones from the decoding order.
    const QStringList sourceInput{QStringLiteral("-fflags"), QStringLiteral("+genpts"), QStringLiteral("-i"),
                                  absolute(sourcePath)};
    QStringList args = head + sourceInput;
    // ffmpeg reads next from the input of the stream furthest behind. A sparse subtitle stream read
    // with the picture holds that input until its next event while the groups wait, and they reach the
    // file seconds late; each read from its own input, every subtitle stream is at most one event ahead,
    // which the interleaving window below holds back until the picture reaches it.
    for (int i = 0; i < existing; ++i) args << sourceInput;
    for (const ExportSubtitleStream& s : subtitles) args << QStringLiteral("-i") << absolute(subtitleInput(s));
    // The source's styled streams keep their fonts; fonts are told apart by content, and a name the file
    // already holds is not given twice.
    const bool keepsAttachments = isMatroska(QFileInfo(outputPath).suffix());
    QSet<QByteArray> contents;
    QSet<QString> names;
    if (keepsAttachments) {
        for (const SourceAttachment& a : sourceAttachments) {
            if (!a.sha256.isEmpty()) contents.insert(a.sha256);
            names.insert(a.fileName);
        }
    }
    QStringList attached, attachedNames;
    if (kind == ExportContainerKind::generic) {
        for (const QString& font : fonts) {
            const QString ext = QFileInfo(font).suffix().toLower();
            if (ext != QLatin1String("ttf") && ext != QLatin1String("otf")) continue;
            const QByteArray content = fileSha256(font);
            if (!content.isEmpty() && contents.contains(content)) continue;
            if (!content.isEmpty()) contents.insert(content);
            const QString name = distinctName(QFileInfo(font).fileName(), names);
            names.insert(name);
            attached << font;
            attachedNames << name;
        }
    }
    for (const QString& font : attached) args << QStringLiteral("-attach") << absolute(font);
    args << QStringLiteral("-map") << QStringLiteral("0:v?") << QStringLiteral("-map") << QStringLiteral("0:a?");
    for (int i = 0; i < existing; ++i)
        args << QStringLiteral("-map") << QStringLiteral("%1:s:%2?").arg(1 + i).arg(i);
    for (qsizetype i = 0; i < subtitles.size(); ++i)
        args << QStringLiteral("-map") << QString::number(1 + existing + i) + QStringLiteral(":0");
    if (keepsAttachments) args << QStringLiteral("-map") << QStringLiteral("0:t?");
    args << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-c:s");
    switch (kind) {
    case ExportContainerKind::generic: args << QStringLiteral("copy"); break;
    case ExportContainerKind::quickTime: args << QStringLiteral("mov_text"); break;
    case ExportContainerKind::subRip: args << QStringLiteral("subrip"); break;
    }
    if (kind == ExportContainerKind::generic) args << uprightVideo(QFileInfo(outputPath).suffix(), sourceStreams);
    if (interleaveSeconds)
        args << QStringLiteral("-max_interleave_delta") << QString::number(*interleaveSeconds * 1000000);
    if (kind == ExportContainerKind::generic) {
        // Matroska cannot carry MP4 timed text: convert those source streams to SubRip.
        for (qsizetype i = 0; i < sourceSubtitles.size(); ++i)
            if (sourceSubtitles[i].codecName == QLatin1String("mov_text"))
                args << QStringLiteral("-c:s:") + QString::number(i) << QStringLiteral("srt");
    }
    // Players show at first the subtitle stream marked to be shown. ffmpeg marks the first of a kind only
    // when there are two, and Matroska keeps the mark as given: a lone group was hidden there, while MP4
    // showed it. The first of each kind is marked unless the source marks one.
    if (isMatroska(QFileInfo(outputPath).suffix())) args << QStringLiteral("-default_mode") << QStringLiteral("infer");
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
    // The source's attachments come first in the output, then the export's own.
    const qsizetype sourceAttachmentCount =
        keepsAttachments ? std::max(streamsOfType(sourceStreams, QStringLiteral("attachment")).size(), sourceAttachments.size()) : 0;
    for (qsizetype j = 0; j < attached.size(); ++j) {
        const QString k = QStringLiteral("-metadata:s:t:") + QString::number(sourceAttachmentCount + j);
        args << k << QStringLiteral("mimetype=application/x-truetype-font") << k << QStringLiteral("filename=") + attachedNames[j];
    }
    return args + tail;
}

} // namespace norvelin
