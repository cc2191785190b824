#pragma once
#include <QByteArray>
#include <QString>

#include <expected>

namespace norvelin {

// Replaces the file at `path` with `bytes`, or leaves it as it was. The bytes go to a temporary file
// beside the target; every write, the fsync and the close are checked before the rename, so a full
// disk can never leave an empty or truncated file in place of the old one. The error is a sentence
// naming the file and the system's reason.
std::expected<void, QString> writeFileDurably(const QString& path, const QByteArray& bytes);

} // namespace norvelin
