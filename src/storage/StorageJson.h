#pragma once
#include "model/Json.h"
#include "storage/StorageError.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <expected>
#include <optional>

namespace norvelin::storagejson {

// ISO 8601 internet date-time in UTC with whole seconds and "Z", e.g. 2024-03-05T14:07:09Z.
QString formatDate(const QDateTime& date);
// Strict reader: only "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a "+HH:MM"/"-HH:MM" offset.
std::optional<QDateTime> parseDate(const QString& text);
// Now, without the fraction of a second.
QDateTime nowWholeSeconds();

// Writes the bytes to a temporary file beside the path and renames it over the path (writeFileDurably).
std::expected<void, StorageError> writeAtomically(const QString& path, const QByteArray& bytes);

// Size caps of the files the app reads whole: a project holds one session; the archive holds every
// session and is capped far above any real one.
inline constexpr qint64 kMaxProjectFileBytes = qint64(64) << 20;
inline constexpr qint64 kMaxArchiveBytes = qint64(1) << 30;
enum class LinkPolicy { follow, refuse };
// Reads a regular file of at most maxBytes. Anything else (a FIFO, a device, a folder, a link when
// links are refused, a larger file) is refused before a byte is read, so it can neither hang the
// caller nor fill its memory.
std::expected<QByteArray, StorageError> readWholeFile(const QString& path, qint64 maxBytes,
                                                      LinkPolicy links = LinkPolicy::follow);

// Readers that fail with a DecodingError naming the key.
std::expected<QString, StorageError> requiredString(const QJsonObject& object, const QString& key);
std::expected<qint64, StorageError> requiredInteger(const QJsonObject& object, const QString& key);
std::expected<QDateTime, StorageError> requiredDate(const QJsonObject& object, const QString& key);
std::expected<std::optional<QString>, StorageError> optionalString(const QJsonObject& object, const QString& key);
std::expected<std::optional<qint64>, StorageError> optionalInteger(const QJsonObject& object, const QString& key);
// A JSON number that holds a whole value exactly (1.0 counts, 1.5 and "1" do not).
std::optional<qint64> integerValue(const QJsonValue& value);

StorageError decodingError(const QString& message);
StorageError decodingError(const JsonError& error);

} // namespace norvelin::storagejson
