/*
 * Checks how VideoProcessService turns ffprobe results into records: which streams count as audio
 * or as text subtitles, how format numbers are read, what a rotated or unreadable file gives, and
 * the rules for a known duration and a preview clip length. Some tests decode hand-written JSON;
 * others probe fixture or scratch files.
 */
#include "MediaFixtures.h"
#include "media/MediaToolService.h"
#include "media/VideoProcessService.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>

using namespace norvelin;
using namespace norvelin::test;

// Every audio stream is kept, even one with no codec or tags. Among subtitles, subrip and SRT both
// map to srt and ass maps to ass; ssa, mov_text, a subtitle with no codec, the attachment and the
// data stream are all left out.
TEST(VideoRecords, ClassifiesOnlyTextSubtitlesAndEveryAudio) {
    auto probe = FFProbeResult::decode(R"({"format":{},"streams":[
        {"index":0,"codec_type":"video","codec_name":"h264"},
        {"index":1,"codec_type":"audio","codec_name":"opus","tags":{"language":"por","title":"Voz"}},
        {"index":2,"codec_type":"audio"},
        {"index":3,"codec_type":"subtitle","codec_name":"subrip"},
        {"index":4,"codec_type":"subtitle","codec_name":"SRT"},
        {"index":5,"codec_type":"subtitle","codec_name":"ass","tags":{"title":"Signs","language":"eng"}},
        {"index":6,"codec_type":"subtitle","codec_name":"ssa"},
        {"index":7,"codec_type":"subtitle","codec_name":"mov_text"},
        {"index":8,"codec_type":"subtitle"},
        {"index":9,"codec_type":"attachment","codec_name":"ttf"},
        {"index":10,"codec_type":"data"}]})");
    ASSERT_TRUE(probe);
    const auto lists = VideoProcessService::classifyStreams(*probe);
    ASSERT_EQ(lists.audios.size(), 2);
    EXPECT_EQ(lists.audios[0].streamIndex, 1);
    EXPECT_EQ(lists.audios[0].language, "por");
    EXPECT_EQ(lists.audios[0].title, "Voz");
    EXPECT_EQ(lists.audios[0].codec, "opus");
    EXPECT_FALSE(lists.audios[1].language.has_value());
    EXPECT_FALSE(lists.audios[1].title.has_value());
    ASSERT_EQ(lists.subtitles.size(), 3);
    EXPECT_EQ(lists.subtitles[0].codec, SubtitleCodec::srt);
    EXPECT_EQ(lists.subtitles[1].codec, SubtitleCodec::srt);
    EXPECT_EQ(lists.subtitles[2].codec, SubtitleCodec::ass);
    EXPECT_EQ(lists.subtitles[2].streamIndex, 5);
    EXPECT_EQ(lists.subtitles[2].title, "Signs");
}

// Duration is stored as a MediaTime on a timescale of 600, so 12.5 s becomes 7500. "N/A", text and
// missing keys give 0 rather than a failure. The name comes from the path and the type is its
// lowercased extension.
TEST(VideoRecords, ProbeRecordReadsNumbersStrictly) {
    struct Case {
        const char* format;
        qint64 durationValue;
        qint64 size;
    };
    const Case cases[] = {{R"({"duration":"12.5","size":"2048"})", 7500, 2048},
                          {R"({"duration":"N/A","size":"abc"})", 0, 0},
                          {R"({})", 0, 0}};
    for (const Case& c : cases) {
        auto probe = FFProbeResult::decode(QByteArray(R"({"streams":[{"index":0,"codec_type":"audio"}],"format":)") +
                                           c.format + "}");
        ASSERT_TRUE(probe);
        const VideoMetadata v = VideoProcessService::videoMetadata("/videos/Talk.MKV", *probe);
        EXPECT_EQ(v.duration, (MediaTime{c.durationValue, 600})) << c.format;
        EXPECT_EQ(v.fileSize, c.size);
        EXPECT_EQ(v.fileName, "Talk.MKV");
        EXPECT_EQ(v.fileType, "mkv");
        EXPECT_EQ(v.width, 0); // audio only
        EXPECT_EQ(v.height, 0);
    }
}

// Each load of the record gives a fresh id, different from the asset info's and from a second load
// of the same file.
TEST(VideoRecords, RotatedVideoReportsItsDisplayedSize) {
    const QString rotated = mediaFixture("rot.mp4");
    const VideoMetadata asset = VideoProcessService::loadAssetInfo(rotated);
    EXPECT_EQ(asset.width, 240);
    EXPECT_EQ(asset.height, 320);
    EXPECT_TRUE(asset.audios.isEmpty());
    auto record = VideoProcessService::loadVideoMetadata(rotated);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->width, 240);
    EXPECT_EQ(record->height, 320);
    EXPECT_NE(record->id, asset.id);
    EXPECT_NE(VideoProcessService::loadVideoMetadata(rotated)->id, record->id);
}

// 1000 bytes of 'x' hold no media: the asset info still reports the size but zero duration and
// width, while loadVideoMetadata gives no record.
TEST(VideoRecords, UnreadableFileGivesZerosButItsSize) {
    const QString garbage = scratchFolder("records") + "/bad.mov";
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1000, 'x'));
    f.close();
    const VideoMetadata v = VideoProcessService::loadAssetInfo(garbage);
    EXPECT_EQ(v.fileSize, 1000);
    EXPECT_EQ(v.duration.seconds(), 0);
    EXPECT_EQ(v.width, 0);
    EXPECT_FALSE(VideoProcessService::loadVideoMetadata(garbage).has_value());
}

// Traced from the cases: knownDuration takes the larger reading, ignoring NaN, with 1 s as its
// floor (0.5 with NaN gives 1). previewClipSeconds keeps an asset length above 0 and up to 60, and
// gives 60 otherwise, so 90, 0 and NaN all give 60.
TEST(ImportDecisions, KnownDurationAndClipLength) {
    const double nan = std::nan("");
    struct Case {
        double probe, asset, known, clip;
    };
    const Case cases[] = {
        {60, 60, 60, 60},   // exactly a minute is short
        {300, 42, 300, 42}, // clip from the stream information, proxy against the probe
        {30, 90, 90, 60}, {nan, nan, 1, 60}, {0, 0, 1, 60}, {120, 0, 120, 60}, {0.5, nan, 1, 60}, {20, 20, 20, 20},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(VideoProcessService::knownDuration(c.probe, c.asset), c.known) << c.probe << " " << c.asset;
        EXPECT_DOUBLE_EQ(VideoProcessService::previewClipSeconds(c.asset), c.clip) << c.asset;
    }
}
