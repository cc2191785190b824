/*
 * Implements the typed readers and error paths that the model decoders use. Each reader checks the
 * JSON type and returns a JsonResult. A failure starts with an empty path and gains one key at a
 * time through JsonError::at as required, arrayOf and the enumeration helpers pass it upward.
 * Enumerations are stored as an object with one case key whose inner object holds the payload
 * under "_0".
 */
#include "model/Json.h"

#include <QLatin1String>

#include <limits>

namespace norvelin {

JsonError JsonError::at(const QString& key) const {
    JsonError e = *this;
    // Keys are prepended, so an error climbing out of key id, then array index 2, then key styles
    // reads "styles.Index 2.id".
    e.codingPath = codingPath.isEmpty() ? key : key + QLatin1Char('.') + codingPath;
    return e;
}

namespace json {

JsonError typeMismatch(const QString& expected) {
    return {JsonError::Kind::typeMismatch, {}, QStringLiteral("Expected to decode %1.").arg(expected)};
}

JsonError corrupted(const QString& message) { return {JsonError::Kind::dataCorrupted, {}, message}; }

JsonResult<QString> toString(const QJsonValue& value) {
    if (!value.isString()) return std::unexpected(typeMismatch(QStringLiteral("String")));
    return value.toString();
}

JsonResult<double> toDouble(const QJsonValue& value) {
    if (!value.isDouble()) return std::unexpected(typeMismatch(QStringLiteral("Double")));
    return value.toDouble();
}

JsonResult<qint64> toInt64(const QJsonValue& value) {
    if (!value.isDouble()) return std::unexpected(typeMismatch(QStringLiteral("Int64")));
    // toInteger falls back to the default for fractions and out-of-range values: try two defaults.
    const qint64 a = value.toInteger(0);
    if (a == 0 && value.toInteger(1) != 0)
        return std::unexpected(corrupted(QStringLiteral("Parsed JSON number does not fit in Int64.")));
    return a;
}

JsonResult<int> toInt(const QJsonValue& value) {
    auto wide = toInt64(value);
    if (!wide) return std::unexpected(wide.error());
    // The 64-bit read runs first, so a fraction or a huge number fails with the Int64 message
    // before this int range check.
    if (*wide < std::numeric_limits<int>::min() || *wide > std::numeric_limits<int>::max())
        return std::unexpected(corrupted(QStringLiteral("Parsed JSON number does not fit in Int.")));
    return int(*wide);
}

JsonResult<bool> toBool(const QJsonValue& value) {
    if (!value.isBool()) return std::unexpected(typeMismatch(QStringLiteral("Bool")));
    return value.toBool();
}

JsonResult<QJsonObject> toObject(const QJsonValue& value) {
    if (!value.isObject()) return std::unexpected(typeMismatch(QStringLiteral("Dictionary")));
    return value.toObject();
}

JsonResult<QJsonArray> toArray(const QJsonValue& value) {
    if (!value.isArray()) return std::unexpected(typeMismatch(QStringLiteral("Array")));
    return value.toArray();
}

JsonResult<QUuid> toUuid(const QJsonValue& value) {
    auto text = toString(value);
    // A non-string reports the UUID type, not String.
    if (!text) return std::unexpected(typeMismatch(QStringLiteral("UUID")));
    // Only the 36-character hyphenated form is tried; QUuid::fromString also accepts braced text,
    // which this length check refuses. A null result means failure unless the text is the nil UUID
    // written out.
    const QUuid id = text->size() == 36 ? QUuid::fromString(*text) : QUuid();
    if (id.isNull() && *text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::unexpected(corrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string.")));
    return id;
}

QString uuidString(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

JsonResult<QString> enumCase(const QJsonObject& object, std::initializer_list<const char*> cases) {
    QString found;
    int count = 0;
    // Counts the listed case names that are present; zero, or two or more as in {"bold": {...},
    // "italic": {...}}, fail with no path.
    for (const char* name : cases) {
        const QString key = QString::fromLatin1(name);
        if (object.contains(key)) {
            found = key;
            ++count;
        }
    }
    if (count != 1) return std::unexpected(JsonError{JsonError::Kind::typeMismatch, {}, invalidKeyCountMessage()});
    return found;
}

JsonResult<QString> enumCase(const QJsonValue& value, std::initializer_list<const char*> cases) {
    auto object = toObject(value);
    if (!object) return std::unexpected(object.error());
    return enumCase(*object, cases);
}

QJsonObject enumValue(const QString& caseName, const QJsonValue& payload) {
    return QJsonObject{{caseName, QJsonObject{{QStringLiteral("_0"), payload}}}};
}

QJsonObject enumValue(const QString& caseName) { return QJsonObject{{caseName, QJsonObject()}}; }

JsonResult<QJsonObject> enumObject(const QJsonObject& object, const QString& caseName) {
    auto inner = toObject(object.value(caseName));
    if (!inner) return std::unexpected(inner.error().at(caseName));
    return inner;
}

JsonResult<QJsonValue> enumPayload(const QJsonObject& object, const QString& caseName) {
    auto inner = enumObject(object, caseName);
    if (!inner) return std::unexpected(inner.error());
    auto payload = required(*inner, QStringLiteral("_0"), [](const QJsonValue& v) -> JsonResult<QJsonValue> { return v; });
    // required has already put "_0" on the path, so a missing payload in case bold reads
    // "bold._0".
    if (!payload) return std::unexpected(payload.error().at(caseName));
    return payload;
}

} // namespace json
} // namespace norvelin
