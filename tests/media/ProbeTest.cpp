/*
 * Tests FFProbeResult's strict JSON decoding and the values derived from it: quarter turns,
 * durations, stream ends and the end of sound and picture. It then tests MediaToolService on real
 * and broken files and on subtitle counting, which falls back to a given number when ffprobe fails
 * or stalls. The model tests feed hand-written ffprobe-style JSON through withStream, so no tool
 * runs. The Probe tests run the real ffprobe on the shared fixtures, or fake ones installed
 * through setToolPath.
 */
#include "MediaFixtures.h"
#include "media/MediaToolService.h"
#include "media/VideoProcessService.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace norvelin;
using namespace norvelin::test;

namespace {
QByteArray withStream(const char* stream, const char* format = R"({"duration":"1.0"})") {
    // stream is pasted in as raw text, so several comma-joined stream objects can go into one
    // array.
    return QByteArray(R"({"streams":[)") + stream + R"(],"format":)" + format + "}";
}
} // namespace

TEST(ProbeModel, DecodesStrictlyAndIgnoresUnknownKeys) {
    struct Case {
        QByteArray json;
        bool ok;
    };
    // Types are checked exactly. index must be an integral number, codec_type is required, width
    // must be a number and tag values must be strings. null counts as absent and unknown keys are
    // skipped. Both streams and format are needed; an empty format object is accepted, but a size
    // given as a number is not.
    const Case cases[] = {
        {withStream(R"({"index":0,"codec_type":"video"})"), true},
        {withStream(R"({"index":1,"codec_type":"audio","tags":{"handler_name":"Sound"},"extra":[1]})"), true},
        {withStream(R"({"index":0,"codec_type":"audio","tags":null,"codec_name":null})"), true},
        {withStream(R"({"index":"0","codec_type":"video"})"), false},
        {withStream(R"({"index":1.5,"codec_type":"video"})"), false},
        {withStream(R"({"index":0})"), false},
        {withStream(R"({"index":0,"codec_type":"video","width":"320"})"), false},
        {withStream(R"({"index":0,"codec_type":"video","tags":{"title":7}})"), false},
        {withStream(R"({"index":0,"codec_type":"video"})", R"({"size":123})"), false},
        {R"({"streams":[]})", false},
        {R"({"format":{}})", false},
        {"not json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        EXPECT_EQ(FFProbeResult::decode(c.json).has_value(), c.ok);
    }
    // cases[1] has only handler_name in its tags. The tags object is present, but language, title
    // and codec name stay absent.
    auto handlerOnly = FFProbeResult::decode(cases[1].json);
    ASSERT_TRUE(handlerOnly);
    ASSERT_TRUE(handlerOnly->streams[0].tags.has_value());
    EXPECT_FALSE(handlerOnly->streams[0].tags->language.has_value());
    EXPECT_FALSE(handlerOnly->streams[0].tags->title.has_value());
    EXPECT_FALSE(handlerOnly->streams[0].codecName.has_value());
    // Absent fields stay absent when encoded again.
    EXPECT_FALSE(handlerOnly->toJson()["streams"].toArray()[0].toObject().contains("width"));
}

// The display matrix's side data counts counter-clockwise, the legacy "rotate" tag clockwise: a phone
// that stores its upright video sideways writes -90 in one and 90 in the other.
TEST(ProbeModel, QuarterTurnsReadTheDisplayMatrixAndTheLegacyTagAlike) {
    struct Case {
        const char* stream;
        int turns;
    };
    // Side-data rotation r gives (r/90) mod 4 turns: -90 gives 3, -270 gives 1 and 450 gives 1.
    // The rotate tag counts the other way, so 90 gives 3 and 270 gives 1. A rotation of 1 degree
    // or a non-numeric tag gives 0, and side data without a type name is still read.
    const Case cases[] = {
        {R"({"index":0,"codec_type":"video"})", 0},
        {R"({"index":0,"codec_type":"video","side_data_list":[{"side_data_type":"Display Matrix","rotation":-90}]})", 3},
        {R"({"index":0,"codec_type":"video","side_data_list":[{"rotation":90}]})", 1},
        {R"({"index":0,"codec_type":"video","side_data_list":[{"rotation":-180}]})", 2},
        {R"({"index":0,"codec_type":"video","side_data_list":[{"rotation":180}]})", 2},
        {R"({"index":0,"codec_type":"video","side_data_list":[{"rotation":-270}]})", 1},
        {R"({"index":0,"codec_type":"video","side_data_list":[{"rotation":450}]})", 1},
        {R"({"index":0,"codec_type":"video","side_data_list":[{"rotation":1}]})", 0},
        {R"({"index":0,"codec_type":"video","tags":{"rotate":"90"}})", 3},
        {R"({"index":0,"codec_type":"video","tags":{"rotate":"270"}})", 1},
        {R"({"index":0,"codec_type":"video","tags":{"rotate":"sideways"}})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        auto probe = FFProbeResult::decode(withStream(c.stream));
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->streams[0].quarterTurns(), c.turns);
    }
}

TEST(ProbeModel, DurationTextMustBeAWholeNumber) {
    struct Case {
        const char* format;
        double seconds;
    };
    // "12.480000" is 12.48 and "1e2" in exponent form is 100. A missing duration, N/A, an empty
    // text or a leading space gives 0.
    const Case cases[] = {{R"({"duration":"12.480000"})", 12.48}, {R"({})", 0},      {R"({"duration":"N/A"})", 0},
                          {R"({"duration":" 12"})", 0},           {R"({"duration":"1e2"})", 100}, {R"({"duration":""})", 0}};
    for (const Case& c : cases) {
        auto probe = FFProbeResult::decode(withStream(R"({"index":0,"codec_type":"video"})", c.format));
        ASSERT_TRUE(probe);
        EXPECT_DOUBLE_EQ(MediaToolService::durationSeconds(*probe), c.seconds) << c.format;
    }
}

TEST(ProbeModel, AStreamEndsWhereItsMatroskaTagSaysOrAtItsStartPlusItsDuration) {
    struct Case {
        const char* stream;
        std::optional<double> end;
    };
    // A stream ends at start_time plus duration, so 1.4 + 2.5 = 3.9. A Matroska DURATION tag in
    // clock form wins over a duration (01:02:03.5 = 3600 + 120 + 3.5 = 3723.5). A duration given
    // as a JSON number, an N/A without a tag, or a tag that is not a clock time gives no end.
    const Case cases[] = {
        {R"({"index":0,"codec_type":"video","start_time":"0.000000","duration":"4.000000"})", 4.0},
        {R"({"index":0,"codec_type":"video","start_time":"1.400000","duration":"2.500000"})", 3.9},
        {R"({"index":0,"codec_type":"video","start_time":"0.000000","tags":{"DURATION":"00:00:04.000000000"}})", 4.0},
        {R"({"index":0,"codec_type":"video","tags":{"DURATION":"01:02:03.500000000"}})", 3723.5},
        {R"({"index":0,"codec_type":"video","duration":"N/A","tags":{"DURATION":"00:00:18.000000000"}})", 18.0},
        // A single picture in Matroska: ffprobe guesses the stream's duration from the file's, its tag is right.
        {R"({"index":0,"codec_type":"video","start_time":"0.000000","duration":"40.023000","tags":{"DURATION":"00:00:00.063000000"}})", 0.063},
        {R"({"index":0,"codec_type":"video","start_time":"0.000000","duration":"N/A"})", std::nullopt},
        {R"({"index":0,"codec_type":"video","tags":{"DURATION":"4 s"}})", std::nullopt},
        {R"({"index":0,"codec_type":"video","tags":{"DURATION":"00:-1:04.0"}})", std::nullopt},
        {R"({"index":0,"codec_type":"video","duration":4})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        auto probe = FFProbeResult::decode(withStream(c.stream));
        ASSERT_TRUE(probe);
        // The presence check is fatal, because the value comparison below dereferences the end.
        ASSERT_EQ(probe->streams[0].endSeconds.has_value(), c.end.has_value());
        if (c.end) {
            EXPECT_NEAR(*probe->streams[0].endSeconds, *c.end, 1e-9);
        }
    }
}

TEST(ProbeModel, TheSoundAndPicturesEndWithTheLastOfThemWhereEachSaysItsEnd) {
    const char* video4 = R"({"index":0,"codec_type":"video","start_time":"0.0","duration":"4.0"})";
    const char* audio20 = R"({"index":1,"codec_type":"audio","start_time":"0.0","duration":"20.0"})";
    const char* audioUnsaid = R"({"index":1,"codec_type":"audio"})";
    const char* subtitles30 = R"({"index":2,"codec_type":"subtitle","start_time":"0.0","duration":"30.0"})";
    struct Case {
        QByteArray streams;
        std::optional<double> end;
    };
    // The end is the latest end among audio and video: 20 beats 4. Subtitles are ignored even when
    // longer. An audio or video stream without an end, or no audio or video at all, gives no
    // value.
    const Case cases[] = {
        {QByteArray(video4) + "," + audio20 + "," + subtitles30, 20.0},
        {QByteArray(video4) + "," + subtitles30, 4.0},
        {QByteArray(video4) + "," + audioUnsaid, std::nullopt},
        {subtitles30, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.streams.toStdString());
        auto probe = FFProbeResult::decode(withStream(c.streams.constData()));
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->soundAndPictureEnd(), c.end);
    }
}

TEST(Probe, RealFileListsStreamsTagsAndFormat) {
    const QString multi = mediaFixture("multi.mkv");
    auto probe = MediaToolService::probe(multi);
    ASSERT_TRUE(probe) << probe.error().description().toStdString();
    // multi.mkv holds video, two AAC tracks, SRT and ASS, in that order.
    ASSERT_EQ(probe->streams.size(), 5u);
    EXPECT_EQ(probe->streams[0].codecType, "video");
    EXPECT_EQ(probe->streams[0].width, 320);
    EXPECT_EQ(probe->streams[1].tags->language, "eng");
    EXPECT_EQ(probe->streams[1].tags->title, "Speech");
    EXPECT_EQ(probe->streams[3].codecName, "subrip");
    EXPECT_EQ(probe->streams[3].tags->title, "PT subs");
    EXPECT_EQ(probe->streams[4].codecName, "ass");
    // The 6 s fixture is allowed 0.2 s either way.
    EXPECT_NEAR(*MediaToolService::probeDuration(multi), 6.0, 0.2);
}

TEST(Probe, UnreadableFileFailsWithAReadableReason) {
    const QString garbage = scratchFolder("garbage") + "/bad.mp4";
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Text that no container format recognizes.
    f.write("garbage garbage garbage");
    f.close();
    auto duration = MediaToolService::probeDuration(garbage);
    ASSERT_FALSE(duration);
    const ToolError* error = duration.error().as<ToolError>();
    ASSERT_NE(error, nullptr);
    // The failure comes from the ffprobe domain, with a nonzero code and a message that is not
    // blank.
    EXPECT_EQ(error->domain, "ffprobe");
    EXPECT_NE(error->code, 0);
    EXPECT_FALSE(error->description.trimmed().isEmpty());
}

TEST(Probe, SubtitleCountSplitsEveryLineBreak) {
    struct Case {
        QByteArray output;
        int count;
    };
    // Only non-blank lines count: empty output gives 0, whitespace-only lines are skipped ("  \n 5
    // \n" counts 1), and CRLF with an empty line between still counts 2.
    const Case cases[] = {{"3\n4\n", 2},     {"3\r\n\r\n4\r\n", 2}, {"", 0}, {"\xe2\x80\xa8", 0},
                          {"1\x0b" "2\x0c" "3", 3}, {"  \n 5 \n", 1},  {"\xff\xfe", 0}};
    for (const Case& c : cases) EXPECT_EQ(MediaToolService::countSubtitleLines(c.output), c.count) << c.output.toStdString();
}

TEST(Probe, SubtitleCountOfRealFileAndFallback) {
    // multi.mkv holds two subtitle streams, SRT and ASS, and long.webm none. 7 is the fallback,
    // which real probing ignores.
    EXPECT_EQ(MediaToolService::countSubtitleStreams(mediaFixture("multi.mkv"), 7, kPatientToolSeconds), 2);
    EXPECT_EQ(MediaToolService::countSubtitleStreams(mediaFixture("long.webm"), 7, kPatientToolSeconds), 0);
    MediaToolService::setToolPath(MediaTool::ffprobe, writeFakeTool("failprobe", "exit 1"));
    // When ffprobe exits with an error, the caller's fallback comes back unchanged.
    EXPECT_EQ(MediaToolService::countSubtitleStreams(mediaFixture("multi.mkv"), 7), 7);
    MediaToolService::setToolPath(MediaTool::ffprobe, writeFakeTool("slowprobe", "exec sleep 30"));
    // A sleep of 30 s runs past the 0.3 s limit, so the fallback 5 is returned.
    EXPECT_EQ(MediaToolService::countSubtitleStreams(mediaFixture("multi.mkv"), 5, 0.3), 5);
    // Clearing the path sends later tests back to the real ffprobe.
    MediaToolService::setToolPath(MediaTool::ffprobe, {});
}
