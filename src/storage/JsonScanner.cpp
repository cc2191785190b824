/*
 * Validates JSON text in place by moving one offset through the bytes, never building a value.
 * skipValue looks at the first non-space character and hands off to the string, number, literal or
 * array skippers. Objects go through readObject, which calls enterObject, readKey, the caller's
 * callback and afterMember in that order. m_depth rises as each array or object opens and falls as
 * it closes, up to kMaxDepth. Every failure goes through fail, so callers just stop on false and
 * read error().
 */
#include "storage/JsonScanner.h"

#include <QJsonArray>
#include <QJsonDocument>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvelin {

namespace {

// Qt's own parser refuses deeper documents; the same limit keeps both readers in agreement.
constexpr int kMaxDepth = 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

// Only the first fault is kept, so later fails while callers unwind do not overwrite it. The
// offset is m_at as it stands, which is why some callers step m_at back before calling.
void JsonScanner::fail(const QString& message) {
    if (m_error.isEmpty()) m_error = QStringLiteral("%1 at offset %2").arg(message).arg(m_at);
}

// Trailing spaces, newlines, returns and tabs are consumed first, so an object followed by "\n "
// counts as ended.
bool JsonScanner::atEnd() {
    skipWhitespace();
    return m_at == m_text.size();
}

bool JsonScanner::skipString() {
    // On the opening quote. Most of an archive is text: sixteen bytes at a time are searched for
    // the quote and the backslash. Control characters are let through, as Qt's own reader does.
    const char* data = m_text.data();
    const qsizetype size = m_text.size();
    qsizetype i = m_at + 1;
    for (;;) {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        // Only whole 16-byte blocks are scanned here; the last few bytes fall to the byte loop
        // below. The mask has one bit per byte, so the count of trailing zeros is the offset of
        // the first quote or backslash: a mask of 0b1000 moves i by 3.
        while (i + 16 <= size) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash));
            const int mask = _mm_movemask_epi8(special);
            if (mask) {
                i += __builtin_ctz(unsigned(mask));
                break;
            }
            i += 16;
        }
#endif
        if (i >= size) break;
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '"') {
            m_at = i + 1;
            return true;
        }
        if (c == '\\') {
            // A backslash as the very last byte leaves nothing to escape and ends as an
            // unterminated string.
            if (i + 1 >= size) break;
            const char e = data[i + 1];
            if (e == 'u') {
                if (i + 5 >= size || !isHexDigit(data[i + 2]) || !isHexDigit(data[i + 3]) || !isHexDigit(data[i + 4])
                    || !isHexDigit(data[i + 5])) {
                    m_at = i;
                    fail(QStringLiteral("bad escape"));
                    return false;
                }
                i += 6;
                continue;
            }
            // Any other escaped character stands for itself, as Qt's own reader takes it.
            i += 2;
            continue;
        }
        ++i;
    }
    m_at = size;
    fail(QStringLiteral("unterminated string"));
    return false;
}

bool JsonScanner::Key::operator==(QLatin1StringView text) const {
    if (raw.contains('\\')) return toString() == text;
    return raw == QByteArrayView(text.data(), text.size());
}

QString JsonScanner::Key::toString() const {
    if (!raw.contains('\\')) return QString::fromUtf8(raw);
    // Escapes are rare in keys: Qt's reader turns them into text.
    const QJsonDocument document = QJsonDocument::fromJson("[\"" + raw.toByteArray() + "\"]");
    return document.array().at(0).toString();
}

bool JsonScanner::readKey(Key& key) {
    if (peek() != '"') {
        fail(QStringLiteral("expected a key"));
        return false;
    }
    const qsizetype begin = m_at;
    if (!skipString()) return false;
    // After skipString m_at is one past the closing quote: for "ab" at offset 0, m_at is 4 and raw
    // is the 2 bytes from offset 1.
    key.raw = m_text.sliced(begin + 1, m_at - begin - 2);
    if (peek() != ':') {
        fail(QStringLiteral("expected :"));
        return false;
    }
    ++m_at;
    if (peek() == '\0') {
        fail(QStringLiteral("expected a value"));
        return false;
    }
    return true;
}

