/*
 * Exercises the preview-clip and playback-proxy paths of MediaToolService against real ffmpeg runs
 * on generated media. It also tests the pure helpers those paths use: argument lists,
 * progress-line parsing and the rising-only ProgressReporter. Fake shell tools installed through
 * ToolOverride replace ffmpeg so that it hangs, fails or writes nothing, and a shortened kill
 * grace period keeps hung runs quick to stop. Playability::setPredicate decides whether a stream
 * copy counts as playable, which forces the re-encode path; every use resets it before asserting.
 * Pictures are compared as grey frames from ffmpeg and as RGB frames decoded by GStreamer.
 */
#include "MediaFixtures.h"
#include "media/MediaToolService.h"
#include "media/Playability.h"
#include "media/VideoProcessService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QColor>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <stop_token>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Runs ffmpeg with the arguments and returns what it wrote to its standard output (empty on failure).
QByteArray ffmpegOutput(const QStringList& args) {
    QProcess p;
    // -v error limits stderr to real errors, so a failure message stays short. -nostdin keeps
    // ffmpeg from reading the test's terminal.
    p.start(MediaToolService::toolPath(MediaTool::ffmpeg), QStringList{"-v", "error", "-nostdin"} + args);
    // A crash, a nonzero exit or a run past kPatientMs records a non-fatal failure carrying
    // ffmpeg's stderr. Callers that only need the written file are still told why it is missing.
    if (!p.waitForFinished(kPatientMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg " << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

// A frame of a video as 80x60 grey bytes: `-ss` (output side, exact) picks it.
QByteArray greyFrame(const QString& path, double seconds = 0) {
    // With -ss placed after -i, ffmpeg decodes and drops frames up to that time instead of jumping
    // to a keyframe, so the frame returned is the one at that time. The result is 80*60 = 4800
    // bytes, one byte per pixel.
    return ffmpegOutput({"-i", path, "-ss", MediaToolService::formatSeconds(seconds), "-frames:v", "1", "-vf",
                         "scale=80:60", "-pix_fmt", "gray", "-f", "rawvideo", "-"});
}

// The picture at about half a second as GStreamer (the app's player) decodes and converts it: 64x64 RGB.
QByteArray playerPixels(const QString& path) {
    // Without gst-launch-1.0 the result is empty. The colour test checks this first and skips.
    const QString launch = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (launch.isEmpty()) return {};
    // Each source file gets its own scratch folder by base name, so frames left by another file
    // are never counted.
    const QString folder = scratchFolder(QStringLiteral("gst-") + QFileInfo(path).completeBaseName());
    QProcess p;
    // Every decoded frame is converted and scaled to 64x64 RGB and written to its own numbered
    // file of 64*64*3 = 12288 bytes. The zero-padded numbers let a name sort keep decode order.
    p.start(launch, {"-q", "filesrc", "location=" + path, "!", "decodebin", "!", "videoconvert", "!", "videoscale", "!",
                     "video/x-raw,format=RGB,width=64,height=64", "!", "multifilesink", "location=" + folder + "/%04d.rgb"});
    if (!p.waitForFinished(kPatientMs) || p.exitCode() != 0) return {};
    const QStringList frames = QDir(folder).entryList({"*.rgb"}, QDir::Files, QDir::Name);
    // The 13th file is frame 12, which sits at 0.48 s at 25 frames per second. Output with fewer
    // frames gives an empty result.
    if (frames.size() < 13) return {};
    QFile frame(folder + "/" + frames[12]);
    return frame.open(QIODevice::ReadOnly) ? frame.readAll() : QByteArray();
}

QColor pixelAt(const QByteArray& rgb, int x, int y) {
    // The offset is three bytes per pixel, row by row. For example, (48,32) gives (32*64 + 48)*3 =
    // 6288.
    const qsizetype i = (qsizetype(y) * 64 + x) * 3;
    // Data that is not a full 64x64 RGB frame gives an invalid QColor instead of a read past the
    // end.
    if (rgb.size() != 64 * 64 * 3) return {};
    return QColor(uchar(rgb[i]), uchar(rgb[i + 1]), uchar(rgb[i + 2]));
}

double meanDifference(const QByteArray& a, const QByteArray& b) {
    // 255 is the largest mean difference bytes can have, so a missing or mismatched frame counts
    // as entirely different.
    if (a.isEmpty() || a.size() != b.size()) return 255;
    double sum = 0;
    // Bytes are cast to uchar before int, so values above 127 do not turn negative.
    for (qsizetype i = 0; i < a.size(); ++i) sum += std::abs(int(uchar(a[i])) - int(uchar(b[i])));
    return sum / double(a.size());
}

// The three copies the app makes of a source: the import's playback copy, the preview's playback copy,
// and a preview clip encoded again (the source's stream could not be kept as it is).
enum class Made { importCopy, previewCopy, reencodedClip };

// Produces the requested kind of copy for a source. seconds is the length asked for, and name
// keeps each case's preview file apart in the data folder.
MediaResult<QString> makeCopy(Made made, const QString& source, const QString& name, double seconds) {
    // The import copy gets no progress callback.
    if (made == Made::importCopy) return MediaToolService::prepareFullPlaybackProxy(source, seconds, {});
    // The preview's playback copy runs under the patient time limit, so a slow machine does not
    // fail the colour checks.
    if (made == Made::previewCopy) return MediaToolService::ensurePlaybackProxy(source, {}, kPatientToolSeconds);
    // Judging every stream copy unplayable forces createPreviewClip to encode again. The predicate
    // is cleared before returning, so the next case sees the default.
    Playability::setPredicate([](const FFProbeResult&) { return false; });
    auto clip = MediaToolService::createPreviewClip(source, dataFolder() + "/" + name + "-preview.mp4", seconds, {},
                                                    kPatientPreviewLimits);
    Playability::setPredicate({});
    return clip;
}

} // namespace

TEST(PreviewArguments, ListsAndSecondsText) {
    // formatSeconds always writes at least one decimal (60 becomes "60.0") and keeps both decimals
    // of 29.97.
    EXPECT_EQ(MediaToolService::formatSeconds(60), "60.0");
    EXPECT_EQ(MediaToolService::formatSeconds(12.5), "12.5");
    EXPECT_EQ(MediaToolService::formatSeconds(29.97), "29.97");
    const QStringList copy = MediaToolService::previewCopyArguments("/v/a.mkv", 60, "/d/a-preview.mp4.tmp.mp4");
    EXPECT_EQ(copy.size(), 20);
    EXPECT_FALSE(copy.contains("-ss"));
    // -t 60.0 comes before -i, so ffmpeg reads only the first 60 s of the input. With no -ss
    // anywhere, the copy starts where the source starts.
    EXPECT_EQ(copy.mid(5, 4), (QStringList{"-t", "60.0", "-i", "/v/a.mkv"}));
    const QStringList encode = MediaToolService::previewEncodeArguments("/v/a.mkv", 42, "/d/t.mp4");
    EXPECT_EQ(encode.size(), 30);
    EXPECT_FALSE(encode.contains("-ss"));
    // The comma inside min() is escaped so the filter parser does not split the expression there.
    // Widths above 960 are scaled down, and -2 makes ffmpeg pick an even height that keeps the
    // aspect ratio.
    EXPECT_EQ(encode[14], "scale=min(960\\,iw):-2");
    EXPECT_TRUE(encode.join(' ').contains("-c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 1800k"));
    const QStringList proxy = MediaToolService::proxyArguments("/v/a.mkv", "/d/p.mp4");
    EXPECT_EQ(proxy.size(), 24);
    // The proxy takes the first video stream and every audio stream. The trailing ? lets a source
    // without audio pass instead of failing.
    EXPECT_EQ(proxy.mid(7, 4), (QStringList{"-map", "0:v:0", "-map", "0:a?"}));
    const QStringList progress = MediaToolService::proxyProgressArguments("/v/a.mkv", "/d/p.mp4");
    EXPECT_EQ(progress.size(), 27);
    // The progress variant is the proxy list with -progress pipe:1 -nostats inserted before the
    // output path: 24 + 3 = 27 entries.
    EXPECT_EQ(progress.mid(23), (QStringList{"-progress", "pipe:1", "-nostats", "/d/p.mp4"}));
    // The temporary path appends ".tmp.mp4" to the full destination name, so it still ends in
    // .mp4.
    EXPECT_EQ(MediaToolService::previewTemporaryPath("/d/clip-preview.mp4"), "/d/clip-preview.mp4.tmp.mp4");
}

TEST(ProgressParsing, LinesAndClockTimes) {
    struct Case {
        const char* line;
        double total;
        std::optional<double> fraction;
    };
    // out_time_us and out_time_ms are both read as microseconds, so 30000000 over a 60 s total
    // gives 0.5. N/A gives 0 in those keys but no value in out_time. A negative time passes
    // through unclamped (-5000 µs / 60 s), and lines with any other key give nothing.
    const Case cases[] = {{"out_time_us=N/A", 60, 0.0},
                          {"out_time_ms=N/A", 60, 0.0},
                          {"out_time=N/A", 60, std::nullopt},
                          {"out_time_us=30000000", 60, 0.5},
                          {"out_time_ms=30000000", 60, 0.5},
                          {"out_time=00:00:30.000000", 60, 0.5},
                          {"out_time_us=-5000", 60, -5000 / 1e6 / 60},
                          {"frame=10", 60, std::nullopt},
                          {"progress=end", 60, std::nullopt}};
    for (const Case& c : cases) {
        const auto f = MediaToolService::parseProgressLine(c.line, c.total);
        // ASSERT rather than EXPECT, because the value comparison below dereferences both
        // optionals.
        ASSERT_EQ(f.has_value(), c.fraction.has_value()) << c.line;
        if (f) {
            EXPECT_NEAR(*f, *c.fraction, 1e-12) << c.line;
        }
    }
    // Exactly three colon-separated numeric fields are needed: 00:01:02.5 is 60 + 2.5 = 62.5. Two
    // fields or letters give no value, and a leading minus gives a negative time.
    EXPECT_EQ(MediaToolService::parseClockTime("00:01:02.500000"), 62.5);
    EXPECT_EQ(MediaToolService::parseClockTime("1:2"), std::nullopt);
    EXPECT_EQ(MediaToolService::parseClockTime("a:b:c"), std::nullopt);
    EXPECT_LT(*MediaToolService::parseClockTime("-00:00:00.500000"), 0);
}

TEST(ProgressParsing, ReporterForwardsOnlyRisingValues) {
    std::vector<double> seen;
    ProgressReporter reporter([&](double v) { seen.push_back(v); });
    // A value is forwarded only when it rises above the last one passed on, and values outside
    // 0..1 never come through as they are. 0.4 after 0.5 and -1.0 are dropped, 1.3 and 1.0 leave a
    // single 1.0, and 0.7 after that is dropped.
    for (double v : {0.0, 0.2, 0.5, 0.4, -1.0, 1.3, 1.0, 0.7}) reporter.report(v);
    EXPECT_EQ(seen, (std::vector<double>{0.0, 0.2, 0.5, 1.0}));
}

TEST(PreviewClip, PlayableStreamCopyIsKept) {
    const QString destination = dataFolder() + "/long-preview.mp4";
    QFile stale(destination);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // An earlier preview sits at the destination first, so the test shows the clip replaces it.
    stale.write("an earlier preview");
    stale.close();
    auto clip = MediaToolService::createPreviewClip(mediaFixture("long.webm"), destination, 30, {}, kPatientPreviewLimits);
    ASSERT_TRUE(clip) << clip.error().description().toStdString();
    auto probe = MediaToolService::probe(*clip);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->streams[0].codecName, "vp9"); // stream copy, not a re-encode
    // The 2 s of slack over the 30 s asked for allows a stream copy to end a little past its cut.
    EXPECT_LE(MediaToolService::durationSeconds(*probe), 32.0);
    // After success the temporary output is no longer on disk.
    EXPECT_FALSE(QFileInfo::exists(MediaToolService::previewTemporaryPath(destination)));
}

TEST(PreviewClip, UnplayableStreamCopyFallsBackToReencode) {
    struct Case {
        const char* fixture;
        bool playableCopy;
    };
    // FFV1 cannot be stream-copied into MP4; VP9 can, but a player that refuses it needs H.264.
    for (const Case c : {Case{"long_ffv1.mkv", true}, Case{"long.webm", false}}) {
        // The first case accepts any copy, so only the FFV1 copy that MP4 cannot hold forces the
        // re-encode. The second accepts only H.264, or a probe without streams, which turns down
        // the VP9 copy.
        Playability::setPredicate([&](const FFProbeResult& p) {
            return c.playableCopy || p.streams.empty() || p.streams[0].codecName == QStringLiteral("h264");
        });
        const QString destination = dataFolder() + "/fallback-preview.mp4";
        // The same destination serves both cases, so the second clip replaces the first.
        auto clip =
            MediaToolService::createPreviewClip(mediaFixture(c.fixture), destination, 12.5, {}, kPatientPreviewLimits);
        // The predicate is cleared before asserting, so a failed assertion cannot leave it set for
        // later tests.
        Playability::setPredicate({});
        ASSERT_TRUE(clip) << clip.error().description().toStdString();
        auto probe = MediaToolService::probe(*clip);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->streams[0].codecName, "h264") << c.fixture;
        EXPECT_EQ(probe->streams[0].pixelFormat, "yuv420p");
        // The re-encode must stay within 0.6 s of the 12.5 s asked for.
        EXPECT_NEAR(MediaToolService::durationSeconds(*probe), 12.5, 0.6);
    }
}

