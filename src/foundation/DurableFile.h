#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <expected>

namespace norvelin {

// Replaces the file at `path` with `bytes`, or leaves it as it was. The bytes go to a temporary file
// beside the target; every write, the fsync and the close are checked before the rename, so a full
// disk can never leave an empty or truncated file in place of the old one. The error is a sentence
// naming the file and the system's reason.
std::expected<void, QString> writeFileDurably(const QString& path, const QByteArray& bytes);
// The same, for a file made of pieces written one after the other: a large file need not be joined
// in memory first.
std::expected<void, QString> writeFileDurably(const QString& path, const QList<QByteArrayView>& pieces);

} // namespace norvelin
