#pragma once
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

namespace norvelin {

// Walks JSON text without building values: checks that it is well formed and gives where each
// member's value lies, so that a large stored text can be kept as it is and decoded piece by piece.
class JsonScanner {
public:
    // A member's key as it is written, decoded only when asked for.
    struct Key {
        QByteArrayView raw; // between the quotes
        bool operator==(QLatin1StringView text) const;
        QString toString() const;
    };

    explicit JsonScanner(QByteArrayView text) : m_text(text) {}

    // Reads the object at the current position. For each member, `member(key)` is called with the
    // scanner on the first character of the value, and must read the value (skipValue or
    // readObject) and return true, or return false to stop (after fail(), unless the scanner did).
    template <class Member> bool readObject(Member&& member);
    // Reads any value, checking its form.
    bool skipValue();
    // Whitespace only remains.
    bool atEnd();

    qsizetype position() const { return m_at; }
    // The first character of the value at the current position, after whitespace (0 at the end).
    char peek() {
        skipWhitespace();
        return m_at < m_text.size() ? m_text[m_at] : '\0';
    }
    void fail(const QString& message);
    const QString& error() const { return m_error; }

private:
    bool enterObject(bool& empty);
    bool readKey(Key& key);
    // After a member's value: true with `more` set, or false on a fault.
    bool afterMember(bool& more);
    void skipWhitespace() {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++m_at;
        }
    }
    bool skipString();
    bool skipNumber();
    bool skipLiteral(QByteArrayView word);
    bool skipArray();

    QByteArrayView m_text;
    qsizetype m_at = 0;
    int m_depth = 0;
    QString m_error;
};

template <class Member> bool JsonScanner::readObject(Member&& member) {
    bool empty = false;
    if (!enterObject(empty)) return false;
    if (empty) return true;
    for (bool more = true; more;) {
        Key key;
        if (!readKey(key)) return false;
        if (!member(key)) {
            fail(QStringLiteral("refused member"));
            return false;
        }
        if (!afterMember(more)) return false;
    }
    return true;
}

} // namespace norvelin
