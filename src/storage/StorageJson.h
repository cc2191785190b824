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

// Writes the bytes to a temporary file beside the path and renames it over the path.
std::expected<void, StorageError> writeAtomically(const QString& path, const QByteArray& bytes);
std::expected<QByteArray, StorageError> readWholeFile(const QString& path);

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
