#pragma once
#include "foundation/SchedulingPolicy.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace norvelin {

namespace detail {

// What the owner's handle, the worker and the receiver's watch share. Its destructor touches no Qt
// object, so whoever drops the last reference (a worker thread, Qt's queue at quit) is harmless.
struct JobChannel {
    std::mutex mutex;
    QObject* receiver = nullptr; // cleared, under the mutex, as the receiver is destroyed
    std::stop_source stop;
    bool finished = false; // the worker's function has returned
    QMetaObject::Connection watch; // of the receiver's destruction
    std::condition_variable finishedChanged;

    void receiverDestroyed();
    void markFinished();
};

} // namespace detail

// The worker's side of a background job: the stop request to poll, and the way back to the receiver.
// Deliveries run in the receiver's thread, in the order they were posted, and only while the receiver
// lives: destroying it drops the ones not yet run. They capture values, never a handle whose release
// touches Qt: a delivery still waiting when the application quits is destroyed inside Qt's event queue.
template <class Receiver> class JobContext {
public:
    explicit JobContext(std::shared_ptr<detail::JobChannel> channel) : m_channel(std::move(channel)) {}

    std::stop_token stopToken() const { return m_channel->stop.get_token(); }
    bool isCancelled() const { return m_channel->stop.stop_requested(); }

    // Runs f(receiver) in the receiver's thread. False when the receiver is gone already.
    template <class F> bool post(F f) const { return deliver(std::move(f), false); }
    // The same, dropped also when the job is cancelled before it runs (checked in the receiver's
    // thread, where the owner cancels): nothing follows a cancel.
    template <class F> bool postUnlessCancelled(F f) const {
        return !isCancelled() && deliver(std::move(f), true);
    }

private:
    template <class F> bool deliver(F f, bool unlessCancelled) const {
        std::lock_guard guard(m_channel->mutex);
        // The receiver cannot be destroyed while the mutex is held (its watch takes it first), so the
        // call is queued to a live object; Qt drops it if the object goes before it runs.
        QObject* receiver = m_channel->receiver;
        if (!receiver) return false;
        auto* typed = static_cast<Receiver*>(receiver);
        std::stop_token stop = unlessCancelled ? m_channel->stop.get_token() : std::stop_token();
        return QMetaObject::invokeMethod(
            receiver,
            [typed, stop = std::move(stop), f = std::move(f)]() mutable {
                if (stop.stop_requested()) return;
                f(*typed);
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<detail::JobChannel> m_channel;
};

// The owner's handle on work started off the receiver's thread. Cancelling asks the worker to stop
// (it polls JobContext::stopToken()); destroying the receiver cancels as well. Dropping the handle
// neither cancels nor waits: the receiver's lifetime decides.
class BackgroundJob {
public:
    BackgroundJob() = default;

    // Runs work(JobContext<Receiver>) on the pool. The receiver lives in the calling thread. A job object
    // with a cancel() of its own passes its stop source, which the job then shares.
    template <class Receiver, class Work>
    static BackgroundJob start(Receiver* receiver, QThreadPool* pool, Work work, std::stop_source stop = {}) {
        static_assert(std::is_base_of_v<QObject, Receiver>);
        BackgroundJob job(receiver, std::move(stop));
        pool->start([channel = job.m_channel, work = std::move(work)]() mutable {
            {
                // A batch thread for the job's time only: the pool's thread is Qt's again afterwards
                // (its painting runs helpers on the shared pool), and is so by the time the job counts
                // as finished.
                const SchedulingPolicyScope worker(kWorkerPolicy);
                work(JobContext<Receiver>(channel));
            }
            channel->markFinished();
        });
        return job;
    }

    // Runs compute() on the pool and hands its value to done(receiver, value) in the receiver's thread,
    // while the receiver lives.
    template <class Receiver, class Compute, class Done>
    static BackgroundJob run(Receiver* receiver, QThreadPool* pool, Compute compute, Done done) {
        return start(receiver, pool,
                     [compute = std::move(compute), done = std::move(done)](const JobContext<Receiver>& context) mutable {
                         context.post([value = compute(context.stopToken()), done = std::move(done)](Receiver& r) mutable {
                             done(r, std::move(value));
                         });
                     });
    }

    // What background work runs as, on a job's thread while the job runs and on the few threads made
    // for such work: a worker the GUI thread wakes never takes the processor the GUI thread runs on from
    // it, and waits for a free one instead. Without this the scheduler may wake a worker on the GUI
    // thread's processor and run it first, stalling the window for the worker's first slice (copying a
    // long list of events, say).
    static constexpr SchedulingPolicy kWorkerPolicy = SchedulingPolicy::batch;

    bool isValid() const { return m_channel != nullptr; }
    void cancel() const {
        if (m_channel) m_channel->stop.request_stop();
    }
    bool isCancelled() const { return m_channel && m_channel->stop.stop_requested(); }
    std::stop_token stopToken() const { return m_channel ? m_channel->stop.get_token() : std::stop_token(); }
    // Whether the worker's function has returned (its deliveries may still wait in the event queue).
    bool isFinished() const;
    // Blocks until the worker's function has returned. Never from a thread the work itself waits on.
    void waitForFinished() const;

private:
    BackgroundJob(QObject* receiver, std::stop_source stop);
    std::shared_ptr<detail::JobChannel> m_channel;
};

} // namespace norvelin
