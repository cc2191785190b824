/*
 * Shared text helpers: whole-buffer UTF-8 conversion that turns any converter error into a
 * SubtitleError, blank trimming, a strict locale-free number reader, and zero-padded integer
 * output.
 */
#include "formats/TextScanning.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <charconv>
#include <cmath>

namespace norvelin::text {

std::expected<QString, SubtitleError> decodeUtf8(const QByteArray& data) {
    // Stateless decoding also reports a multibyte sequence cut off at the end as an error.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString out = decoder.decode(data);
    if (decoder.hasError()) return std::unexpected(SubtitleError::invalidData);
    if (out.startsWith(QChar(0xFEFF))) out.remove(0, 1);
    return out;
}

std::expected<QByteArray, SubtitleError> encodeUtf8(const QString& text) {
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QByteArray out = encoder.encode(text);
    if (encoder.hasError()) return std::unexpected(SubtitleError::serializerError);
    return out;
}

QStringView trimBlanks(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

std::optional<double> parseFiniteDouble(QStringView s, bool commaAsPoint) {
    // The 400-character cap fits the buffer; non-ASCII is refused before reaching from_chars. With
    // commaAsPoint, "01,500" reads as 1.5.
    if (s.isEmpty() || s.size() > 400) return std::nullopt;
    char buffer[401];
    qsizetype n = 0;
    for (QChar c : s) {
        if (c.unicode() > 0x7F) return std::nullopt;
        buffer[n++] = (commaAsPoint && c == QLatin1Char(',')) ? '.' : char(c.unicode());
    }
    const char* begin = buffer;
    const char* end = buffer + n;
    // A single leading plus sign is accepted, as the usual string-to-double rules do.
    if (*begin == '+' && n > 1 && begin[1] != '+' && begin[1] != '-') ++begin;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // Out of range (1e400) does not read at all.
    if (ptr != end || ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Width counts the minus sign and never truncates: -5 at width 3 gives "-05", and 1234 at width 2
// gives "1234".
void appendPadded(QString& out, qint64 value, int width) {
    char digits[24];
    const bool negative = value < 0;
    // Work on the magnitude as unsigned so the most negative value is safe.
    quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    int count = 0;
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) out += QLatin1Char('-');
    for (int pad = width - count - (negative ? 1 : 0); pad > 0; --pad) out += QLatin1Char('0');
    while (count > 0) out += QLatin1Char(digits[--count]);
}

} // namespace norvelin::text
