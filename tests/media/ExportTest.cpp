/*
 * Exercises ExportMux from pure helpers up to whole exports. The first tests check pure functions:
 * file-name sanitizing, container kinds, language codes, progress parsing, ffmpeg argument lists
 * and refusals. The rest write group subtitle files with writeSubtitleStreamFile and run
 * exportWithSubtitles on fixture media, sometimes with ffmpeg or ffprobe replaced by a shell
 * script through ToolOverride. They then inspect the output with ffprobe, ffmpeg or gst-launch.
 * exportAndWait ties them together: follow's slots record each report of the job into an
 * ExportLog, and the event loop spins until the job reports an end or kPatientMs runs out.
 */
#include "MediaFixtures.h"
#include "support/EverydayFiles.h"
#include "media/ExportMux.h"
#include "media/MediaThreads.h"
#include "media/MediaToolService.h"
#include "foundation/Localization.h"
#include "support/QuitInChild.h"
#include "support/SmallFilesystem.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <semaphore>

#include <unistd.h>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Font file given as the export's font list; tests that pass it need it present at this path.
const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// Builds a one-event ASS group (0.5 s to 2.5 s) with a fresh id on each call. The id is part of
// the group file's name, so two calls with the same name still give two files.
SubtitleGroup group(const QString& name, std::optional<QString> language, const QString& text) {
    SubtitleGroup g;
    g.id = QUuid::createUuid();
    g.name = name;
    g.languageCode = language;
    g.origin = SubtitleGroupOrigin::manual();
    g.document.format = SubtitleCodec::ass;
    g.document.events.append(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(500),
                                           Duration::fromMilliseconds(2500), std::nullopt, std::nullopt,
                                           SubtitleText::plain(text)));
    return g;
}

// Fills only path, file name, lower-cased suffix and size. The container layout stays unset, so an
// export of such a record probes the source itself, as TheImportsRecordSparesASecondProbe shows.
VideoMetadata videoAt(const QString& path, double w = 320, double h = 240) {
    VideoMetadata v;
    v.url = QUrl::fromLocalFile(path);
    v.fileName = QFileInfo(path).fileName();
    v.fileType = QFileInfo(path).suffix().toLower();
    v.width = w;
    v.height = h;
    return v;
}

// Everything one job reported, in order. error nests two optionals: the outer one is set once the
// error signal came, and the inner one is empty when that error carried no message, as for
// non-UTF-8 error output.
struct ExportLog {
    std::vector<std::string> events;
    std::vector<QString> outTimes;
    std::optional<FFmpegOutput> finished;
    std::optional<std::optional<QString>> error;
    bool ended() const { return finished || error; }
};

// Notes the job's reports in the log, which outlives the job.
void follow(ExportJob& job, ExportLog& log) {
    QObject::connect(&job, &ExportJob::started, [&log] { log.events.push_back("started"); });
    QObject::connect(&job, &ExportJob::progress, [&log](const FFmpegOutput& o) {
        log.events.push_back("progress");
        log.outTimes.push_back(o.outTimeMs);
    });
    QObject::connect(&job, &ExportJob::finished, [&log](const FFmpegOutput& o) {
        log.events.push_back("finished");
        log.finished = o;
    });
    QObject::connect(&job, &ExportJob::error, [&log](const std::optional<QString>& e) {
        log.events.push_back("error");
        log.error = e;
    });
}

// Starts the export, records it through follow and runs the event loop in 20 ms steps until an end
// is reported or kPatientMs passes. The timeout is only an EXPECT, so callers still get the
// partial log, and their own asserts say which end is missing.
ExportLog exportAndWait(const VideoMetadata& video, const QList<ExportSubtitleStream>& subs, const QString& out,
                        const QStringList& fonts = {}, MissingOriginal missing = MissingOriginal::refuse) {
    ExportLog log;
    auto job = ExportMux::exportWithSubtitles(video, subs, out, fonts, missing);
    follow(*job, log);
    QDeadlineTimer deadline(kPatientMs);
    while (!log.ended() && !deadline.hasExpired()) QTest::qWait(20);
    EXPECT_TRUE(log.ended());
    return log;
}

// The streams ffprobe lists for path. If ffprobe fails or times out, its output does not parse and
// the array comes back empty.
QJsonArray probeStreams(const QString& path) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-print_format", "json", "-show_streams", path});
    p.waitForFinished(kPatientMs);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object()["streams"].toArray();
}

QJsonArray streamsOfType(const QJsonArray& streams, const QString& type) {
    QJsonArray out;
    for (const QJsonValue& s : streams)
        if (s["codec_type"].toString() == type) out.append(s);
    return out;
}

} // namespace

// Spaces, dashes, parentheses, slashes and an emoji each become one '-'. The closing ')' at the
// end leaves none. Accented letters, a combining cedilla and '_' stay, and a name with nothing
// kept ("***") falls back to "subtitle".
TEST(ExportNames, SanitizeContainerAndLanguage) {
    EXPECT_EQ(ExportMux::sanitizeFileName(QString::fromUtf8("Transcrição — Faixa 1 (PT)")),
              QString::fromUtf8("Transcrição---Faixa-1--PT"));
    EXPECT_EQ(ExportMux::sanitizeFileName("***"), "subtitle");
    EXPECT_EQ(ExportMux::sanitizeFileName("a/b"), "a-b");
    EXPECT_EQ(ExportMux::sanitizeFileName(QString::fromUtf8("c\u0327_1")), QString::fromUtf8("c\u0327_1"));
    EXPECT_EQ(ExportMux::sanitizeFileName(QString::fromUtf8("x\U0001F600y")), "x-y");
    struct Kind {
        const char* ext;
        ExportContainerKind kind;
    };
    // Extensions match regardless of case. No extension, MKV and WebM are generic; MP4, M4V and
    // MOV are QuickTime; SRT is SubRip.
    for (const Kind& k : {Kind{"", ExportContainerKind::generic}, Kind{"mkv", ExportContainerKind::generic},
                          Kind{"webm", ExportContainerKind::generic}, Kind{"MP4", ExportContainerKind::quickTime},
                          Kind{"m4v", ExportContainerKind::quickTime}, Kind{"MOV", ExportContainerKind::quickTime},
                          Kind{"SRT", ExportContainerKind::subRip}})
        EXPECT_EQ(ExportMux::containerKind(k.ext), k.kind) << k.ext;
    // Two-letter codes become the three-letter bibliographic code (fr gives fre, de gives ger),
    // and a region is dropped. A three-letter code passes through, and an unknown one is kept as
    // it is.
    EXPECT_EQ(ExportMux::exportLanguageCode("pt"), "por");
    EXPECT_EQ(ExportMux::exportLanguageCode("pt-BR"), "por");
    EXPECT_EQ(ExportMux::exportLanguageCode("fr"), "fre");
    EXPECT_EQ(ExportMux::exportLanguageCode("de"), "ger");
    EXPECT_EQ(ExportMux::exportLanguageCode("eng"), "eng");
    EXPECT_EQ(ExportMux::exportLanguageCode("zz"), "zz");
}

// Only the first out_time_ms of a chunk counts (1500000, not 2000000), and a chunk without one
// gives "0". A last line without a newline is still read, and parsing never sets resource.
TEST(ExportNames, ProgressChunks) {
    EXPECT_EQ(ExportMux::parseExportProgress("frame=10\nout_time_ms=1500000\nout_time_ms=2000000\n").outTimeMs, "1500000");
    EXPECT_EQ(ExportMux::parseExportProgress("frame=10\nprogress=continue\n").outTimeMs, "0");
    EXPECT_EQ(ExportMux::parseExportProgress("fps=1\nout_time_ms=15").outTimeMs, "15");
    EXPECT_FALSE(ExportMux::parseExportProgress("out_time_ms=1").resource.has_value());
}

