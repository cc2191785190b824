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
//
// An archive handed over shares the caller's lists of events, which the caller then changes in place:
// a second thread copies them for the writer as soon as the writer is free, and the caller takes back
// an archive still waiting (withdrawHanded) before it changes a list in place and hands over a newer
// one, so that its edits copy nothing on its own thread while the writer encodes an earlier one (a
// long group takes seconds).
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
    // The archive handed over that waits uncopied behind a write, if any: the caller frees it and
    // hands over a newer one.
    std::optional<StoredProjectSessionArchive> withdrawHanded();
    bool isIdle() const;

private:
    // Takes each archive handed over and copies the caller's lists in it.
    void unshareHandedOver();
    void run();
    // Under m_mutex.
    bool isIdleLocked() const { return !m_handed && !m_unsharing && !m_next && !m_writing; }

    ProjectSessionStore m_store;
    std::function<void(const StorageError&)> m_failed;
    std::function<void()> m_succeeded;
    // Touched only by the writer's thread.
    ProjectSessionEncodingCache m_cache;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    // Handed over, still sharing the caller's lists.
    std::optional<StoredProjectSessionArchive> m_handed;
    bool m_unsharing = false;
    // Sharing nothing with the caller any more: the next to write.
    std::optional<StoredProjectSessionArchive> m_next;
    // Never written (a newer one came first), freed by the writer's threads: one handed over but
    // replaced before it was taken may hold the caller's lists, and is dropped by the unsharing thread.
    std::vector<StoredProjectSessionArchive> m_replacedHanded;
    std::vector<StoredProjectSessionArchive> m_replaced;
    bool m_writing = false;
    bool m_stopping = false;
    std::expected<void, StorageError> m_lastResult;
    std::thread m_unsharer;
    std::thread m_thread;
};

} // namespace norvelin
