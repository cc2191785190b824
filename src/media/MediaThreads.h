#pragma once
#include <QString>
#include <QThreadPool>

#include <memory>
#include <mutex>

namespace norvelin {

// The pool that long media work runs on, apart from the global pool the rest of the app uses.
QThreadPool* mediaThreadPool();

// Serialises work on one file path across threads: two runs never write the same file at once.
class PathLock {
public:
    explicit PathLock(const QString& path);
    ~PathLock();
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;

private:
    std::shared_ptr<std::mutex> m_mutex;
    std::unique_lock<std::mutex> m_lock;
};

} // namespace norvelin
