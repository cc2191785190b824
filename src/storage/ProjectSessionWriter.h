#pragma once
#include "storage/ProjectSessionArchive.h"

#include <condition_variable>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace norvelin {

// Writes the session archive on a thread of its own. The caller hands over what to write and goes
// on at once; the archives handed over while a write runs are coalesced into the newest, so the
// file always ends with the last one and is never written older after newer. Each write is as
// durable as a write made in place (ProjectSessionStore::saveStoredArchive).
class ProjectSessionWriter {
public:
    // `failed` runs on the writer's thread when a write fails, `succeeded` when one is on disk.
    explicit ProjectSessionWriter(ProjectSessionStore store, std::function<void(const StorageError&)> failed = {},
                                  std::function<void()> succeeded = {});
    // Writes what was handed over, then stops.
    ~ProjectSessionWriter();
    ProjectSessionWriter(const ProjectSessionWriter&) = delete;
    ProjectSessionWriter& operator=(const ProjectSessionWriter&) = delete;

    // Cheap: the archive's containers are shared, not copied.
    void write(StoredProjectSessionArchive archive);
    // Returns once everything handed over is on disk (or failed): the result of the last write.
    std::expected<void, StorageError> waitUntilWritten();
    bool isIdle() const;

private:
    void run();

    ProjectSessionStore m_store;
    std::function<void(const StorageError&)> m_failed;
    std::function<void()> m_succeeded;
    // Touched only by the writer's thread.
    ProjectSessionEncodingCache m_cache;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::optional<StoredProjectSessionArchive> m_next;
    // Handed over but never written (a newer one came first), freed by the writer's thread.
    std::vector<StoredProjectSessionArchive> m_replaced;
    bool m_writing = false;
    bool m_stopping = false;
    std::expected<void, StorageError> m_lastResult;
    std::thread m_thread;
};

} // namespace norvelin
