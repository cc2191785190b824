#include "app/DataFolderLock.h"

#include "foundation/AppFileSystem.h"
#include "foundation/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace norvelin {

DataFolderLock::DataFolderLock() = default;

DataFolderLock::~DataFolderLock() = default;

DataFolderLock::Claim DataFolderLock::take(const QString& folder) {
    if (folder.isEmpty() || !QDir().mkpath(folder)) return Claim::none;
    auto lock = std::make_unique<QLockFile>(path(folder));
    // Only a lock whose process is gone counts as stale, never one that is merely old.
    lock->setStaleLockTime(0);
    // The lock records the application name and counts as stale when the process of its PID has
    // another executable name (a reused PID): record the executable's own name, whatever name
    // the app was started under.
    const QString applicationName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    const bool locked = lock->tryLock(0);
    QCoreApplication::setApplicationName(applicationName);
    if (!locked) {
        if (lock->error() == QLockFile::LockFailedError) return Claim::heldByAnother;
        Logger::shared().warning(QStringLiteral("The data folder lock could not be made; running without it"));
        return Claim::none;
    }
    m_lock = std::move(lock);
    return Claim::taken;
}

QString DataFolderLock::path(const QString& folder) {
    return QDir(folder).filePath(AppFileSystem::instanceLockFileName());
}

} // namespace norvelin
