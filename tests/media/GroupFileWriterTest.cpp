/*
 * Tests GroupFileWriter, which saves and removes subtitle group files away from the GUI thread and
 * signals idle once its queue drains. While a write runs, each further save of the group replaces
 * the one waiting behind it, so only the latest reaches disk. Probes let a test hold a write, see
 * which thread frees a replaced copy, and send logging to a recording sink. A failure is checked
 * four ways: the saveFailed signal and the toast in the user's words, one logged error, and a
 * WritesInFlight entry that lasts until the group is written or removed.
 */
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/ToastManager.h"
#include "foundation/WritesInFlight.h"
#include "media/GroupFileWriter.h"
#include "media/SubtitlesService.h"
#include "support/ImmutableFile.h"
#include "support/PatientWait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <semaphore>

#include <sched.h>

using namespace norvelin;

namespace {

// The group file's path comes from the group id and this video, so every test reads back through
// the same clip().
VideoMetadata clip() {
    VideoMetadata video;
    video.fileName = "writer-clip.mp4";
    video.fileType = "mp4";
    video.width = 320;
    video.height = 240;
    return video;
}

// One plain event from 0 to 1000 ms, so the file's content shows which save produced it.
SubtitleGroup groupSaying(const QUuid& id, const QString& text) {
    SubtitleGroup group;
    group.id = id;
    group.name = "Grupo";
    group.document.events.append(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(0),
                                                Duration::fromMilliseconds(1000), std::nullopt, std::nullopt,
                                                SubtitleText::plain(text)));
    return group;
}

// An unopenable file yields an empty array, which makes the contains() checks fail.
QByteArray fileOf(const QUuid& id, const VideoMetadata& video) {
    QFile file(*SubtitlesService::groupSubtitleFilePath(id, video));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the errors logged, from any thread.
class RecordingSink : public LogSink {
public:
    // Accepts every level, so nothing is filtered out before write.
    bool accepts(int) const override { return true; }
    // Called from pool threads as well as the GUI thread, hence the mutex; only texts containing
    // "ERROR" are kept.
    void write(int, const QString& text) override {
        std::lock_guard lock(m_mutex);
        if (text.contains(QStringLiteral("ERROR"))) m_errors << text;
    }
    // Returns a copy taken under the lock, so callers can slice it while writes go on.
    QStringList errors() const {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_errors;
};

} // namespace

TEST(GroupFileWriter, WritesTheLatestGroupAndSaysWhenIdle) {
    ToastManager toasts;
    GroupFileWriter writer(toasts);
    QSignalSpy idle(&writer, &GroupFileWriter::idle);
    const QUuid id = QUuid::createUuid();
    // Three quick saves of one group should bring a single idle signal, and the file must end with
    // the last text.
    for (const QString& text : {QStringLiteral("um"), QStringLiteral("dois"), QStringLiteral("três")})
        writer.save(groupSaying(id, text), clip());
    EXPECT_FALSE(writer.isIdle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.isIdle(); }, test::kPatientMs));
    EXPECT_EQ(idle.count(), 1);
    EXPECT_TRUE(fileOf(id, clip()).contains("três"));
    // remove goes through the same queue, so the file is gone only once the writer is idle again.
    writer.remove(id, clip());
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.isIdle(); }, test::kPatientMs));
    EXPECT_FALSE(QFile::exists(*SubtitlesService::groupSubtitleFilePath(id, clip())));
}

TEST(GroupFileWriter, AWriterDestroyedWithWritesUnderWayStillWritesTheLatest) {
    const QUuid id = QUuid::createUuid();
    {
        // Leaving this scope destroys the writer with one write running and one waiting.
        ToastManager toasts;
        GroupFileWriter writer(toasts);
        // One write runs, the latest waits behind it; the writer goes before either reports back.
        writer.save(groupSaying(id, "primeiro"), clip());
        writer.save(groupSaying(id, "último"), clip());
    }
    // Read with no wait, so the latest text must already be on disk when the writer's destruction
    // is over.
    EXPECT_TRUE(fileOf(id, clip()).contains("último"));
    QTest::qWait(50); // a fixed wait on purpose: the running write's report finds no writer, and nothing happens
}

// Saves that come while a write runs each replace the one waiting behind it, whose events the pool
// has copied by then: that copy is as long to free as it was to make, so the GUI thread leaves it to
// the pool.
TEST(GroupFileWriter, ASaveThatReplacesAWaitingCopyFreesItOffTheGuiThread) {
    // go holds the first write inside the writing probe until it is released, so later saves queue
    // behind it.
    std::binary_semaphore go{0};
    std::atomic<int> writes{0};
    std::atomic<int> freed{0};
    std::atomic<bool> freedOnGuiThread{false};
    std::atomic<int> writingPolicy{-1};
    QThread* const gui = QThread::currentThread();
    ToastManager toasts;
    // writing records the scheduling policy of the thread doing the write, and its first call
    // blocks on go; copyFreed notes whether a replaced copy was freed on the GUI thread.
    GroupFileWriter writer(toasts, GroupFileWriter::Probes{.writing = [&] {
                                                               writingPolicy = sched_getscheduler(0);
                                                               if (writes++ == 0) go.acquire();
                                                           },
                                                           .copyFreed = [&] {
                                                               if (QThread::currentThread() == gui) freedOnGuiThread = true;
                                                               ++freed;
                                                           }});
    const QUuid id = QUuid::createUuid();
    writer.save(groupSaying(id, "um"), clip());
    // Waits until the first write is running and blocked, so the next save surely waits behind it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes == 1; }, test::kPatientMs)) << "the first write never started";

    // The store's group, whose list the writer shares until the pool has copied it.
    SubtitleGroup store = groupSaying(id, "dois");
    writer.save(store, clip());
    // isDetached turns true once store's implicitly shared list no longer shares data with the
    // writer, meaning the waiting save holds a copy of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.document.events.isDetached(); }, test::kPatientMs))
        << "the waiting save was never given a copy of its own";
    // This change touches store only; the third save then replaces the waiting copy, which the
    // pool must free (freed reaches 1).
    store.document.events.first().text = SubtitleText::plain("três");
    writer.save(store, clip());
    EXPECT_TRUE(QTest::qWaitFor([&] { return freed == 1; }, test::kPatientMs)) << "the replaced copy was not freed on the pool";
    EXPECT_FALSE(freedOnGuiThread);

    go.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.isIdle(); }, test::kPatientMs));
    // The blocked first write and one for the latest save; the replaced middle save is never
    // written.
    EXPECT_EQ(writes, 2);
    // sched_getscheduler(0) gives the policy of the calling thread; SCHED_BATCH marks
    // non-interactive work.
    EXPECT_EQ(writingPolicy, SCHED_BATCH) << "a write woken by a save may take the GUI thread's processor";
    EXPECT_TRUE(fileOf(id, clip()).contains("três"));
}

