/*
 * Runs ffmpeg and ffprobe through MediaToolService's three runners (synchronous by tool,
 * asynchronous by path, and time-limited), mostly against short shell scripts that writeFakeTool
 * writes and ToolOverride puts in place of the tool. The tests check what a failure carries
 * (domain, exit code, the chosen error line, whether the output could be read), that heavy error
 * output, cancellation and a time limit all end the child, how arguments and quiet options reach
 * it, and how a missing tool is named. The last two tests follow a failure on a path holding line
 * breaks into crash reporting and search what is sent for any piece of that path.
 */
#include "MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "foundation/CrashReporter.h"
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/LoopbackServer.h"
#include "foundation/SchedulingPolicy.h"
#include "media/MediaToolService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

#include <csignal>
#include <sched.h>
#include <stop_token>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// The three entry points that the failure and output tests run the same script through.
enum class Runner { sync, async, timed };

// Runs the script through the chosen entry point with no arguments. Only the sync case needs a
// ToolOverride, because runToolSync looks its program up by MediaTool; the other two take the path
// directly and name the tool ffprobe, which is the domain their failure cases expect. The timed
// case drops options and gives a 60 s limit.
MediaResult<QByteArray> runWith(Runner runner, const QString& fake, const ToolRunOptions& options = {}) {
    switch (runner) {
    case Runner::sync: {
        // The override lives only inside this case's braces, so it is undone as soon as the result
        // is returned.
        ToolOverride override(MediaTool::ffmpeg, fake);
        return MediaToolService::runToolSync(MediaTool::ffmpeg, {}, options);
    }
    case Runner::async:
        return MediaToolService::runProcess(fake, QStringLiteral("ffprobe"), {}, options);
    case Runner::timed:
        return MediaToolService::runToolWithTimeout(fake, QStringLiteral("ffprobe"), {}, 60);
    }
    return {};
}

} // namespace

// Exit code 3 must reach ToolError under every runner. Only the text differs: readable standard
// error becomes the description, while output the runner cannot read as text sets unreadableOutput
// and leaves a fallback, localized for the sync runner and a fixed English phrase for the other
// two. No output at all gives an empty description.
TEST(ToolRunner, FailureCarriesDomainCodeAndErrorOutput) {
    struct Case {
        const char* script;
        Runner runner;
        QString domain;
        QString description;
        // Defaults to false so the readable cases need not spell it out.
        bool unreadable = false;
    };
    // The sync fallback goes through localization, so the expectation is built with the same call
    // instead of being written as a literal.
    const QString unknownSync = localized(QStringLiteral("Erro desconhecido"));
    const Case cases[] = {
        {"echo boom >&2; exit 3", Runner::sync, "ffmpeg", "boom"},
        {"echo boom >&2; exit 3", Runner::async, "ffprobe", "boom"},
        {"echo boom >&2; exit 3", Runner::timed, "ffprobe", "boom"},
        {"printf '\\377\\376' >&2; exit 3", Runner::sync, "ffmpeg", unknownSync, true},
        {"printf '\\377\\376' >&2; exit 3", Runner::async, "ffprobe", "Unknown ffmpeg error", true},
        {"printf '\\377\\376' >&2; exit 3", Runner::timed, "ffprobe", "Unknown ffmpeg error", true},
        {"exit 3", Runner::sync, "ffmpeg", ""},
        {"exit 3", Runner::timed, "ffprobe", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // The counter gives each case its own script name (fail0, fail1, …), so no case runs
        // another case's file.
        const QString fake = writeFakeTool(QStringLiteral("fail%1").arg(n++), QString::fromUtf8(c.script));
        auto result = runWith(c.runner, fake);
        ASSERT_FALSE(result.has_value());
        // as<ToolError>() gives null for an error of another kind, such as a launch error, so the
        // next check stops the field reads from dereferencing null.
        const ToolError* error = result.error().as<ToolError>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, c.domain);
        EXPECT_EQ(error->code, 3);
        EXPECT_EQ(error->description, c.description);
        EXPECT_EQ(error->unreadableOutput, c.unreadable);
    }
}

// With -v quiet the real ffprobe writes nothing to standard error, so the failure keeps exit code
// 1 and an empty description rather than any fallback text.
TEST(ToolRunner, RealProbeOfMissingFileFailsQuietlyWithEmptyText) {
    auto result = MediaToolService::runToolSync(MediaTool::ffprobe,
                                                {"-v", "quiet", "-print_format", "json", "/nonexistent/clip.mp4"});
    ASSERT_FALSE(result.has_value());
    const ToolError* error = result.error().as<ToolError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, "ffprobe");
    EXPECT_EQ(error->code, 1);
    EXPECT_TRUE(error->description.isEmpty());
}

