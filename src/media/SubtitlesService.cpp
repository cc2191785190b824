#include "media/SubtitlesService.h"

#include "formats/ASSCodec.h"
#include "formats/SRTCodec.h"
#include "formats/SubtitleCodecProtocol.h"
#include "media/MediaToolService.h"
#include "foundation/FontLoader.h"
#include "foundation/AppFileSystem.h"
#include "foundation/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QThread>

#include <mutex>

namespace norvelin {

QString EmbeddedSubtitleError::description() const {
    return kind == Kind::extraction ? reason : norvelin::description(codecError.value_or(SubtitleError::invalidData));
}

SubtitlesService::LoadResult SubtitlesService::loadEmbeddedSubtitle(const QString& videoPath,
                                                                   const SubtitleStream& stream) {
    if (stream.codec == SubtitleCodec::srt) {
        // SubRip cues are decoded as ffmpeg writes them, not all after it has ended.
        SRTStreamDecoder decoder;
        const auto bytes = MediaToolService::extractSubtitleStream(
            videoPath, stream.streamIndex, stream.codec, {}, [&](const QByteArray& chunk) { decoder.feed(chunk); });
        if (!bytes)
            return std::unexpected(EmbeddedSubtitleError{EmbeddedSubtitleError::Kind::extraction, {}, bytes.error().description()});
        auto document = decoder.finish();
        if (!document) return std::unexpected(EmbeddedSubtitleError{EmbeddedSubtitleError::Kind::decoding, document.error(), {}});
        return *document;
    }
    const auto bytes = MediaToolService::extractSubtitleStream(videoPath, stream.streamIndex, stream.codec);
    if (!bytes)
        return std::unexpected(EmbeddedSubtitleError{EmbeddedSubtitleError::Kind::extraction, {}, bytes.error().description()});
    // The decoder is chosen only once the tool has answered, as a format without one is refused here.
    const auto codec = makeSubtitleCodec(stream.codec);
    if (!codec) return std::unexpected(EmbeddedSubtitleError{EmbeddedSubtitleError::Kind::decoding, codec.error(), {}});
    auto document = (*codec)->decode(*bytes);
    if (!document) return std::unexpected(EmbeddedSubtitleError{EmbeddedSubtitleError::Kind::decoding, document.error(), {}});
    return *document;
}

namespace {

// Asking the system's font configuration for a family it lacks takes milliseconds, and the editor
// and the inspector ask for every template on each change of a group: the answers are kept until
// the application's fonts change.
bool systemHasFamily(const QString& family) {
    static std::mutex mutex;
    static QHash<QString, bool> answers;
    static bool following = false;
    static quint64 generation = 0; // moves on every change of the fonts
    quint64 askedAt = 0;
    {
        std::lock_guard lock(mutex);
        askedAt = generation;
        if (following) {
            if (const auto it = answers.constFind(family); it != answers.constEnd()) return *it;
        } else {
            auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
            if (app && QThread::currentThread() == app->thread()) {
                QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] {
                    std::lock_guard lock(mutex);
                    answers.clear();
                    ++generation;
                });
                following = true;
            }
        }
    }
    // Asked without the lock held: the font database may announce a change while it answers, and
    // an answer given before a change is not kept.
    const bool has = QFontDatabase::hasFamily(family);
    std::lock_guard lock(mutex);
    if (following && generation == askedAt) answers.insert(family, has);
    return has;
}

} // namespace

bool SubtitlesService::isFontAvailable(const QString& family) {
    return FontLoader::fontFilePath(family).has_value() || systemHasFamily(FontLoader::resolveFontName(family));
}

QList<SubtitleTemplate> SubtitlesService::availableTemplates(const FontCheck& hasFont) {
    QList<SubtitleTemplate> kept;
    for (const SubtitleTemplate& candidate : SubtitleTemplate::builtInTemplates())
        if (hasFont ? hasFont(candidate.appearance.fontFamily) : isFontAvailable(candidate.appearance.fontFamily))
            kept.append(candidate);
    return kept;
}

bool SubtitlesService::isUnfinishedWriteName(const QString& fileName) {
    static const QRegularExpression name(durableWriteTemporaryPattern(QStringLiteral(".+\\.(ass|srt)")));
    return name.match(fileName).hasMatch();
}

namespace {

QString groupFileTail(const QUuid& groupId) {
    return QLatin1Char('-') + groupId.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".ass");
}

// The part of a group file's name before its tail, the same for every group of the video.
QString groupFileStem(const QString& videoFileName, const QString& fileType) {
    QString stem = videoFileName;
    stem.replace(QLatin1Char('.') + fileType, QString());
    // A name that fits is left as it is, so the files of existing projects are found again.
    const qsizetype tailBytes = QFile::encodeName(groupFileTail(QUuid())).size();
    return AppFileSystem::shortenedName(stem, AppFileSystem::maxFileNameBytes - tailBytes);
}

} // namespace

QString SubtitlesService::groupSubtitleFileName(const QUuid& groupId, const VideoMetadata& video) {
    return groupFileStem(video.fileName, video.fileType) + groupFileTail(groupId);
}

QStringList SubtitlesService::groupSubtitleFiles(const QString& folder, const QString& videoFileName) {
    static const QRegularExpression tail(
        QStringLiteral("^-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.ass$"));
    const QString stem = groupFileStem(videoFileName, QFileInfo(videoFileName).suffix().toLower());
    QStringList files;
    const auto filter = QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive;
    // The stem goes through no pattern of the listing: a name may hold "*" or "[".
    for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("*.ass")}, filter))
        if (!file.isSymLink() && file.fileName().startsWith(stem) && tail.match(file.fileName().mid(stem.size())).hasMatch())
            files << file.absoluteFilePath();
    return files;
}

MediaResult<QString> SubtitlesService::groupSubtitleFilePath(const QUuid& groupId, const VideoMetadata& video) {
    const auto folder = AppFileSystem::appDataDirectory();
    if (!folder) return std::unexpected(MediaError(MediaFileError{folder.error().description}));
    return QDir(*folder).filePath(groupSubtitleFileName(groupId, video));
}

MediaResult<void> SubtitlesService::saveGroupSubtitleFile(const SubtitleGroup& group, const VideoMetadata& video) {
    const auto bytes = ASSCodec().encode(group.document);
    if (!bytes) return std::unexpected(MediaError(MediaFileError{description(bytes.error())}));
    const auto path = groupSubtitleFilePath(group.id, video);
    if (!path) return std::unexpected(path.error());
    if (auto written = writeFileDurably(*path, *bytes); !written) return std::unexpected(MediaError(written.error()));
    return {};
}

MediaResult<void> SubtitlesService::removeGroupSubtitleFile(const QUuid& groupId, const VideoMetadata& video) {
    const auto path = groupSubtitleFilePath(groupId, video);
    if (!path) return std::unexpected(path.error());
    QFile file(*path);
    if (!file.exists()) return {};
    if (!file.remove()) return std::unexpected(MediaError(MediaFileError{file.errorString()}));
    return {};
}

} // namespace norvelin
