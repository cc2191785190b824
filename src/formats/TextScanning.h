#pragma once
#include "model/SubtitleError.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <expected>
#include <optional>

// Small text helpers shared by the subtitle codecs.
namespace norvelin::text {

// Strict UTF-8 decoding; a leading byte-order mark is dropped.
std::expected<QString, SubtitleError> decodeUtf8(const QByteArray& data);
// UTF-8 encoding that fails on text no UTF-8 can hold (an unpaired surrogate).
std::expected<QByteArray, SubtitleError> encodeUtf8(const QString& text);

// U+000A..U+000D, U+0085, U+2028, U+2029.
inline bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Space separators and tab (not line breaks).
inline bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    if (u == ' ' || u == '\t') return true;
    return u >= 0x80 && c.category() == QChar::Separator_Space;
}

QStringView trimBlanks(QStringView s);

// Locale-independent text to double: no leading white space, the whole text consumed.
// Infinite and not-a-number results are refused: such a number never enters the model.
// With `commaAsPoint`, a "," reads as a decimal point (SubRip writes "00:00:01,500").
std::optional<double> parseFiniteDouble(QStringView s, bool commaAsPoint = false);

// printf("%0*lld") for a signed value.
void appendPadded(QString& out, qint64 value, int width);

} // namespace norvelin::text