TEST(ExportArguments, ListsPerContainer) {
    const QList<ExportSubtitleStream> two{{"/d/a.ass", "Um", QStringLiteral("pt"), "/d/a.srt"},
                                          {"/d/b.ass", "Dois", QString(), "/d/b.srt"}};
    const QStringList fonts{"/f/a.ttf", "/f/b.OTF", "/f/c.woff"};
    // The fourth argument says the source has two subtitle streams, so it is opened three times.
    // Input 0 gives video, audio and attachments, inputs 1 and 2 give subtitle streams 0 and 1,
    // and the group scripts are inputs 3 and 4, so group metadata starts at s:2. The .ttf and .OTF
    // fonts are attached under their base names and the .woff is not. The group with an empty
    // language gets no language tag.
    const QString mkv = ExportMux::buildExportArguments("/v/s.mkv", two, {}, 2, "/o/out.mkv", fonts).join(' ');
    // Each of the source's subtitle streams is read from an input of its own.
    EXPECT_EQ(mkv, "-hide_banner -v error -y -fflags +genpts -i /v/s.mkv -fflags +genpts -i /v/s.mkv -fflags +genpts -i /v/s.mkv -i /d/a.ass -i /d/b.ass "
                   "-attach /f/a.ttf -attach /f/b.OTF -map 0:v? -map 0:a? -map 1:s:0? -map 2:s:1? -map 3:0 -map 4:0 "
                   "-map 0:t? -c copy -c:s copy -default_mode infer "
                   "-metadata:s:s:2 title=Um -metadata:s:s:2 language=por -metadata:s:s:3 title=Dois "
                   "-metadata:s:t:0 mimetype=application/x-truetype-font -metadata:s:t:0 filename=a.ttf "
                   "-metadata:s:t:1 mimetype=application/x-truetype-font -metadata:s:t:1 filename=b.OTF "
                   "-progress pipe:1 -nostats /o/out.mkv");
    // Containers without styles get the groups' plain text, and the source's titles as handler names.
    const QList<ContainerStream> source{{0, "video", "h264", std::nullopt},
                                        {1, "audio", "aac", QStringLiteral("Speech")},
                                        {2, "audio", "aac", std::nullopt},
                                        {3, "subtitle", "subrip", QStringLiteral("PT subs")}};
    // Here the stream list holds one source subtitle, so one extra input is opened. The groups
    // come from their plain .srt files as mov_text, with no fonts and no -default_mode. Source
    // titles become handler names (audio 0 Speech, subtitle 0 PT subs), and each group, at s:1 and
    // s:2, gets its title, its language where set, and its title again as handler name.
    const QString mov = ExportMux::buildExportArguments("/v/s.mkv", two, source, 0, "/o/out.MOV", fonts).join(' ');
    EXPECT_EQ(mov, "-hide_banner -v error -y -fflags +genpts -i /v/s.mkv -fflags +genpts -i /v/s.mkv -i /d/a.srt -i /d/b.srt -map 0:v? -map 0:a? "
                   "-map 1:s:0? -map 2:0 -map 3:0 -c copy -c:s mov_text -metadata:s:a:0 handler_name=Speech "
                   "-metadata:s:s:0 handler_name=PT subs -metadata:s:s:1 title=Um -metadata:s:s:1 language=por "
                   "-metadata:s:s:1 handler_name=Um -metadata:s:s:2 title=Dois -metadata:s:s:2 handler_name=Dois "
                   "-progress pipe:1 -nostats /o/out.MOV");
    // A stream made without its plain text still exports (from its script).
    EXPECT_TRUE(ExportMux::buildExportArguments("/v/s.mkv", {{"/d/c.ass", "C", std::nullopt, {}}}, {}, 0, "/o/x.mp4", {})
                    .join(' ')
                    .contains("-i /d/c.ass"));
    // No groups and no stream list: one input and no per-stream metadata.
    EXPECT_EQ(ExportMux::buildExportArguments("/v/s.mkv", {}, {}, 0, "/o/out.mkv", {}).join(' '),
              "-hide_banner -v error -y -fflags +genpts -i /v/s.mkv -map 0:v? -map 0:a? -map 0:t? -c copy -c:s copy "
              "-default_mode infer -progress pipe:1 -nostats /o/out.mkv");
    // The optional last argument is a window in seconds, written in microseconds: 41 s gives
    // 41000000.
    EXPECT_TRUE(ExportMux::buildExportArguments("/v/s.mkv", {}, {}, 0, "/o/out.mkv", {}, 41)
                    .join(' ')
                    .contains("-c copy -c:s copy -max_interleave_delta 41000000 -default_mode infer -progress"));
    // An MP4 source's mov_text subtitle going into MKV is turned into SubRip rather than copied.
    EXPECT_TRUE(ExportMux::buildExportArguments("/v/s.mp4", {}, {{0, "subtitle", "mov_text", std::nullopt}}, 0,
                                                "/o/out.mkv", {})
                    .join(' ')
                    .contains("-c:s copy -c:s:0 srt"));
    // A SubRip output is the first group's plain text alone: no source input, only map 0:0, and no
    // fonts.
    EXPECT_EQ(ExportMux::buildExportArguments("/v/s.mkv", {two[0]}, source, 0, "/o/out.srt", fonts).join(' '),
              "-hide_banner -v error -y -i /d/a.srt -map 0:0 -c:s copy -progress pipe:1 -nostats /o/out.srt");
}

// Only MP4 and MOV keep the turn a phone's upright video is stored with: for the other containers that
// picture alone is encoded again, upright, and everything else is still copied.
TEST(ExportArguments, APictureStoredTurnedIsEncodedUprightWhereTheContainerKeepsNoTurn) {
    struct Case {
        const char* output;
        int quarterTurns;
        const char* video; // what the video stream gets beside the copy of everything
    };
    // Turned pictures are encoded again with libx264 for MKV and AVI and with libvpx-vp9 for WebM.
    // With no turn, or into MP4 or MOV, no -c:v appears at all.
    const Case cases[] = {{"out.mkv", 1, "-c:v:0 libx264"}, {"out.mkv", 2, "-c:v:0 libx264"}, {"out.mkv", 3, "-c:v:0 libx264"},
                          {"out.avi", 3, "-c:v:0 libx264"}, {"out.webm", 1, "-c:v:0 libvpx-vp9"}, {"out.mkv", 0, nullptr},
                          {"out.mp4", 1, nullptr},          {"out.mov", 3, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " " + std::to_string(c.quarterTurns));
        QList<ContainerStream> source{{0, "video", "h264", std::nullopt}, {1, "audio", "aac", std::nullopt}};
        source[0].quarterTurns = c.quarterTurns;
        const QString args =
            ExportMux::buildExportArguments("/v/s.mp4", {}, source, 0, QStringLiteral("/o/") + c.output, {}).join(' ');
        // Every case still copies all other streams.
        EXPECT_TRUE(args.contains(" -c copy ")) << args.toStdString();
        if (c.video) EXPECT_TRUE(args.contains(QLatin1String(c.video))) << args.toStdString();
        else EXPECT_FALSE(args.contains("-c:v")) << args.toStdString();
    }
}