// The script writes 3,000,000 bytes to standard error before its one line on standard output. A
// runner that drained only standard output would let the error pipe fill, leaving the child
// blocked on its write, so passing under all three runners shows both streams are read while the
// tool runs.
TEST(ToolRunner, LargeErrorOutputNeverBlocksTheChild) {
    const QString fake = writeFakeTool("chatty", "head -c 3000000 /dev/zero | tr '\\0' x >&2; echo ok");
    for (Runner runner : {Runner::sync, Runner::async, Runner::timed}) {
        auto result = runWith(runner, fake);
        ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
        EXPECT_EQ(*result, "ok\n");
    }
}

// The script records its own id, ignores SIGTERM and then execs sleep, so the recorded id is the
// sleeping process and a terminate cannot end it; only the kill after the grace period can.
TEST(ToolRunner, TimeLimitKillsAToolThatIgnoresTerminate) {
    const QString pidFile = QDir(scratchFolder("timeout")).filePath("pid");
    const QString fake = writeFakeTool("stubborn", QStringLiteral("echo $$ > '%1'; trap '' TERM; exec sleep 60").arg(pidFile));
    const auto grace = MediaToolService::killGracePeriod();
    // A 300 ms grace period keeps the test close to its 3 s limit. The old value is restored right
    // after the call, before any assertion could return early and leave it changed.
    MediaToolService::setKillGracePeriod(std::chrono::milliseconds(300));
    auto result = MediaToolService::runToolWithTimeout(fake, "ffmpeg", {}, 3.0);
    MediaToolService::setKillGracePeriod(grace);
    ASSERT_FALSE(result.has_value());
    const auto* error = result.error().as<MediaToolProcessError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, MediaToolProcessError::Kind::timedOut);
    // The expected text comes from the same factory, so the check does not depend on the localized
    // wording.
    EXPECT_EQ(result.error().description(), MediaToolProcessError::timedOut("ffmpeg", 3).description());
    // The call returns only once the tool is gone.
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const pid_t pid = f.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    // Signal 0 only tests whether the process exists; a non-zero return means the id no longer
    // names a live process, so the runner waited for the kill to take effect.
    EXPECT_NE(::kill(pid, 0), 0);
}

// 2.9 s is shown as 2, not 3: the seconds are cut to a whole number, not rounded.
TEST(ToolRunner, TimedOutDescriptionDropsTheFraction) {
    const auto timedOutText = [](const char* tool, const char* whole) {
        return localizedFormat(QStringLiteral("O %@ demorou demais e foi interrompido após %@ s."), {QString(tool), QString(whole)});
    };
    EXPECT_EQ(MediaToolProcessError::timedOut("ffmpeg", 2.9).description(), timedOutText("ffmpeg", "2"));
    EXPECT_EQ(MediaToolProcessError::timedOut("ffprobe", 10).description(), timedOutText("ffprobe", "10"));
}

// A 5 s limit is far above what echo needs, so the limit must neither cut the run short nor lose
// its output, trailing newline included.
TEST(ToolRunner, FastToolUnderShortLimitReturnsItsOutput) {
    const QString fake = writeFakeTool("quick", "echo done");
    auto result = MediaToolService::runToolWithTimeout(fake, "ffmpeg", {}, 5.0);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "done\n");
}

// Each argument is printed inside brackets, so a split at the space or any shell handling of
// $(id), the quotes or the semicolon would show as extra or changed brackets. The final read
// checks standard input: had it held data, the script would print one more word.
TEST(ToolRunner, ArgumentsReachTheToolUnsplitAndUnquoted) {
    const QString fake = writeFakeTool("echoargs", "for a in \"$@\"; do printf '[%s]' \"$a\"; done; if read x; then echo stdin-had-data; fi");
    auto result = MediaToolService::runProcess(fake, "ffmpeg", {"a b", "$(id)", "'q'", ";ls"});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "[a b][$(id)]['q'][;ls]"); // standard input is the null device
}

