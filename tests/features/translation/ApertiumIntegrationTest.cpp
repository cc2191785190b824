/*
 * Integration tests of the Apertium translation service on Linux. The `ApertiumTest` fixture runs
 * against the installed engine and skips when it is absent. Its helper starts a batch on a
 * session, requires the answer to come back through the event loop, and turns a test-side time-out
 * into a failure. Other tests write small shell-script engines into temporary folders — one that
 * holds its analysers back, one whose translators never finish — and point the service at them
 * through its executable and data-folder settings. Further tests cover the scheduling policy of
 * the engine's processes, a missing engine, and the full path from a transcribed group to a
 * translated group with its file.
 */
#include "TranslationFixture.h"

#include "features/translation/ApertiumProcessChain.h"
#include "features/translation/ApertiumTranslationService.h"
#include "media/SubtitlesService.h"
#include "support/TestEnvironment.h"
#include "ui/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// `kPatientToolSeconds` converted to milliseconds, for use as the service's per-batch limit.
constexpr auto kPatientTools = std::chrono::milliseconds(qint64(kPatientToolSeconds * 1000));

// Runs against the Apertium that scripts/setup installs; skipped where it is missing.
class ApertiumTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!service.isAvailable()) GTEST_SKIP() << "Apertium is not installed";
    }

    TranslationResult translate(TranslationSession& session, const QList<TranslationRequest>& requests) {
        std::optional<TranslationResult> result;
        // The callback fills `result`; the session owns no copy of it, so the session must stay
        // alive until the wait below ends.
        session.translations(requests, [&](TranslationResult r) { result = std::move(r); });
        // The answer must come asynchronously, never from inside `translations()` itself.
        EXPECT_FALSE(result) << "answered from inside the call";
        if (waitFor([&] { return result.has_value(); })) return *result;
        // The test's own wait ran out, not the app's limit: the failure says so.
        const QString ended = QStringLiteral("no answer within the test's wait of %1 s (the test's limit, not the app's)")
                                  .arg(kPatientMs / 1000);
        ADD_FAILURE() << ended.toStdString();
        // Returns an error result so callers that print it still work after the added failure.
        return std::unexpected(TranslationError{TranslationError::Kind::engineFailed, ended});
    }
    TranslationResult translate(std::optional<QString> from, const QString& to, const QList<TranslationRequest>& requests) {
        // The session lives only for this call, which is long enough because `translate` waits for
        // the answer.
        auto session = service.makeSession({std::move(from), to});
        return translate(*session, requests);
    }
    static QList<TranslationRequest> requestsOf(const QStringList& texts) {
        QList<TranslationRequest> requests;
        // Each request gets a fresh upper-case UUID as its client identifier, so answers can be
        // matched back to requests.
        for (const QString& text : texts) requests.append({text, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()});
        return requests;
    }
    static QString only(const TranslationResult& result) {
        if (!result) return QStringLiteral("<error: ") + result.error().description() + QLatin1Char('>');
        // Collapses a result into one string for messages: the error's description, the single
        // answer, or a count when there are several.
        return result->size() == 1 ? result->front().targetText : QStringLiteral("<%1 answers>").arg(result->size());
    }

    // The app's own limit out of the way of checks of something else: a slow machine is no fault.
    ApertiumTranslationService service{{{}, {}, kPatientTools}};
};

TEST_F(ApertiumTest, TheInstalledPairsGiveDirectAndPivotRoutes) {
    using Route = std::optional<QStringList>;
    EXPECT_EQ(service.routes().route("en", "es"), Route(QStringList{"eng-spa"}));
    EXPECT_EQ(service.routes().route("en", "pt"), Route(QStringList({"eng-spa", "es-pt_BR"})));
    EXPECT_EQ(service.routes().route("fr", "en"), Route(QStringList({"fr-es", "spa-eng"})));
    for (const char* other : {"pt", "en", "es", "fr"}) {
        EXPECT_EQ(service.status(other, "de"), LanguageAvailabilityStatus::unsupported) << other;
        EXPECT_EQ(service.status("de", other), LanguageAvailabilityStatus::unsupported) << other;
    }
    // A region-tagged code such as "pt-BR" is accepted where a plain code is.
    EXPECT_EQ(service.status("pt-BR", "fr"), LanguageAvailabilityStatus::installed);
}

