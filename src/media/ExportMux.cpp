#include "media/ExportMux.h"

#include "foundation/AppFileSystem.h"
#include "foundation/DurableFile.h"
#include "foundation/Localization.h"
#include "formats/BurnInScript.h"
#include "media/MediaThreads.h"
#include "media/MediaToolService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

namespace norvelin {

namespace {

bool isMatroska(const QString& extension) {
    const QString e = extension.toLower();
    return e == QLatin1String("mkv") || e == QLatin1String("mka") || e == QLatin1String("mks");
}

template <class F> void post(const std::shared_ptr<ExportJob>& job, F f) {
    QMetaObject::invokeMethod(job.get(), [job, f = std::move(f)] { f(*job); }, Qt::QueuedConnection);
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

std::optional<QString> ExportMux::exportRefusal(const QString& outputPath, qsizetype subtitleCount) {
    const QString extension = QFileInfo(outputPath).suffix();
    switch (containerKind(extension)) {
    case ExportContainerKind::subRip:
        if (subtitleCount == 1) return std::nullopt;
        return localized(QStringLiteral("Um arquivo SRT guarda uma única legenda. Escolha uma legenda ou exporte em MKV."));
    case ExportContainerKind::quickTime:
        return std::nullopt;
    case ExportContainerKind::generic:
        // Only Matroska takes styled subtitle streams and font attachments; WebM and AVI refuse them.
        if (subtitleCount == 0 || isMatroska(extension)) return std::nullopt;
        return localizedFormat(QStringLiteral("O formato %@ não aceita estas legendas. Exporte em MKV, MP4 ou MOV."),
                               {extension.isEmpty() ? QStringLiteral("?") : extension.toUpper()});
    }
    return std::nullopt;
}

MediaResult<ExportSubtitleStream> ExportMux::writeSubtitleStreamFile(const VideoMetadata& video,
                                                                     const SubtitleGroup& group) {
    QString base = video.fileName;
    if (!video.fileType.isEmpty()) base.remove(QLatin1Char('.') + video.fileType, Qt::CaseSensitive);
    QString stem = base + QLatin1Char('-') + sanitizeFileName(group.name);
    const QString tail = QLatin1Char('-') + group.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".ass");
    // A file name holds at most 255 bytes: long video and group names are shortened, the id keeps it unique.
    while (!stem.isEmpty() && QFile::encodeName(stem + tail).size() > 255)
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    const QString fileName = stem + tail;
    const auto [playResX, playResY] = burnInPlayResolution(video.width, video.height);
    const QString script = makeBurnInScript(group, playResX, playResY);
    auto dir = AppFileSystem::appDataDirectory();
    if (!dir) return std::unexpected(MediaError(MediaFileError{dir.error().description}));
    const QString path = QDir(*dir).filePath(fileName);
    if (auto written = writeFileDurably(path, script.toUtf8()); !written)
        return std::unexpected(MediaError(MediaFileError{QStringLiteral("Cannot write %1").arg(written.error())}));
    return ExportSubtitleStream{path, group.name, group.languageCode};
}

QStringList ExportMux::buildExportArguments(const QString& sourcePath, const QList<ExportSubtitleStream>& subtitles,
                                            int existingSubtitleCount, const QString& outputPath,
                                            const QStringList& fonts, const QStringList& sourceSubtitleCodecs) {
    auto absolute = [](const QString& p) { return QFileInfo(p).absoluteFilePath(); };
    const ExportContainerKind kind = containerKind(QFileInfo(outputPath).suffix());
    const QStringList tail{QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-nostats"),
                           absolute(outputPath)};
    if (kind == ExportContainerKind::subRip && subtitles.size() == 1) {
        // An SRT file holds one stream: the group alone.
        return QStringList{QStringLiteral("-y"), QStringLiteral("-i"), absolute(subtitles[0].url), QStringLiteral("-map"),
                           QStringLiteral("0:0"), QStringLiteral("-c:s"), QStringLiteral("subrip")} +
               tail;
    }
    QStringList args{QStringLiteral("-y"), QStringLiteral("-i"), absolute(sourcePath)};
    for (const ExportSubtitleStream& s : subtitles) args << QStringLiteral("-i") << absolute(s.url);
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
    args << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-c:s");
    switch (kind) {
    case ExportContainerKind::generic: args << QStringLiteral("copy"); break;
    case ExportContainerKind::quickTime: args << QStringLiteral("mov_text"); break;
    case ExportContainerKind::subRip: args << QStringLiteral("subrip"); break;
    }
    if (kind == ExportContainerKind::generic) {
        // Matroska cannot carry MP4 timed text: convert those source streams to SubRip.
        for (qsizetype i = 0; i < sourceSubtitleCodecs.size(); ++i)
            if (sourceSubtitleCodecs[i] == QLatin1String("mov_text"))
                args << QStringLiteral("-c:s:") + QString::number(i) << QStringLiteral("srt");
    }
    for (qsizetype i = 0; i < subtitles.size(); ++i) {
        const QString k = QStringLiteral("-metadata:s:s:") + QString::number(existingSubtitleCount + i);
        args << k << QStringLiteral("title=") + subtitles[i].title;
        if (subtitles[i].languageCode && !subtitles[i].languageCode->isEmpty())
            args << k << QStringLiteral("language=") + exportLanguageCode(*subtitles[i].languageCode);
        // MP4 shows a stream's title as its handler name.
        if (kind == ExportContainerKind::quickTime) args << k << QStringLiteral("handler_name=") + subtitles[i].title;
    }
    for (qsizetype j = 0; j < attached.size(); ++j) {
        const QString k = QStringLiteral("-metadata:s:t:") + QString::number(j);
        args << k << QStringLiteral("mimetype=application/x-truetype-font") << k
             << QStringLiteral("filename=") + QFileInfo(attached[j]).fileName();
    }
    return args + tail;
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

std::shared_ptr<ExportJob> ExportMux::exportWithSubtitles(const VideoMetadata& video,
                                                          const QList<ExportSubtitleStream>& subtitles,
                                                          const QString& outputPath, const QStringList& fonts) {
    std::shared_ptr<ExportJob> job(new ExportJob, [](ExportJob* j) { j->deleteLater(); });
    mediaThreadPool()->start([job, video, subtitles, outputPath, fonts] {
        post(job, [](ExportJob& j) { emit j.started(); });
        if (auto refusal = exportRefusal(outputPath, subtitles.size())) {
            post(job, [text = *refusal](ExportJob& j) { emit j.error(text); });
            return;
        }
        const QString videoPath = video.url.toLocalFile();
        // A playback proxy holds a re-encoded picture and no subtitle streams: mux the original.
        const QString source = MediaToolService::proxySource(videoPath).value_or(videoPath);
        // The source's subtitle streams, every codec counted: the new streams' metadata follows them.
        QStringList codecs;
        int existing = 0;
        if (auto probe = MediaToolService::probe(source)) {
            for (const FFProbeStream& s : probe->streams)
                if (s.codecType == QLatin1String("subtitle")) codecs << s.codecName.value_or(QString());
            existing = int(codecs.size());
        } else {
            existing = MediaToolService::countSubtitleStreams(source, int(video.subtitles.size()));
        }
        ToolRunOptions options;
        options.onStandardOutput = [&job](const QByteArray& chunk) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            QString text = decoder.decode(chunk);
            if (decoder.hasError()) text.clear();
            post(job, [output = parseExportProgress(text)](ExportJob& j) { emit j.progress(output); });
        };
        auto run = MediaToolService::runProcess(
            MediaToolService::toolURL(MediaTool::ffmpeg), QStringLiteral("ffmpeg"),
            buildExportArguments(source, subtitles, existing, outputPath, fonts, codecs), options);
        if (!run) {
            post(job, [text = run.error().description()](ExportJob& j) { emit j.error(text); });
            return;
        }
        post(job, [outputPath](ExportJob& j) {
            emit j.finished(FFmpegOutput{QStringLiteral("100"), QFileInfo(outputPath).absoluteFilePath()});
        });
    });
    return job;
}

} // namespace norvelin
