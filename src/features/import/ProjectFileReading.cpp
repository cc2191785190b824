/*
 * Reads a project file into memory and turns it into a decoded, accepted project, returning a
 * StorageError for each way that can fail. Only a path that exists as a regular file is opened,
 * and at most one byte more than the size limit is ever read.
 */
#include "features/import/ProjectFileReading.h"

#include "foundation/Localization.h"

#include <QFile>
#include <QFileInfo>

namespace norvelin {

std::expected<NorvelinProjectFile, StorageError> readProjectFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::unexpected(StorageError{FileError{path, localized(QStringLiteral("O arquivo não existe."))}});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::unexpected(StorageError{FileError{path, file.errorString()}});
    // Read one byte past the limit: the size on disk may change between the check and the read.
    const QByteArray bytes = file.read(kProjectFileSizeLimit + 1);
    if (file.error() != QFileDevice::NoError) return std::unexpected(StorageError{FileError{path, file.errorString()}});
    // The read asks for kProjectFileSizeLimit + 1 bytes, so getting more than the limit means the
    // file is too large. The message shows the limit in MB, 8 MiB / 1 MiB = 8. This error carries
    // an empty path.
    if (bytes.size() > kProjectFileSizeLimit)
        return std::unexpected(StorageError{FileError{
            {}, localizedFormat(QStringLiteral("O arquivo é grande demais para um projeto (mais de %lld MB)."),
                                {kProjectFileSizeLimit / (1024 * 1024)})}});
    auto project = NorvelinProjectFile::decode(bytes);
    if (!project) return std::unexpected(project.error());
    // Decoding and accepting are separate steps, and an error from either is returned unchanged.
    if (auto accepted = project->accept(); !accepted) return std::unexpected(accepted.error());
    return project;
}

} // namespace norvelin