// A text line a reader could take for a cue number (digits with a sign or spaces, such as " -12 ")
// or for a timing line (any "-->") gets an empty <font></font> in front, so it stays caption text.
// "12a", ordinary text and empty input pass unchanged.
TEST(ExportArguments, TimedTextSubRipKeepsCueLookingCaptionsAsText) {
    struct Case {
        const char* plain;
        const char* read;
    };
    const Case cases[] = {
        {"1\n00:00:01,000 --> 00:00:02,000\n3\n\n", "1\n00:00:01,000 --> 00:00:02,000\n<font></font>3\n\n"},
        {"1\n00:00:01,000 --> 00:00:02,000\n00:00:05,000 --> 00:00:06,000\n\n",
         "1\n00:00:01,000 --> 00:00:02,000\n<font></font>00:00:05,000 --> 00:00:06,000\n\n"},
        {"1\n00:00:01,000 --> 00:00:02,000\numa\n -12 \n\n2\n00:00:03,000 --> 00:00:04,000\nA --> B\n12a\n\n",
         "1\n00:00:01,000 --> 00:00:02,000\numa\n<font></font> -12 \n\n2\n00:00:03,000 --> 00:00:04,000\n"
         "<font></font>A --> B\n12a\n\n"},
        {"1\n00:00:01,000 --> 00:00:02,000\nOlá\n\n", "1\n00:00:01,000 --> 00:00:02,000\nOlá\n\n"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportMux::timedTextSubRip(QByteArray(c.plain)), QByteArray(c.read)) << c.plain;
}

// The second argument is the number of groups. SubRip holds one and WebM none, so a plain WebM
// copy passes. AVI and an output without an extension are refused with any group, and the message
// names the extension in capitals.
TEST(ExportArguments, RefusesWhatTheContainerCannotHold) {
    EXPECT_FALSE(ExportMux::exportRefusal("/o/a.mkv", 3));
    EXPECT_FALSE(ExportMux::exportRefusal("/o/a.mp4", 3));
    EXPECT_FALSE(ExportMux::exportRefusal("/o/a.srt", 1));
    EXPECT_FALSE(ExportMux::exportRefusal("/o/a.webm", 0)); // a plain copy of a WebM
    EXPECT_TRUE(ExportMux::exportRefusal("/o/a.srt", 2));
    EXPECT_TRUE(ExportMux::exportRefusal("/o/a.webm", 1));
    EXPECT_TRUE(ExportMux::exportRefusal("/o/a.avi", 1));
    EXPECT_TRUE(ExportMux::exportRefusal("/o/a", 1));
    EXPECT_TRUE(ExportMux::exportRefusal("/o/a.webm", 1)->contains("WEBM"));
}

TEST(ExportFiles, GroupBecomesStyledAssFile) {
    const SubtitleGroup g = group("A B", QStringLiteral("pt"), "Oi");
    auto stream = ExportMux::writeSubtitleStreamFile(videoAt("/v/Movie.mkv"), g);
    ASSERT_TRUE(stream) << stream.error().description().toStdString();
    // The file takes the video's name without its .mkv suffix, then the sanitized group name and
    // the upper-case id. The script's PlayResX is the video's width.
    EXPECT_EQ(QFileInfo(stream->url).fileName(), "Movie-A-B-" + g.id.toString(QUuid::WithoutBraces).toUpper() + ".ass");
    EXPECT_EQ(stream->title, "A B");
    EXPECT_EQ(stream->languageCode, "pt");
    QFile f(stream->url);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray script = f.readAll();
    EXPECT_TRUE(script.contains("[Script Info]"));
    EXPECT_TRUE(script.contains("PlayResX: 320"));
    EXPECT_TRUE(script.contains("Oi"));
    // With an upper-case suffix the name keeps Movie.MKV whole.
    auto upper = ExportMux::writeSubtitleStreamFile(videoAt("/v/Movie.MKV"), g);
    EXPECT_TRUE(QFileInfo(upper->url).fileName().startsWith("Movie.MKV-A-B-"));
}

// Each of the 80 characters takes three UTF-8 bytes, so the video name is 244 bytes, and the
// 90-character group name alone is 270. The file name must still fit in 255 bytes and end with the
// id and .ass, so the name parts before the id are what gets shortened.
TEST(ExportFiles, LongVideoAndGroupNamesStillGiveAWritableFile) {
    // Names near the file system's 255-byte limit, in a script of three bytes per letter.
    const QString longName = QString(80, QChar(0x6620)) + QStringLiteral(".mkv");
    ASSERT_LE(QFile::encodeName(longName).size(), 255);
    for (const QString& groupName : {QStringLiteral("Faixa 1"), QString(90, QChar(0x5B57))}) {
        const SubtitleGroup g = group(groupName, QStringLiteral("ja"), "Oi");
        auto stream = ExportMux::writeSubtitleStreamFile(videoAt("/v/" + longName), g);
        ASSERT_TRUE(stream) << stream.error().description().toStdString();
        const QString name = QFileInfo(stream->url).fileName();
        EXPECT_LE(QFile::encodeName(name).size(), 255);
        EXPECT_TRUE(name.endsWith("-" + g.id.toString(QUuid::WithoutBraces).toUpper() + ".ass"));
        EXPECT_TRUE(QFileInfo(stream->url).isFile());
    }
}

// multi.mkv has one video, two audio and two subtitle streams. The export adds the two groups
// after the source's subtitles and one font attachment, and leaves the source subtitles' tags as
// they were.
TEST(ExportRun, MatroskaKeepsStreamsAddsGroupsAndFonts) {
    const QString source = mediaFixture("multi.mkv");
    const VideoMetadata video = videoAt(source);
    auto one = ExportMux::writeSubtitleStreamFile(video, group("Legenda PT", QStringLiteral("pt"), "Primeira"));
    auto two = ExportMux::writeSubtitleStreamFile(video, group("English", std::nullopt, "Second"));
    ASSERT_TRUE(one && two);
    const QString out = scratchFolder("export") + "/out.mkv";
    ExportLog log = exportAndWait(video, {*one, *two}, out, {dejaVu});
    ASSERT_TRUE(log.finished) << (log.error && *log.error ? log.error->value().toStdString() : "");
    EXPECT_EQ(log.events.front(), "started");
    EXPECT_EQ(log.events.back(), "finished");
    // The finished report carries "100" as its out time and the output path as its resource.
    EXPECT_EQ(log.finished->outTimeMs, "100");
    EXPECT_EQ(log.finished->resource, out);
    const QJsonArray streams = probeStreams(out);
    EXPECT_EQ(streamsOfType(streams, "video").size(), 1);
    EXPECT_EQ(streamsOfType(streams, "audio").size(), 2);
    const QJsonArray subs = streamsOfType(streams, "subtitle");
    ASSERT_EQ(subs.size(), 4);
    EXPECT_EQ(subs[0]["tags"]["title"].toString(), "PT subs"); // the source's tags are untouched
    EXPECT_EQ(subs[2]["tags"]["title"].toString(), "Legenda PT");
    EXPECT_EQ(subs[2]["tags"]["language"].toString(), "por");
    EXPECT_EQ(subs[3]["tags"]["title"].toString(), "English");
    const QJsonArray fonts = streamsOfType(streams, "attachment");
    ASSERT_EQ(fonts.size(), 1);
    EXPECT_EQ(fonts[0]["tags"]["filename"].toString(), "DejaVuSans.ttf");
    EXPECT_EQ(fonts[0]["tags"]["mimetype"].toString(), "application/x-truetype-font");
}

// short.mp4 already holds one subtitle stream, so the group is the second in both outputs. MP4 may
// keep the group's name as handler_name rather than title, so either passes.
TEST(ExportRun, Mp4SourceWithTimedTextExportsToMatroskaAndMp4) {
    const QString source = mediaFixture("short.mp4");
    const VideoMetadata video = videoAt(source);
    auto one = ExportMux::writeSubtitleStreamFile(video, group("Faixa", QStringLiteral("pt"), "Oi"));
    ASSERT_TRUE(one);
    const QString dir = scratchFolder("mp4export");
    for (const QString& name : {QStringLiteral("out.mkv"), QStringLiteral("out.mp4")}) {
        ExportLog log = exportAndWait(video, {*one}, dir + "/" + name, {dejaVu});
        ASSERT_TRUE(log.finished) << name.toStdString() << ": "
                                  << (log.error && *log.error ? log.error->value().toStdString() : "");
        const QJsonArray subs = streamsOfType(probeStreams(dir + "/" + name), "subtitle");
        ASSERT_EQ(subs.size(), 2) << name.toStdString();
        EXPECT_EQ(subs[1]["tags"]["language"].toString(), "por") << name.toStdString();
        const QJsonObject tags = subs[1]["tags"].toObject();
        EXPECT_TRUE(tags["title"].toString() == "Faixa" || tags["handler_name"].toString() == "Faixa")
            << name.toStdString();
    }
}

// Two groups into WebM or SubRip are refused right after started, with a message and no output
// file. One group into SubRip is written, and a missing source fails with its file name in the
// message.
TEST(ExportRun, RefusedOrFailedExportsSayWhy) {
    const QString source = mediaFixture("multi.mkv");
    const VideoMetadata video = videoAt(source);
    auto one = ExportMux::writeSubtitleStreamFile(video, group("G", QStringLiteral("en"), "Hello"));
    auto two = ExportMux::writeSubtitleStreamFile(video, group("H", QStringLiteral("en"), "World"));
    ASSERT_TRUE(one && two);
    const QString dir = scratchFolder("refused");
    for (const QString& name : {QStringLiteral("out.webm"), QStringLiteral("out.srt")}) {
        ExportLog log = exportAndWait(video, {*one, *two}, dir + "/" + name);
        EXPECT_EQ(log.events, (std::vector<std::string>{"started", "error"}));
        ASSERT_TRUE(log.error && *log.error);
        EXPECT_FALSE((*log.error)->isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dir + "/" + name));
    }
    ExportLog srt = exportAndWait(video, {*one}, dir + "/single.srt");
    ASSERT_TRUE(srt.finished);
    QFile f(dir + "/single.srt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Hello"));
    ExportLog broken = exportAndWait(videoAt(dir + "/missing.mkv"), {*one}, dir + "/x.mkv");
    ASSERT_TRUE(broken.error && *broken.error);
    EXPECT_TRUE((*broken.error)->contains("missing.mkv"));
}

// The record points at the playback copy and carries the copy's size, but the export reads the
// original: its picture is 320 wide, and its two subtitle streams come before the group.
TEST(ExportRun, ProxyVideoExportsFromItsOriginal) {
    const QString original = copyTo(mediaFixture("multi.mkv"), scratchFolder("proxyexport") + "/Orig.mkv");
    auto proxy = MediaToolService::ensurePlaybackProxy(original, {}, kPatientToolSeconds);
    ASSERT_TRUE(proxy) << proxy.error().description().toStdString();
    const VideoMetadata video = videoAt(*proxy, 1280, 960);
    auto one = ExportMux::writeSubtitleStreamFile(video, group("Nova", QStringLiteral("pt"), "Nova"));
    ASSERT_TRUE(one);
    const QString out = scratchFolder("proxyexport-out") + "/out.mkv";
    ExportLog log = exportAndWait(video, {*one}, out);
    ASSERT_TRUE(log.finished);
    const QJsonArray streams = probeStreams(out);
    const QJsonArray pictures = streamsOfType(streams, "video");
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0]["width"].toInt(), 320); // the original picture, not the proxy's
    const QJsonArray subs = streamsOfType(streams, "subtitle");
    ASSERT_EQ(subs.size(), 3);
    EXPECT_EQ(subs[2]["tags"]["title"].toString(), "Nova");
}

