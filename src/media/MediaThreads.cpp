#include "media/MediaThreads.h"

#include <QFileInfo>

#include <map>

namespace norvelin {

QThreadPool* mediaThreadPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(8); // imports, proxies and exports wait mostly on child processes
        p->setExpiryTimeout(30000);
        return p;
    }();
    return pool;
}

namespace {
std::mutex registryMutex;
std::map<QString, std::weak_ptr<std::mutex>>& registry() {
    static std::map<QString, std::weak_ptr<std::mutex>> map;
    return map;
}
QString keyFor(const QString& path) {
    // The folder's canonical path and the name: stable whether the file exists yet or not.
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}
} // namespace

PathLock::PathLock(const QString& path) {
    {
        std::lock_guard guard(registryMutex);
        auto& map = registry();
        std::erase_if(map, [](const auto& entry) { return entry.second.expired(); });
        auto& slot = map[keyFor(path)];
        m_mutex = slot.lock();
        if (!m_mutex) {
            m_mutex = std::make_shared<std::mutex>();
            slot = m_mutex;
        }
    }
    m_lock = std::unique_lock(*m_mutex);
}

PathLock::~PathLock() {
    m_lock.unlock();
    std::lock_guard guard(registryMutex);
    m_mutex.reset();
}

} // namespace norvelin
