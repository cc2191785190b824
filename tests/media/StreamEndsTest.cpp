// Where a file's streams end when its container does not say: a Matroska file that ffmpeg writes to a pipe
// has no stream's DURATION tag, and its streams' last packets give the same ends the tags of the file
// written to a file do.
#include "MediaFixtures.h"
#include "media/MediaToolService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace norvelin;
using namespace norvelin::test;

namespace {

struct Ends {
    std::optional<double> video, soundAndPicture;
    std::vector<std::optional<double>> streams; // of each stream of sound or pictures, in the file's order
};

Ends endsOf(const FFProbeResult& probe) {
    Ends ends;
    if (const FFProbeStream* video = probe.firstStream(QStringLiteral("video"))) ends.video = video->endSeconds;
    ends.soundAndPicture = probe.soundAndPictureEnd();
    for (const FFProbeStream& s : probe.streams)
        if (s.codecType == QLatin1String("video") || s.codecType == QLatin1String("audio")) ends.streams.push_back(s.endSeconds);
    return ends;
}

// The tags and the packets agree within a packet of sound (a tag may count the last packet only as far as
// its sound goes), and the ends are where the file is made to end within a little more (an encoder ends on
// a whole packet, and may start the pictures a moment late).
constexpr double kSame = 0.025, kMade = 0.05;
void expectNear(const Ends& actual, const Ends& expected, double within, const char* what) {
    const auto expectOne = [&](const std::optional<double>& a, const std::optional<double>& e, const char* which) {
        ASSERT_EQ(a.has_value(), e.has_value()) << what << ": " << which;
        if (e) {
            EXPECT_NEAR(*a, *e, within) << what << ": " << which;
        }
    };
    expectOne(actual.video, expected.video, "video");
    expectOne(actual.soundAndPicture, expected.soundAndPicture, "sound and pictures");
    ASSERT_EQ(actual.streams.size(), expected.streams.size()) << what;
    for (size_t i = 0; i < actual.streams.size(); ++i) expectOne(actual.streams[i], expected.streams[i], "a stream");
}

// An ffprobe that writes where each of its reads starts (its -read_intervals) to a file, then runs the real one.
QString countingProbe(const QString& log) {
    const QString real = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    return writeFakeTool(QStringLiteral("countingprobe"),
                         QStringLiteral("prev=\nfor a in \"$@\"; do [ \"$prev\" = -read_intervals ] && echo \"$a\" >> '%1'; "
                                        "prev=\"$a\"; done\nexec '%2' \"$@\"")
                             .arg(log, real));
}

QStringList readStarts(const QString& log) {
    QStringList starts;
    for (const QByteArray& line : readAll(log).split('\n'))
        if (!line.isEmpty()) starts << QString::fromUtf8(line);
    return starts;
}

} // namespace

