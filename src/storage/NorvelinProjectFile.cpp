/*
 * Converts the project record to and from JSON and reads and writes it as a file. read chains the
 * capped file read, decode and accept, and returns the first error met. decode checks only fields
 * and their types; accept then judges kind and version, so a record that decodes may still be
 * refused. write encodes the record and hands the bytes to writeAtomically.
 */
#include "storage/NorvelinProjectFile.h"

#include "storage/StorageJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace norvelin {

using namespace storagejson;

// Unset optional source fields are left out instead of written as null; QJsonObject keeps its keys
// sorted, which gives the sorted output.
QByteArray NorvelinProjectFile::encode() const {
    QJsonObject object;
    object.insert(QStringLiteral("version"), version);
    object.insert(QStringLiteral("kind"), kind);
    object.insert(QStringLiteral("exportedAt"), formatDate(exportedAt));
    object.insert(QStringLiteral("displayName"), displayName);
    if (sourceFileName) object.insert(QStringLiteral("sourceFileName"), *sourceFileName);
    if (sourceFileSize) object.insert(QStringLiteral("sourceFileSize"), *sourceFileSize);
    object.insert(QStringLiteral("session"), session.toJson());
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::expected<NorvelinProjectFile, StorageError> NorvelinProjectFile::decode(const QByteArray& bytes) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) return std::unexpected(decodingError(parseError.errorString()));
    if (!document.isObject()) return std::unexpected(decodingError(QStringLiteral("the project is not an object")));
    const QJsonObject object = document.object();
    NorvelinProjectFile project;
    // Fields are checked in this order and the first error is returned. project is filled only
    // after every field has decoded, so a failed decode never hands out a half-filled record.
    auto version = requiredInteger(object, QStringLiteral("version"));
    if (!version) return std::unexpected(version.error());
    auto kind = requiredString(object, QStringLiteral("kind"));
    if (!kind) return std::unexpected(kind.error());
    auto exportedAt = requiredDate(object, QStringLiteral("exportedAt"));
    if (!exportedAt) return std::unexpected(exportedAt.error());
    auto displayName = requiredString(object, QStringLiteral("displayName"));
    if (!displayName) return std::unexpected(displayName.error());
    auto sourceFileName = optionalString(object, QStringLiteral("sourceFileName"));
    if (!sourceFileName) return std::unexpected(sourceFileName.error());
    auto sourceFileSize = optionalInteger(object, QStringLiteral("sourceFileSize"));
    if (!sourceFileSize) return std::unexpected(sourceFileSize.error());
    // The session's own error is wrapped as a decoding error, like the errors from the field
    // helpers.
    auto session = json::required(object, QStringLiteral("session"), VideoWorkSession::fromJson);
    if (!session) return std::unexpected(decodingError(session.error()));
    project.version = *version;
    project.kind = *kind;
    project.exportedAt = *exportedAt;
    project.displayName = *displayName;
    project.sourceFileName = *sourceFileName;
    project.sourceFileSize = *sourceFileSize;
    project.session = std::move(*session);
    return project;
}

std::expected<void, StorageError> NorvelinProjectFile::accept() const {
    if (kind != projectKind()) return std::unexpected(StorageError{NorvelinProjectFileError::invalidKind(kind)});
    // Only the upper bound is tested: any version below 3 passes, including 1, while 3 and above
    // is refused.
    if (version >= 3) return std::unexpected(StorageError{NorvelinProjectFileError::unsupportedVersion(version)});
    return {};
}

std::expected<NorvelinProjectFile, StorageError> NorvelinProjectFile::read(const QString& path) {
    // The read is capped at kMaxProjectFileBytes before any parsing starts.
    const auto bytes = readWholeFile(path, kMaxProjectFileBytes);
    if (!bytes) return std::unexpected(bytes.error());
    auto project = decode(*bytes);
    if (!project) return std::unexpected(project.error());
    if (auto accepted = project->accept(); !accepted) return std::unexpected(accepted.error());
    return project;
}

std::expected<void, StorageError> NorvelinProjectFile::write(const QString& path) const {
    return writeAtomically(path, encode());
}

QString projectDisplayName(const QString& fileName) {
    // lastIndexOf gives -1 with no dot and 0 for ".hidden", and both return the name whole;
    // "clip.final.mov" gives "clip.final" and "name." gives "name".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    if (dot <= 0) return fileName;
    return fileName.left(dot);
}

} // namespace norvelin
