/*
 * Tests the logger by pairing it with a recording sink and a crash reporter that posts to a local
 * HTTP server, then checks both the formatted lines the sink receives and the JSON events the
 * server records. The C functions openlog, syslog and __syslog_chk are defined in this program, so
 * the shared logger's calls land in an in-process record guarded by a mutex. Each fixture test
 * starts the server before the reporter, because the reporter is configured with the server's URL.
 * Reports are awaited by running the event loop in waitForEvents rather than by sleeping.
 */
#include "foundation/AppInfo.h"
#include "foundation/CrashReporter.h"
#include "foundation/Logger.h"

#include "LoopbackServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>

#include <QMutex>

#include <cstdarg>
#include <cstdio>
#include <syslog.h>

using namespace norvelin;
using norvelin::test::LoopbackServer;

namespace {

// What this test program hands to the system log: syslog(3) and openlog(3) are replaced below, so the
// shared logger's lines can be read back (and the machine's log is left alone).
struct SystemLog {
    // Guards every field below; the replacements and the test that reads them back both lock it.
    QMutex mutex;
    // The identifier as last passed to openlog, copied; a null identifier is stored as a null
    // array.
    QByteArray ident;
    int option = 0;
    int facility = 0;
    // Each formatted line with its priority, in the order syslog was called.
    std::vector<std::pair<int, QString>> lines;
};
// A function-local static is built on first use, whichever of the replacements or the tests
// reaches it first.
SystemLog& systemLog() {
    static SystemLog log;
    return log;
}

// Formats in two passes: vsnprintf with a null buffer only measures, on a va_copy because a
// va_list can be consumed once. The second pass writes into a buffer of that size, passing size +
// 1 since QByteArray keeps room for the terminator past its size. For "%s" with "hi" the size is 2
// and 3 bytes are written. A negative size from a bad format gives an empty text.
void recordSystemLogLine(int priority, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    QByteArray text(qMax(size, 0), Qt::Uninitialized);
    std::vsnprintf(text.data(), size_t(text.size()) + 1, format, args);
    // The lock is taken only after formatting, so it covers just the append.
    QMutexLocker lock(&systemLog().mutex);
    systemLog().lines.emplace_back(priority, QString::fromUtf8(text));
}

// One write the recording sink received.
struct Line {
    int priority;
    QString text;
};

// Keeps every line handed to it, so tests can check text and priority without touching the system
// log.
class RecordingSink : public LogSink {
public:
    // Syslog priorities count down in severity, so LOG_DEBUG accepts all levels and LOG_EMERG
    // accepts only the most severe.
    bool accepts(int priority) const override { return priority <= maxPriority; }
    void write(int priority, const QString& text) override { lines.push_back({priority, text}); }
    int maxPriority = LOG_DEBUG;
    std::vector<Line> lines;
};

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Listening first gives the server a real port, which url() reads for the reporter's
        // options.
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(reporter.start(CrashReporting::configureOptions(server.url())));
    }
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    CrashReporter reporter;
    // The reporter is declared before the logger, so it is built first and outlives it.
    Logger logger{sink, &reporter};
    LoopbackServer server;
};

} // namespace

extern "C" {
// Replaces the C library's openlog for this program, so the shared logger's identifier and options
// can be checked.
void openlog(const char* ident, int option, int facility) {
    QMutexLocker lock(&systemLog().mutex);
    systemLog().ident = ident ? QByteArray(ident) : QByteArray();
    systemLog().option = option;
    systemLog().facility = facility;
}
// Replaces syslog; the variadic arguments are passed on as a va_list to the shared recorder.
void syslog(int priority, const char* format, ...) {
    va_list args;
    va_start(args, format);
    recordSystemLogLine(priority, format, args);
    va_end(args);
}
// What syslog becomes in a build with _FORTIFY_SOURCE.
void __syslog_chk(int priority, int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    recordSystemLogLine(priority, format, args);
    va_end(args);
}
}

