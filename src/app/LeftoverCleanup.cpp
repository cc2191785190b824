#include "app/LeftoverCleanup.h"

#include "app/UnreachablePreviewClips.h"
#include "app/Updater.h"

#include "foundation/DurableFile.h"
#include "foundation/Logger.h"
#include "foundation/PendingOutputFile.h"
#include "media/VideoProcessService.h"
#include "storage/ProjectBundle.h"
#include "storage/ProjectSessionArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace norvelin {

namespace {

// The files the saved sessions and the recent entries name, by canonical path; none when the archive
// cannot be read.
std::optional<QSet<QString>> filesInUse(const QString& dataFolder) {
    const ProjectSessionStore store{QDir(dataFolder).filePath(ProjectSessionStore::defaultFileName())};
    const auto archive = store.loadStoredArchive();
    if (!archive) return std::nullopt;
    QSet<QString> used;
    auto add = [&used](const QString& path) {
        if (const QString canonical = QFileInfo(path).canonicalFilePath(); !canonical.isEmpty()) used.insert(canonical);
    };
    // A session key is "<path>|<size>".
    for (auto key = archive->sessions.keyBegin(); key != archive->sessions.keyEnd(); ++key)
        add(key->left(key->lastIndexOf(QLatin1Char('|'))));
    for (const ProjectRecentEntry& entry : archive->recents) add(entry.videoPath);
    return used;
}

} // namespace

void LeftoverCleanup::start(const QString& dataFolder) {
    // std::async, not a BackgroundJob: the start waits for the clean-up (await) before the first import
    // may write, so it must start now and be awaited by the caller, not delivered later.
    m_removed = std::async(std::launch::async, [dataFolder] { return removeLeftovers(dataFolder); });
}

void LeftoverCleanup::await() {
    if (!m_removed.valid()) return;
    if (const int removed = m_removed.get(); removed > 0)
        Logger::shared().info(QStringLiteral("Removed %1 unfinished files of earlier runs").arg(removed));
}

int LeftoverCleanup::removeLeftovers(const QString& dataFolder) {
    // "<name>.XXXXXX" of a durable write of the archive, a subtitle file, its SubRip or a source record
    // (a long name is shortened before its extension).
    static const QRegularExpression write(QStringLiteral("^.+\\.(json|ass|srt)\\.[A-Za-z0-9]{6}$"));
    // "<video>.part" of a workspace copy, "<file>.tmp.mp4" of a preview clip or a playback copy being
    // made, and "<video>-<stream>.wav" of an audio extraction of earlier versions: a killed run leaves
    // them whole or in part.
    static const QRegularExpression media(QStringLiteral("^(.+\\.part|.+\\.tmp\\.mp4|.+-[0-9]+\\.wav)$"));
    int removed = 0;
    std::optional<std::optional<QSet<QString>>> inUse; // read only when a name matches
    auto used = [&]() -> const std::optional<QSet<QString>>& {
        if (!inUse) inUse = filesInUse(dataFolder);
        return *inUse;
    };
    const QFileInfoList entries = QDir(dataFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) continue;
        const QString name = entry.fileName();
        const bool written = write.match(name).hasMatch();
        if (!written && !media.match(name).hasMatch()) continue;
        // A video imported under such a name is the user's: only files no saved work names go. While
        // the archive cannot be read, no name a video could have goes.
        if (used() ? used()->contains(entry.canonicalFilePath()) : !written) continue;
        // A file someone still writes is locked by its writer; only abandoned ones go.
        if (isAbandonedWrite(entry.absoluteFilePath()) && QFile::remove(entry.absoluteFilePath())) ++removed;
    }
    // An export's file is known by its record (the file that was made); saved work still keeps it.
    removed += PendingOutputFile::removeAbandoned(dataFolder, [&](const QString& path) {
        return used() && used()->contains(QFileInfo(path).canonicalFilePath());
    });
    removed += removeAbandonedBundleUnpacks(dataFolder);
    removed += VideoProcessService::removeAbandonedExtractions(dataFolder);
    removed += Updater::removeAbandonedDownloads();
    removed += removeUnreachablePreviewClips(dataFolder);
    return removed;
}

} // namespace norvelin
