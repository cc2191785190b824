#include "foundation/AppFileSystem.h"

#include "foundation/AppInfo.h"

#include <QDir>
#include <QStandardPaths>

namespace norvelin {

std::expected<QString, FileSystemFailure> AppFileSystem::appDataDirectory() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return std::unexpected(FileSystemFailure{QStringLiteral("No data location")});
    const QString path = QDir(base).filePath(AppInfo::displayName());
    if (!QDir().mkpath(path))
        return std::unexpected(FileSystemFailure{QStringLiteral("Could not create the folder %1").arg(path)});
    return path;
}

} // namespace norvelin
