/*
 * Tests the crash reporter end to end. Pure filter functions are checked first: dropping
 * cancellation events, and scrubbing the home folder and file paths from every text an event
 * carries. Then come the option and endpoint helpers, and which endpoints start() accepts.
 * Delivery tests start a CrashReporter on a local HTTP server, log errors through a Logger wired
 * to it, and wait for the server to see events or for the reporter's delivered or failed signals.
 * ScopedHome and ScopedEnv change an environment variable for one scope and then put back its
 * earlier value or absence.
 */
#include "foundation/CrashReporter.h"
#include "foundation/Logger.h"

#include "LoopbackServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace norvelin;
using norvelin::test::LoopbackServer;
using norvelin::test::ScriptedHttpServer;
using norvelin::test::waitUntil;

namespace {

// Only message and exceptions are set; every other field keeps CrashEvent's defaults, so a case
// sees no data it did not ask for.
CrashEvent eventWith(std::optional<QString> message, QList<CrashException> exceptions = {}) {
    CrashEvent event;
    event.message = std::move(message);
    event.exceptions = std::move(exceptions);
    return event;
}

// Points HOME at a folder of the test sandbox for the test's length.
class ScopedHome {
public:
    // The old value and whether the variable existed are both kept, because qgetenv returns an
    // empty array both when the variable is unset and when it is set to empty.
    explicit ScopedHome(const QString& path) : m_saved(qgetenv("HOME")), m_had(qEnvironmentVariableIsSet("HOME")) {
        qputenv("HOME", path.toLocal8Bit());
    }
    // Restores the variable exactly as it was: set again to the saved bytes if it existed,
    // otherwise removed.
    ~ScopedHome() {
        if (m_had) qputenv("HOME", m_saved);
        else qunsetenv("HOME");
    }

private:
    QByteArray m_saved;
    bool m_had;
};

// Works like ScopedHome for any variable, except that a nullopt value unsets the variable for the
// scope instead of setting it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value)
        : m_name(name), m_saved(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
        if (value) qputenv(name, *value);
        else qunsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had) qputenv(m_name, m_saved);
        else qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the string literals passed
    // here do.
    const char* m_name;
    QByteArray m_saved;
    bool m_had;
};

} // namespace

// Per these cases, "cancellation" in any letter case marks an event, whether it appears in the
// message or in any exception's type or value. "cancelled" alone does not mark it, and neither
// does an empty event.
TEST(CrashReportingFilter, RecognisesCancellations) {
    struct Case {
        const char* name;
        CrashEvent event;
        bool cancellation;
    } const cases[] = {
        {"message any case", eventWith(QString("Task failed: Swift.CANCELLATIONERROR()")), true},
        {"second exception type", eventWith(std::nullopt, {{QString("IOError"), QString("x")}, {QString("MyCancellationKind"), std::nullopt}}), true},
        {"exception value", eventWith(std::nullopt, {{std::nullopt, QString("CancellationError()")}}), true},
        {"value says only cancelled", eventWith(std::nullopt, {{QString("NetworkError"), QString("cancelled")}}), false},
        {"message says cancelled", eventWith(QString("The user cancelled")), false},
        {"nothing", eventWith(std::nullopt), false},
        {"missing type and value", eventWith(std::nullopt, {{std::nullopt, std::nullopt}}), false},
    };
    for (const auto& c : cases) {
        // Each case checks both functions together: beforeSend must return nothing exactly for the
        // events that isCancellationEvent flags.
        EXPECT_EQ(CrashReporting::isCancellationEvent(c.event), c.cancellation) << c.name;
        EXPECT_EQ(CrashReporting::beforeSend(c.event).has_value(), !c.cancellation) << c.name;
    }
}