TEST(PreviewClip, StartsAtTheFirstFrameOfAnAviWithoutPacketTimes) {
    // MPEG-2 and MP2 in AVI carry no packet times: an input seek to 0 there lands seconds in.
    const QString source = scratchFolder("avistart") + "/counter.avi";
    // Builds a 10 s test pattern at 25 fps with a sine tone, as MPEG-2 video and MP2 audio in AVI.
    ffmpegOutput({"-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=10", "-f", "lavfi", "-i",
                  "sine=duration=10", "-c:v", "mpeg2video", "-q:v", "2", "-c:a", "mp2", source});
    ASSERT_TRUE(QFileInfo::exists(source));
    const QByteArray first = greyFrame(source);
    ASSERT_FALSE(first.isEmpty());
    // 1.92 s is frame 48 at 25 fps. Requiring it to differ from frame 0 by more than 6 proves the
    // comparison below can tell a late start from a correct one.
    ASSERT_GT(meanDifference(first, greyFrame(source, 1.92)), 6.0) << "the pattern does not tell frames apart";
    struct Case {
        const char* name;
        bool playableCopy;
        const char* codec;
    };
    for (const Case c : {Case{"stream copy", true, "mpeg2video"}, Case{"re-encode", false, "h264"}}) {
        SCOPED_TRACE(c.name);
        // The predicate holds c by reference, which is valid only during this iteration; it is
        // cleared before the next one.
        Playability::setPredicate([&](const FFProbeResult&) { return c.playableCopy; });
        const QString destination = dataFolder() + "/counter-preview.mp4";
        auto clip = MediaToolService::createPreviewClip(source, destination, 5, {}, kPatientPreviewLimits);
        Playability::setPredicate({});
        ASSERT_TRUE(clip) << clip.error().description().toStdString();
        auto probe = MediaToolService::probe(*clip);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->streams[0].codecName, c.codec);
        // Both paths must cut at 5 s within 0.2 s, even without packet times in the source.
        EXPECT_NEAR(MediaToolService::durationSeconds(*probe), 5.0, 0.2);
        // A mean grey difference below 3, half the gap between distinct frames above, counts as
        // the same picture.
        EXPECT_LT(meanDifference(greyFrame(*clip), first), 3.0) << "the clip does not start at the first frame";
        // Its times start at zero: the frame at 3 s is the source's frame at 3 s.
        EXPECT_LT(meanDifference(greyFrame(*clip, 3), greyFrame(source, 3)), 3.0);
    }
}