// A single picture over a longer sound is played from a copy that holds it: its exports are made from the
// original and keep its one picture as it is, in each type that can hold it.
TEST(ExportRun, ASinglePictureIsExportedFromItsOriginalAsItIs) {
    struct Case {
        const char* name;
        const char* codec;
        const char* probed;
        QStringList types;
    };
    // Each case lists the types that can hold its picture codec, so PNG is exported only to MKV;
    // every export must keep exactly one video packet.
    const Case cases[] = {{"still.mp4", "libx264", "h264", {"mkv", "mp4"}}, {"still-png.mkv", "png", "png", {"mkv"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString original = scratchFolder("single-export") + "/" + c.name;
        QString error;
        ASSERT_TRUE(makeSinglePicture(original, QLatin1String(c.codec), 5, &error)) << error.toStdString();
        auto proxy = MediaToolService::ensurePlaybackProxy(original, {}, kPatientToolSeconds);
        ASSERT_TRUE(proxy) << proxy.error().description().toStdString();
        VideoMetadata video = videoAt(*proxy, 640, 360);
        video.duration = MediaTime::fromSeconds(5, 600);
        for (const QString& type : c.types) {
            SCOPED_TRACE(type.toStdString());
            const QString out = scratchFolder("single-export-out") + "/out." + type;
            ExportLog log = exportAndWait(video, {}, out);
            ASSERT_TRUE(log.finished) << (log.error && *log.error ? log.error->value().toStdString() : "");
            const QJsonArray pictures = streamsOfType(probeStreams(out), "video");
            ASSERT_EQ(pictures.size(), 1);
            EXPECT_EQ(pictures[0]["codec_name"].toString().toStdString(), c.probed);
            EXPECT_EQ(pictures[0]["width"].toInt(), 640); // the original's picture, not the copy's
            QProcess count;
            count.start("ffprobe", {"-v", "error", "-select_streams", "v", "-count_packets", "-show_entries",
                                    "stream=nb_read_packets", "-of", "csv=p=0", out});
            ASSERT_TRUE(count.waitForFinished(kPatientMs));
            // One counted video packet: the single picture was copied, not repeated over the
            // sound's length.
            EXPECT_EQ(count.readAllStandardOutput().trimmed().toStdString(), "1");
        }
    }
}

namespace {

// Empty both for a file that cannot be opened and for an empty one.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden entries count too, so a leftover hidden temporary file shows up.
QStringList leftovers(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Decodes the given subtitle stream of path to SubRip on standard output; empty when ffmpeg fails.
QString subtitleText(const QString& path, int subtitleIndex) {
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", path, "-map", "0:s:" + QString::number(subtitleIndex), "-f", "srt", "-"});
    p.waitForFinished(kPatientMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Records the container layout from a real probe, as an import does, so exports of this record
// need no probe. If the probe fails, the test is marked failed and the layout stays unset.
VideoMetadata probedVideo(const QString& path) {
    auto probe = MediaToolService::probe(path);
    EXPECT_TRUE(probe);
    VideoMetadata v = videoAt(path);
    if (probe) v.container = ExportMux::containerLayout(path, *probe);
    return v;
}

} // namespace

// A playback copy whose original is out of reach (a card pulled out, another put in its place) exports
// only when the user chose the copy; the export never takes it silently for the original.
TEST(ExportRun, AProxyWhoseOriginalIsOutOfReachExportsOnlyTheCopyTheUserChose) {
    struct Case {
        const char* name;
        std::function<void(const QString& card, const QString& original)> pull;
    };
    // Two ways the original goes out of reach: its folder is renamed away, or the file is replaced
    // by other content at the same path.
    const Case cases[] = {
        {"card pulled out", [](const QString& card, const QString&) { ASSERT_TRUE(QDir().rename(card, card + "-gone")); }},
        {"another card in", [](const QString&, const QString& original) {
             ASSERT_TRUE(QFile::remove(original));
             copyTo(mediaFixture("short.mp4"), original);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // &c - cases is the case's index, 0 or 1, which gives each case its own folders.
        const QString card = scratchFolder(QStringLiteral("card-%1").arg(&c - cases));
        // A name of its own: a playback copy is shared by every file of one name and content.
        const QString original = copyTo(mediaFixture("multi.mkv"), card + QStringLiteral("/Passeio-%1.mkv").arg(&c - cases));
        auto proxy = MediaToolService::ensurePlaybackProxy(original, {}, kPatientToolSeconds);
        ASSERT_TRUE(proxy) << proxy.error().description().toStdString();
        VideoMetadata video = videoAt(*proxy, 1280, 960);
        // The record stands for the copy, with the layout probed from the original.
        video.container = probedVideo(original).container; // as the import records it
        auto one = ExportMux::writeSubtitleStreamFile(video, group("Nova", QStringLiteral("pt"), "Nova"));
        ASSERT_TRUE(one);
        // While the original is in place, unreachableOriginal reports nothing; after pull it gives
        // the original's absolute path.
        EXPECT_EQ(ExportMux::unreachableOriginal(video), std::nullopt);
        c.pull(card, original);
        EXPECT_EQ(ExportMux::unreachableOriginal(video), std::optional(QFileInfo(original).absoluteFilePath()));
        const QString out = scratchFolder(QStringLiteral("card-out-%1").arg(&c - cases));
        ExportLog refused = exportAndWait(video, {*one}, out + "/refused.mkv");
        ASSERT_TRUE(refused.error && *refused.error) << "the copy was exported in the original's place";
        EXPECT_TRUE((*refused.error)->contains(QFileInfo(original).fileName())) << (*refused.error)->toStdString();
        EXPECT_FALSE(QFileInfo::exists(out + "/refused.mkv"));
        // Only MissingOriginal::exportTheCopy lets the export go ahead, and then it reads the
        // copy. The picture width matches the copy's, and the group is the only subtitle stream.
        ExportLog log = exportAndWait(video, {*one}, out + "/copy.mkv", {}, MissingOriginal::exportTheCopy);
        ASSERT_TRUE(log.finished) << (log.error && *log.error ? log.error->value().toStdString() : "");
        const QJsonArray pictures = streamsOfType(probeStreams(out + "/copy.mkv"), "video");
        ASSERT_EQ(pictures.size(), 1);
        const QJsonArray copyPictures = streamsOfType(probeStreams(*proxy), "video");
        ASSERT_EQ(copyPictures.size(), 1);
        EXPECT_EQ(pictures[0]["width"].toInt(), copyPictures[0]["width"].toInt());
        EXPECT_EQ(streamsOfType(probeStreams(out + "/copy.mkv"), "subtitle").size(), 1); // the group alone
    }
}

TEST(ExportArguments, RefusesCodecsTheContainerCannotHold) {
    auto streams = [](const char* video, const char* audio, const char* subtitle = nullptr) {
        QList<ContainerStream> list{{0, "video", video, std::nullopt}, {1, "audio", audio, std::nullopt}};
        if (subtitle) list.append({2, "subtitle", subtitle, std::nullopt});
        return list;
    };
    struct Case {
        const char* output;
        QList<ContainerStream> source;
        const char* mentions; // empty: accepted
        const char* types = ""; // the types the refusal proposes, all that keep every stream
    };
    // Each refusal names the codec in capitals and ends by proposing every type that keeps all the
    // streams, joined with "ou". An empty mentions means the export is accepted.
    const std::vector<Case> cases{
        {"/o/a.mov", streams("vp9", "opus"), "VP9", "MKV ou MP4"},
        {"/o/a.mp4", streams("ffv1", "flac"), "FFV1", "MKV"},
        {"/o/a.webm", streams("h264", "aac"), "H.264", "MKV, MP4 ou MOV"},
        {"/o/a.mp4", streams("h264", "flac"), "FLAC", "MKV"},
        {"/o/a.mp4", streams("h264", "pcm_s16le"), "PCM_S16LE", "MKV ou MOV"},
        {"/o/a.m4v", streams("mjpeg", "pcm_s24le"), "PCM_S24LE", "MKV ou MOV"},
        {"/o/a.mp4", streams("h264", "aac", "hdmv_pgs_subtitle"), "HDMV_PGS_SUBTITLE", "MKV"},
        {"/o/a.mp4", streams("h264", "aac", "ass"), ""},   {"/o/a.mov", streams("ffv1", "pcm_s16le"), ""},
        {"/o/a.webm", streams("vp9", "opus"), ""},          {"/o/a.mkv", streams("ffv1", "flac", "hdmv_pgs_subtitle"), ""},
        {"/o/a.mp4", streams("", "aac"), ""}, // a codec the probe did not name is left to ffmpeg
    };
    for (const Case& c : cases) {
        const auto refusal = ExportMux::exportRefusal(c.output, 0, c.source);
        // *c.mentions != 0 is true for a non-empty string, meaning a refusal is expected.
        ASSERT_EQ(refusal.has_value(), *c.mentions != 0) << c.output << " " << c.mentions;
        if (refusal) {
            EXPECT_TRUE(refusal->contains(c.mentions)) << refusal->toStdString();
            EXPECT_TRUE(refusal->endsWith(QStringLiteral("Exporte em %1.").arg(c.types))) << refusal->toStdString();
        }
    }
}

namespace {

// Each attachment of a file as its name and the hash of its content.
QList<std::pair<QString, QString>> attachments(const QString& path) {
    // ffprobe prints each attachment's data hash as SHA256:<hex> under extradata_hash, the same
    // form sha256Of builds for a file, so the two compare directly.
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", "t", "-show_data_hash", "SHA256", "-show_entries",
                        "stream=extradata_hash:stream_tags=filename", "-of", "json", path});
    p.waitForFinished(kPatientMs);
    QList<std::pair<QString, QString>> out;
    for (const QJsonValue& s : QJsonDocument::fromJson(p.readAllStandardOutput()).object()["streams"].toArray())
        out.append({s["tags"]["filename"].toString(), s["extradata_hash"].toString()});
    return out;
}

QString sha256Of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly)
               ? "SHA256:" + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex())
               : QString();
}

} // namespace

// A font is told apart by its content, not its name: one the source already carries under another name is
// not attached again, and a different font under the same name is kept beside the export's own.
TEST(ExportRun, FontsAreAttachedOnceByContentAndNoSourceFontIsLost) {
    const QString serif = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> sourceFonts; // (file, name in the source)
        QList<std::pair<QString, QString>> expected;    // (name, content)
    };
    // With the same content under another name, only the source's attachment remains, named
    // Copia.ttf. With different content under the export's font name, the source keeps
    // DejaVuSans.ttf and the export's font is added as DejaVuSans-2.ttf.
    const std::vector<Case> cases{
        {"the same font under another name", {{dejaVu, "Copia.ttf"}}, {{"Copia.ttf", sha256Of(dejaVu)}}},
        {"another font under the same name",
         {{serif, "DejaVuSans.ttf"}},
         {{"DejaVuSans.ttf", sha256Of(serif)}, {"DejaVuSans-2.ttf", sha256Of(dejaVu)}}},
    };
    const QString dir = scratchFolder("fonts");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is multi.mkv copied whole, with each font attached under the file name the
        // case gives it.
        QStringList args{"-v", "error", "-y", "-i", mediaFixture("multi.mkv"), "-map", "0", "-c", "copy"};
        for (qsizetype i = 0; i < c.sourceFonts.size(); ++i) {
            const QString k = "-metadata:s:t:" + QString::number(i);
            args << "-attach" << c.sourceFonts[i].first << k << "mimetype=application/x-truetype-font" << k
                 << "filename=" + c.sourceFonts[i].second;
        }
        const QString source = dir + "/source.mkv";
        QProcess p;
        p.start("ffmpeg", args << source);
        ASSERT_TRUE(p.waitForFinished(kPatientMs) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
        const VideoMetadata video = probedVideo(source);
        auto one = ExportMux::writeSubtitleStreamFile(video, group("G", QStringLiteral("pt"), "Oi"));
        ASSERT_TRUE(one);
        const QString out = dir + "/out.mkv";
        ExportLog log = exportAndWait(video, {*one}, out, {dejaVu});
        ASSERT_TRUE(log.finished) << (log.error && *log.error ? log.error->value().toStdString() : "");
        EXPECT_EQ(attachments(out), c.expected);
    }
}

// A symbolic link to an outside file is put where the group's .ass or plain .srt file will be
// written. The write must replace the link with a regular file of its own and leave the linked
// file's bytes as they were.
TEST(ExportFiles, ALinkPlantedAtAGroupFileNameIsReplacedNotFollowed) {
    for (const QString& extension : {QStringLiteral(".ass"), QStringLiteral(".srt")}) {
        SCOPED_TRACE(extension.toStdString());
        const SubtitleGroup g = group("G", std::nullopt, "Oi");
        const QString victim = QDir(scratchFolder("planted")).filePath("victim.txt");
        ASSERT_TRUE(writeFile(victim, "keep me"));
        const QString planted =
            QDir(dataFolder()).filePath("Movie-G-" + g.id.toString(QUuid::WithoutBraces).toUpper() + extension);
        ASSERT_TRUE(QFile::link(victim, planted));
        auto stream = ExportMux::writeSubtitleStreamFile(videoAt("/v/Movie.mkv"), g);
        ASSERT_TRUE(stream) << stream.error().description().toStdString();
        EXPECT_EQ(fileBytes(victim), "keep me");
        EXPECT_FALSE(QFileInfo(planted).isSymLink());
        EXPECT_TRUE(QFileInfo(planted).isFile());
        EXPECT_TRUE(planted == stream->url || planted == stream->plainTextPath);
    }
}

TEST(ExportFiles, PlainSubRipKeepsLinesAndDropsNothingElse) {
    SubtitleGroup g = group("G", std::nullopt, "{\\an5}Linha um\r\nLinha <b>dois</b>");
    g.document.events.append(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(3000), Duration::fromMilliseconds(4000),
                                           std::nullopt, std::nullopt, SubtitleText::plain("a\n\n  \nb")));
    g.document.events.append(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(5000), Duration::fromMilliseconds(6000),
                                           std::nullopt, std::nullopt, SubtitleText::plain(" \n")));
    // Markup stays as text and CRLF becomes LF. Blank and whitespace-only lines inside a caption
    // are dropped, and a caption of only whitespace is dropped whole, so the numbering runs to 2,
    // not 3. 500 ms prints as 00:00:00,500.
    EXPECT_EQ(ExportMux::plainSubRip(g), "1\n00:00:00,500 --> 00:00:02,500\n{\\an5}Linha um\nLinha <b>dois</b>\n\n"
                                         "2\n00:00:03,000 --> 00:00:04,000\na\nb\n\n");
    auto stream = ExportMux::writeSubtitleStreamFile(videoAt("/v/Movie.mkv"), g);
    ASSERT_TRUE(stream);
    EXPECT_EQ(QFileInfo(stream->plainTextPath).completeBaseName(), QFileInfo(stream->url).completeBaseName());
    EXPECT_EQ(fileBytes(stream->plainTextPath), ExportMux::plainSubRip(g));
}

