/*
 * Tests TranslationHost and TranslationViewModel against the fake service. Requests to the host
 * only take effect once the event loop runs, which settle() provides. Batches finish only when a
 * test answers them. Availability scans run on pool threads and block on held source languages, so
 * tests can pin a scan mid-question, overlap two scans, or destroy a model while its scan waits.
 * The tests then check which targets end up disabled and what comes back.
 */
#include "TranslationFixture.h"

#include "ui/WaitFor.h"

#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace norvelin;
using namespace norvelin::test;

namespace {

class TranslationHostTest : public TranslationFixture {
protected:
    void SetUp() override {
        TranslationFixture::SetUp();
        // Every host test starts with an active English group of two lines.
        source = activate(makeTextGroup({QStringLiteral("Hello"), QStringLiteral("World")}));
    }
    SubtitleGroup source;
    // Finishes the current run by echoing the last batch with an "x:" prefix.
    void answerLast() { service.answer(FakeTranslationService::echo(service.batches.back()->requests, QStringLiteral("x:"))); }
};

// The pending language and configuration are set at once, but the run itself waits for the event
// loop; answering it clears both.
TEST_F(TranslationHostTest, ARequestRunsOnceFromTheEventLoopAndThenReturnsToIdle) {
    host.requestTranslation(VideoLanguage::es);
    EXPECT_EQ(host.pendingTranslationLanguage(), VideoLanguage::es);
    ASSERT_TRUE(host.configuration());
    EXPECT_EQ(host.configuration()->target, QStringLiteral("es"));
    EXPECT_EQ(host.configuration()->source, QStringLiteral("en"));
    EXPECT_EQ(host.runCount(), 0);
    settle();
    ASSERT_EQ(host.runCount(), 1);
    EXPECT_EQ(service.batches.back()->configuration.target, QStringLiteral("es"));
    answerLast();
    EXPECT_FALSE(host.pendingTranslationLanguage());
    EXPECT_FALSE(host.configuration());
    // The same language again, from the same group, is a new request.
    state->setActiveSubtitleSelection(SubtitleGroupSelection::userGroup(source.id));
    host.requestTranslation(VideoLanguage::es);
    settle();
    EXPECT_EQ(host.runCount(), 2);
}

// Three calls before the loop runs give one run and one batch, with the newest target, fr.
TEST_F(TranslationHostTest, RequestsBeforeTheRunCollapseIntoOneRunForTheNewestLanguage) {
    host.requestTranslation(VideoLanguage::es);
    host.requestTranslation(VideoLanguage::es); // no change
    host.requestTranslation(VideoLanguage::fr); // replaces the waiting one
    settle();
    ASSERT_EQ(host.runCount(), 1);
    EXPECT_EQ(service.batches.size(), 1u);
    EXPECT_EQ(service.batches.back()->configuration.target, QStringLiteral("fr"));
    answerLast();
    // The answered run appends a new group tagged with the target language.
    EXPECT_EQ(state->subtitleGroups().last().languageCode, QStringLiteral("fr"));
}

// Changing the pending language mid-run cancels the first batch, starts a second one, and shows no
// toast for the cancellation.
TEST_F(TranslationHostTest, ANewLanguageWhileARunIsTranslatingEndsItQuietlyAndRunsTheNewOne) {
    host.requestTranslation(VideoLanguage::es);
    settle();
    host.setPendingTranslationLanguage(VideoLanguage::fr);
    settle();
    // The fake marks cancelled synchronously in cancel(); the cancelled error itself is delivered
    // later from the event loop.
    EXPECT_TRUE(service.batches.front()->cancelled);
    ASSERT_EQ(host.runCount(), 2);
    EXPECT_TRUE(viewModel.isTranslating());
    EXPECT_EQ(host.pendingTranslationLanguage(), VideoLanguage::fr);
    answerLast();
    EXPECT_FALSE(viewModel.isTranslating());
    EXPECT_FALSE(host.pendingTranslationLanguage());
    EXPECT_EQ(state->subtitleGroups().last().languageCode, QStringLiteral("fr"));
    EXPECT_FALSE(toasts.toast());
}

// No language and the group's own language ("en") are ignored silently. An unavailable engine
// instead clears the pending language and shows a toast carrying the service's description.
TEST_F(TranslationHostTest, NoLanguageDisabledTargetsAndAMissingEngineStartNothing) {
    host.setPendingTranslationLanguage(std::nullopt);
    host.requestTranslation(VideoLanguage::en); // the group's own language
    settle();
    EXPECT_EQ(host.runCount(), 0);
    EXPECT_FALSE(toasts.toast());

    service.available = false;
    host.requestTranslation(VideoLanguage::pt);
    settle();
    EXPECT_EQ(host.runCount(), 0);
    EXPECT_FALSE(host.pendingTranslationLanguage());
    ASSERT_TRUE(toasts.toast());
    EXPECT_EQ(toasts.toast()->title, QStringLiteral("Não foi possível traduzir"));
    EXPECT_EQ(toasts.toast()->message, QStringLiteral("engine missing"));
}

// Known codes are normalised ("pt-BR" to "pt", "eng" to "en"), unknown ones are kept as written,
// and an empty or absent code gives no source.
TEST_F(TranslationHostTest, TheConfigurationTakesTheGroupLanguageNormalisedOrAsWritten) {
    struct Case {
        std::optional<QString> code;
        std::optional<QString> source;
    };
    const std::vector<Case> cases{{QStringLiteral("pt-BR"), QStringLiteral("pt")}, {QStringLiteral("eng"), QStringLiteral("en")},
                                  {QStringLiteral("x-klingon"), QStringLiteral("x-klingon")}, {QString(), std::nullopt},
                                  {std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.value_or(QStringLiteral("<none>")).toStdString());
        // Each case activates a fresh group, and the configuration reads the active one.
        activate(makeTextGroup({QStringLiteral("Hi")}, c.code));
        const TranslationConfiguration configuration = viewModel.makeTranslationConfiguration(VideoLanguage::de);
        EXPECT_EQ(configuration.source, c.source);
        EXPECT_EQ(configuration.target, QStringLiteral("de"));
    }
}

class UnsupportedTargetsTest : public TranslationFixture {};

TEST_F(UnsupportedTargetsTest, TheScanAsksFromTheNormalisedCodeAndKeepsWhatIsUnsupported) {
    service.setUnsupportedPairs({QStringLiteral("pt>de"), QStringLiteral("pt>fr")});
    service.holdStatus(QStringLiteral("pt"));
    std::optional<QSet<VideoLanguage>> scan;
    // Locals are destroyed in reverse order, so receiver, which the delivery is bound to, goes
    // before the scan it writes.
    QObject receiver; // goes before `scan`
    // On a worker thread, as the view model runs it.
    BackgroundJob::run(
        &receiver, QThreadPool::globalInstance(),
        [this](std::stop_token) { return scanUnsupportedTargets(service, QStringLiteral("pt-BR")); },
        [&scan](QObject&, const QSet<VideoLanguage>& unsupported) { scan = unsupported; });
    // Polls until the worker thread is blocked inside status() for pt.
    ASSERT_TRUE(waitFor([&] { return service.isWaiting(QStringLiteral("pt")); }));
    QTest::qWait(20); // a fixed wait on purpose: no answer comes while a question waits
    EXPECT_FALSE(scan);
    service.releaseStatus(QStringLiteral("pt"));
    EXPECT_TRUE(waitFor([&] { return scan.has_value(); }));
    ASSERT_TRUE(scan);
    // Only the two listed pairs answer unsupported; every other target from pt answers installed.
    EXPECT_EQ(*scan, (QSet<VideoLanguage>{VideoLanguage::de, VideoLanguage::fr}));
    std::vector<FakeTranslationService::Question> expected;
    for (VideoLanguage language : kAllVideoLanguages) expected.push_back({QStringLiteral("pt"), code(language)});
    EXPECT_EQ(service.askedQuestions(), expected); // every target, from the normalised code

    for (const auto& none : {std::optional<QString>(), std::optional(QString())})
        EXPECT_TRUE(scanUnsupportedTargets(service, none).isEmpty());
    // The count only matches if it equals the first scan's questions, one per entry of
    // kAllVideoLanguages, so the absent and empty codes must have asked nothing.
    EXPECT_EQ(service.askedQuestions().size(), 5u);
}

// A target is disabled when the service cannot reach it from the group's language, or when it is that
// language once normalised ("pt-BR" is pt); with no group, or a group without a code, none is.
TEST_F(UnsupportedTargetsTest, TargetsDisabledByLanguageOrSupport) {
    // With no group active yet, no target is disabled.
    for (VideoLanguage language : kAllVideoLanguages) EXPECT_FALSE(viewModel.isTranslationTargetDisabled(language));
    activate(makeTextGroup({QStringLiteral("Olá")}, std::nullopt));
    // Lets any scan for the code-less group finish before checking that nothing got disabled.
    settle();
    for (VideoLanguage language : kAllVideoLanguages) EXPECT_FALSE(viewModel.isTranslationTargetDisabled(language));
    service.setUnsupportedPairs({QStringLiteral("pt>de")});
    activate(makeTextGroup({QStringLiteral("Olá")}, QStringLiteral("pt-BR")));
    // pt is disabled without waiting, because it is the group's own normalised language; de only
    // becomes disabled when the scan answers.
    EXPECT_TRUE(viewModel.isTranslationTargetDisabled(VideoLanguage::pt)); // its own language, at once
    EXPECT_TRUE(waitFor([&] { return viewModel.isTranslationTargetDisabled(VideoLanguage::de); })); // once scanned
    for (VideoLanguage language : {VideoLanguage::en, VideoLanguage::es, VideoLanguage::fr})
        EXPECT_FALSE(viewModel.isTranslationTargetDisabled(language));
}

TEST_F(UnsupportedTargetsTest, WhenScansOverlapOnlyTheNewestOneCounts) {
    // Both scans wait on the pool at once.
    QThreadPool* pool = QThreadPool::globalInstance();
    // The pool needs at least two threads so both scans can block in status() at the same time.
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(threads, 2));
    // Restores the pool size even when an ASSERT below returns early.
    const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
    service.setUnsupportedPairs({QStringLiteral("pt>de"), QStringLiteral("en>fr")});
    service.holdStatus(QStringLiteral("pt"));
    service.holdStatus(QStringLiteral("en"));
    activate(makeTextGroup({QStringLiteral("Olá")}, QStringLiteral("pt")));        // scan 1 (pt)
    ASSERT_TRUE(waitFor([&] { return service.isWaiting(QStringLiteral("pt")); })); // it is asking
    activate(makeTextGroup({QStringLiteral("Hello")}, QStringLiteral("en")));      // scan 2 (en)
    // Both scans are now blocked: scan 1 on pt and scan 2 on en.
    ASSERT_TRUE(waitFor([&] { return service.isWaiting(QStringLiteral("pt")) && service.isWaiting(QStringLiteral("en")); }));
    service.releaseStatus(QStringLiteral("en"));
    EXPECT_TRUE(waitFor([&] { return viewModel.unsupportedTranslationTargets().contains(VideoLanguage::fr); }));
    // The older scan would report {de}; its result must be dropped in favour of the newer {fr}.
    service.releaseStatus(QStringLiteral("pt")); // the older scan finishes last
    settle();
    EXPECT_EQ(viewModel.unsupportedTranslationTargets(), QSet<VideoLanguage>{VideoLanguage::fr});
    // en is disabled as the active group's own language, not because of the scan.
    EXPECT_TRUE(viewModel.isTranslationTargetDisabled(VideoLanguage::en));
    EXPECT_TRUE(viewModel.isTranslationTargetDisabled(VideoLanguage::fr));
    EXPECT_FALSE(viewModel.isTranslationTargetDisabled(VideoLanguage::de));
}

