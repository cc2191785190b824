#include "storage/ProjectSessionWriter.h"

#include "foundation/BackgroundJob.h"
#include "foundation/SchedulingPolicy.h"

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
    if (m_unsharer.joinable()) m_unsharer.join();
    if (m_thread.joinable()) m_thread.join();
}

void ProjectSessionWriter::write(StoredProjectSessionArchive archive) {
    {
        std::lock_guard lock(m_mutex);
        // The archive replaced here may hold the last references to a long group's earlier events:
        // they are freed on the writer's threads, not the caller's.
        if (m_handed) m_replacedHanded.push_back(std::move(*m_handed));
        m_handed = std::move(archive);
        // Started on first use: a store that never saves costs no thread. Threads of their own, not
        // BackgroundJobs: they wait for the next archive for the store's whole life, which would hold
        // the shared pool's workers for the run.
        if (!m_thread.joinable()) {
            m_unsharer = std::thread([this] {
                applySchedulingPolicy(BackgroundJob::kWorkerPolicy);
                unshareHandedOver();
            });
            m_thread = std::thread([this] {
                applySchedulingPolicy(BackgroundJob::kWorkerPolicy);
                run();
            });
        }
    }
    m_wake.notify_all();
}

std::expected<void, StorageError> ProjectSessionWriter::waitUntilWritten() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return isIdleLocked(); });
    return m_lastResult;
}

bool ProjectSessionWriter::isIdle() const {
    std::lock_guard lock(m_mutex);
    return isIdleLocked();
}

std::optional<StoredProjectSessionArchive> ProjectSessionWriter::withdrawHanded() {
    std::unique_lock lock(m_mutex);
    // A copy under way is let finish: the caller copying the same list at the same time costs both more.
    m_wake.wait(lock, [this] { return !m_unsharing; });
    std::optional<StoredProjectSessionArchive> withdrawn = std::exchange(m_handed, std::nullopt);
    if (withdrawn && isIdleLocked()) m_done.notify_all();
    return withdrawn;
}

void ProjectSessionWriter::unshareHandedOver() {
    std::unique_lock lock(m_mutex);
    // While an archive is written, the one handed over waits uncopied: the caller's next edit takes it
    // back (a newer one follows), so that a run of quick edits copies the lists once per write.
    const auto takeHanded = [this] { return m_handed && (!(m_writing || m_next) || m_stopping); };
    for (;;) {
        m_wake.wait(lock, [&] { return takeHanded() || !m_replacedHanded.empty() || m_stopping; });
        std::vector<StoredProjectSessionArchive> replaced = std::move(m_replacedHanded);
        m_replacedHanded.clear();
        if (!m_handed && replaced.empty()) return; // stopping, with nothing handed over
        std::optional<StoredProjectSessionArchive> archive;
        if (takeHanded()) archive = std::exchange(m_handed, std::nullopt);
        m_unsharing = archive.has_value();
        lock.unlock();
        replaced.clear();
        if (archive) {
            archive->unshareEvents();
            if (m_store.writerProbes.unshared) m_store.writerProbes.unshared();
        }
        lock.lock();
        if (!archive) continue;
        m_unsharing = false;
        if (m_next) m_replaced.push_back(std::move(*m_next));
        m_next = std::move(archive);
        m_wake.notify_all();
    }
}

void ProjectSessionWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // What was handed over is written before stopping.
        m_wake.wait(lock, [this] { return m_next || (m_stopping && !m_handed && !m_unsharing); });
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
        if (isIdleLocked()) m_done.notify_all();
        m_wake.notify_all(); // an archive handed over meanwhile is copied now
    }
}

} // namespace norvelin