// A caption added at the start after the others ("Criar legenda") comes first in the exported SubRip;
// the group itself keeps its order.
TEST(ExportRun, TheExportedSubRipListsCuesByTime) {
    auto cue = [](qint64 startMs, const char* text) {
        return SubtitleEvent(std::nullopt, Duration::fromMilliseconds(startMs), Duration::fromMilliseconds(startMs + 1000),
                             std::nullopt, std::nullopt, SubtitleText::plain(text));
    };
    SubtitleGroup g = group("G", std::nullopt, "meio");
    g.document.events[0] = cue(300000, "meio");
    g.document.events.append(cue(595000, "fim"));
    g.document.events.append(cue(300000, "meio bis"));
    g.document.events.append(cue(0, "novo"));
    const QList<SubtitleEvent> before = g.document.events;
    const QString dir = scratchFolder("srtorder");
    const VideoMetadata video = videoAt(mediaFixture("multi.mkv"));
    auto stream = ExportMux::writeSubtitleStreamFile(video, g);
    ASSERT_TRUE(stream);
    ExportLog log = exportAndWait(video, {*stream}, dir + "/out.srt");
    ASSERT_TRUE(log.finished);
    // Ordered by start; the two captions at 5:00 keep their order in the group, meio before meio
    // bis.
    EXPECT_EQ(fileBytes(dir + "/out.srt"), "1\n00:00:00,000 --> 00:00:01,000\nnovo\n\n"
                                          "2\n00:05:00,000 --> 00:05:01,000\nmeio\n\n"
                                          "3\n00:05:00,000 --> 00:05:01,000\nmeio bis\n\n"
                                          "4\n00:09:55,000 --> 00:09:56,000\nfim\n\n");
    // The sorting happens on the export's side; the group's own events keep their order.
    EXPECT_EQ(g.document.events, before);
}

TEST(ExportRun, TimedTextAndSubRipCarryThePlainTextNotTheStyledScript) {
    const QString source = mediaFixture("multi.mkv");
    const VideoMetadata video = probedVideo(source);
    SubtitleGroup g = group("Legenda", QStringLiteral("pt"), "Linha um\nLinha dois");
    g.defaultStyle.fontFamily = QStringLiteral("DejaVu Sans");
    auto one = ExportMux::writeSubtitleStreamFile(video, g);
    ASSERT_TRUE(one);
    const QString dir = scratchFolder("plaintext");
    for (const QString& name : {QStringLiteral("out.mp4"), QStringLiteral("out.mov"), QStringLiteral("out.srt")}) {
        const QString out = dir + "/" + name;
        ExportLog log = exportAndWait(video, {*one}, out, {dejaVu});
        ASSERT_TRUE(log.finished) << name.toStdString() << ": "
                                  << (log.error && *log.error ? log.error->value().toStdString() : "");
        // Index 2 is the group, after the source's two subtitle streams.
        QString text = name.endsWith("srt") ? QString::fromUtf8(fileBytes(out)) : subtitleText(out, 2);
        text.remove(QLatin1Char('\r'));
        EXPECT_TRUE(text.contains("Linha um\nLinha dois")) << name.toStdString() << ": " << text.toStdString();
        // No ASS override braces, <font> tags, or \N and \{ escapes may reach these outputs.
        for (const char* styled : {"{\\", "<font", "\\N", "\\{"})
            EXPECT_FALSE(text.contains(styled)) << name.toStdString() << ": " << text.toStdString();
    }
}

TEST(ExportRun, QuickTimeKeepsTheSourceTitlesAsHandlerNames) {
    const QString source = mediaFixture("multi.mkv");
    const VideoMetadata video = probedVideo(source);
    auto one = ExportMux::writeSubtitleStreamFile(video, group("Nova", QStringLiteral("en"), "Hi"));
    ASSERT_TRUE(one);
    const QString out = scratchFolder("handlers") + "/out.mp4";
    ExportLog log = exportAndWait(video, {*one}, out);
    ASSERT_TRUE(log.finished) << (log.error && *log.error ? log.error->value().toStdString() : "");
    const QJsonArray streams = probeStreams(out);
    const QJsonArray audio = streamsOfType(streams, "audio");
    ASSERT_EQ(audio.size(), 2);
    // The source's stream titles are carried into MP4 as handler_name, and the group's en becomes
    // eng.
    EXPECT_EQ(audio[0]["tags"]["handler_name"].toString(), "Speech");
    const QJsonArray subs = streamsOfType(streams, "subtitle");
    ASSERT_EQ(subs.size(), 3);
    EXPECT_EQ(subs[0]["tags"]["handler_name"].toString(), "PT subs");
    EXPECT_EQ(subs[2]["tags"]["handler_name"].toString(), "Nova");
    EXPECT_EQ(subs[2]["tags"]["language"].toString(), "eng");
}

TEST(ExportRun, AnExportThatFillsTheDiskSaysTheDiskIsFull) {
    const QString source = mediaFixture("multi.mkv");
    const VideoMetadata video = probedVideo(source);
    auto one = ExportMux::writeSubtitleStreamFile(video, group("G", QStringLiteral("en"), "Hello"));
    ASSERT_TRUE(one);
    // The disk fills while the file is written, or is full before its first bytes.
    const struct {
        QString name;
        bool fullAtStart;
    } cases[] = {{"out.mkv", false}, {"out.mp4", false}, {"out.mkv", true}, {"out.mov", true}, {"out.srt", true}};
    // Either the disk fills partway through the write or it is full from the start. Both must give
    // exactly the localized disk-full message and leave nothing new on the disk.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + (c.fullAtStart ? " full at start" : ""));
        // A new small disk for each case. If one cannot be mounted, GTEST_SKIP ends the whole
        // test, including the cases not yet run.
        SmallFilesystem disk(16);
        if (!disk.isMounted()) GTEST_SKIP() << disk.whyNot().toStdString();
        if (c.fullAtStart) {
            ASSERT_TRUE(disk.fill());
        }
        const QStringList before = disk.entries();
        ExportLog log = exportAndWait(video, {*one}, disk.path(c.name));
        ASSERT_TRUE(log.error && *log.error) << log.events.back();
        EXPECT_EQ(**log.error, localized(QStringLiteral("O disco está cheio: não há espaço para salvar o vídeo "
                                                        "exportado. Libere espaço e exporte de novo.")));
        // The same entries as before the export: no partial output or temporary file remains.
        EXPECT_EQ(disk.entries(), before);
    }
}