// The service may go right after the model: the model's scan is over (and asks no more) once it is gone.
TEST_F(UnsupportedTargetsTest, AModelThatGoesAwayEndsItsScanFirst) {
    // A separate state, so adding a group here starts only this model's scan.
    GlobalAppState otherState(ProjectSessionStore{dir.filePath(QStringLiteral("other/project-sessions.json"))});
    auto model = std::make_unique<TranslationViewModel>(otherState, service, files, toasts, logger);
    int changes = 0;
    QObject::connect(model.get(), &TranslationViewModel::changed, [&changes] { ++changes; });
    service.holdStatus(QStringLiteral("pt"));
    otherState.addSubtitleGroup(makeTextGroup({QStringLiteral("Olá")}, QStringLiteral("pt")));
    ASSERT_TRUE(waitFor([&] { return service.isWaiting(QStringLiteral("pt")); }));
    const int changesBefore = changes;
    // Atomic, because it is written on the releaser thread and read on the test thread.
    std::atomic<bool> released = false;
    std::thread releaser([&] {
        // A fixed wait on purpose: the model's end may not come before the scan is let go.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        released = true;
        service.releaseStatus(QStringLiteral("pt"));
    });
    // Destroying the model blocks until its scan returns, which can only happen after the releaser
    // lets pt go.
    model.reset();
    EXPECT_TRUE(released); // the model waited for its scan
    releaser.join();
    settle();
    // One question only: after the release, the cancelled scan stops instead of asking about the
    // remaining targets.
    EXPECT_EQ(service.askedQuestions().size(), 1u); // the cancelled scan asked nothing more
    EXPECT_EQ(changes, changesBefore); // and nothing came back
}