// The home prefix becomes "~" in the message, exception values, string and string-list extras, and
// tags; a non-string extra such as the count of 3 comes back unchanged.
TEST(CrashReportingFilter, ScrubsTheHomeFolderFromEveryText) {
    const QString home = "/home/ana";
    CrashEvent event = eventWith(QString("Could not read /home/ana/Videos/a.mp4"),
                                 {{QString("ToolError"), QString("ffmpeg: /home/ana/x.mkv: No such file")}});
    event.extra = {{"paths", QString("/home/ana/a and /home/ana/b")},
                   {"count", 3},
                   {"list", QStringList{"/home/ana/c"}}};
    event.tags = {{"file", "/home/ana/d"}};

    const CrashEvent scrubbed = CrashReporting::scrubHomeDirectory(event, home);
    EXPECT_EQ(*scrubbed.message, "Could not read ~/Videos/a.mp4");
    EXPECT_EQ(*scrubbed.exceptions[0].value, "ffmpeg: ~/x.mkv: No such file");
    EXPECT_EQ(*scrubbed.exceptions[0].type, "ToolError");
    EXPECT_EQ(scrubbed.extra["paths"].toString(), "~/a and ~/b");
    EXPECT_EQ(scrubbed.extra["count"], QVariant(3));
    EXPECT_EQ(scrubbed.extra["list"].toStringList(), QStringList{"~/c"});
    EXPECT_EQ(scrubbed.tags["file"], "~/d");

    // A home of "/" (or none) would mangle every path: left alone.
    EXPECT_EQ(*CrashReporting::scrubHomeDirectory(event, "/").message, *event.message);
    EXPECT_EQ(*CrashReporting::scrubHomeDirectory(event, "").message, *event.message);
}

// A release name joins version and build with "+", and an empty part becomes "0": ("1.2", "")
// gives "1.2+0".
TEST(CrashReportingOptions, ReleaseNameAndOptions) {
    EXPECT_EQ(CrashReporting::releaseName("1.2", "7"), "1.2+7");
    EXPECT_EQ(CrashReporting::releaseName("1.2", ""), "1.2+0");
    EXPECT_EQ(CrashReporting::releaseName("", ""), "0+0");

    const CrashReporterOptions options = CrashReporting::configureOptions("https://reports.example/api/1/store/");
    EXPECT_EQ(options.endpoint, QUrl("https://reports.example/api/1/store/"));
    EXPECT_FALSE(options.sendDefaultPersonalData);
    EXPECT_EQ(options.tracesSampleRate, 0.0);
    EXPECT_FALSE(options.debug);
    EXPECT_TRUE(bool(options.beforeSend));
}

// Each ScopedEnv sits in its own block, so the variable is restored before the next case sets it.
// The value is trimmed of surrounding spaces.
TEST(CrashReportingOptions, EndpointFromTheEnvironment) {
    {
        ScopedEnv env("NORVELIN_CRASH_ENDPOINT", QByteArray("  https://reports.example/store  "));
        EXPECT_EQ(CrashReporting::configuredEndpoint(), QString("https://reports.example/store"));
    }
    {
        ScopedEnv env("NORVELIN_CRASH_ENDPOINT", QByteArray(""));
        EXPECT_FALSE(CrashReporting::configuredEndpoint().has_value()); // set but empty: off
    }
}

// Plain http is refused for any host other than this machine, even a private network address or an
// upper-case scheme; so are empty or non-URL text, other schemes and an https URL with no host.
TEST(CrashReporterStart, RefusesEndpointsThatAreNotHttpUrls) {
    // Reports go over the network only encrypted.
    for (const char* endpoint : {"", "   ", "not a url", "ftp://reports.example/", "file:///tmp/x", "https://",
                                 "http://reports.example/store/", "HTTP://192.168.1.5/store", "http://[2001:db8::1]/s"}) {
        // A fresh reporter for each endpoint, so a refused start cannot be mistaken for state left
        // by an earlier one.
        CrashReporter reporter;
        EXPECT_FALSE(reporter.start(CrashReporting::configureOptions(QString::fromUtf8(endpoint)))) << endpoint;
        EXPECT_FALSE(reporter.isStarted());
    }
}

TEST(CrashReporterStart, TakesHttpsAndPlainHttpOfThisMachineOnly) {
    for (const char* endpoint : {"https://reports.example/store/", "http://127.0.0.1:9/store/", "http://localhost/s",
                                 "http://[::1]:8080/s"}) {
        CrashReporter reporter;
        EXPECT_TRUE(reporter.start(CrashReporting::configureOptions(QString::fromUtf8(endpoint)))) << endpoint;
    }
}