TEST(ExportRun, AFailedExportLeavesTheChosenPathAsItWas) {
    const QString source = mediaFixture("multi.mkv");
    const VideoMetadata video = probedVideo(source);
    auto one = ExportMux::writeSubtitleStreamFile(video, group("G", QStringLiteral("en"), "Hello"));
    ASSERT_TRUE(one);
    const QString dir = scratchFolder("keep");
    const QString existing = dir + "/existing.mkv";
    const QByteArray earlier("the user's earlier export");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    // An ffmpeg that writes half a file, then fails.
    const QString fake = writeFakeTool("half-ffmpeg", "for last; do :; done\nprintf 'partial' > \"$last\"\n"
                                                      "echo 'disk full' >&2\nexit 1");
    {
        // The script walks its arguments to leave the last one in $last, writes "partial" there,
        // reports disk full and exits 1. The existing file keeps its earlier bytes, so that last
        // argument is a path other than the chosen one, and no leftover shows it afterwards.
        ToolOverride tool(MediaTool::ffmpeg, fake);
        ExportLog log = exportAndWait(video, {*one}, existing);
        ASSERT_TRUE(log.error && *log.error);
        EXPECT_TRUE((*log.error)->contains("disk full"));
        EXPECT_EQ(fileBytes(existing), earlier);
        EXPECT_EQ(leftovers(dir), QStringList{"existing.mkv"});
        ExportLog fresh = exportAndWait(video, {*one}, dir + "/new.mkv");
        ASSERT_TRUE(fresh.error);
        EXPECT_EQ(leftovers(dir), QStringList{"existing.mkv"}); // no empty or partial file at a new path
    }
    // Error output that is not UTF-8 is reported as no message.
    {
        // printf's octal escape writes a single byte that is not valid UTF-8 on its own. The error
        // therefore arrives with no message, and the existing file is still untouched.
        ToolOverride tool(MediaTool::ffmpeg, writeFakeTool("latin1-ffmpeg", "printf 'falha \\351\\n' >&2\nexit 1"));
        ExportLog log = exportAndWait(video, {*one}, existing);
        ASSERT_TRUE(log.error);
        EXPECT_FALSE(*log.error);
        EXPECT_EQ(fileBytes(existing), earlier);
    }
    // A successful export replaces it whole.
    ExportLog log = exportAndWait(video, {*one}, existing);
    ASSERT_TRUE(log.finished);
    // Three subtitle streams: the source's two and the group.
    EXPECT_EQ(streamsOfType(probeStreams(existing), "subtitle").size(), 3);
    EXPECT_EQ(leftovers(dir), QStringList{"existing.mkv"});
}

// While ffmpeg writes the hidden temporary file beside the chosen one, the data folder names it, so a
// start after a kill can remove it; once the export ends, failed or finished, the record is gone. The
// run is held where its end is decided and the record is still there: whoever hears of the end must not
// hear of it before then.
TEST(ExportRun, TheTemporaryFileIsRecordedInTheDataFolderWhileTheExportRuns) {
    const QString source = mediaFixture("multi.mkv");
    const VideoMetadata video = probedVideo(source);
    auto one = ExportMux::writeSubtitleStreamFile(video, group("G", QStringLiteral("en"), "Hello"));
    ASSERT_TRUE(one);
    const QString dir = scratchFolder("recorded");
    const QString records = QDir(dataFolder()).filePath("pending-exports");
    const QString seen = dir + "/seen-records";
    for (const int exitCode : {1, 0}) {
        SCOPED_TRACE(exitCode);
        // While still running, the script copies each record in pending-exports into seen, then
        // writes its partial output and exits 1 or 0. Both the failed end and the finished end are
        // checked this way.
        const QString fake = writeFakeTool(
            QStringLiteral("recording-ffmpeg-%1").arg(exitCode),
            QStringLiteral("for last; do :; done\nprintf 'partial' > \"$last\"\ncat '%1'/*.json > '%2'\nexit %3")
                .arg(records, seen)
                .arg(exitCode));
        ToolOverride tool(MediaTool::ffmpeg, fake);
        // letGo blocks the export's releasing probe until the test releases it, and reached tells
        // the test the run got there. The probe captures the shared_ptr, so the Hold lives as long
        // as the probe does.
        struct Hold {
            std::binary_semaphore letGo{0};
            std::atomic<bool> reached{false};
        };
        const auto hold = std::make_shared<Hold>();
        ExportLog log;
        auto job = ExportMux::exportWithSubtitles(video, {*one}, dir + "/film.mkv", {}, MissingOriginal::refuse,
                                                  ExportMux::Probes{.releasing = [hold] {
                                                      hold->reached = true;
                                                      hold->letGo.acquire();
                                                  }});
        follow(*job, log);
        const bool reached = QTest::qWaitFor([&] { return hold->reached.load(); }, kPatientMs);
        // What the run reported before it was held is delivered now.
        QCoreApplication::sendPostedEvents();
        // The queued reports were just delivered, so any end reported before the releasing point
        // would show here.
        EXPECT_FALSE(log.ended()) << "the end was reported while the temporary file's record was still there";
        // Released before the asserts, so a failed assertion never leaves the worker thread
        // blocked.
        hold->letGo.release();
        ASSERT_TRUE(reached) << "the export never came to its end";
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.ended(); }, kPatientMs));
        EXPECT_EQ(bool(log.finished), exitCode == 0);
        const QJsonObject record = QJsonDocument::fromJson(fileBytes(seen)).object();
        // The record names a hidden temporary beside film.mkv, starting with .film. and ending
        // with .part.mkv. Once the export ended, it no longer exists, and no record file is left.
        const QString temporary = record["temporary"].toString();
        EXPECT_EQ(QFileInfo(temporary).absolutePath(), QFileInfo(dir).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(".film.")) << temporary.toStdString();
        EXPECT_TRUE(QFileInfo(temporary).fileName().endsWith(".part.mkv")) << temporary.toStdString();
        EXPECT_FALSE(QFileInfo::exists(temporary));
        EXPECT_TRUE(QDir(records).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QFile::remove(seen);
    }
}

// Each output reaches the source by another route: the path itself, a path with .., a linked
// folder, a link to the file or a hard link, or it is the group file itself. All must be refused
// with a message about the export's own input, before ffmpeg runs.
TEST(ExportRun, TheOutputIsNeverOneOfTheInputs) {
    const QString dir = scratchFolder("selfexport");
    const QString source = copyTo(mediaFixture("multi.mkv"), dir + "/sub/Source.mkv");
    const QByteArray before = fileBytes(source);
    QFile::link(dir + "/sub", dir + "/link");
    QFile::link(source, dir + "/alias.mkv");
    // A hard link gives the same file under an unrelated path, so comparing paths alone cannot
    // catch it.
    ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(dir + "/hard.mkv").constData()), 0);
    const VideoMetadata video = probedVideo(source);
    auto one = ExportMux::writeSubtitleStreamFile(video, group("G", QStringLiteral("en"), "Hello"));
    ASSERT_TRUE(one);
    // Any run of ffmpeg would leave the file ran behind.
    const QString fake = writeFakeTool("never-ffmpeg", "touch \"" + dir + "/ran\"\nexit 1");
    ToolOverride tool(MediaTool::ffmpeg, fake);
    for (const QString& out : {source, dir + "/sub/../sub/Source.mkv", dir + "/link/Source.mkv", dir + "/alias.mkv",
                               dir + "/hard.mkv", one->url}) {
        ExportLog log = exportAndWait(video, {*one}, out);
        ASSERT_TRUE(log.error && *log.error) << out.toStdString();
        EXPECT_TRUE((*log.error)->contains("própria exportação")) << (*log.error)->toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir + "/ran"));
    EXPECT_EQ(fileBytes(source), before);
    EXPECT_FALSE(ExportMux::isSameFile(source, dir + "/other.mkv"));
    // Paths that normalize to the same one count as the same file even when neither exists.
    EXPECT_TRUE(ExportMux::isSameFile(dir + "/x/../y.mkv", dir + "/y.mkv")); // neither exists
}

TEST(ExportRun, AnUnfitContainerIsRefusedBeforeFfmpegRuns) {
    const QString dir = scratchFolder("unfit");
    // long.webm holds VP9, which the refusal says MOV cannot take. It proposes MKV and comes
    // before ffmpeg, so neither ran nor out.mov exists.
    const VideoMetadata video = probedVideo(mediaFixture("long.webm"));
    const QString fake = writeFakeTool("unfit-ffmpeg", "touch \"" + dir + "/ran\"\nexit 1");
    ToolOverride tool(MediaTool::ffmpeg, fake);
    ExportLog log = exportAndWait(video, {}, dir + "/out.mov");
    ASSERT_TRUE(log.error && *log.error);
    EXPECT_TRUE((*log.error)->contains("VP9") && (*log.error)->contains("MKV")) << (*log.error)->toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + "/ran"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/out.mov"));
}

TEST(ExportRun, TheImportsRecordSparesASecondProbe) {
    const QString source = mediaFixture("multi.mkv");
    // Probed before the override, with the real ffprobe.
    const VideoMetadata video = probedVideo(source);
    const QString dir = scratchFolder("noprobe");
    // A probe during the export would leave probed behind.
    const QString fake = writeFakeTool("counting-ffprobe", "touch \"" + dir + "/probed\"\nexit 1");
    ToolOverride tool(MediaTool::ffprobe, fake);
    ExportLog log = exportAndWait(video, {}, dir + "/out.mkv");
    ASSERT_TRUE(log.finished) << (log.error && *log.error ? log.error->value().toStdString() : "");
    EXPECT_FALSE(QFileInfo::exists(dir + "/probed"));
    // A record made without a probe still exports, probing once itself.
    ExportLog unprobed = exportAndWait(videoAt(source), {}, dir + "/out2.mkv");
    // videoAt leaves the layout unset, so this export runs the script's probe; only the file's
    // existence is checked.
    EXPECT_TRUE(QFileInfo::exists(dir + "/probed"));
}