// With the engine unavailable, every target is disabled at once, with no settle, even for a group
// without a language.
TEST_F(UnsupportedTargetsTest, WithoutTheEngineEveryTargetIsUnsupported) {
    service.available = false;
    activate(makeTextGroup({QStringLiteral("Hello")}, std::nullopt));
    for (VideoLanguage language : kAllVideoLanguages) EXPECT_TRUE(viewModel.isTranslationTargetDisabled(language));
}

// The settle lets any scan run first, so the check covers its result too.
TEST_F(UnsupportedTargetsTest, AGroupWithoutALanguageMayGoToEveryTarget) {
    activate(makeTextGroup({QStringLiteral("Hello")}, std::nullopt));
    settle();
    for (VideoLanguage language : kAllVideoLanguages) EXPECT_FALSE(viewModel.isTranslationTargetDisabled(language));
}

} // namespace

namespace {

// Destroying the host mid-run returns the view model to idle. The batch it left behind is then
// answered after the video has closed, and that late answer must add no group and show no toast.
TEST_F(TranslationFixture, AHostThatGoesAwayMidRunLeavesTheViewModelIdle) {
    activate(makeTextGroup({QStringLiteral("Hello")}));
    auto shortLived = std::make_unique<TranslationHost>(viewModel, service, toasts);
    shortLived->requestTranslation(VideoLanguage::es);
    settle();
    ASSERT_TRUE(viewModel.isTranslating());
    shortLived.reset();
    EXPECT_FALSE(viewModel.isTranslating());
    state->closeCurrentVideo(); // nothing left to cancel
    // Answers the abandoned batch directly, since no host is left to do it, echoing with an empty
    // prefix.
    FakeTranslationService::answer(service.batches.back(), FakeTranslationService::echo(service.batches.back()->requests, {}));
    EXPECT_EQ(state->subtitleGroups().size(), 0);
    EXPECT_FALSE(toasts.toast());
}

} // namespace
