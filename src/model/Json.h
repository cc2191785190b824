#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <initializer_list>
#include <optional>

namespace norvelin {

// Why a stored record could not be read. `codingPath` names where (keys joined by ".").
struct JsonError {
    enum class Kind { typeMismatch, keyNotFound, valueNotFound, dataCorrupted };
    Kind kind = Kind::dataCorrupted;
    QString codingPath;
    QString message;

    QString description() const { return message; }
    // The same error seen from one level up: `key` is prepended to the path.
    JsonError at(const QString& key) const;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

namespace json {

// The text of the error when an enumeration object does not name exactly one case.
inline QString invalidKeyCountMessage() { return QStringLiteral("Invalid number of keys found, expected one."); }

JsonError typeMismatch(const QString& expected);
JsonError corrupted(const QString& message);

// Scalars. Numbers that are not exact 64-bit integers fail `toInt64`.
JsonResult<QString> toString(const QJsonValue& value);
JsonResult<double> toDouble(const QJsonValue& value);
JsonResult<qint64> toInt64(const QJsonValue& value);
JsonResult<int> toInt(const QJsonValue& value);
JsonResult<bool> toBool(const QJsonValue& value);
JsonResult<QJsonObject> toObject(const QJsonValue& value);
JsonResult<QJsonArray> toArray(const QJsonValue& value);
// A 36-character hyphenated UUID in either case.
JsonResult<QUuid> toUuid(const QJsonValue& value);

// Upper-case hyphenated, the form every record stores.
QString uuidString(const QUuid& id);

// A required key: missing gives keyNotFound, null gives valueNotFound; errors from `read` get the key in their path.
template <class Read>
auto required(const QJsonObject& object, const QString& key, Read read) -> decltype(read(QJsonValue())) {
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return std::unexpected(JsonError{JsonError::Kind::keyNotFound, key,
                                         QStringLiteral("No value associated with key \"%1\".").arg(key)});
    if (it->isNull())
        return std::unexpected(JsonError{JsonError::Kind::valueNotFound, key,
                                         QStringLiteral("Expected a value for key \"%1\" but found null.").arg(key)});
    auto result = read(*it);
    if (!result) return std::unexpected(result.error().at(key));
    return result;
}

// An optional key: missing or null gives an empty optional.
template <class Read>
auto optional(const QJsonObject& object, const QString& key, Read read)
    -> JsonResult<std::optional<typename decltype(read(QJsonValue()))::value_type>> {
    using T = typename decltype(read(QJsonValue()))::value_type;
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull()) return std::optional<T>();
    auto result = read(*it);
    if (!result) return std::unexpected(result.error().at(key));
    return std::optional<T>(std::move(*result));
}

// The single key of an enumeration object that names one of `cases`; other keys are ignored.
JsonResult<QString> enumCase(const QJsonObject& object, std::initializer_list<const char*> cases);
JsonResult<QString> enumCase(const QJsonValue& value, std::initializer_list<const char*> cases);

// {"<case>": {"_0": payload}} and {"<case>": {}}.
QJsonObject enumValue(const QString& caseName, const QJsonValue& payload);
QJsonObject enumValue(const QString& caseName);
// The "_0" payload of the case `caseName` of an enumeration object.
JsonResult<QJsonValue> enumPayload(const QJsonObject& object, const QString& caseName);
// The inner object of the case `caseName` (must be an object).
JsonResult<QJsonObject> enumObject(const QJsonObject& object, const QString& caseName);

// Reads an array element by element with `read`; an error names the failing index.
template <class Read>
auto arrayOf(const QJsonValue& value, Read read)
    -> JsonResult<QList<typename decltype(read(QJsonValue()))::value_type>> {
    using T = typename decltype(read(QJsonValue()))::value_type;
    auto array = toArray(value);
    if (!array) return std::unexpected(array.error());
    QList<T> out;
    out.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        auto item = read(array->at(i));
        if (!item) return std::unexpected(item.error().at(QStringLiteral("Index %1").arg(i)));
        out.push_back(std::move(*item));
    }
    return out;
}

} // namespace json
} // namespace norvelin