// A clip that is only slow is no failure: on a busy machine the re-encode of its minute runs as long as it
// takes (a cancel stops it); only the stream copy gives way, to the re-encode.
TEST(PreviewClip, TheReencodeHasNoTimeLimitABusyMachineTrips) {
    // The default reencode limit holds no value, so the re-encode is never stopped for time. Only
    // a cancel ends it.
    EXPECT_FALSE(std::optional<double>(PreviewLimits{}.reencode)) << "the import's clip fails when its cut is slow";
    // The stream copy keeps a positive limit, after which the clip falls back to the re-encode.
    EXPECT_GT(PreviewLimits{}.streamCopy, 0);
}

TEST(PreviewClip, SlowStreamCopyIsAbandonedAndFailuresLeaveNothing) {
    const QString realFfmpeg = MediaToolService::toolPath(MediaTool::ffmpeg);
    // A stream copy that hangs (and ignores terminate), then the real re-encode.
    const QString fake = writeFakeTool(
        "hangingcopy",
        QStringLiteral("case \"$*\" in *' -c copy '*) trap '' TERM; exec sleep 60;; esac; exec '%1' \"$@\"").arg(realFfmpeg));
    const auto grace = MediaToolService::killGracePeriod();
    // A 200 ms grace before the kill keeps the abandoned copy from stalling the test. The saved
    // value is restored at the end.
    MediaToolService::setKillGracePeriod(std::chrono::milliseconds(200));
    const QString destination = dataFolder() + "/slow-preview.mp4";
    {
        ToolOverride override(MediaTool::ffmpeg, fake);
        // The hanging copy has to be given up for the real re-encode to write the clip. The next
        // block expects this file to be removed.
        auto clip = MediaToolService::createPreviewClip(mediaFixture("long_ffv1.mkv"), destination, 5,
                                                        {}, PreviewLimits{0.5, 45});
        ASSERT_TRUE(clip) << clip.error().description().toStdString();
        EXPECT_TRUE(MediaToolService::isUsableFile(destination));
    }
    // Both attempts fail: the earlier preview is gone and no temporary file stays.
    {
        // The script writes "partial" into its last argument, the output path, prints "bad input"
        // to stderr and exits 1. The copy and the re-encode fail alike.
        ToolOverride override(MediaTool::ffmpeg, writeFakeTool("writesthenfails", "for a; do last=$a; done; echo partial > \"$last\"; echo 'bad input' >&2; exit 1"));
        // No limits are passed, so the defaults apply.
        auto clip = MediaToolService::createPreviewClip(mediaFixture("long_ffv1.mkv"), destination, 5);
        ASSERT_FALSE(clip);
        ASSERT_NE(clip.error().as<ToolError>(), nullptr);
        // The ToolError's description is the tool's stderr text, trimmed of its line break.
        EXPECT_EQ(clip.error().as<ToolError>()->description, "bad input");
        // The preview made by the first block is deleted once both attempts fail.
        EXPECT_FALSE(QFileInfo::exists(destination));
        EXPECT_FALSE(QFileInfo::exists(MediaToolService::previewTemporaryPath(destination)));
    }
    // A re-encode that writes nothing is not a playable preview.
    {
        // Exit 0 with no output file passes the exit-code check. The missing file is then reported
        // as invalidPreview instead of a tool error.
        ToolOverride override(MediaTool::ffmpeg, writeFakeTool("writesnothing", "exit 0"));
        auto clip = MediaToolService::createPreviewClip(mediaFixture("long_ffv1.mkv"), destination, 5);
        ASSERT_FALSE(clip);
        EXPECT_EQ(clip.error().description(), MediaToolProcessError::invalidPreview().description());
    }
    MediaToolService::setKillGracePeriod(grace);
}

