#pragma once
#include "storage/StorageError.h"
#include "storage/VideoWorkSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <expected>
#include <optional>

namespace norvelin {

// The exported project record: a ".norvelin" file, and "project.json" inside a bundle.
struct NorvelinProjectFile {
    static constexpr qint64 currentVersion = 2;
    static QString projectKind() { return QStringLiteral("norvelin.project"); }
    static QString fileExtension() { return QStringLiteral("norvelin"); }

    qint64 version = currentVersion;
    QString kind = projectKind();
    QDateTime exportedAt;
    QString displayName;
    std::optional<QString> sourceFileName;
    std::optional<qint64> sourceFileSize;
    VideoWorkSession session;

    bool operator==(const NorvelinProjectFile&) const = default;

    // Indented JSON with sorted keys at every level.
    QByteArray encode() const;
    // Decoding only: the acceptance rule is separate.
    static std::expected<NorvelinProjectFile, StorageError> decode(const QByteArray& bytes);
    // Kind first (exact), then version below 3.
    std::expected<void, StorageError> accept() const;
    // Decodes and accepts.
    static std::expected<NorvelinProjectFile, StorageError> read(const QString& path);

    // Writes the record atomically: an existing file at the path stays whole on failure.
    std::expected<void, StorageError> write(const QString& path) const;
};

// The project's display name: the file name without its last extension ("clip.final.mov" gives "clip.final").
QString projectDisplayName(const QString& fileName);

} // namespace norvelin