// A file name may hold any character but the slash: nothing after a path's start tells where it ends, so
// the text is cut there, and no part of a name is ever sent.
TEST(CrashReportingFilter, ScrubsThePathsOfUserFiles) {
    const std::pair<QString, QString> cases[] = {
        {"Cannot open /media/ana/Disco 2/Entrevista final.mp4: No such file", "Cannot open <path>"},
        {"ffmpeg: ~/Vídeos/a.mkv: Invalid data", "ffmpeg: <path>"},
        {"O arquivo “/srv/x/Projeto.norvelin” está corrompido", "O arquivo “<path>"},
        {"copy /a/b.mp4 to /c/d.mp4.part", "copy <path>"},
        {"open file:///home/ana/x.mp4\nnext line", "open <path>"},
        // colons, quotes, spaces, line breaks, other scripts and look-alikes of the text around a path
        {"lost /home/ana/Cliente Confidencial/pasta:dois/parte:b.mp4", "lost <path>"},
        {"lost /home/ana/Entrevista: parte 1.mp4", "lost <path>"},
        {"lost \"/srv/it's \"best\".mp4\" now", "lost \"<path>"},
        {"lost /srv/duas\nlinhas.mp4", "lost <path>"},
        {"lost /srv/日本語/видео ñ.mp4|x<y>z", "lost <path>"},
        {"lost /srv/tab\there/a.mp4", "lost <path>"},
        {"lost (/srv/a) and (/srv/b)", "lost (<path>"},
        {"lost path=/srv/'q'/a.mp4", "lost path=<path>"},
        {"lost /'q'/“a”.mp4", "lost <path>"},
        {"lost ~/a:b/c.mp4", "lost <path>"},
        {"lost file:///srv/a%20b:c.mp4", "lost <path>"},
        {"/at/the/start: x", "<path>"},
        // not paths
        {"GET https://reports.example/api/1 failed", "GET https://reports.example/api/1 failed"},
        {"ratio 3/4 and 1 / 2", "ratio 3/4 and 1 / 2"},
        {"no paths here", "no paths here"},
    };
    for (const auto& [text, expected] : cases) {
        // The same text goes in as both message and exception value, so both fields are checked to
        // be cut the same way.
        const auto event = CrashReporting::beforeSend(eventWith(text, {{QString("E"), text}}));
        ASSERT_TRUE(event);
        EXPECT_EQ(event->message->toStdString(), expected.toStdString()) << text.toStdString();
        EXPECT_EQ(event->exceptions[0].value->toStdString(), expected.toStdString()) << text.toStdString();
    }
    // Extras and tags too; the code location is kept.
    CrashEvent event = eventWith(QString("m"), {});
    // The "[...:12]" code location in logger_context is expected to survive whole, while the
    // message, the string list and the tag are cut.
    event.extra = {{"logger_message", QString("lost /home/ana/a.mp4")},
                   {"logger_context", QString("[/build/src/media/ExportMux.cpp:12] run")},
                   {"list", QStringList{"/x/y.srt"}}};
    event.tags = {{"file", "/x/y"}};
    const auto scrubbed = CrashReporting::beforeSend(event);
    ASSERT_TRUE(scrubbed);
    EXPECT_EQ(scrubbed->extra["logger_message"].toString(), "lost <path>");
    EXPECT_EQ(scrubbed->extra["logger_context"].toString(), "[/build/src/media/ExportMux.cpp:12] run");
    EXPECT_EQ(scrubbed->extra["list"].toStringList(), QStringList{"<path>"});
    EXPECT_EQ(scrubbed->tags["file"], "<path>");
}

// The reporter is never started, so a logged error must not produce even one eventPosted signal.
TEST(CrashReporterStart, NothingIsSentBeforeStart) {
    CrashReporter reporter;
    QSignalSpy posted(&reporter, &CrashReporter::eventPosted);
    Logger logger(nullptr, &reporter);
    logger.error("never sent");
    EXPECT_EQ(posted.count(), 0);
}