// The stop is requested from the standard output callback, after the script prints its first line,
// so cancellation arrives while sleep 60 runs; the run must end as a cancellation, neither waiting
// out the sleep nor reporting a tool failure.
TEST(ToolRunner, CancellingTerminatesTheRunningTool) {
    std::stop_source source;
    const QString fake = writeFakeTool("waiter", "echo started; exec sleep 60");
    ToolRunOptions options;
    options.stop = source.get_token();
    options.onStandardOutput = [&](const QByteArray&) { source.request_stop(); };
    auto result = MediaToolService::runProcess(fake, "ffmpeg", {}, options);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().isCancellation());
}

// A tool is background work whichever thread starts it: it does not take its policy from that thread.
TEST(ToolRunner, AToolRunsAsABatchProcessWhateverThePolicyOfTheThreadThatStartsIt) {
    // The policy is the 41st field of the process's stat line; the name before it is in parentheses.
    const QString fake = writeFakeTool("policy", "sed 's/.*) //' /proc/$$/stat | cut -d' ' -f39");
    // Both a normal and a batch starting thread are tried, so a pass cannot come from the tool
    // simply inheriting batch from its starter.
    for (const SchedulingPolicy starter : {SchedulingPolicy::normal, SchedulingPolicy::batch}) {
        SCOPED_TRACE(int(starter));
        const SchedulingPolicyScope scope(starter);
        auto result = MediaToolService::runProcess(fake, "ffmpeg", {});
        ASSERT_TRUE(result.has_value());
        // sed removes everything through ") ", which drops the first two fields (the id and the
        // parenthesized name), so field 39 of what remains is field 41. It must be SCHED_BATCH for
        // either starter.
        EXPECT_EQ(result->trimmed().toInt(), SCHED_BATCH);
    }
}

// A folder passed as the program cannot be started, which must surface as a LaunchError rather
// than as a ToolError with an exit code.
TEST(ToolRunner, LaunchFailureIsNotAToolFailure) {
    auto result = MediaToolService::runProcess(scratchFolder("not-a-program"), "ffmpeg", {});
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().as<LaunchError>(), nullptr);
}

// A path into an empty scratch folder makes the tool missing. The override ends with each
// iteration, which the checks before each round and after the loop confirm by finding no missing
// tool.
TEST(ToolRunner, AMissingToolFailsEachRunWithHowToInstallIt) {
    const QString video = mediaFixture("short.mp4");
    for (const MediaTool tool : {MediaTool::ffmpeg, MediaTool::ffprobe}) {
        SCOPED_TRACE(toolName(tool).toStdString());
        EXPECT_FALSE(MediaToolService::missingTool().has_value());
        ToolOverride gone(tool, scratchFolder("no-tools") + "/" + toolName(tool));
        // The process goes on: the path is given back and the tool is named as missing.
        EXPECT_EQ(MediaToolService::toolPath(tool), scratchFolder("no-tools") + "/" + toolName(tool));
        ASSERT_EQ(MediaToolService::missingTool(), tool);
        const QString message = MediaToolService::missingToolMessage(tool);
        EXPECT_TRUE(message.contains(toolName(tool))) << message.toStdString();
        EXPECT_TRUE(message.contains("apt install ffmpeg")) << message.toStdString();

        // Every kind of run fails with that text instead of a bare launch error.
        const auto sync = MediaToolService::runToolSync(tool, {"-version"});
        ASSERT_FALSE(sync.has_value());
        ASSERT_NE(sync.error().as<LaunchError>(), nullptr);
        EXPECT_EQ(sync.error().description(), message);
        const auto probed = MediaToolService::probe(video);
        const auto duration = MediaToolService::probeDuration(video);
        // The outcomes below show extraction needs only ffmpeg and probing only ffprobe: with
        // ffprobe gone extraction still succeeds, and with ffmpeg gone the probe does.
        const auto extracted = MediaToolService::extractSubtitleStream(video, 2, "srt");
        if (tool == MediaTool::ffprobe) {
            ASSERT_FALSE(probed.has_value());
            EXPECT_EQ(probed.error().description(), message);
            ASSERT_FALSE(duration.has_value());
            EXPECT_EQ(duration.error().description(), message);
            EXPECT_TRUE(extracted.has_value());
        } else {
            EXPECT_TRUE(probed.has_value());
            ASSERT_FALSE(extracted.has_value());
            EXPECT_EQ(extracted.error().description(), message);
        }
    }
    EXPECT_FALSE(MediaToolService::missingTool().has_value());
}

