#include "foundation/ToastManager.h"
#include "media/GroupFileWriter.h"
#include "media/SubtitlesService.h"
#include "support/PatientWait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <semaphore>

#include <sched.h>

using namespace norvelin;

namespace {

VideoMetadata clip() {
    VideoMetadata video;
    video.fileName = "writer-clip.mp4";
    video.fileType = "mp4";
    video.width = 320;
    video.height = 240;
    return video;
}

SubtitleGroup groupSaying(const QUuid& id, const QString& text) {
    SubtitleGroup group;
    group.id = id;
    group.name = "Grupo";
    group.document.events.append(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(0),
                                                Duration::fromMilliseconds(1000), std::nullopt, std::nullopt,
                                                SubtitleText::plain(text)));
    return group;
}

QByteArray fileOf(const QUuid& id, const VideoMetadata& video) {
    QFile file(*SubtitlesService::groupSubtitleFilePath(id, video));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(GroupFileWriter, WritesTheLatestGroupAndSaysWhenIdle) {
    ToastManager toasts;
    GroupFileWriter writer(toasts);
    QSignalSpy idle(&writer, &GroupFileWriter::idle);
    const QUuid id = QUuid::createUuid();
    for (const QString& text : {QStringLiteral("um"), QStringLiteral("dois"), QStringLiteral("três")})
        writer.save(groupSaying(id, text), clip());
    EXPECT_FALSE(writer.isIdle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.isIdle(); }, test::kPatientMs));
    EXPECT_EQ(idle.count(), 1);
    EXPECT_TRUE(fileOf(id, clip()).contains("três"));
    writer.remove(id, clip());
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.isIdle(); }, test::kPatientMs));
    EXPECT_FALSE(QFile::exists(*SubtitlesService::groupSubtitleFilePath(id, clip())));
}

TEST(GroupFileWriter, AWriterDestroyedWithWritesUnderWayStillWritesTheLatest) {
    const QUuid id = QUuid::createUuid();
    {
        ToastManager toasts;
        GroupFileWriter writer(toasts);
        // One write runs, the latest waits behind it; the writer goes before either reports back.
        writer.save(groupSaying(id, "primeiro"), clip());
        writer.save(groupSaying(id, "último"), clip());
    }
    EXPECT_TRUE(fileOf(id, clip()).contains("último"));
    QTest::qWait(50); // a fixed wait on purpose: the running write's report finds no writer, and nothing happens
}

// Saves that come while a write runs each replace the one waiting behind it, whose events the pool
// has copied by then: that copy is as long to free as it was to make, so the GUI thread leaves it to
// the pool.
TEST(GroupFileWriter, ASaveThatReplacesAWaitingCopyFreesItOffTheGuiThread) {
    std::binary_semaphore go{0};
    std::atomic<int> writes{0};
    std::atomic<int> freed{0};
    std::atomic<bool> freedOnGuiThread{false};
    std::atomic<int> writingPolicy{-1};
    QThread* const gui = QThread::currentThread();
    ToastManager toasts;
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes == 1; }, test::kPatientMs)) << "the first write never started";

    // The store's group, whose list the writer shares until the pool has copied it.
    SubtitleGroup store = groupSaying(id, "dois");
    writer.save(store, clip());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.document.events.isDetached(); }, test::kPatientMs))
        << "the waiting save was never given a copy of its own";
    store.document.events.first().text = SubtitleText::plain("três");
    writer.save(store, clip());
    EXPECT_TRUE(QTest::qWaitFor([&] { return freed == 1; }, test::kPatientMs)) << "the replaced copy was not freed on the pool";
    EXPECT_FALSE(freedOnGuiThread);

    go.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.isIdle(); }, test::kPatientMs));
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(writingPolicy, SCHED_BATCH) << "a write woken by a save may take the GUI thread's processor";
    EXPECT_TRUE(fileOf(id, clip()).contains("três"));
}