// Only the file name after the last slash is kept, and a name without a slash stays as it is:
// "/src/.../FontLoader.cpp" becomes "FontLoader.cpp".
TEST(LoggerLocation, IsFileNameLineAndFunction) {
    EXPECT_EQ(Logger::formatLocation("/src/norvelin/foundation/FontLoader.cpp", "loadFonts()", 42),
              "[FontLoader.cpp:42] loadFonts()");
    EXPECT_EQ(Logger::formatLocation("Relative.cpp", "f", 0), "[Relative.cpp:0] f");
}

// An info line is three lines: the level header, the location, the message, hence exactly two
// newlines.
TEST_F(LoggerTest, InfoAndWarningLinesAndLevels) {
    logger.info("hello");
    logger.warning("careful");
    ASSERT_EQ(sink->lines.size(), 2u);
    EXPECT_EQ(sink->lines[0].priority, LOG_INFO);
    EXPECT_TRUE(sink->lines[0].text.startsWith("🔵 INFO\n[LoggerTest.cpp:")) << sink->lines[0].text.toStdString();
    EXPECT_TRUE(sink->lines[0].text.endsWith("\nhello"));
    EXPECT_EQ(sink->lines[0].text.count('\n'), 2);
    EXPECT_EQ(sink->lines[1].priority, LOG_ERR); // warnings go out at the error level
    EXPECT_TRUE(sink->lines[1].text.startsWith("🟡 WARNING\n[LoggerTest.cpp:"));
    EXPECT_TRUE(sink->lines[1].text.endsWith("\ncareful"));
}

// Without an error value the Error section is empty and the Debug section reads "nil".
TEST_F(LoggerTest, ErrorLineWithAndWithoutAnErrorValue) {
    EXPECT_EQ(Logger::errorLine("[A.cpp:1] f", "boom", std::nullopt),
              "🔴 ERROR\n[A.cpp:1] f\n\nboom\n\nError:\n\n\nDebug:\nnil");
    EXPECT_EQ(Logger::errorLine("[A.cpp:1] f", "boom", LoggedError{"ToolError", "ffmpeg failed", "ToolError(domain: ffmpeg, code: 1)"}),
              "🔴 ERROR\n[A.cpp:1] f\n\nboom\n\nError:\nffmpeg failed\n\nDebug:\nToolError(domain: ffmpeg, code: 1)");

    logger.error("boom");
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_EQ(sink->lines[0].priority, LOG_ERR);
    EXPECT_TRUE(sink->lines[0].text.endsWith("\n\nboom\n\nError:\n\n\nDebug:\nnil"));
}

// The sink's filter and reporting are independent: with only LOG_EMERG accepted neither line is
// written, yet the error is still posted once.
TEST_F(LoggerTest, ANotAcceptedLevelWritesNothingButStillReports) {
    sink->maxPriority = LOG_EMERG;
    QSignalSpy posted(&reporter, &CrashReporter::eventPosted);
    logger.info("quiet");
    logger.error("still reported");
    EXPECT_TRUE(sink->lines.empty());
    EXPECT_EQ(posted.count(), 1);
    ASSERT_TRUE(server.waitForEvents(1));
}

// Without an error value the event carries the message as message.formatted, no exception, and
// only the logger_context extra.
TEST_F(LoggerTest, ErrorWithoutValueSendsTheMessageWithOnlyItsContext) {
    logger.error("Failed to save project sessions");
    ASSERT_TRUE(server.waitForEvents(1));
    const QJsonObject event = server.events().at(0);
    EXPECT_EQ(event["message"]["formatted"].toString(), "Failed to save project sessions");
    EXPECT_FALSE(event.contains("exception"));
    EXPECT_EQ(event["level"].toString(), "error");
    EXPECT_EQ(event["tags"]["source"].toString(), "logger");
    const QJsonObject extra = event["extra"].toObject();
    EXPECT_EQ(extra.keys(), QStringList{"logger_context"});
    EXPECT_TRUE(extra["logger_context"].toString().startsWith("[LoggerTest.cpp:"));
    EXPECT_EQ(event["release"].toString(), CrashReporting::releaseName());
    EXPECT_EQ(server.contentTypes().at(0), "application/json");
}