// Each file as ffmpeg writes it to a file and as it writes it to a pipe: the piped one's probe gives no end
// of its sound and pictures, and its last packets give the ends the tags of the other give. A file cut short
// keeps them unknown: its packets stop where its data does, long before the length its header gives.
TEST(StreamEnds, APipedFileEndsWhereTheSameFileWrittenToAFileSaysItsStreamsEnd) {
    const QString dir = scratchFolder(QStringLiteral("stream-ends"));
    const QString srt = QDir(dir).filePath(QStringLiteral("late.srt"));
    ASSERT_TRUE(writeFile(srt, "1\n00:00:01,000 --> 00:00:03,000\nCedo\n\n2\n00:00:16,000 --> 00:00:18,000\nTarde\n"));
    const QStringList video = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    // Made apart and put together as they are: an encoder that ends before the others would hand its last
    // packets over only at the end of the whole run, near the end of the file.
    const QString longVideo = QDir(dir).filePath(QStringLiteral("long.mkv"));
    const QString shortSound = QDir(dir).filePath(QStringLiteral("short.mka"));
    QString error;
    ASSERT_TRUE(runFfmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=90"} + video + QStringList{longVideo},
                          &error))
        << error.toStdString();
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=duration=5", "-c:a", "libvorbis", shortSound}, &error))
        << error.toStdString();
    struct Case {
        const char* name;
        QStringList make;
        QStringList remuxOptions; // of the copy through the pipe
        bool cutInHalf;
        Ends piped;       // the ends found in the piped file
        int reads;        // of its last packets
        bool fromTheEnd;  // the first read starts well after the file's start
    };
    const Case cases[] = {
        {"subtitles past the video",
         QStringList{"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=4", "-i", srt} + video + QStringList{"-c:s", "srt"},
         {}, false, {4.0, 4.0, {4.0}}, 1, false},
        // Its streams start 10 s in, and the length the piped file gives is where they end.
        {"starting late",
         QStringList{"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=4", "-i", srt} + video +
             QStringList{"-c:s", "srt", "-output_ts_offset", "10"},
         {"-copyts"}, false, {14.0, 14.0, {14.0}}, 1, false},
        {"sound past the video",
         QStringList{"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=4", "-f", "lavfi", "-i", "sine=duration=20"} + video +
             QStringList{"-c:a", "libvorbis"},
         {}, false, {4.0, 20.0, {4.0, 20.0}}, 1, false},
        // The first window, from a minute before the end, holds no sound: the read widens.
        {"sound ending long before the video",
         {"-i", longVideo, "-i", shortSound, "-map", "0", "-map", "1", "-c", "copy"},
         {}, false, {90.0, 90.0, {90.0, 5.0}}, 2, true},
        {"cut short",
         QStringList{"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=20", "-f", "lavfi", "-i", "sine=duration=20"} + video +
             QStringList{"-c:a", "aac"},
         {}, true, {std::nullopt, std::nullopt, {std::nullopt, std::nullopt}}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString written = QDir(dir).filePath(QStringLiteral("written.mkv"));
        const QString piped = QDir(dir).filePath(QStringLiteral("piped.mkv"));
        ASSERT_TRUE(runFfmpeg(c.make + QStringList{written}, &error)) << error.toStdString();
        ASSERT_TRUE(remuxThroughPipe(written, piped, &error, c.remuxOptions)) << error.toStdString();
        if (c.cutInHalf) {
            const QByteArray bytes = readAll(piped);
            ASSERT_TRUE(writeFile(piped, bytes.left(bytes.size() / 2)));
        }
        auto tagged = MediaToolService::probe(written);
        ASSERT_TRUE(tagged) << tagged.error().description().toStdString();
        auto untagged = MediaToolService::probe(piped);
        ASSERT_TRUE(untagged) << untagged.error().description().toStdString();
        ASSERT_FALSE(untagged->soundAndPictureEnd()) << "the piped file's probe says where its streams end";

        const QString log = QDir(dir).filePath(QStringLiteral("reads.txt"));
        QFile::remove(log);
        const ToolOverride counting(MediaTool::ffprobe, countingProbe(log));
        const Ends found = endsOf(MediaToolService::withStreamEnds(piped, *untagged));
        expectNear(found, c.piped, kMade, "the piped file");
        const QStringList starts = readStarts(log);
        ASSERT_EQ(starts.size(), c.reads) << starts.join(' ').toStdString();
        const double firstStart = starts.value(0).chopped(1).toDouble(); // "<seconds>%"
        if (c.fromTheEnd) {
            EXPECT_GT(firstStart, 20);
        } else {
            EXPECT_EQ(firstStart, 0);
        }

        // The file written to a file says the same, and is read no further.
        const Ends said = endsOf(MediaToolService::withStreamEnds(written, *tagged));
        EXPECT_EQ(readStarts(log).size(), c.reads) << "the tagged file's last packets are read";
        if (c.cutInHalf) continue; // its header's tags say the ends of the whole
        expectNear(found, said, kSame, "the piped file against the tagged one");
    }
}

// A read that fails leaves the ends unknown.
TEST(StreamEnds, AFailedReadLeavesTheEndsUnknown) {
    const QString dir = scratchFolder(QStringLiteral("stream-ends-failed"));
    const QString written = QDir(dir).filePath(QStringLiteral("written.mkv"));
    const QString piped = QDir(dir).filePath(QStringLiteral("piped.mkv"));
    QString error;
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=4", "-c:v", "libx264", "-preset", "ultrafast",
                           "-pix_fmt", "yuv420p", written},
                          &error))
        << error.toStdString();
    ASSERT_TRUE(remuxThroughPipe(written, piped, &error)) << error.toStdString();
    auto untagged = MediaToolService::probe(piped);
    ASSERT_TRUE(untagged) << untagged.error().description().toStdString();
    ASSERT_NEAR(MediaToolService::withStreamEnds(piped, *untagged).soundAndPictureEnd().value_or(-1), 4.0, 0.002);

    const ToolOverride broken(MediaTool::ffprobe, writeFakeTool(QStringLiteral("brokenprobe"), QStringLiteral("exit 1")));
    EXPECT_FALSE(MediaToolService::withStreamEnds(piped, *untagged).soundAndPictureEnd());
}
