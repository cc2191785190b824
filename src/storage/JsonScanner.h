#pragma once
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace norvelin {

// Walks JSON text without building values: checks that it is well formed and gives where each
// member's value lies, so that a large stored text can be kept as it is and decoded piece by piece.
class JsonScanner {
public:
    explicit JsonScanner(QByteArrayView text) : m_text(text) {}

    // Reads the object at the current position. For each member, `member` gets the decoded key with
    // the scanner on the first character of the value, and must read the value (skipValue or
    // readObject) and return true, or return false to stop with an error it has set.
    bool readObject(const std::function<bool(const QString& key)>& member);
    // Reads any value, checking its form.
    bool skipValue();
    // Whitespace only remains.
    bool atEnd();

    qsizetype position() const { return m_at; }
    // The first character of the value at the current position, after whitespace (0 at the end).
    char peek();
    void fail(const QString& message);
    const QString& error() const { return m_error; }

private:
    void skipWhitespace();
    bool skipString();
    bool readKey(QString& key);
    bool skipNumber();
    bool skipLiteral(QByteArrayView word);
    bool skipArray();

    QByteArrayView m_text;
    qsizetype m_at = 0;
    int m_depth = 0;
    QString m_error;
};

} // namespace norvelin
