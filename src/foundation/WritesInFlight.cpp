#include "foundation/WritesInFlight.h"

namespace norvelin {

struct WritesInFlight::Write::Token {
    WritesInFlight* registry;
    quint64 number;
    Token(WritesInFlight* r, quint64 n) : registry(r), number(n) {}
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() { registry->end(number); }
};

void WritesInFlight::Write::fail(const QString& why) {
    if (!m_token) return;
    m_token->registry->fail(m_token->number, {}, why);
    end();
}

void WritesInFlight::Write::failPart(const QString& what, const QString& why) const {
    if (m_token) m_token->registry->fail(m_token->number, what, why);
}

WritesInFlight& WritesInFlight::shared() {
    // Never destroyed: a write may end on a worker after the application object is gone.
    static auto* instance = new WritesInFlight;
    return *instance;
}

WritesInFlight::WritesInFlight(QObject* parent) : QObject(parent) {}

WritesInFlight::Write WritesInFlight::begin(const QString& what) {
    Write write;
    {
        std::lock_guard lock(m_mutex);
        m_writes.emplace(++m_next, what);
        write.m_token = std::make_shared<Write::Token>(this, m_next);
    }
    emit changed();
    return write;
}

void WritesInFlight::end(quint64 number) {
    {
        std::lock_guard lock(m_mutex);
        m_writes.erase(number);
    }
    emit changed();
}

void WritesInFlight::fail(quint64 number, const QString& what, const QString& why) {
    {
        std::lock_guard lock(m_mutex);
        // Without a name of its own, the part is the whole write.
        const auto write = m_writes.find(number);
        m_failures.append({what.isEmpty() && write != m_writes.end() ? write->second : what, why});
    }
    emit changed();
}

bool WritesInFlight::isEmpty() const {
    std::lock_guard lock(m_mutex);
    return m_writes.empty();
}

QStringList WritesInFlight::pending() const {
    std::lock_guard lock(m_mutex);
    QStringList texts;
    for (const auto& [number, what] : m_writes) texts << what;
    return texts;
}

QList<WritesInFlight::Failure> WritesInFlight::failures(qsizetype from) const {
    std::lock_guard lock(m_mutex);
    return m_failures.mid(from);
}

qsizetype WritesInFlight::failureCount() const {
    std::lock_guard lock(m_mutex);
    return m_failures.size();
}

} // namespace norvelin
