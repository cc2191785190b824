#include "app/LeftoverCleanup.h"

#include "app/UnreachablePreviewClips.h"
#include "app/Updater.h"

#include "foundation/DurableFile.h"
#include "foundation/Logger.h"
#include "foundation/PendingOutputFile.h"
#include "media/MediaToolService.h"
#include "media/SubtitlesService.h"
#include "media/VideoProcessService.h"
#include "state/SessionKey.h"
#include "storage/ProjectBundle.h"
#include "storage/ProjectSessionArchive.h"

#include <QDir>
#include <QFileInfo>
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
    for (auto key = archive->sessions.keyBegin(); key != archive->sessions.keyEnd(); ++key)
        if (const QString file = sessionKeyFilePath(*key); !file.isEmpty()) add(file);
    for (const ProjectRecentEntry& entry : archive->recents) add(entry.videoPath);
    return used;
}

// Unfinished durable writes of the files kept in the data folder: a killed run leaves them, and no video
// is ever kept under such a name.
bool isUnfinishedWrite(const QString& name) {
    return ProjectSessionStore::isUnfinishedWriteName(name) || SubtitlesService::isUnfinishedWriteName(name);
}

// What a killed run leaves of media it was making, whole or in part. A video may have such a name.
bool isUnfinishedMedia(const QString& name) {
    return VideoProcessService::isUnfinishedFileName(name) || MediaToolService::isUnfinishedClipName(name);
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
        const bool written = isUnfinishedWrite(name);
        if (!written && !isUnfinishedMedia(name)) continue;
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
