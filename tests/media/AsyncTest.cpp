#include "MediaFixtures.h"
#include "foundation/BackgroundJob.h"
#include "media/MediaThreads.h"
#include "media/MediaToolService.h"
#include "media/VideoProcessService.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <optional>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// One blocking call run as a background job: its value and the thread it ran on.
template <class T> struct Outcome {
    std::optional<T> value;
    QThread* thread = nullptr;
};

template <class T, class F> void runInBackground(QObject* receiver, Outcome<T>& outcome, F call) {
    BackgroundJob::run(
        receiver, mediaThreadPool(),
        [call = std::move(call)](std::stop_token) { return std::pair(call(), QThread::currentThread()); },
        [&outcome](QObject&, std::pair<T, QThread*> done) {
            outcome.value = std::move(done.first);
            outcome.thread = done.second;
        });
}

} // namespace

// All five at once: the blocking calls may overlap on the pool's threads while the calling (GUI)
// thread keeps its event loop running, and each value comes back to it.
TEST(AsyncMedia, ProbeExtractionAndRecordsRunOffTheCallingThread) {
    const QString multi = mediaFixture("multi.mkv");
    Outcome<MediaResult<FFProbeResult>> probe, failed;
    Outcome<MediaResult<QByteArray>> srt;
    Outcome<MediaResult<VideoMetadata>> record;
    Outcome<MediaResult<std::vector<float>>> samples;
    QObject receiver; // goes first: nothing is delivered into the outcomes after the test
    runInBackground(&receiver, probe, [multi] { return MediaToolService::probe(multi); });
    runInBackground(&receiver, srt, [multi] { return MediaToolService::extractSubtitleStream(multi, 3, QStringLiteral("srt")); });
    runInBackground(&receiver, record, [multi] { return VideoProcessService::loadVideoMetadata(multi); });
    runInBackground(&receiver, samples, [multi] { return VideoProcessService::extractAudioSamples(multi, 1, true); });
    runInBackground(&receiver, failed, [] { return MediaToolService::probe(QStringLiteral("/nonexistent/file.mkv")); });
    QDeadlineTimer deadline(kPatientMs);
    const auto allBack = [&] { return probe.value && srt.value && record.value && samples.value && failed.value; };
    while (!allBack() && !deadline.hasExpired()) QTest::qWait(10);
    ASSERT_TRUE(allBack());
    for (QThread* thread : {probe.thread, srt.thread, record.thread, samples.thread, failed.thread}) {
        ASSERT_NE(thread, nullptr);
        EXPECT_NE(thread, QThread::currentThread());
    }

    ASSERT_TRUE(*probe.value);
    EXPECT_EQ((*probe.value)->streams.size(), 5u);
    ASSERT_TRUE(*srt.value);
    EXPECT_TRUE((*srt.value)->contains("-->"));
    ASSERT_TRUE(*record.value);
    EXPECT_EQ((*record.value)->subtitles.size(), 2);
    ASSERT_TRUE(*samples.value);
    EXPECT_FALSE((*samples.value)->empty());
    ASSERT_FALSE(*failed.value);
    EXPECT_FALSE(failed.value->error().description().isEmpty());
}