TEST(PlaybackProxy, NamedByContentAndLegacyFileRemoved) {
    const QString dir = scratchFolder("proxyname");
    const QString a = copyTo(mediaFixture("short.mp4"), dir + "/a/My.Movie.mp4");
    // The two sources have different content under the same file name in different folders.
    const QString b = copyTo(mediaFixture("rot.mp4"), dir + "/b/My.Movie.mp4");
    const QString legacy = dataFolder() + "/My.Movie-proxy.mp4";
    // A file under the legacy "<base>-proxy.mp4" name sits in the data folder. Computing the new
    // proxy names deletes it.
    copyTo(a, legacy);
    auto proxyA = MediaToolService::proxyPath(a);
    auto proxyB = MediaToolService::proxyPath(b);
    ASSERT_TRUE(proxyA && proxyB);
    // The proxy name keeps the source's base name, then a dash, and ends in "-norvelin.mp4".
    EXPECT_TRUE(QFileInfo(*proxyA).fileName().startsWith("My.Movie-"));
    EXPECT_TRUE(proxyA->endsWith("-norvelin.mp4"));
    EXPECT_NE(*proxyA, *proxyB);
    // A byte-identical copy at a third path maps to the same proxy, so the name follows the
    // content, not the path.
    EXPECT_EQ(*MediaToolService::proxyPath(copyTo(a, dir + "/c/My.Movie.mp4")), *proxyA); // a copy shares it
    EXPECT_FALSE(QFileInfo::exists(legacy));
}