// HOME points at a known temporary folder so the test knows which prefix must vanish. Events may
// arrive in either order, so their summaries are sorted before comparing.
TEST(CrashReporterDelivery, SendsScrubbedJsonToTheEndpoint) {
    const QString home = QDir::tempPath() + "/norvelin-home-test";
    ScopedHome scopedHome(home);
    LoopbackServer server;
    ASSERT_TRUE(server.listen());
    CrashReporter reporter;
    ASSERT_TRUE(reporter.start(CrashReporting::configureOptions(server.url())));
    Logger logger(nullptr, &reporter);

    // The third LoggedError field carries the home folder with no file after it, so the raw-body
    // check covers that text as well.
    logger.error("Could not copy " + home + "/Videos/a.mp4",
                 LoggedError{"CopyError", "cp: " + home + "/Videos/a.mp4: denied", "CopyError(path: " + home + ")"});
    logger.error("Message only about " + home + "/Documents");
    ASSERT_TRUE(server.waitForEvents(2));

    // Checking the raw bytes before parsing catches the home path in any field, not only the
    // fields asserted below.
    for (const QByteArray& body : server.rawBodies())
        EXPECT_FALSE(body.contains(home.toUtf8())) << body.toStdString();
    QStringList summaries;
    for (const QJsonObject& event : server.events()) {
        EXPECT_EQ(event["event_id"].toString().size(), 32);
        EXPECT_FALSE(event["timestamp"].toString().isEmpty());
        if (event.contains("exception")) {
            // Neither the home path nor a "~" form survives here: the whole path from its start is
            // cut to "<path>".
            EXPECT_EQ(event["exception"]["values"][0]["value"].toString(), "cp: <path>");
            EXPECT_EQ(event["extra"]["logger_message"].toString(), "Could not copy <path>");
            summaries << "error";
        } else {
            EXPECT_EQ(event["message"]["formatted"].toString(), "Message only about <path>");
            summaries << "message";
        }
    }
    summaries.sort();
    EXPECT_EQ(summaries, (QStringList{"error", "message"}));
}

// Listening on port 0 makes the system pick a free port; closing it again leaves a local port
// where connections are refused.
TEST(CrashReporterDelivery, AnUnreachableEndpointFailsQuietly) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://127.0.0.1:%1/store/").arg(probe.serverPort());
    probe.close(); // nobody listens on that port now
    CrashReporter reporter;
    ASSERT_TRUE(reporter.start(CrashReporting::configureOptions(url)));
    QSignalSpy failed(&reporter, &CrashReporter::deliveryFailed);
    Logger logger(nullptr, &reporter);
    logger.error("nobody listens");
    // failed.count() covers a signal emitted before the wait begins; otherwise the test waits up
    // to kPatientMs for one.
    EXPECT_TRUE(failed.count() > 0 || failed.wait(test::kPatientMs)) << "no failed delivery";
}

// A report follows a redirect only where its endpoint itself may be: https, or plain http on this
// machine. A redirect over plain http to another host is not followed, and that host hears nothing.
TEST(CrashReporterDelivery, RedirectsStayWithinTheEndpointsRules) {
    // endpoint answers the reporter with redirects, and target records the requests it receives,
    // to show whether a redirect was followed.
    ScriptedHttpServer endpoint;
    ScriptedHttpServer target;
    target.answers["/store/"] = ScriptedHttpServer::ok("{}");
    // 0.0.0.0 reaches this machine's servers, yet it is no loopback address: it stands for another host.
    QUrl away = target.url("/store/");
    away.setHost(QStringLiteral("0.0.0.0"));
    {
        QObject owner;
        LazyHttpClient client(&owner);
        std::optional<HttpResponse> reached;
        HttpRequest request;
        request.url = away;
        client.send(request, [&reached](HttpResponse response) { reached = std::move(response); });
        ASSERT_TRUE(waitUntil([&] { return reached.has_value(); }));
        ASSERT_TRUE(reached->succeeded) << "the stand-in host cannot be reached: " << reached->errorString.toStdString();
    }
    // A raw HTTP/1.0 307 reply; Content-Length 0 marks where its empty body ends.
    const auto temporaryRedirect = [](const QUrl& to) {
        return "HTTP/1.0 307 Temporary Redirect\r\nLocation: " + to.toEncoded() + "\r\nContent-Length: 0\r\n\r\n";
    };
    endpoint.answers["/away/"] = temporaryRedirect(away);
    endpoint.answers["/here/"] = temporaryRedirect(target.url("/store/"));
    struct Case {
        const char* path;
        bool followed;
    };
    for (const Case c : {Case{"/away/", false}, Case{"/here/", true}}) {
        SCOPED_TRACE(c.path);
        // target's records are cleared for each case, so the check sees only this case's requests.
        target.paths.clear();
        target.bodies.clear();
        CrashReporter reporter;
        ASSERT_TRUE(reporter.start(CrashReporting::configureOptions(endpoint.url(QString::fromLatin1(c.path)).toString())));
        QSignalSpy delivered(&reporter, &CrashReporter::eventDelivered);
        QSignalSpy failed(&reporter, &CrashReporter::deliveryFailed);
        Logger logger(nullptr, &reporter);
        logger.error("lost the work");
        // Either outcome ends the wait; for the refused redirect only the absence of "/store/" on
        // target is asserted, not which signal fired.
        ASSERT_TRUE(waitUntil([&] { return delivered.size() + failed.size() > 0; }));
        EXPECT_EQ(target.paths.contains("/store/"), c.followed) << target.paths.join(' ').toStdString();
        if (c.followed) {
            ASSERT_EQ(delivered.size(), 1);
            EXPECT_EQ(delivered.at(0).at(0).toInt(), 200);
            EXPECT_TRUE(target.bodies.value(0).contains("lost the work"));
        }
    }
}