// A group's file that cannot be written is logged once, with the system's words, and told in the
// user's: the group's name and why, never the file's internal path. Its failure stands for a quit to
// tell until the file is written.
TEST(GroupFileWriter, AFailedWriteIsLoggedOnceAndToldInTheUsersWords) {
    // The logger goes into the writer through probes, so errors logged on the pool land in this
    // sink.
    const auto sink = std::make_shared<RecordingSink>();
    Logger log(sink);
    ToastManager toasts;
    GroupFileWriter::Probes probes;
    probes.log = &log;
    GroupFileWriter writer(toasts, probes);
    QSignalSpy failed(&writer, &GroupFileWriter::saveFailed);
    // WritesInFlight is shared by the whole process, so counts are taken before each case and only
    // what is added is compared.
    WritesInFlight& writes = WritesInFlight::shared();
    // The user-facing name of the file, built from "Grupo", the name groupSaying gives.
    const QString what = GroupFileWriter::fileText(QStringLiteral("Grupo"));

    const QUuid lockedId = QUuid::createUuid();
    // A first successful save creates the file so it can then be made immutable.
    writer.save(groupSaying(lockedId, "antes"), clip());
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.isIdle(); }, test::kPatientMs));
    const QString lockedPath = *SubtitlesService::groupSubtitleFilePath(lockedId, clip());
    auto immutable = std::make_unique<test::ImmutableFile>(lockedPath);
    // When the file cannot be made immutable, the test is skipped with the reason given.
    if (!immutable->isSet()) GTEST_SKIP() << immutable->whyNot().toStdString();
    VideoMetadata gone = clip();
    // A path under a folder that does not exist makes the write fail for a second reason.
    gone.fileName = QStringLiteral("missing-folder/writer-clip.mp4");

    const struct {
        const char* name;
        QUuid id;
        VideoMetadata video;
        QString why;
    } cases[] = {
        {"an immutable file", lockedId, clip(),
         localized(QStringLiteral("Sem permissão para gravar: o arquivo ou a pasta está protegido contra gravação."))},
        {"a folder gone", QUuid::createUuid(), gone, localized(QStringLiteral("A pasta onde ele seria gravado não existe mais."))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = writes.failureCount();
        const qsizetype logged = sink->errors().size();
        failed.clear();
        writer.save(groupSaying(c.id, "depois"), c.video);
        ASSERT_TRUE(QTest::qWaitFor([&] { return writer.isIdle(); }, test::kPatientMs));
        const QString told = what + QStringLiteral(": ") + c.why;
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed.first().first().toString(), told);
        ASSERT_TRUE(toasts.toast());
        EXPECT_EQ(toasts.toast()->message, told);
        // failures(before) lists only the failures recorded since the count taken before this
        // case.
        EXPECT_EQ(writes.failures(before), (QList<WritesInFlight::Failure>{{what, c.why}}));
        const QStringList errors = sink->errors().mid(logged);
        ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
        EXPECT_TRUE(errors.first().contains(QStringLiteral("Failed to write a group's subtitle file"))) << errors.first().toStdString();
        const QString file = SubtitlesService::groupSubtitleFileName(c.id, c.video);
        EXPECT_TRUE(errors.first().contains(QFileInfo(file).fileName())) << "the log keeps the file";
        // Told again at a quit, however long before it came.
        EXPECT_TRUE(writes.toTell(writes.failureCount()).contains(WritesInFlight::Failure{what, c.why}));
    }

    // Written at last: no longer told.
    immutable.reset();
    writer.save(groupSaying(lockedId, "escrito"), clip());
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.isIdle(); }, test::kPatientMs));
    EXPECT_TRUE(fileOf(lockedId, clip()).contains("escrito"));
    const QList<WritesInFlight::Failure> standing = writes.toTell(writes.failureCount());
    EXPECT_EQ(standing.count(WritesInFlight::Failure{what, cases[0].why}), 0);
    EXPECT_EQ(standing.count(WritesInFlight::Failure{what, cases[1].why}), 1) << "the other file is still not written";
    // Removing the group whose folder is gone also clears its failure.
    writer.remove(cases[1].id, gone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.isIdle(); }, test::kPatientMs));
    EXPECT_EQ(writes.toTell(writes.failureCount()).count(WritesInFlight::Failure{what, cases[1].why}), 0)
        << "a group removed leaves nothing to tell";
}