TEST(PlaybackProxy, FullProxyReportsRisingProgressAndIsReused) {
    const QString source = copyTo(mediaFixture("long_ffv1.mkv"), scratchFolder("proxy") + "/Long.mkv");
    std::vector<double> seen;
    // 70 s is the fixture's full length.
    auto proxy = MediaToolService::prepareFullPlaybackProxy(source, 70, [&](double v) { seen.push_back(v); });
    ASSERT_TRUE(proxy) << proxy.error().description().toStdString();
    // At least a start, one step in between, and the end.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 1.0);
    // Every step is strictly larger than the one before.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
    auto probe = MediaToolService::probe(*proxy);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->streams[0].codecName, "h264");
    // The 160-pixel-wide source comes out 1280 wide.
    EXPECT_EQ(probe->streams[0].width, 1280);
    // The fixture's SRT track is not carried into the proxy.
    EXPECT_EQ(probe->streams.size(), 2u); // picture and every audio stream
    EXPECT_EQ(MediaToolService::proxySource(*proxy), source);
    // ensurePlaybackProxy finds the existing file and returns it instead of encoding again.
    EXPECT_EQ(*MediaToolService::ensurePlaybackProxy(source), *proxy);

    seen.clear();
    // Asking for 0 s needs nothing beyond what the proxy holds, so it is reused and only the final
    // 1.0 is reported.
    EXPECT_EQ(*MediaToolService::prepareFullPlaybackProxy(source, 0, [&](double v) { seen.push_back(v); }), *proxy);
    EXPECT_EQ(seen, std::vector<double>{1.0});
    // Asked for a longer video than the proxy holds, it is made again.
    seen.clear();
    // 100 s exceeds the 70 s the proxy holds, so a full run with intermediate progress follows.
    EXPECT_TRUE(MediaToolService::prepareFullPlaybackProxy(source, 100, [&](double v) { seen.push_back(v); }));
    EXPECT_GT(seen.size(), 1u);
}