TEST_F(ApertiumTest, TranslatesDirectlyAndThroughSpanish) {
    const QString english = QStringLiteral("The children are looking for the small dog.");
    const QString spanish = only(translate(QStringLiteral("en"), QStringLiteral("es"), requestsOf({english})));
    // Checked by one expected word, since the full wording depends on the installed dictionaries.
    EXPECT_TRUE(spanish.contains(QStringLiteral("perro"))) << spanish.toStdString();
    const QString portuguese = only(translate(QStringLiteral("en"), QStringLiteral("pt"), requestsOf({english})));
    EXPECT_TRUE(portuguese.contains(QStringLiteral("cão"))) << portuguese.toStdString();
    const QString fromFrench = only(translate(QStringLiteral("fr"), QStringLiteral("en"),
                                              requestsOf({QStringLiteral("Les enfants cherchent le petit chien.")})));
    EXPECT_TRUE(fromFrench.contains(QStringLiteral("dog"))) << fromFrench.toStdString();
}

TEST_F(ApertiumTest, MarkupLineBreaksAndEntitiesSurvive) {
    const auto result = translate(QStringLiteral("en"), QStringLiteral("es"),
                                  requestsOf({QStringLiteral("{\\an8}Hello there, friend.\\NHow are you?"),
                                              QStringLiteral("Tom & Jerry <3\nThe red house"),
                                              QStringLiteral("I love {\\i1}my{\\i0} dog\\htoday.")}));
    ASSERT_TRUE(result) << result.error().description().toStdString();
    ASSERT_EQ(result->size(), 3);
    const QString first = result->at(0).targetText;
    EXPECT_TRUE(first.startsWith(QStringLiteral("{\\an8}"))) << first.toStdString();
    // Exactly one `\N`: the break is neither lost nor doubled by translation.
    EXPECT_EQ(first.count(QStringLiteral("\\N")), 1) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("Hola"))) << first.toStdString();
    const QString second = result->at(1).targetText;
    EXPECT_TRUE(second.contains(QStringLiteral("Tom & Jerry <3\n"))) << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("casa"))) << second.toStdString();
    const QString third = result->at(2).targetText;
    EXPECT_TRUE(third.contains(QStringLiteral("{\\i1}")) && third.contains(QStringLiteral("{\\i0}"))) << third.toStdString();
    EXPECT_TRUE(third.contains(QStringLiteral("\\h"))) << third.toStdString();
    // No answer may carry leading or trailing whitespace.
    for (const auto& response : *result) EXPECT_EQ(response.targetText, response.targetText.trimmed());
}

TEST_F(ApertiumTest, AFiveHundredEventBatchComesBackWholeThroughThePivot) {
    QStringList texts;
    for (int i = 0; i < 500; ++i)
        texts.append(QStringLiteral("Line %1: we are going to the market.%2").arg(i).arg(i % 7 == 0 ? "\\NSee you there." : ""));
    const auto requests = requestsOf(texts);
    const auto result = translate(QStringLiteral("en"), QStringLiteral("pt"), requests);
    ASSERT_TRUE(result) << result.error().description().toStdString();
    QStringList sent;
    QStringList received;
    for (const auto& request : requests) sent.append(request.clientIdentifier);
    for (const auto& response : *result) {
        received.append(response.clientIdentifier.value_or(QString()));
        EXPECT_FALSE(response.targetText.isEmpty());
    }
    // Same identifiers in the same order: nothing is lost, merged or reordered through the
    // two-step route.
    EXPECT_EQ(received, sent);
    EXPECT_TRUE(result->at(7).targetText.contains(QStringLiteral("\\N")));
}

