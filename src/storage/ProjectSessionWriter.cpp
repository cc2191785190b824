#include "storage/ProjectSessionWriter.h"

namespace norvelin {

ProjectSessionWriter::ProjectSessionWriter(ProjectSessionStore store, std::function<void(const StorageError&)> failed,
                                           std::function<void()> succeeded)
    : m_store(std::move(store)), m_failed(std::move(failed)), m_succeeded(std::move(succeeded)) {}

ProjectSessionWriter::~ProjectSessionWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void ProjectSessionWriter::write(StoredProjectSessionArchive archive) {
    {
        std::lock_guard lock(m_mutex);
        // The archive replaced here may hold the last references to a long group's earlier events:
        // they are freed on the writer's thread, not the caller's.
        if (m_next) m_replaced.push_back(std::move(*m_next));
        m_next = std::move(archive);
        // Started on first use: a store that never saves costs no thread. A thread of its own, not a
        // BackgroundJob: it waits for the next archive for the store's whole life, which would hold one of
        // the shared pool's workers for the run.
        if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
}

std::expected<void, StorageError> ProjectSessionWriter::waitUntilWritten() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return !m_next && !m_writing; });
    return m_lastResult;
}

bool ProjectSessionWriter::isIdle() const {
    std::lock_guard lock(m_mutex);
    return !m_next && !m_writing;
}

void ProjectSessionWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // What was handed over is written before stopping.
        m_wake.wait(lock, [this] { return m_next || m_stopping; });
        if (!m_next) return;
        StoredProjectSessionArchive archive = std::move(*m_next);
        m_next.reset();
        std::vector<StoredProjectSessionArchive> replaced = std::move(m_replaced);
        m_replaced.clear();
        m_writing = true;
        lock.unlock();
        replaced.clear();
        // Taken whole: its decoded sessions go once encoded, its last references to stored texts once
        // written, both off the caller's thread.
        auto result = m_store.saveStoredArchive(std::move(archive), &m_cache);
        if (!result && m_failed) m_failed(result.error());
        if (result && m_succeeded) m_succeeded();
        lock.lock();
        m_writing = false;
        m_lastResult = std::move(result);
        if (!m_next) m_done.notify_all();
    }
}

} // namespace norvelin
