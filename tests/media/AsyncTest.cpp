#include "MediaFixtures.h"
#include "media/MediaToolService.h"
#include "media/VideoProcessService.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QTest>

using namespace norvelin;
using namespace norvelin::test;

namespace {
template <class T> T resultOf(QFuture<T> future) {
    // The calling (GUI) thread keeps its event loop running while the work goes on elsewhere.
    QDeadlineTimer deadline(120000);
    while (!future.isFinished() && !deadline.hasExpired()) QTest::qWait(10);
    EXPECT_TRUE(future.isFinished());
    return future.result();
}
} // namespace

TEST(AsyncMedia, ProbeExtractionAndRecordsRunOffTheCallingThread) {
    const QString multi = mediaFixture("multi.mkv");
    auto probe = resultOf(MediaToolService::probeAsync(multi));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->streams.size(), 5u);
    auto srt = resultOf(MediaToolService::extractSubtitleStreamAsync(multi, 3, "srt"));
    ASSERT_TRUE(srt);
    EXPECT_TRUE(srt->contains("-->"));
    auto record = resultOf(VideoProcessService::loadVideoMetadataAsync(multi));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->subtitles.size(), 2);
    auto samples = resultOf(VideoProcessService::extractAudioSamplesAsync(multi, 1, true));
    ASSERT_TRUE(samples);
    EXPECT_FALSE(samples->empty());
    auto failed = resultOf(MediaToolService::probeAsync("/nonexistent/file.mkv"));
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().description().isEmpty());
}
