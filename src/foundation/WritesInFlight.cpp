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

} // namespace norvelin