// The copy is 1280 wide and a re-encoded preview clip at most 960: untagged, a player reads the first as
// BT.709 and the second as BT.601 whatever the source was.
TEST(PlaybackProxy, CopiesAndClipsShowTheSourceColoursInThePlayer) {
    // The comparison needs GStreamer's own decoding, so the test skips when its launcher is
    // absent.
    if (QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty()) GTEST_SKIP() << "no gst-launch-1.0";
    struct Case {
        const char* name;
        int width, height;
        const char* encode; // how the source's picture is stored
        Made made;
    };
    const Case cases[] = {
        {"untagged-sd", 720, 576, "-c:v libx264 -pix_fmt yuv420p", Made::importCopy},
        {"untagged-hd", 1920, 1080, "-c:v libx264 -pix_fmt yuv420p", Made::previewCopy},
        {"untagged-hd-clip", 1920, 1080, "-c:v libx264 -pix_fmt yuv420p", Made::reencodedClip},
        {"bt709-sd", 640, 480,
         "-vf scale=out_color_matrix=bt709 -c:v libx264 -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709",
         Made::previewCopy},
        {"bt470bg-sd", 720, 576, "-c:v mpeg2video -q:v 2 -colorspace bt470bg -color_primaries bt470bg -color_trc gamma28",
         Made::importCopy},
        {"rgb-sd", 640, 480, "-c:v ffv1 -pix_fmt bgr0", Made::importCopy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Red (255,0,1) on the left half, cyan (1,255,255) on the right.
        const QString source = scratchFolder(QStringLiteral("colours-") + c.name) + "/" + c.name + ".mkv";
        // Each half is width/2 wide, 1 s long at 25 fps; hstack joins the two into the full width.
        const QString half = QStringLiteral("s=%1x%2:r=25:d=1").arg(c.width / 2).arg(c.height);
        ffmpegOutput(QStringList{"-y", "-f", "lavfi", "-i",
                                 QStringLiteral("color=c=0xFF0001:%1[a];color=c=0x01FFFF:%1[b];[a][b]hstack").arg(half)} +
                     QString::fromLatin1(c.encode).split(' ') + QStringList{source});
        ASSERT_TRUE(QFileInfo::exists(source));
        const MediaResult<QString> copy = makeCopy(c.made, source, c.name, 1);
        ASSERT_TRUE(copy) << copy.error().description().toStdString();
        // Source and copy both go through the same player decoding, so only a difference in colour
        // interpretation shows up.
        const QByteArray shownSource = playerPixels(source), shownCopy = playerPixels(*copy);
        ASSERT_FALSE(shownSource.isEmpty());
        ASSERT_FALSE(shownCopy.isEmpty());
        // (16,32) and (48,32) are the centres of the left and right halves of the 64x64 frame,
        // away from the seam.
        for (const QPoint at : {QPoint(16, 32), QPoint(48, 32)}) {
            const QColor a = pixelAt(shownSource, at.x(), at.y()), b = pixelAt(shownCopy, at.x(), at.y());
            // The largest per-channel gap, out of 255, must stay within 6.
            const int off = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            EXPECT_LE(off, 6) << "source (" << a.red() << "," << a.green() << "," << a.blue() << "), copy (" << b.red() << ","
                              << b.green() << "," << b.blue() << ")";
        }
    }
}

// Players that honour primaries (mpv) shift the colours of a copy tagged with other primaries than they
// take the source for: a copy says what the source says, and for an untagged PAL picture (576 lines)
// PAL's primaries and matrix, BT.470 BG.
TEST(PlaybackProxy, CopiesAreTaggedWithTheSourceColours) {
    struct Case {
        const char* name;
        int width, height;
        const char* tags; // the source's, empty when untagged
        Made made;
        const char *primaries, *matrix, *transfer; // the copy's, as the probe names them (gamma 2.8 is "bt470bg")
    };
    // Untagged sources take defaults from the picture: 576 lines give BT.470 BG primaries and
    // matrix, 480 lines give SMPTE 170M, and 1280-wide pictures give BT.709 even at 544 lines. A
    // tagged source keeps its values, and only the missing ones are filled from those defaults, as
    // the NTSC-M and primaries-only cases show.
    const Case cases[] = {
        {"untagged-576", 720, 576, "", Made::importCopy, "bt470bg", "bt470bg", "smpte170m"},
        {"untagged-576-preview", 720, 576, "", Made::previewCopy, "bt470bg", "bt470bg", "smpte170m"},
        {"untagged-576-clip", 720, 576, "", Made::reencodedClip, "bt470bg", "bt470bg", "smpte170m"},
        {"untagged-480", 720, 480, "", Made::importCopy, "smpte170m", "smpte170m", "smpte170m"},
        {"untagged-720", 1280, 720, "", Made::importCopy, "bt709", "bt709", "bt709"},
        // A crop of HD is read as HD, whatever its height.
        {"untagged-1280x544", 1280, 544, "", Made::importCopy, "bt709", "bt709", "bt709"},
        {"pal-576", 720, 576, "-colorspace bt470bg -color_primaries bt470bg -color_trc gamma28", Made::importCopy, "bt470bg",
         "bt470bg", "bt470bg"},
        {"ntsc-m-480", 720, 480, "-color_primaries bt470m -color_trc gamma22", Made::importCopy, "bt470m", "smpte170m", "bt470m"},
        {"ntsc-primaries-576", 720, 576, "-colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m",
         Made::previewCopy, "smpte170m", "smpte170m", "smpte170m"},
        {"bt709-576", 720, 576, "-colorspace bt709 -color_primaries bt709 -color_trc bt709", Made::importCopy, "bt709", "bt709",
         "bt709"},
        {"primaries-only-480", 720, 480, "-color_primaries bt709", Made::importCopy, "bt709", "smpte170m", "smpte170m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = scratchFolder(QStringLiteral("tags-") + c.name) + "/" + c.name + ".mkv";
        // SkipEmptyParts turns an untagged case into no arguments instead of one empty argument.
        const QStringList tags = QString::fromLatin1(c.tags).split(' ', Qt::SkipEmptyParts);
        // A 0.5 s testsrc2 clip at 10 fps, encoded as H.264, is enough to carry colour tags.
        ffmpegOutput(QStringList{"-y", "-f", "lavfi", "-i", QStringLiteral("testsrc2=s=%1x%2:r=10:d=0.5").arg(c.width).arg(c.height),
                                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"} +
                     tags + QStringList{source});
        ASSERT_TRUE(QFileInfo::exists(source));
        const MediaResult<QString> copy = makeCopy(c.made, source, c.name, 0.5);
        ASSERT_TRUE(copy) << copy.error().description().toStdString();
        const auto probe = MediaToolService::probe(*copy);
        ASSERT_TRUE(probe);
        const FFProbeStream* video = probe->firstStream(QStringLiteral("video"));
        ASSERT_NE(video, nullptr);
        // value_or("none") turns an absent tag into "none". No case expects that value, so a
        // missing tag fails with a readable mismatch.
        EXPECT_EQ(video->colorPrimaries.value_or("none").toStdString(), c.primaries);
        EXPECT_EQ(video->colorSpace.value_or("none").toStdString(), c.matrix);
        EXPECT_EQ(video->colorTransfer.value_or("none").toStdString(), c.transfer);
    }
}

TEST(PlaybackProxy, CancelledOrFailedTranscodeLeavesNoFile) {
    // Proxy names start with the source's base name and a dash, so "Cancel-*" in the data folder
    // finds anything this run leaves behind.
    const QString source = copyTo(mediaFixture("long_ffv1.mkv"), scratchFolder("proxycancel") + "/Cancel.mkv");
    auto proxy = MediaToolService::proxyPath(source);
    ASSERT_TRUE(proxy);
    std::stop_source stop;
    auto result = MediaToolService::prepareFullPlaybackProxy(
        source, 70, [&](double v) { if (v > 0) stop.request_stop(); }, stop.get_token());
    ASSERT_FALSE(result);
    // A cancel is reported as a cancellation, not as a tool failure.
    EXPECT_TRUE(result.error().isCancellation());
    const QStringList left = QDir(dataFolder()).entryList({"Cancel-*"}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();

    // The fake writes partial output into its last argument and exits 1. The override lasts until
    // the end of the test.
    ToolOverride override(MediaTool::ffmpeg, writeFakeTool("proxyfails", "for a; do last=$a; done; echo partial > \"$last\"; exit 1"));
    std::vector<double> seen;
    result = MediaToolService::prepareFullPlaybackProxy(source, 70, [&](double v) { seen.push_back(v); });
    ASSERT_FALSE(result);
    // A failed transcode is reported as invalidPreview.
    EXPECT_EQ(result.error().description(), MediaToolProcessError::invalidPreview().description());
    // Only the initial 0.0 is reported; no 1.0 follows a failure.
    EXPECT_EQ(seen, std::vector<double>{0.0});
    // The partial file the fake wrote is removed as well.
    EXPECT_TRUE(QDir(dataFolder()).entryList({"Cancel-*"}, QDir::Files).isEmpty());
}

TEST(PlaybackProxy, TimedOutProxyIsNotReusedLater) {
    const QString source = copyTo(mediaFixture("short.mp4"), scratchFolder("proxytimeout") + "/Slow.mp4");
    const QString realFfmpeg = MediaToolService::toolPath(MediaTool::ffmpeg);
    const auto grace = MediaToolService::killGracePeriod();
    MediaToolService::setKillGracePeriod(std::chrono::milliseconds(200));
    {
        ToolOverride override(MediaTool::ffmpeg,
                              writeFakeTool("slowproxy", "for a; do last=$a; done; echo partial > \"$last\"; trap '' TERM; exec sleep 60"));
        // A 0.5 s limit for this single run.
        auto result = MediaToolService::ensurePlaybackProxy(source, {}, 0.5);
        ASSERT_FALSE(result);
        // The timeout text names the tool and the limit it ran into.
        EXPECT_EQ(result.error().description(), MediaToolProcessError::timedOut("ffmpeg", 0.5).description());
    }
    MediaToolService::setKillGracePeriod(grace);
    // Nothing written by the timed-out run stays behind.
    EXPECT_TRUE(QDir(dataFolder()).entryList({"Slow-*"}, QDir::Files).isEmpty());
    auto proxy = MediaToolService::ensurePlaybackProxy(source, {}, kPatientToolSeconds);
    ASSERT_TRUE(proxy) << proxy.error().description().toStdString();
    // With the real ffmpeg a full proxy of the 5 s source is made. The partial file was not reused
    // as a finished proxy.
    EXPECT_NEAR(*MediaToolService::probeDuration(*proxy), 5.0, 0.3);
}

TEST(PlaybackProxy, VideoWithANameNearTheLengthLimitGetsPreviewAndProxy) {
    // 244 bytes: the longest names a file system takes are common for titles in CJK scripts.
    const QString name = QString(80, QChar(0x6620)) + QStringLiteral(".mkv");
    ASSERT_LE(QFile::encodeName(name).size(), 255);
    const QString source = copyTo(mediaFixture("short.mp4"), scratchFolder("longname") + "/" + name);
    // Preview and proxy names are both built from this long base name, and both files must still
    // be created and usable.
    auto preview = VideoProcessService::previewPath(source);
    ASSERT_TRUE(preview);
    auto clip = MediaToolService::createPreviewClip(source, *preview, 2, {}, kPatientPreviewLimits);
    ASSERT_TRUE(clip) << clip.error().description().toStdString();
    EXPECT_TRUE(MediaToolService::isUsableFile(*clip));
    auto proxy = MediaToolService::ensurePlaybackProxy(source, {}, kPatientToolSeconds);
    ASSERT_TRUE(proxy) << proxy.error().description().toStdString();
    EXPECT_TRUE(MediaToolService::isUsableFile(*proxy));
    // proxySource gives back the absolute path of the source.
    EXPECT_EQ(MediaToolService::proxySource(*proxy), QFileInfo(source).absoluteFilePath());
}