// The owner's last handle may go inside the job's own ending report: nothing follows it, nothing breaks.
namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    // A timeout, crash or non-zero exit marks the test failed and gives empty output.
    if (!p.waitForFinished(kPatientMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// 40 s of picture and sound with sparse subtitle streams: SubRip events 14 s apart, and one ASS event as
// long as most of the video.
QString sparseSubtitleSource(const QString& dir) {
    writeFile(dir + "/sparse.srt", "1\n00:00:01,000 --> 00:00:02,000\nfonte um\n\n"
                                   "2\n00:00:16,000 --> 00:00:17,000\nfonte dois\n\n"
                                   "3\n00:00:36,000 --> 00:00:37,000\nfonte tres\n");
    writeFile(dir + "/long.ass", "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n[V4+ Styles]\n"
                                 "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
                                 "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
                                 "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
                                 "Style: Default,DejaVu Sans,20,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,"
                                 "0,0,1,1,0,8,10,10,10,1\n\n[Events]\n"
                                 "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                                 "Dialogue: 0,0:00:00.50,0:00:38.00,Default,,0,0,0,,longa\n");
    const QString path = dir + "/sparse.mkv";
    // Ten pictures a second with a key picture every 20, and the two subtitle files copied as they
    // are: three SubRip cues 14 s apart and one ASS event from 0.5 s to 38 s.
    run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=black:size=320x240:rate=10:duration=40", "-f", "lavfi",
                   "-i", "sine=f=440:duration=40", "-i", dir + "/sparse.srt", "-i", dir + "/long.ass", "-map", "0", "-map",
                   "1", "-map", "2", "-map", "3", "-c:v", "libx264", "-preset", "ultrafast", "-g", "20", "-c:a", "aac",
                   "-c:s", "copy", path});
    return path;
}

struct SubtitlePlacement {
    double time = 0;    // the packet's time
    double picture = 0; // the time of the last picture before it in the file
};

// Each subtitle packet of a file against the picture stored just before it.
QList<SubtitlePlacement> subtitlePlacements(const QString& path) {
    // Every packet with its type, times, size and byte position in the file.
    const QJsonArray packets = QJsonDocument::fromJson(run("ffprobe", {"-v", "error", "-show_entries",
                                                                       "packet=codec_type,pts_time,dts_time,pos,size", "-of",
                                                                       "json", "-show_packets", path})
                                                           .toUtf8())
                                   .object()["packets"]
                                   .toArray();
    QList<std::pair<qint64, double>> pictures; // (position, time)
    QList<std::pair<qint64, double>> subtitles;
    for (const QJsonValue& p : packets) {
        const qint64 pos = p["pos"].toString().toLongLong();
        // Pictures take their decoding time, the order in which they are stored.
        if (p["codec_type"] == "video") pictures.append({pos, p["dts_time"].toString().toDouble()});
        // MP4 timed text closes each cue with an empty sample (two bytes), stored when the next one comes: no caption.
        if (p["codec_type"] == "subtitle" && p["size"].toString().toInt() > 2)
            subtitles.append({pos, p["pts_time"].toString().toDouble()});
    }
    std::sort(pictures.begin(), pictures.end());
    QList<SubtitlePlacement> out;
    for (const auto& [pos, time] : subtitles) {
        // Finds the first picture at or after the packet's position; -1e300 sorts below any time,
        // so a picture at the same position counts as after. The one before it is the last picture
        // stored before the subtitle. Example: a subtitle at position 5000, between pictures at
        // 4000 (1.0 s) and 6000, is paired with 1.0; with no picture before it, 0.
        auto after = std::lower_bound(pictures.begin(), pictures.end(), std::pair<qint64, double>{pos, -1e300});
        out.append({time, after == pictures.begin() ? 0.0 : std::prev(after)->second});
    }
    return out;
}

struct CaptionArrival {
    double time = 0;    // the caption's start
    double picture = 0; // the latest picture the player had been given when the caption came
    double gap = -1;    // how far a gap had moved the caption's pad on before it came; -1: none
};

// Plays a file through GStreamer's demuxer in one streaming thread, as a player reads it: what reached the
// subtitle pad `pad` and when, against the pictures.
QList<CaptionArrival> streamedCaptions(const QString& path, const QString& demuxer, const QString& pad) {
    // Two fakesinks log each buffer they get: pic for video_0 and cap for the subtitle pad. With
    // silent=false and -v, each buffer shows as a last-message line.
    const QString log = run("gst-launch-1.0", {"-v", "filesrc", "location=" + path, "!", demuxer, "name=d", "d.video_0",
                                               "!", "fakesink", "name=pic", "silent=false", "async=false", "d." + pad, "!",
                                               "fakesink", "name=cap", "silent=false", "async=false"});
    // The presentation time of each buffer as h:mm:ss.fraction, and which sink got it.
    static const QRegularExpression chain(
        QStringLiteral("GstFakeSink:(pic|cap): last-message = chain .* pts: (\\d+):(\\d+):([\\d.]+),"));
    // A gap event on the caption pad, with its timestamp in nanoseconds.
    static const QRegularExpression gap(
        QStringLiteral("GstFakeSink:cap: last-message = event .*type: gap .*timestamp=\\(guint64\\)(\\d+)"));
    QList<CaptionArrival> out;
    double picture = 0, gapAt = -1;
    for (const QString& line : log.split('\n')) {
        if (const auto m = chain.match(line); m.hasMatch()) {
            // Example: 0:00:02.500 gives 0*3600 + 0*60 + 2.5 = 2.5 s.
            const double t = m.captured(2).toInt() * 3600 + m.captured(3).toInt() * 60 + m.captured(4).toDouble();
            // Keeps the latest picture time seen so far, which is what a caption is paired with
            // when it arrives.
            if (m.captured(1) == "pic") picture = std::max(picture, t);
            else out.append({t, picture, gapAt});
        } else if (const auto g = gap.match(line); g.hasMatch()) {
            gapAt = std::max(gapAt, g.captured(1).toDouble() / 1e9);
        }
    }
    return out;
}

// Caption i runs from 0.5 + 2i s to 2 + 2i s, so 19 of them end at 38 s, within the 40 s source.
SubtitleGroup everyTwoSeconds(int count) {
    SubtitleGroup g = group("Faixa", QStringLiteral("pt"), "x");
    g.document.events.clear();
    for (int i = 0; i < count; ++i)
        g.document.events.append(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(500 + 2000 * i),
                                               Duration::fromMilliseconds(2000 + 2000 * i), std::nullopt, std::nullopt,
                                               SubtitleText::plain(QStringLiteral("legenda %1").arg(i))));
    return g;
}

} // namespace

// A streaming player drops a caption that reaches it well after the picture of its time: every subtitle
// packet sits in the file beside the picture of its time, however sparse the source's own streams are.
TEST(ExportRun, CaptionsSitBesideThePictureOfTheirTime) {
    const QString dir = scratchFolder("interleave");
    VideoMetadata video = probedVideo(sparseSubtitleSource(dir));
    // The 40 s length is what the export sizes its interleaving window from.
    video.duration = MediaTime::fromSeconds(40); // as the import records it
    auto stream = ExportMux::writeSubtitleStreamFile(video, everyTwoSeconds(19));
    ASSERT_TRUE(stream);
    struct Case {
        const char* name;
        const char* demuxer;
    };
    for (const Case c : {Case{"out.mkv", "matroskademux"}, Case{"out.mp4", "qtdemux"}, Case{"out.mov", "qtdemux"}}) {
        SCOPED_TRACE(c.name);
        const QString out = dir + "/" + c.name;
        ExportLog log = exportAndWait(video, {*stream}, out, {dejaVu});
        ASSERT_TRUE(log.finished) << (log.error && *log.error ? log.error->value().toStdString() : "");
        const QList<SubtitlePlacement> placements = subtitlePlacements(out);
        // The source's three SubRip packets and one ASS packet, plus the 19 captions.
        EXPECT_EQ(placements.size(), 3 + 1 + 19);
        for (const SubtitlePlacement& p : placements)
            EXPECT_NEAR(p.picture, p.time, 0.5) << "the subtitle packet at " << p.time << " s sits beside the picture at "
                                                << p.picture << " s";
        // subtitle_2 is the third subtitle pad: the group's, after the source's two.
        const QList<CaptionArrival> captions = streamedCaptions(out, c.demuxer, "subtitle_2");
        ASSERT_EQ(captions.size(), 19);
        for (int i = 0; i < captions.size(); ++i) {
            EXPECT_NEAR(captions[i].time, 0.5 + 2 * i, 0.01);
            EXPECT_NEAR(captions[i].picture, captions[i].time, 0.5)
                << "the caption at " << captions[i].time << " s reached the player with the picture at "
                << captions[i].picture << " s";
            EXPECT_LT(captions[i].gap, captions[i].time + 0.5)
                << "the caption at " << captions[i].time << " s came after its stream had been moved on to " << captions[i].gap << " s";
        }
    }
}

