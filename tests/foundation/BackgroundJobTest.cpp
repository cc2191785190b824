#include "foundation/BackgroundJob.h"
#include "support/QuitInChild.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <sched.h>
#include <unistd.h>
#include <memory>
#include <semaphore>

using namespace norvelin;

namespace {

constexpr int kTimeoutMs = test::kPatientMs;

// A receiver that notes each delivery and the thread it ran in.
class Receiver : public QObject {
public:
    QList<int> values;
    QList<QThread*> threads;
    void note(int value) {
        values.append(value);
        threads.append(QThread::currentThread());
    }
};

} // namespace

TEST(BackgroundJob, DeliversProgressInOrderAndTheResultInTheReceiversThread) {
    Receiver receiver;
    QThread* worker = nullptr;
    BackgroundJob::start(&receiver, QThreadPool::globalInstance(), [&worker](const JobContext<Receiver>& job) {
        worker = QThread::currentThread();
        for (int i = 1; i <= 200; ++i) job.post([i](Receiver& r) { r.note(i); });
        job.post([](Receiver& r) { r.note(-1); }); // the result
    });
    EXPECT_TRUE(receiver.values.isEmpty()) << "deliveries wait for the event loop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.values.contains(-1); }, kTimeoutMs));
    ASSERT_EQ(receiver.values.size(), 201);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(receiver.values[i], i + 1);
    EXPECT_EQ(receiver.values.last(), -1);
    for (QThread* thread : receiver.threads) EXPECT_EQ(thread, receiver.thread());
    EXPECT_NE(worker, receiver.thread());
}

TEST(BackgroundJob, RunHandsTheComputedValueToTheReceiver) {
    Receiver receiver;
    BackgroundJob::run(
        &receiver, QThreadPool::globalInstance(), [](std::stop_token) { return 42; },
        [](Receiver& r, int value) { r.note(value); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.values.isEmpty(); }, kTimeoutMs));
    EXPECT_EQ(receiver.values, QList<int>{42});
    EXPECT_EQ(receiver.threads.first(), receiver.thread());
}

// A worker the GUI thread wakes waits for a free processor instead of taking the GUI thread's:
// jobs run as batch threads, and the thread that starts them keeps its own policy.
TEST(BackgroundJob, WorkersRunAsBatchThreadsThatNeverTakeTheProcessorFromTheGuiThread) {
    Receiver receiver;
    std::atomic<int> policy{-1};
    BackgroundJob::run(
        &receiver, QThreadPool::globalInstance(), [&policy](std::stop_token) { return policy = sched_getscheduler(0); },
        [](Receiver& r, int value) { r.note(value); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.values.isEmpty(); }, kTimeoutMs));
    EXPECT_EQ(policy, SCHED_BATCH);
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

// Qt runs parts of the GUI thread's painting on the shared pool: a thread that ran a job is back to
// the pool's own policy once the job has finished, for whatever Qt runs on it next.
TEST(BackgroundJob, APoolThreadIsNoBatchThreadOnceItsJobHasFinished) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int expiry = pool->expiryTimeout();
    pool->setExpiryTimeout(-1); // the thread stays to be looked at, however slow the machine
    Receiver receiver;
    std::atomic<pid_t> worker{0};
    std::atomic<int> during{-1};
    BackgroundJob job = BackgroundJob::start(&receiver, pool, [&](const JobContext<Receiver>&) {
        worker = ::gettid();
        during = sched_getscheduler(0);
    });
    job.waitForFinished();
    EXPECT_EQ(during, SCHED_BATCH);
    EXPECT_EQ(sched_getscheduler(worker), SCHED_OTHER);
    pool->setExpiryTimeout(expiry);
}

TEST(BackgroundJob, NothingReachesAReceiverDestroyedBeforeOrAfterThePost) {
    std::binary_semaphore go{0}, posted{0};
    auto delivered = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> postedAfter{true};
    std::atomic<bool> stopSeen{false};
    BackgroundJob job;
    {
        auto* receiver = new Receiver;
        job = BackgroundJob::start(receiver, QThreadPool::globalInstance(), [&, delivered](const JobContext<Receiver>& context) {
            // Posted while the receiver lives, run only if it still does.
            context.post([delivered](Receiver&) { ++*delivered; });
            posted.release();
            go.acquire();
            postedAfter = context.post([delivered](Receiver&) { ++*delivered; });
            stopSeen = context.isCancelled();
        });
        posted.acquire();
        delete receiver; // before the event loop ran the first delivery
    }
    go.release();
    job.waitForFinished();
    QCoreApplication::processEvents();
    QTest::qWait(50); // a fixed wait on purpose: nothing is delivered meanwhile
    EXPECT_EQ(delivered->load(), 0);
    EXPECT_FALSE(postedAfter.load()) << "a post after the receiver went reports that nothing will run";
    EXPECT_TRUE(stopSeen.load()) << "destroying the receiver cancels the job";
}