TEST(ToolRunner, ToolsRunWithoutBannerAndOnlyErrors) {
    // A tool takes the quiet options first, unless the caller chose a level itself.
    const QString folder = scratchFolder("quiet");
    const QString fake = QDir(folder).filePath("ffmpeg");
    // The script echoes its arguments, so its output is exactly the argument list the runner
    // passed.
    ASSERT_TRUE(writeFile(fake, "#!/bin/sh\necho \"$@\"\n"));
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ToolOverride override(MediaTool::ffmpeg, fake);
    auto plain = MediaToolService::runToolSync(MediaTool::ffmpeg, {"-i", "in.mkv", "out.mp4"});
    ASSERT_TRUE(plain) << plain.error().description().toStdString();
    // -hide_banner -v error are put in front of the caller's arguments.
    EXPECT_EQ(*plain, "-hide_banner -v error -i in.mkv out.mp4\n");
    auto chosen = MediaToolService::runProcess(fake, "ffmpeg", {"-v", "quiet", "-i", "in.mkv"});
    ASSERT_TRUE(chosen);
    // The caller already chose -v, so only -hide_banner is added and the caller's level stands.
    EXPECT_EQ(*chosen, "-hide_banner -v quiet -i in.mkv\n");
    // A list that already has -hide_banner and a level under the long name -loglevel is returned
    // unchanged.
    EXPECT_EQ(MediaToolService::quietArguments({"-hide_banner", "-loglevel", "info"}),
              QStringList({"-hide_banner", "-loglevel", "info"}));
}

TEST(ToolRunner, FailureShowsTheMeaningfulLineAfterASentenceOfOurs) {
    // A version header with indented build lines, none of which may be chosen as the error line.
    const QString banner = QStringLiteral(
        "ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers\n"
        "  built with gcc 12 (Debian 12.2.0-14)\n"
        "  configuration: --prefix=/usr --extra-version=0+deb12u1 --toolchain=hardened\n"
        "  libavutil      57. 28.100 / 57. 28.100\n"
        "  libavcodec     59. 37.100 / 59. 37.100\n");
    struct Case {
        QString output;
        QString line;
    };
    // The cases fix the choice: a bracketed "[name @ address]" prefix is dropped from the kept
    // line, a trailing "Conversion failed!", hint or "pipe:1" line loses to the line before it, a
    // lone "Conversion failed!" is kept, and banner-only or empty output gives an empty string.
    const Case cases[] = {
        {banner + "/home/ana/x.mkv: No such file or directory\n", "/home/ana/x.mkv: No such file or directory"},
        {banner + "[libx264 @ 0x55d0c0ffee00] width not divisible by 2 (161x120)\n"
                  "Error initializing output stream 0:0 -- Error while opening encoder\nConversion failed!\n",
         "Error initializing output stream 0:0 -- Error while opening encoder"},
        {"[NULL @ 0x5563] Requested output format 'unknown' is not a suitable output format\npipe:1: Invalid argument\n",
         "Requested output format 'unknown' is not a suitable output format"},
        {"Stream map '0:5' matches no streams.\nTo ignore this, add a trailing '?' to the map.\n",
         "Stream map '0:5' matches no streams."},
        {"Conversion failed!\n", "Conversion failed!"},
        {banner, ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MediaToolService::meaningfulErrorLine(c.output), c.line) << c.output.toStdString();

    // The real tool: one line of its own, no banner, introduced by our sentence.
    auto result = MediaToolService::runToolSync(MediaTool::ffmpeg, {"-i", "/nonexistent/clip.mp4", "-f", "null", "-"});
    ASSERT_FALSE(result);
    const ToolError* error = result.error().as<ToolError>();
    ASSERT_NE(error, nullptr);
    // With the real ffmpeg the kept line is the missing file's own message; the full description
    // wraps it in the localized sentence that names the tool.
    EXPECT_EQ(error->description, "/nonexistent/clip.mp4: No such file or directory");
    EXPECT_EQ(result.error().description(),
              localizedFormat(QStringLiteral("O %@ não conseguiu processar o arquivo: %@"),
                              {QStringLiteral("ffmpeg"), error->description}));
    // An empty description falls back to a sentence giving the tool and its exit code.
    EXPECT_EQ(MediaError(ToolError{"ffprobe", 1, ""}).description(),
              localizedFormat(QStringLiteral("O %@ terminou com um erro (código %@)."), {QStringLiteral("ffprobe"), "1"}));
}

// ffprobe names the file it could not read, line breaks in its name and all: the reason a failure
// gives keeps the path whole, so that the crash reports' scrubber sees where it starts, and what a
// report of it sends holds no piece of the name.
TEST(ToolRunner, AFailureKeepsAPathWithALineBreakWhole) {
    // Each name holds a different kind of line break: a lone LF, CR LF, and two LFs in a row.
    const QStringList folders{QStringLiteral("Cliente\nConfidencial"), QStringLiteral("Cliente\r\nSigiloso"),
                              QStringLiteral("Linha\n\nDupla")};
    // Splitting on slashes and line breaks gives every fragment of the name, so the checks below
    // catch any piece left after scrubbing, not only the whole path.
    static const QRegularExpression pieces(QStringLiteral("[/\\r\\n]+"));
    int round = 0;
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        const QString path = QDir(scratchFolder(QStringLiteral("broken-name-%1").arg(++round)))
                                 .filePath(folder + QStringLiteral("/entrevista privada.mp4"));
        ASSERT_TRUE(writeFile(path, "this is not a video"));
        const auto probed = MediaToolService::probe(path);
        ASSERT_FALSE(probed);
        const ToolError* error = probed.error().as<ToolError>();
        ASSERT_NE(error, nullptr) << probed.error().description().toStdString();
        // The description must hold the absolute path with its line breaks intact, followed by
        // ffprobe's reason.
        EXPECT_EQ(error->description.toStdString(),
                  (QFileInfo(path).absoluteFilePath() + QStringLiteral(": Invalid data found when processing input")).toStdString());

        CrashEvent event;
        event.exceptions << CrashException{QStringLiteral("ToolError"), error->description};
        event.message = probed.error().description();
        // The event goes through beforeSend as a report would; an event must come back, and
        // neither its exception value nor its message may hold any piece of the name.
        const auto sent = CrashReporting::beforeSend(event);
        ASSERT_TRUE(sent);
        for (const QString& piece : (folder + QStringLiteral("/entrevista privada.mp4")).split(pieces, Qt::SkipEmptyParts)) {
            EXPECT_FALSE(sent->exceptions[0].value->contains(piece)) << sent->exceptions[0].value->toStdString();
            EXPECT_FALSE(sent->message->contains(piece)) << sent->message->toStdString();
        }
    }
}

