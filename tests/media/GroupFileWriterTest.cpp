#include "foundation/ToastManager.h"
#include "media/GroupFileWriter.h"
#include "media/SubtitlesService.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTest>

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.isIdle(); }, 10000));
    EXPECT_EQ(idle.count(), 1);
    EXPECT_TRUE(fileOf(id, clip()).contains("três"));
    writer.remove(id, clip());
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.isIdle(); }, 10000));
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