// The first argument is the source's size in bytes, the second its length in seconds. The cases
// agree with a window equal to the seconds that 256 MiB of the source spans, capped at the whole
// length, plus one, and never under 10. For example, 4096 MiB over 7200 s spans 450 s and gives
// 451, and 64000 MiB over 600 s spans 2.4 s and gives 10. A zero size or a NaN length gives no
// window.
TEST(ExportArguments, TheInterleavingWindowHoldsTheWholeOfASmallSourceAndABudgetOfALargeOne) {
    EXPECT_EQ(ExportMux::interleaveSeconds(50 * 1024 * 1024, 40), 41);
    EXPECT_EQ(ExportMux::interleaveSeconds(256ll * 1024 * 1024, 3600), 3601);
    EXPECT_EQ(ExportMux::interleaveSeconds(4096ll * 1024 * 1024, 7200), 451); // a sixteenth of it
    EXPECT_EQ(ExportMux::interleaveSeconds(64000ll * 1024 * 1024, 600), 10);   // never less than ffmpeg's own
    EXPECT_FALSE(ExportMux::interleaveSeconds(0, 40));
    EXPECT_FALSE(ExportMux::interleaveSeconds(1000, std::numeric_limits<double>::quiet_NaN()));
}

// A camera-style MOV with 16-bit PCM sound. MP4 is refused with MKV or MOV proposed, and both of
// those keep the PCM as it is.
TEST(ExportRun, ACameraMovWithPcmSoundExportsToEachTypeItsRefusalNames) {
    const QString dir = scratchFolder("pcm");
    const QString source = dir + "/camera.mov";
    run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=1", "-f", "lavfi", "-i", "sine=d=1",
                   "-c:v", "libx264", "-c:a", "pcm_s16le", source});
    const VideoMetadata video = probedVideo(source);
    auto one = ExportMux::writeSubtitleStreamFile(video, group("Faixa", QStringLiteral("pt"), "Oi"));
    ASSERT_TRUE(one);
    ExportLog refused = exportAndWait(video, {*one}, dir + "/out.mp4");
    ASSERT_TRUE(refused.error && *refused.error);
    EXPECT_TRUE((*refused.error)->endsWith("Exporte em MKV ou MOV.")) << (*refused.error)->toStdString();
    for (const QString& name : {QStringLiteral("out.mkv"), QStringLiteral("out.mov")}) {
        ExportLog log = exportAndWait(video, {*one}, dir + "/" + name);
        ASSERT_TRUE(log.finished) << name.toStdString() << ": "
                                  << (log.error && *log.error ? log.error->value().toStdString() : "");
        const QJsonArray audio = streamsOfType(probeStreams(dir + "/" + name), "audio");
        ASSERT_EQ(audio.size(), 1) << name.toStdString();
        EXPECT_EQ(audio[0]["codec_name"].toString(), "pcm_s16le") << name.toStdString();
    }
}

namespace {

// The checksum of each picture ffmpeg decodes from a file's video, in the order it shows them.
QStringList pictureChecksums(const QString& path) {
    QStringList sums;
    for (const QString& line : run("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", "-"}).split('\n'))
        if (!line.isEmpty() && !line.startsWith('#')) sums << line.section(',', 5).trimmed();
    return sums;
}

} // namespace

TEST(ExportRun, AnXvidAviWithBFramesExportsToEveryTypeWithItsPicturesInOrder) {
    // Xvid with B-frames and MP3 in AVI, as old cameras and downloads have it: no presentation times.
    const QString dir = scratchFolder("xvid");
    const QString source = dir + "/camera.avi";
    // Two B-frames between references, in AVI, which stores no presentation times.
    run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=2", "-f", "lavfi", "-i", "sine=d=2",
                   "-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2", "-c:a", "libmp3lame", source});
    const QStringList pictures = pictureChecksums(source);
    // 25 pictures a second for 2 s.
    ASSERT_EQ(pictures.size(), 50);
    const VideoMetadata video = probedVideo(source);
    auto one = ExportMux::writeSubtitleStreamFile(video, group("Faixa", QStringLiteral("pt"), "Oi"));
    ASSERT_TRUE(one);
    for (const QString& name : {QStringLiteral("out.mkv"), QStringLiteral("out.mp4"), QStringLiteral("out.mov")}) {
        ExportLog log = exportAndWait(video, {*one}, dir + "/" + name);
        ASSERT_TRUE(log.finished) << name.toStdString() << ": "
                                  << (log.error && *log.error ? log.error->value().toStdString() : "");
        // The same checksums in the same order: every picture survives the export and none is
        // shown out of order.
        EXPECT_EQ(pictureChecksums(dir + "/" + name), pictures) << name.toStdString();
        EXPECT_EQ(streamsOfType(probeStreams(dir + "/" + name), "audio").size(), 1) << name.toStdString();
    }
}

// Players show at first the subtitle stream marked to be shown: a group is, in every container, unless
// a stream the source brings already is. ffmpeg marks the first of a kind only when there are two.
TEST(ExportRun, TheFirstGroupIsShownAtFirstUnlessASourceStreamIs) {
    const QString dir = scratchFolder("shownatfirst");
    const QString plain = dir + "/plain.mkv";
    run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1", "-c:v", "libx264", "-preset",
                   "ultrafast", plain});
    struct Case {
        QString source;
        QString out;
        int groups;
        std::vector<int> shown; // each subtitle stream of the export: marked to be shown
    };
    // In own.mkv the first of multi.mkv's subtitle streams is already marked, so the group is not;
    // with two groups only the first is marked.
    const std::vector<Case> cases{
        {plain, "one.mkv", 1, {1}},
        {plain, "two.mkv", 2, {1, 0}},
        {plain, "one.mp4", 1, {1}},
        {mediaFixture("multi.mkv"), "own.mkv", 1, {1, 0, 0}}, // the source's first is marked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out.toStdString());
        const VideoMetadata video = probedVideo(c.source);
        QList<ExportSubtitleStream> groups;
        for (int i = 0; i < c.groups; ++i) {
            auto stream = ExportMux::writeSubtitleStreamFile(video, group(QStringLiteral("Faixa %1").arg(i), QStringLiteral("pt"), "Oi"));
            ASSERT_TRUE(stream);
            groups.append(*stream);
        }
        ExportLog log = exportAndWait(video, groups, dir + "/" + c.out);
        ASSERT_TRUE(log.finished) << (log.error && *log.error ? log.error->value().toStdString() : "");
        std::vector<int> shown;
        for (const QJsonValue& s : streamsOfType(probeStreams(dir + "/" + c.out), "subtitle"))
            shown.push_back(s["disposition"]["default"].toInt());
        EXPECT_EQ(shown, c.shown);
    }
}

// Each case ends its own way (finished, refused or failed), and the slot for that end drops the
// only handle. The job must then be destroyed with no further report: started and the one end,
// nothing else.
TEST(ExportJobLifetime, AnOwnerMayDropTheJobInsideItsEndingReport) {
    const QString source = mediaFixture("short.mp4");
    const VideoMetadata video = videoAt(source);
    auto one = ExportMux::writeSubtitleStreamFile(video, group("Faixa", QStringLiteral("pt"), "Oi"));
    ASSERT_TRUE(one);
    const QString dir = scratchFolder("drop-inside");
    struct Case {
        const char* name;
        VideoMetadata video;
        QString output;
        std::string ending;
    };
    const std::vector<Case> cases{{"finished", video, dir + "/out.mkv", "finished"},
                                  {"refused", video, dir + "/out.webm", "error"},
                                  {"failed", videoAt(dir + "/missing.mkv"), dir + "/x.mkv", "error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> events;
        bool destroyed = false;
        auto job = ExportMux::exportWithSubtitles(c.video, {*one}, c.output, {});
        QObject::connect(job.get(), &QObject::destroyed, [&] { destroyed = true; });
        QObject::connect(job.get(), &ExportJob::started, [&] { events.push_back("started"); });
        QObject::connect(job.get(), &ExportJob::finished, [&] {
            events.push_back("finished");
            // Drops the job while its own finished signal is being delivered.
            job.reset();
        });
        QObject::connect(job.get(), &ExportJob::error, [&] {
            events.push_back("error");
            job.reset();
        });
        QDeadlineTimer deadline(kPatientMs);
        while (!destroyed && !deadline.hasExpired()) QTest::qWait(20);
        // Lets the pool's work finish and the queued events run, so any report still on its way
        // after the reset would land in events before the check.
        mediaThreadPool()->waitForDone();
        QCoreApplication::processEvents();
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(events, (std::vector<std::string>{"started", c.ending}));
    }
}

// Run in a child process by the test below: the process quits while the exports' queued reports are
// still waiting and nothing else holds the jobs.
TEST(ExportJobLifetime, DISABLED_QuitsWithReportsWaiting) {
    // Three jobs end three ways: finish, refusal and failure. After waitForDone their reports are
    // queued but not yet delivered, and the handles are dropped before the process quits.
    const QString source = mediaFixture("short.mp4");
    const VideoMetadata video = videoAt(source);
    auto one = ExportMux::writeSubtitleStreamFile(video, group("Faixa", QStringLiteral("pt"), "Oi"));
    ASSERT_TRUE(one);
    const QString dir = scratchFolder("quit-export");
    auto finished = ExportMux::exportWithSubtitles(video, {*one}, dir + "/out.mkv", {});
    auto refused = ExportMux::exportWithSubtitles(video, {*one}, dir + "/out.webm", {});
    auto failed = ExportMux::exportWithSubtitles(videoAt(dir + "/missing.mkv"), {*one}, dir + "/x.mkv", {});
    mediaThreadPool()->waitForDone();
    finished.reset();
    refused.reset();
    failed.reset();
}

// Runs the disabled test above in a child process and expects it to quit cleanly.
TEST(ExportJobLifetime, QuittingWithReportsWaitingEndsTheProcess) { test::expectDisabledTestQuitsCleanly(QStringLiteral("ExportJobLifetime.DISABLED_QuitsWithReportsWaiting")); }
