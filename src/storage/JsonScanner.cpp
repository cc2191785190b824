#include "storage/JsonScanner.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace norvelin {

namespace {

// Qt's own parser refuses deeper documents; the same limit keeps both readers in agreement.
constexpr int kMaxDepth = 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

void JsonScanner::fail(const QString& message) {
    if (m_error.isEmpty()) m_error = QStringLiteral("%1 at offset %2").arg(message).arg(m_at);
}

void JsonScanner::skipWhitespace() {
    while (m_at < m_text.size()) {
        const char c = m_text[m_at];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
        ++m_at;
    }
}

char JsonScanner::peek() {
    skipWhitespace();
    return m_at < m_text.size() ? m_text[m_at] : '\0';
}

bool JsonScanner::atEnd() {
    skipWhitespace();
    return m_at == m_text.size();
}

bool JsonScanner::skipString() {
    // On the opening quote.
    const char* data = m_text.data();
    const qsizetype size = m_text.size();
    qsizetype i = m_at + 1;
    while (i < size) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '"') {
            m_at = i + 1;
            return true;
        }
        if (c < 0x20) {
            m_at = i;
            fail(QStringLiteral("control character in a string"));
            return false;
        }
        if (c == '\\') {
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
            if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') {
                m_at = i;
                fail(QStringLiteral("bad escape"));
                return false;
            }
            i += 2;
            continue;
        }
        ++i;
    }
    m_at = size;
    fail(QStringLiteral("unterminated string"));
    return false;
}

bool JsonScanner::readKey(QString& key) {
    if (peek() != '"') {
        fail(QStringLiteral("expected a key"));
        return false;
    }
    const qsizetype begin = m_at;
    if (!skipString()) return false;
    const QByteArrayView quoted = m_text.sliced(begin, m_at - begin);
    if (!quoted.contains('\\')) {
        key = QString::fromUtf8(quoted.sliced(1, quoted.size() - 2));
        return true;
    }
    // Escapes are rare in keys: Qt's reader turns them into text.
    const QJsonDocument document = QJsonDocument::fromJson("[" + quoted.toByteArray() + "]");
    key = document.array().at(0).toString();
    return true;
}

bool JsonScanner::skipNumber() {
    const qsizetype size = m_text.size();
    auto digits = [&] {
        const qsizetype from = m_at;
        while (m_at < size && isDigit(m_text[m_at])) ++m_at;
        return m_at > from;
    };
    if (m_text[m_at] == '-') ++m_at;
    if (m_at < size && m_text[m_at] == '0') {
        ++m_at;
    } else if (!digits()) {
        fail(QStringLiteral("bad number"));
        return false;
    }
    if (m_at < size && m_text[m_at] == '.') {
        ++m_at;
        if (!digits()) {
            fail(QStringLiteral("bad number"));
            return false;
        }
    }
    if (m_at < size && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
        ++m_at;
        if (m_at < size && (m_text[m_at] == '+' || m_text[m_at] == '-')) ++m_at;
        if (!digits()) {
            fail(QStringLiteral("bad number"));
            return false;
        }
    }
    return true;
}

bool JsonScanner::skipLiteral(QByteArrayView word) {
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
        if (!skipValue()) return false;
        const char c = peek();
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

bool JsonScanner::readObject(const std::function<bool(const QString& key)>& member) {
    if (peek() != '{') {
        fail(QStringLiteral("expected an object"));
        return false;
    }
    if (++m_depth > kMaxDepth) {
        fail(QStringLiteral("nested too deep"));
        return false;
    }
    ++m_at;
    if (peek() == '}') {
        ++m_at;
        --m_depth;
        return true;
    }
    for (;;) {
        QString key;
        if (!readKey(key)) return false;
        if (peek() != ':') {
            fail(QStringLiteral("expected :"));
            return false;
        }
        ++m_at;
        if (peek() == '\0') {
            fail(QStringLiteral("expected a value"));
            return false;
        }
        if (!member(key)) return false;
        const char c = peek();
        ++m_at;
        if (c == '}') break;
        if (c != ',') {
            --m_at;
            fail(QStringLiteral("expected , or }"));
            return false;
        }
    }
    --m_depth;
    return true;
}

bool JsonScanner::skipValue() {
    switch (peek()) {
    case '{': return readObject([this](const QString&) { return skipValue(); });
    case '[': return skipArray();
    case '"': return skipString();
    case 't': return skipLiteral("true");
    case 'f': return skipLiteral("false");
    case 'n': return skipLiteral("null");
    case '\0': fail(QStringLiteral("unexpected end")); return false;
    default:
        if (m_text[m_at] == '-' || isDigit(m_text[m_at])) return skipNumber();
        fail(QStringLiteral("unexpected character"));
        return false;
    }
}

} // namespace norvelin
