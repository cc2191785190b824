#include "foundation/BackgroundJob.h"

#include <QCoreApplication>

#include <vector>

namespace norvelin {

namespace detail {

void JobChannel::receiverDestroyed() {
    std::lock_guard guard(mutex);
    receiver = nullptr;
    // Nobody is left to take the outcome.
    stop.request_stop();
}

void JobChannel::markFinished() {
    QMetaObject::Connection ended;
    {
        std::lock_guard guard(mutex);
        finished = true;
        // Nothing more is posted: a receiver that runs many jobs keeps no watch per job.
        receiver = nullptr;
        ended = std::exchange(watch, {});
    }
    QObject::disconnect(ended);
    finishedChanged.notify_all();
}

namespace {

// Jobs whose worker may still run. The application waits for its thread pool as it ends, after its
// post routines and before its children (and so the receivers they own) are destroyed: cancelling
// every job there keeps a worker that polls its stop token from holding up the quit.
std::mutex registryMutex;
bool routineAdded = false; // the application calls its post routines once, then forgets them
std::vector<std::weak_ptr<JobChannel>>& registry() {
    static auto* channels = new std::vector<std::weak_ptr<JobChannel>>;
    return *channels;
}

void cancelAllJobs() {
    std::vector<std::shared_ptr<JobChannel>> live;
    {
        std::lock_guard guard(registryMutex);
        for (const auto& weak : registry())
            if (auto channel = weak.lock()) live.push_back(std::move(channel));
        registry().clear();
        routineAdded = false;
    }
    for (const auto& channel : live) channel->stop.request_stop();
}

void registerChannel(const std::shared_ptr<JobChannel>& channel) {
    std::lock_guard guard(registryMutex);
    // Added with the first job that has an application to end (a job may start before it exists).
    if (!routineAdded && QCoreApplication::instance()) {
        qAddPostRoutine(cancelAllJobs);
        routineAdded = true;
    }
    std::erase_if(registry(), [](const auto& weak) { return weak.expired(); });
    registry().push_back(channel);
}

} // namespace

} // namespace detail

BackgroundJob::BackgroundJob(QObject* receiver, std::stop_source stop)
    : m_channel(std::make_shared<detail::JobChannel>()) {
    m_channel->receiver = receiver;
    m_channel->stop = std::move(stop);
    detail::registerChannel(m_channel);
    // Direct: runs in the receiver's thread as it is destroyed, before Qt removes its queued calls. The
    // watch holds no reference, so a receiver that outlives the job keeps nothing alive.
    m_channel->watch = QObject::connect(receiver, &QObject::destroyed,
                     [weak = std::weak_ptr<detail::JobChannel>(m_channel)] {
                         if (const auto channel = weak.lock()) channel->receiverDestroyed();
                     });
}

bool BackgroundJob::isFinished() const {
    if (!m_channel) return true;
    std::lock_guard guard(m_channel->mutex);
    return m_channel->finished;
}

void BackgroundJob::waitForFinished() const {
    if (!m_channel) return;
    std::unique_lock lock(m_channel->mutex);
    m_channel->finishedChanged.wait(lock, [this] { return m_channel->finished; });
}

} // namespace norvelin
