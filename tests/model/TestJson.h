/*
 * Test helpers that turn JSON text into a value and turn an object into compact text.
 */
#pragma once
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace norvelin::test {

inline QJsonValue parseJson(const char* text) {
    QJsonParseError error;
    // The text is wrapped in brackets so a bare scalar also parses; on failure the array is empty
    // and at(0) gives an undefined value.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]", &error);
    return doc.array().at(0);
}

inline QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace norvelin::test