TEST_F(ApertiumTest, GermanAMissingModeAndATimeOutAreReportedAsErrors) {
    const auto german = translate(QStringLiteral("en"), QStringLiteral("de"), requestsOf({QStringLiteral("Hello")}));
    ASSERT_FALSE(german);
    EXPECT_EQ(german.error().kind, TranslationError::Kind::unsupportedLanguages);

    // The second argument replaces the chosen modes with one that does not exist, and the failure
    // must name it.
    auto missing = service.makeSession({QStringLiteral("en"), QStringLiteral("es")}, {QStringLiteral("eng-xyz")});
    const auto failed = translate(*missing, requestsOf({QStringLiteral("Hello")}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, TranslationError::Kind::engineFailed);
    EXPECT_TRUE(failed.error().description().contains(QStringLiteral("eng-xyz"))) << failed.error().description().toStdString();

    // A 1 ms limit, far too short for any pivot run, forces `timedOut`.
    ApertiumTranslationService hurried({{}, {}, std::chrono::milliseconds(1)});
    auto session = hurried.makeSession({QStringLiteral("en"), QStringLiteral("pt")});
    const auto late = translate(*session, requestsOf({QStringLiteral("Hello")}));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().kind, TranslationError::Kind::timedOut);
}

TEST_F(ApertiumTest, AnUnknownSourceLanguageIsFoundFromTheTextOrReported) {
    // No source language: the service must find it from the text itself.
    const auto english = translate(std::nullopt, QStringLiteral("es"),
                                   requestsOf({QStringLiteral("The children are looking for the small dog."),
                                               QStringLiteral("We are going to the market today.")}));
    ASSERT_TRUE(english) << english.error().description().toStdString();
    EXPECT_TRUE(english->at(0).targetText.contains(QStringLiteral("perro"))) << english->at(0).targetText.toStdString();

    const auto french = translate(std::nullopt, QStringLiteral("en"),
                                  requestsOf({QStringLiteral("Les enfants cherchent le petit chien dans la maison.")}));
    ASSERT_TRUE(french) << french.error().description().toStdString();
    EXPECT_TRUE(french->at(0).targetText.contains(QStringLiteral("dog"))) << french->at(0).targetText.toStdString();

    // Text no analyser recognises is reported as `undetectedSourceLanguage`, not translated
    // blindly.
    const auto gibberish = translate(std::nullopt, QStringLiteral("en"), requestsOf({QStringLiteral("Zxqv brmpf gnarkle wug.")}));
    ASSERT_FALSE(gibberish);
    EXPECT_EQ(gibberish.error().kind, TranslationError::Kind::undetectedSourceLanguage);
}

namespace {

// An Apertium of scripts: each analyser reads the text, says so with its process id, and answers only
// once the test lets it; the translator gives its input back and notes the mode it ran.
class HeldBackApertium {
public:
    // Analysers of Portuguese, Spanish and French, in the order detection starts them; only the French
    // one (the last) knows the words.
    HeldBackApertium() {
        // `bin` holds the two scripts, `data/modes` the mode files the service reads its analysers
        // from, and `ready` the per-analyser markers.
        QDir root(m_dir.path());
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("data/modes"));
        root.mkpath(QStringLiteral("ready"));
        const QString base = m_dir.path();
        // Reads all its input, takes the mode name from the dictionary path in its second
        // argument, and publishes its process id. The id is written to a temporary file that is
        // then renamed, so the marker appears whole. It then polls every 10 ms for the `release`
        // file. Afterwards a `fr-*` analyser prints analysed words, while the others print them
        // marked as unknown.
        write(QStringLiteral("bin/lt-proc"),
              QStringLiteral("#!/bin/sh\n"
                             "cat > /dev/null\n"
                             "name=$(basename \"$2\" .automorf.bin)\n"
                             "echo $$ > \"%1/ready/$name.tmp\" && mv \"%1/ready/$name.tmp\" \"%1/ready/$name\"\n"
                             "while [ ! -e \"%1/release\" ]; do sleep 0.01; done\n"
                             "case \"$name\" in\n"
                             "  fr-*) echo '^enfants/enfant<n><pl>$ ^chien/chien<n><sg>$' ;;\n"
                             "  *) echo '^enfants/*enfants$ ^chien/*chien$' ;;\n"
                             "esac\n").arg(base),
              true);
        // The loop leaves the last argument, the mode, in `$mode`. That mode is appended to
        // `modes-run`, and the input is echoed back unchanged.
        write(QStringLiteral("bin/apertium"),
              QStringLiteral("#!/bin/sh\nfor mode; do :; done\necho \"$mode\" >> \"%1/modes-run\"\ncat\n").arg(base), true);
        // One mode file per pair, each running `lt-proc` on a dictionary named after the mode, so
        // that each mode gives the service one analyser.
        for (const char* mode : {"pt-es", "es-en", "fr-en"})
            write(QStringLiteral("data/modes/%1.mode").arg(QLatin1String(mode)),
                  QStringLiteral("lt-proc '%1/%2.automorf.bin' | cat\n").arg(base, QLatin1String(mode)), false);
    }