// With an error value the exception takes the message's place, and the message moves to
// extra.logger_message.
TEST_F(LoggerTest, ErrorWithValueSendsTheExceptionAndBothExtras) {
    logger.error("Export failed", LoggedError{"ExportError", "disk full", "ExportError.diskFull"});
    ASSERT_TRUE(server.waitForEvents(1));
    const QJsonObject event = server.events().at(0);
    EXPECT_FALSE(event.contains("message"));
    const QJsonArray values = event["exception"]["values"].toArray();
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0]["type"].toString(), "ExportError");
    EXPECT_EQ(values[0]["value"].toString(), "disk full");
    EXPECT_EQ(event["extra"]["logger_message"].toString(), "Export failed");
    EXPECT_TRUE(event["extra"]["logger_context"].toString().startsWith("[LoggerTest.cpp:"));
    EXPECT_EQ(event["tags"]["source"].toString(), "logger");
}

// The call marked as cancelled never reaches the reporter: dropped counts only the two unmarked
// cancellations below.
TEST_F(LoggerTest, CancellationsAreWrittenButNeverReported) {
    QSignalSpy posted(&reporter, &CrashReporter::eventPosted);
    QSignalSpy dropped(&reporter, &CrashReporter::eventDropped);
    logger.error("Import cancelled", LoggedError{"ImportError", "cancelled", "", true});
    EXPECT_EQ(sink->lines.size(), 1u);
    EXPECT_EQ(posted.count(), 0);

    // Caught by the filter even when the caller did not mark it.
    logger.error("Task ended", LoggedError{"CancellationError", "", "CancellationError()"});
    logger.error("Task ended", LoggedError{"Error", "Swift.CancellationError", ""});
    EXPECT_EQ(posted.count(), 0);
    EXPECT_EQ(dropped.count(), 2);
    EXPECT_EQ(sink->lines.size(), 3u);

    // An ordinary error after the drops is posted, and it is the only event the server receives.
    logger.error("Request timed out", LoggedError{"NetworkError", "timed out", "code -1001"});
    EXPECT_EQ(posted.count(), 1);
    ASSERT_TRUE(server.waitForEvents(1));
    EXPECT_EQ(server.events().size(), 1);
}

// The description becomes the exception's value and fills the sink line's Error section; the debug
// text fills its Debug section.
TEST_F(LoggerTest, StringOverloadWithDescriptionsReportsAnError) {
    logger.error("Probe failed", "ffprobe exited with 1", "ToolError(domain: ffprobe, code: 1)");
    ASSERT_TRUE(server.waitForEvents(1));
    const QJsonObject event = server.events().at(0);
    EXPECT_EQ(event["exception"]["values"][0]["value"].toString(), "ffprobe exited with 1");
    EXPECT_TRUE(sink->lines.back().text.endsWith("Error:\nffprobe exited with 1\n\nDebug:\nToolError(domain: ffprobe, code: 1)"));
}

// The event arrives while waitForEvents runs the event loop on the test's thread after the worker
// has joined.
TEST_F(LoggerTest, ReportsFromOtherThreadsAreDelivered) {
    std::thread worker([&] { logger.error("from a worker"); });
    worker.join();
    ASSERT_TRUE(server.waitForEvents(1));
    EXPECT_EQ(server.events().at(0)["message"]["formatted"].toString(), "from a worker");
}

// The line is found by its ending, since other lines may already have been recorded through the
// shared logger in this program; the lock is held while reading.
TEST(LoggerShared, WritesToTheSystemLogUnderTheApplicationsName) {
    Logger::shared().info("test line from the foundation tests");
    QMutexLocker lock(&systemLog().mutex);
    EXPECT_EQ(systemLog().ident, AppInfo::identifier().toUtf8());
    EXPECT_TRUE(systemLog().option & LOG_PID);
    const auto line = std::find_if(systemLog().lines.begin(), systemLog().lines.end(), [](const auto& l) {
        return l.second.endsWith(QStringLiteral("\ntest line from the foundation tests"));
    });
    ASSERT_NE(line, systemLog().lines.end()) << "nothing reached the system log";
    EXPECT_EQ(line->first, LOG_INFO);
    EXPECT_TRUE(line->second.startsWith(QStringLiteral("🔵 INFO\n[LoggerTest.cpp:"))) << line->second.toStdString();
}