// A folder or file name with a line break: a tool's error output split into lines gives a report text
// that starts inside the path, where nothing says that a path begins. Once the app has worked on the
// path (the tool runner remembers such names), what is sent holds no piece of it, whole or cut.
TEST(CrashReporterDelivery, ANameCutAtALineBreakLeavesNoPieceInTheReport) {
    struct Case {
        const char* name;
        QString userPart; // below /media/ana/
    };
    const Case cases[] = {
        {"folder with a line feed", "Cliente\nConfidencial/entrevista.mp4"},
        {"carriage return and line feed", "Cliente\r\nConfidencial/entrevista.mp4"},
        {"file name with two breaks", "Projetos/linha um\nlinha dois\nfinal do nome.mp4"},
        {"break after a slash", "\nCliente Sigiloso/gravação.mp4"},
        {"folder ending in a break", "Cliente Sigiloso\n/gravação.mp4"},
        {"blank line inside", "Cliente\n\nSigiloso/x-entrevista.mp4"},
    };
    // lineBreaks splits the tool output into lines; pieces splits the user's part into the
    // fragments that must not appear, such as "Cliente", "Confidencial" and "entrevista.mp4".
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    static const QRegularExpression pieces(QStringLiteral("[/\\r\\n]+"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/media/ana/") + c.userPart;
        // Must come before logging: the last line begins inside the path with no "/" in front of
        // it, so only the remembered name lets scrubbing find it.
        CrashReporting::rememberPath(path);
        // What ffprobe writes, and the last of its lines (the text an error reports).
        const QString output = path + QStringLiteral(": Invalid data found when processing input");
        // For "Cliente\nConfidencial/entrevista.mp4" the last line is
        // "Confidencial/entrevista.mp4: Invalid data found when processing input"; SkipEmptyParts
        // drops the blank lines left by "\r\n" and "\n\n".
        const QString lastLine = output.split(lineBreaks, Qt::SkipEmptyParts).last();
        LoopbackServer server;
        ASSERT_TRUE(server.listen());
        CrashReporter reporter;
        ASSERT_TRUE(reporter.start(CrashReporting::configureOptions(server.url())));
        Logger logger(nullptr, &reporter);
        // Two events: an error with the last line as value and the whole multi-line output as its
        // third field, and a plain message that embeds the last line.
        logger.error(QStringLiteral("Error on file import:"), LoggedError{"Error", lastLine, output});
        logger.error(QStringLiteral("Could not open ") + lastLine);
        ASSERT_TRUE(server.waitForEvents(2));
        // Each sighting the server reports for any fragment fails the case, and the sighting text
        // is shown.
        for (const QString& sighting : server.sightingsOf(c.userPart.split(pieces, Qt::SkipEmptyParts)))
            ADD_FAILURE() << sighting.toStdString();
    }
}
