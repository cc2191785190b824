/*
 * Keeps a mutex-guarded registry of running writes, numbered in the order they begin, and an
 * append-only list of failures with their keys. All copies of a Write share one Token, whose
 * destructor ends the write in the registry. Failures with a key are indexed in m_standing until
 * written(key) erases them, and toTell combines that index with the failure list. Each change
 * emits changed() after the mutex is released, on the calling thread.
 */
#include "foundation/WritesInFlight.h"

namespace norvelin {

struct WritesInFlight::Write::Token {
    WritesInFlight* registry;
    quint64 number;
    Token(WritesInFlight* r, quint64 n) : registry(r), number(n) {}
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    // Runs once, when the last Write sharing the token is reset or destroyed.
    ~Token() { registry->end(number); }
};

void WritesInFlight::Write::fail(const QString& why, const QString& key) {
    // An ended or default-constructed Write reports nothing.
    if (!m_token) return;
    m_token->registry->fail(m_token->number, {}, why, key);
    // Resets this copy only: other copies keep the write pending until they go too.
    end();
}

void WritesInFlight::Write::failPart(const QString& what, const QString& why, const QString& key) const {
    if (m_token) m_token->registry->fail(m_token->number, what, why, key);
}

void WritesInFlight::Write::partWritten(const QString& key) const {
    if (m_token) m_token->registry->written(key);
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
        // Numbers only grow, so the map's order is the order in which writes began.
        m_writes.emplace(++m_next, what);
        write.m_token = std::make_shared<Write::Token>(this, m_next);
    }
    // Emitted outside the lock, so a slot that queries the registry on this thread does not relock
    // the non-recursive mutex.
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

void WritesInFlight::fail(quint64 number, const QString& what, const QString& why, const QString& key) {
    {
        std::lock_guard lock(m_mutex);
        // Without a name of its own, the part is the whole write.
        const auto write = m_writes.find(number);
        record({what.isEmpty() && write != m_writes.end() ? write->second : what, why}, key);
    }
    emit changed();
}

void WritesInFlight::failStanding(const QString& key, const QString& what, const QString& why) {
    {
        std::lock_guard lock(m_mutex);
        record({what, why}, key);
    }
    emit changed();
}

void WritesInFlight::record(const Failure& failure, const QString& key) {
    m_failures.append(failure);
    m_failureKeys.append(key);
    // A later failure with the same key replaces the index, so only the last one stands.
    if (!key.isEmpty()) m_standing[key] = m_failures.size() - 1;
}

void WritesInFlight::written(const QString& key) {
    {
        std::lock_guard lock(m_mutex);
        // When the key had no standing failure, nothing changes and nothing is emitted.
        if (m_standing.erase(key) == 0) return;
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
    // A `from` past the end gives an empty list.
    return m_failures.mid(from);
}

QList<WritesInFlight::Failure> WritesInFlight::toTell(qsizetype from) const {
    std::lock_guard lock(m_mutex);
    QList<Failure> told;
    for (qsizetype i = 0; i < m_failures.size(); ++i) {
        const QString& key = m_failureKeys[i];
        const auto standing = key.isEmpty() ? m_standing.end() : m_standing.find(key);
        const bool stands = standing != m_standing.end() && standing->second == i;
        // A thing that failed again is told for its last failure only.
        const bool last = key.isEmpty() || m_failureKeys.indexOf(key, i + 1) < 0;
        // Before `from`, only standing failures are told; from `from` on, each key's last failure
        // is told and each keyless one. With from = 2 and failures a (key k), b (no key), c (key
        // k), only c is told.
        if (i < from ? stands : last) told.append(m_failures[i]);
    }
    return told;
}

qsizetype WritesInFlight::failureCount() const {
    std::lock_guard lock(m_mutex);
    return m_failures.size();
}

} // namespace norvelin