bool JsonScanner::skipNumber() {
    // The characters Qt's reader takes into a number, in its order; it then lets QByteArray turn
    // them into a double, which takes some forms JSON does not (".5", "1."): so does this.
    const qsizetype size = m_text.size();
    const qsizetype begin = m_at;
    bool plain = true; // the JSON grammar's own form
    auto digits = [&] {
        const qsizetype from = m_at;
        while (m_at < size && isDigit(m_text[m_at])) ++m_at;
        return m_at > from;
    };
    if (m_at < size && m_text[m_at] == '-') ++m_at;
    // A leading 0 is taken alone, so in 01 the number ends after the 0 and the 1 is left for the
    // caller to refuse as a bad separator.
    if (m_at < size && m_text[m_at] == '0')
        ++m_at;
    else
        plain = digits();
    // plain stays true only if every part present had digits; "1." and ".5" clear it, and
    // QByteArray's conversion below then decides.
    if (m_at < size && m_text[m_at] == '.') {
        ++m_at;
        plain = digits() && plain;
    }
    if (m_at < size && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
        ++m_at;
        if (m_at < size && (m_text[m_at] == '+' || m_text[m_at] == '-')) ++m_at;
        plain = digits() && plain;
    }
    if (plain) return true;
    bool ok = false;
    QByteArray::fromRawData(m_text.data() + begin, m_at - begin).toDouble(&ok);
    if (!ok) fail(QStringLiteral("bad number"));
    return ok;
}

bool JsonScanner::skipLiteral(QByteArrayView word) {
    // Only the prefix is matched: "truex" passes here, and the x is refused by whatever reads
    // next.
    if (m_text.sliced(m_at).startsWith(word)) {
        m_at += word.size();
        return true;
    }
    fail(QStringLiteral("unexpected character"));
    return false;
}

bool JsonScanner::skipArray() {
    if (++m_depth > kMaxDepth) {
        fail(QStringLiteral("nested too deep"));
        return false;
    }
    ++m_at;
    if (peek() == ']') {
        ++m_at;
        --m_depth;
        return true;
    }
    for (;;) {
        // A trailing comma, as in [1,], reaches skipValue on the ] and fails there inside
        // skipNumber.
        if (!skipValue()) return false;
        const char c = peek();
        // The separator is consumed before it is checked, so on a wrong character m_at steps back
        // to report that character's offset.
        ++m_at;
        if (c == ']') break;
        if (c != ',') {
            --m_at;
            fail(QStringLiteral("expected , or ]"));
            return false;
        }
    }
    --m_depth;
    return true;
}

bool JsonScanner::enterObject(bool& empty) {
    if (peek() != '{') {
        fail(QStringLiteral("expected an object"));
        return false;
    }
    if (++m_depth > kMaxDepth) {
        fail(QStringLiteral("nested too deep"));
        return false;
    }
    ++m_at;
    // The depth raised above is lowered here at once for an empty object, otherwise by afterMember
    // when the closing } is read.
    empty = peek() == '}';
    if (empty) {
        ++m_at;
        --m_depth;
    }
    return true;
}

bool JsonScanner::afterMember(bool& more) {
    const char c = peek();
    if (c != '}' && c != ',') {
        fail(QStringLiteral("expected , or }"));
        return false;
    }
    ++m_at;
    more = c == ',';
    if (!more) --m_depth;
    return true;
}

bool JsonScanner::skipValue() {
    switch (peek()) {
    // Nested objects reuse readObject with a callback that only skips each value, so their keys
    // are never decoded.
    case '{': return readObject([this](const Key&) { return skipValue(); });
    case '[': return skipArray();
    case '"': return skipString();
    case 't': return skipLiteral("true");
    case 'f': return skipLiteral("false");
    case 'n': return skipLiteral("null");
    // peek gives 0 past the last byte, so the end of text is caught here before it reaches
    // skipNumber.
    case '\0': fail(QStringLiteral("unexpected end")); return false;
    default: return skipNumber();
    }
}

} // namespace norvelin