TEST(BackgroundJob, CancellationReachesTheWorkerAndStopsLaterDeliveries) {
    Receiver receiver;
    std::binary_semaphore cancelled{0};
    std::atomic<bool> sawStop{false};
    BackgroundJob job = BackgroundJob::start(&receiver, QThreadPool::globalInstance(), [&](const JobContext<Receiver>& context) {
        context.postUnlessCancelled([](Receiver& r) { r.note(1); });
        cancelled.acquire();
        sawStop = context.stopToken().stop_requested();
        // Posted and waiting in the queue: neither runs once the owner has cancelled.
        context.postUnlessCancelled([](Receiver& r) { r.note(2); });
        // A plain post still reaches the receiver: a job may report its own cancellation.
        context.post([](Receiver& r) { r.note(3); });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.values.isEmpty(); }, kTimeoutMs));
    EXPECT_FALSE(job.isCancelled());
    job.cancel();
    EXPECT_TRUE(job.isCancelled());
    cancelled.release();
    job.waitForFinished();
    EXPECT_TRUE(job.isFinished());
    EXPECT_TRUE(sawStop.load());
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.values.size() == 2; }, kTimeoutMs));
    QTest::qWait(20); // a fixed wait on purpose: no third delivery comes
    EXPECT_EQ(receiver.values, (QList<int>{1, 3}));
}

TEST(BackgroundJob, AWaitingDeliveryCancelledBeforeItRunsIsDropped) {
    Receiver receiver;
    BackgroundJob job = BackgroundJob::start(&receiver, QThreadPool::globalInstance(), [](const JobContext<Receiver>& context) {
        context.postUnlessCancelled([](Receiver& r) { r.note(1); });
    });
    job.waitForFinished(); // the delivery waits in the queue
    job.cancel();
    QTest::qWait(50); // a fixed wait on purpose: the cancelled delivery never runs
    EXPECT_TRUE(receiver.values.isEmpty());
}

// Run in a child process by the test below: the process quits with deliveries waiting in the queue,
// a worker still posting to a live receiver, and a receiver destroyed while its worker runs.
TEST(BackgroundJobLifetime, DISABLED_QuitsWithJobsRunning) {
    auto* waiting = new Receiver; // never deleted: its deliveries are dropped with the application
    auto payload = std::make_shared<QString>(QStringLiteral("kept by the queued deliveries"));
    BackgroundJob queued = BackgroundJob::start(waiting, QThreadPool::globalInstance(), [payload](const JobContext<Receiver>& job) {
        for (int i = 0; i < 1000; ++i) job.post([payload, i](Receiver& r) { r.note(i); });
    });
    queued.waitForFinished();

    // Posts until the application's end destroys its receiver.
    auto* running = new Receiver;
    running->setParent(QCoreApplication::instance());
    BackgroundJob::start(running, QThreadPool::globalInstance(), [](const JobContext<Receiver>& job) {
        for (int i = 0; !job.isCancelled(); ++i) {
            job.post([i](Receiver& r) { r.note(i); });
            QThread::msleep(1);
        }
    });

    auto* dropped = new Receiver;
    auto started = std::make_shared<std::atomic<bool>>(false);
    BackgroundJob::start(dropped, QThreadPool::globalInstance(), [started](const JobContext<Receiver>& job) {
        *started = true;
        while (!job.isCancelled()) QThread::msleep(1);
        job.post([](Receiver& r) { r.note(0); });
    });
    // Deleted once its worker runs; the event loop is not run, so the deliveries stay queued.
    QDeadlineTimer starting(kTimeoutMs);
    while (!*started && !starting.hasExpired()) QThread::msleep(1);
    delete dropped;
}

TEST(BackgroundJobLifetime, QuittingWithJobsRunningEndsTheProcess) { test::expectDisabledTestQuitsCleanly(QStringLiteral("BackgroundJobLifetime.DISABLED_QuitsWithJobsRunning")); }