// The same failure, reported as a failed import reports it: the crash reports know the name from the
// tool's run alone, so that a report of the last line of its output, which starts inside the path,
// sends no piece of the name, whole or cut.
TEST(ToolRunner, AFailedRunOnANameWithALineBreakSendsNoPieceOfItInAReport) {
    // Each name puts its line break inside the folder part, so the last line of the failure text
    // starts partway through the path.
    const QStringList userParts{QStringLiteral("Cliente\nConfidencial/entrevista.mp4"),
                                QStringLiteral("Cliente\r\nSigiloso/gravação.mp4"),
                                QStringLiteral("Projeto\n\nReservado/x-entrevista.mp4")};
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    static const QRegularExpression pieces(QStringLiteral("[/\\r\\n]+"));
    int round = 0;
    for (const QString& userPart : userParts) {
        SCOPED_TRACE(userPart.toStdString());
        const QString path = QDir(scratchFolder(QStringLiteral("reported-name-%1").arg(++round))).filePath(userPart);
        ASSERT_TRUE(writeFile(path, "this is not a video"));
        const auto probed = MediaToolService::probe(path);
        ASSERT_FALSE(probed);
        const QString output = probed.error().description();
        // The last line holds only the tail of the name and the reason; the next assertion makes
        // sure a break was there to cut at.
        const QString lastLine = output.split(lineBreaks, Qt::SkipEmptyParts).last();
        ASSERT_NE(lastLine, output) << "the name holds no line break";

        // The reporter sends to a loopback server so the test can search exactly what was sent.
        LoopbackServer server;
        ASSERT_TRUE(server.listen());
        CrashReporter reporter;
        ASSERT_TRUE(reporter.start(CrashReporting::configureOptions(server.url())));
        Logger logger(nullptr, &reporter);
        // Both reports carry only a cut tail of the name, one as an exception value with the full
        // output beside it and one inside a plain message.
        logger.error(QStringLiteral("Error on file import:"), LoggedError{"ToolError", lastLine, output});
        logger.error(QStringLiteral("Could not open ") + lastLine);
        // Waiting for both events makes the search below see everything that was sent, not a
        // partial set.
        ASSERT_TRUE(server.waitForEvents(2));
        // Every piece of the name found in the sent events is reported as a failure, along with
        // where it was seen.
        for (const QString& sighting : server.sightingsOf(userPart.split(pieces, Qt::SkipEmptyParts)))
            ADD_FAILURE() << sighting.toStdString();
    }
}
