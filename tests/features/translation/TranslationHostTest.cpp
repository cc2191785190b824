#include "TranslationFixture.h"

#include "ui/WaitFor.h"

using namespace norvelin;
using namespace norvelin::test;

namespace {

class TranslationHostTest : public TranslationFixture {
protected:
    void SetUp() override {
        TranslationFixture::SetUp();
        source = activate(makeTextGroup({QStringLiteral("Hello"), QStringLiteral("World")}));
    }
    SubtitleGroup source;
    void answerLast() { service.answer(FakeTranslationService::echo(service.batches.back()->requests, QStringLiteral("x:"))); }
};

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

TEST_F(TranslationHostTest, RequestsBeforeTheRunCollapseIntoOneRunForTheNewestLanguage) {
    host.requestTranslation(VideoLanguage::es);
    host.requestTranslation(VideoLanguage::es); // no change
    host.requestTranslation(VideoLanguage::fr); // replaces the waiting one
    settle();
    ASSERT_EQ(host.runCount(), 1);
    EXPECT_EQ(service.batches.size(), 1u);
    EXPECT_EQ(service.batches.back()->configuration.target, QStringLiteral("fr"));
    answerLast();
    EXPECT_EQ(state->subtitleGroups().last().languageCode, QStringLiteral("fr"));
}

TEST_F(TranslationHostTest, ANewLanguageWhileARunIsTranslatingEndsItQuietlyAndRunsTheNewOne) {
    host.requestTranslation(VideoLanguage::es);
    settle();
    host.setPendingTranslationLanguage(VideoLanguage::fr);
    settle();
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
        activate(makeTextGroup({QStringLiteral("Hi")}, c.code));
        const TranslationConfiguration configuration = viewModel.makeTranslationConfiguration(VideoLanguage::de);
        EXPECT_EQ(configuration.source, c.source);
        EXPECT_EQ(configuration.target, QStringLiteral("de"));
    }
}

class UnsupportedTargetsTest : public TranslationFixture {};

TEST_F(UnsupportedTargetsTest, TheScanAsksFromTheNormalisedCodeAndKeepsWhatIsUnsupported) {
    service.unsupportedPairs = {QStringLiteral("pt>de"), QStringLiteral("pt>fr")};
    service.holdStatus = true;
    auto scan = scanUnsupportedTargets(service, QStringLiteral("pt-BR"));
    ASSERT_EQ(service.heldStatus.size(), 5u);
    for (const auto& held : service.heldStatus) EXPECT_EQ(held.from, QStringLiteral("pt"));
    service.releaseStatus(0);
    EXPECT_TRUE(waitFor([&] { return scan.isFinished(); }));
    EXPECT_EQ(scan.result(), (QSet<VideoLanguage>{VideoLanguage::de, VideoLanguage::fr}));

    for (const auto& none : {std::optional<QString>(), std::optional(QString())}) {
        auto empty = scanUnsupportedTargets(service, none);
        ASSERT_TRUE(empty.isFinished());
        EXPECT_TRUE(empty.result().isEmpty());
    }
    EXPECT_EQ(service.heldStatus.size(), 5u);
}

TEST_F(UnsupportedTargetsTest, WhenScansOverlapOnlyTheNewestOneCounts) {
    service.unsupportedPairs = {QStringLiteral("pt>de"), QStringLiteral("en>fr")};
    service.holdStatus = true;
    activate(makeTextGroup({QStringLiteral("Olá")}, QStringLiteral("pt")));        // scan 1 (pt)
    activate(makeTextGroup({QStringLiteral("Hello")}, QStringLiteral("en")));      // scan 2 (en)
    ASSERT_EQ(service.heldStatus.size(), 10u);
    service.releaseStatus(5);
    EXPECT_TRUE(waitFor([&] { return viewModel.unsupportedTranslationTargets().contains(VideoLanguage::fr); }));
    service.releaseStatus(0); // the older scan finishes last
    settle();
    EXPECT_EQ(viewModel.unsupportedTranslationTargets(), QSet<VideoLanguage>{VideoLanguage::fr});
    EXPECT_TRUE(viewModel.isTranslationTargetDisabled(VideoLanguage::en));
    EXPECT_TRUE(viewModel.isTranslationTargetDisabled(VideoLanguage::fr));
    EXPECT_FALSE(viewModel.isTranslationTargetDisabled(VideoLanguage::de));
}

TEST_F(UnsupportedTargetsTest, WithoutTheEngineEveryTargetIsUnsupported) {
    service.available = false;
    activate(makeTextGroup({QStringLiteral("Hello")}, std::nullopt));
    for (VideoLanguage language : kAllVideoLanguages) EXPECT_TRUE(viewModel.isTranslationTargetDisabled(language));
}

TEST_F(UnsupportedTargetsTest, AGroupWithoutALanguageMayGoToEveryTarget) {
    activate(makeTextGroup({QStringLiteral("Hello")}, std::nullopt));
    settle();
    for (VideoLanguage language : kAllVideoLanguages) EXPECT_FALSE(viewModel.isTranslationTargetDisabled(language));
}

} // namespace

namespace {

TEST_F(TranslationFixture, AHostThatGoesAwayMidRunLeavesTheViewModelIdle) {
    activate(makeTextGroup({QStringLiteral("Hello")}));
    auto shortLived = std::make_unique<TranslationHost>(viewModel, service, toasts);
    shortLived->requestTranslation(VideoLanguage::es);
    settle();
    ASSERT_TRUE(viewModel.isTranslating());
    shortLived.reset();
    EXPECT_FALSE(viewModel.isTranslating());
    state->closeCurrentVideo(); // nothing left to cancel
    FakeTranslationService::answer(service.batches.back(), FakeTranslationService::echo(service.batches.back()->requests, {}));
    EXPECT_EQ(state->subtitleGroups().size(), 0);
    EXPECT_FALSE(toasts.toast());
}

} // namespace