    QString executable() const { return m_dir.filePath(QStringLiteral("bin/apertium")); }
    QString dataDirectory() const { return m_dir.filePath(QStringLiteral("data")); }
    QList<pid_t> waitingAnalysers() const {
        QList<pid_t> pids;
        const QDir ready(m_dir.filePath(QStringLiteral("ready")));
        // Temporary files are skipped, so only markers written completely are read.
        for (const QString& name : ready.entryList({QStringLiteral("*-*")}, QDir::Files)) {
            if (name.endsWith(QLatin1String(".tmp"))) continue;
            QFile file(ready.filePath(name));
            if (file.open(QIODevice::ReadOnly)) pids.append(pid_t(file.readAll().trimmed().toLong()));
        }
        return pids;
    }
    // Creating the file ends every analyser's wait at once.
    void release() const { QFile(m_dir.filePath(QStringLiteral("release"))).open(QIODevice::WriteOnly); }
    QStringList modesRun() const {
        QFile file(m_dir.filePath(QStringLiteral("modes-run")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    void write(const QString& name, const QString& text, bool executable) const {
        QFile file(m_dir.filePath(name));
        // `ASSERT_TRUE` in a void function ends only this function, leaving the file unwritten.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        if (executable) file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir m_dir;
};

// An Apertium whose translators never answer: each notes its process id, then runs on for longer than
// the test waits, so that while the test looks only a cancellation ends it. English to Portuguese goes
// through Spanish, a chain of two translators.
class StuckApertium {
public:
    StuckApertium() {
        const QString translator = m_dir.filePath(QStringLiteral("bin/apertium"));
        // `exec` replaces the shell with `sleep`, so the recorded id stays the running process's
        // id. It sleeps twice the test's wait, in seconds.
        writeFile(translator, QStringLiteral("#!/bin/sh\necho $$ >> '%1'\nexec sleep %2\n")
                                  .arg(m_dir.filePath(QStringLiteral("pids")))
                                  .arg(2 * kPatientMs / 1000)
                                  .toUtf8());
        QFile::setPermissions(translator, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Mode files for English→Spanish and Spanish→Portuguese only, so English to Portuguese
        // needs both.
        for (const char* mode : {"en-es", "es-pt"})
            writeFile(m_dir.filePath(QStringLiteral("data/modes/%1.mode").arg(QLatin1String(mode))), "cat\n");
    }
    // A translator left running goes with the test, however it ended.
    ~StuckApertium() {
        // Only ids still running as children of this process are killed, so a reused id of an
        // unrelated process is left alone.
        for (const pid_t pid : translators())
            if (isRunningChild(pid)) ::kill(pid, SIGKILL);
    }

    QString executable() const { return m_dir.filePath(QStringLiteral("bin/apertium")); }
    QString dataDirectory() const { return m_dir.filePath(QStringLiteral("data")); }
    QList<pid_t> translators() const {
        QList<pid_t> pids;
        for (const QByteArray& line : readAll(m_dir.filePath(QStringLiteral("pids"))).split('\n'))
            if (const long pid = line.trimmed().toLong(); pid > 0) pids.append(pid_t(pid));
        return pids;
    }

private:
    // Running, and a child of this process: not a later process under a reused id.
    static bool isRunningChild(pid_t pid) {
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        // Fields are read after the last ')' because the command name in parentheses may itself
        // hold spaces or parentheses. For example, "42 (sleep) S 7 ..." leaves "S 7 ...": the
        // state is "S" and the parent id is 7. A zombie ('Z') counts as not running.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 1 && fields[0] != "Z" && fields[1].toLong() == long(::getpid());
    }

    QTemporaryDir m_dir;
};

// The children of this process, running.
QString childrenOfThisProcess() {
    QString all;
    // Every thread of this process has its own `children` list, so all of them are read.
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(QStringLiteral("/proc/self/task/%1/children").arg(task));
        // The lists are joined with no separator; only whether the result is empty is used.
        if (file.open(QIODevice::ReadOnly)) all += QString::fromLatin1(file.readAll()).trimmed();
    }
    return all;
}

// Blocks this thread (and so the event loop) until the child has stopped; it is left for QProcess to reap.
void waitUntilStopped(pid_t pid) {
    siginfo_t info{};
    // `WNOWAIT` waits for the exit without reaping the child, so QProcess can still collect its
    // status. `__WALL` matches any kind of child, and the call is retried when a signal interrupts
    // it.
    while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT | __WALL) == -1 && errno == EINTR) {
    }
}

} // namespace

TEST(ApertiumDetectionTest, TheLanguageIsNamedFromEveryAnalyserEvenWhenTheyAllStopBeforeTheFirstAnswerIsRead) {
    HeldBackApertium fake;
    ApertiumTranslationService service({fake.executable(), fake.dataDirectory(), kPatientTools});
    // One analyser per mode file the scripted engine installed.
    ASSERT_EQ(service.analysers().size(), 3);
    // No source language, so the session runs detection.
    auto session = service.makeSession({std::nullopt, QStringLiteral("en")});
    std::optional<TranslationResult> result;
    const QString text = QStringLiteral("Les enfants cherchent le petit chien.");
    session->translations({{text, QStringLiteral("A")}}, [&](TranslationResult r) { result = std::move(r); });
    // Every analyser has read the text and holds its answer back.
    ASSERT_TRUE(waitFor([&] { return fake.waitingAnalysers().size() == 3; }));
    // Released while this thread keeps the event loop from running: all of them have stopped before the
    // first answer is read.
    fake.release();
    // Blocks until every analyser process has exited, without letting the event loop read any
    // output.
    for (pid_t pid : fake.waitingAnalysers()) waitUntilStopped(pid);
    // The event loop has not run since the release, so no answer can exist yet.
    ASSERT_FALSE(result);
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(*result) << result->error().description().toStdString();
    // Only the French analyser recognised the words, so only the French mode was run.
    EXPECT_EQ(fake.modesRun(), QStringList{QStringLiteral("fr-en")}) << "French, from the last analyser to answer";
    ASSERT_EQ((*result)->size(), 1);
    // The scripted translator echoes its input, so the answer is the text itself.
    EXPECT_EQ((*result)->front().targetText, text);
}

// A batch cancelled while its translators run answers with a cancellation and ends them: on their own
// they would run on past the test's wait.
TEST(ApertiumCancellationTest, CancellingEndsTheProcessesAndAnswersWithACancellation) {
    StuckApertium fake;
    ApertiumTranslationService service({fake.executable(), fake.dataDirectory(), kPatientTools});
    auto session = service.makeSession({QStringLiteral("en"), QStringLiteral("pt")});
    std::optional<TranslationResult> result;
    session->translations({{QStringLiteral("We are going to the market today."), QStringLiteral("A")}},
                          [&](TranslationResult r) { result = std::move(r); });
    // Both translators of the two-step chain must be running. An early answer also ends the wait,
    // so the next check fails with a message instead of a time-out.
    ASSERT_TRUE(waitFor([&] { return fake.translators().size() == 2 || result.has_value(); }))
        << "the translators never started";
    ASSERT_FALSE(result) << "answered before the cancellation";
    session->cancel();
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_FALSE(*result);
    // A cancellation must be reported as such, not as a generic engine failure.
    EXPECT_TRUE(result->error().isCancellation());
    // No child of this process is left running.
    EXPECT_TRUE(waitFor([&] { return childrenOfThisProcess().isEmpty(); })) << childrenOfThisProcess().toStdString();
}

// Started from the GUI thread, the engine is background work all the same.
TEST(ApertiumProcessChainTest, TheEngineRunsAsABatchProcess) {
    ApertiumProcessChain chain;
    std::optional<ApertiumProcessChain::Result> result;
    QObject::connect(&chain, &ApertiumProcessChain::finished, [&](ApertiumProcessChain::Result r) { result = std::move(r); });
    // The policy is the 41st field of the process's stat line; the name before it is in parentheses.
    chain.start({{QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sed 's/.*) //' /proc/$$/stat | cut -d' ' -f39")}}},
                {}, std::chrono::minutes(10));
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(*result) << result->error().description().toStdString();
    // A batch chain started from the GUI thread still runs under `SCHED_BATCH`.
    EXPECT_EQ((*result)->trimmed().toInt(), SCHED_BATCH);
}

TEST(ApertiumMissingTest, WithoutTheEngineEveryPairIsUnsupportedAndABatchSaysWhatToInstall) {
    ApertiumTranslationService missing({QStringLiteral("/nonexistent/apertium"), {}, {}});
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_EQ(missing.status("en", "es"), LanguageAvailabilityStatus::unsupported);
    // The description names a package to install.
    EXPECT_TRUE(missing.unavailableDescription().contains(QStringLiteral("apertium-eng-spa")));
    auto session = missing.makeSession({QStringLiteral("en"), QStringLiteral("es")});
    std::optional<TranslationResult> result;
    session->translations({{QStringLiteral("Hello"), QStringLiteral("A")}}, [&](TranslationResult r) { result = std::move(r); });
    // Even this failure is delivered through the callback, after the call returns.
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().kind, TranslationError::Kind::unavailable);
}

// The whole path in the app's terms: a transcribed group becomes a translated group with its file.
class ApertiumPipelineTest : public TranslationFixture {};

TEST_F(ApertiumPipelineTest, ATranscribedGroupBecomesAPortugueseGroupWithItsFile) {
    ApertiumTranslationService apertium({{}, {}, kPatientTools});
    if (!apertium.isAvailable()) GTEST_SKIP() << "Apertium is not installed";
    // A real view model and host on the fixture's state, files, toasts and logger, wired to the
    // installed engine.
    TranslationViewModel realModel(*state, apertium, files, toasts, logger);
    TranslationHost realHost(realModel, apertium, toasts);
    // Three events, the middle one empty.
    activate(makeTextGroup({QStringLiteral("Hello, my friend."), QString(), QStringLiteral("{\\i1}The red house{\\i0}\\Nis big.")}));
    realHost.requestTranslation(VideoLanguage::pt);
    // Waits first for the translation to start, then for it to end; checking only the end could
    // pass before it began.
    ASSERT_TRUE(waitFor([&] { return realModel.isTranslating(); }));
    ASSERT_TRUE(waitFor([&] { return !realModel.isTranslating(); }));
    ASSERT_FALSE(toasts.toast()) << toasts.toast()->message.toStdString();
    const SubtitleGroup added = state->subtitleGroups().last();
    EXPECT_EQ(added.name, translationGroupName(QStringLiteral("pt")));
    // The empty event does not become an event in the translated group.
    ASSERT_EQ(added.document.events.size(), 2);
    const QString second = added.document.events.at(1).text.plainText();
    EXPECT_TRUE(second.startsWith(QStringLiteral("{\\i1}")) && second.contains(QStringLiteral("\\N"))) << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("casa"))) << second.toStdString();
    const QString file = *SubtitlesService::groupSubtitleFilePath(added.id, video);
    // The file is written asynchronously, so the test waits until it has content.
    EXPECT_TRUE(waitFor([&] { return QFileInfo(file).size() > 0; }));
}

} // namespace
