/*
 * Tests TranslationViewModel runs against a fake translation service: startRun builds a session
 * for a target language and starts a run on the active group, the fake records each batch of
 * requests, and the test then answers that batch with echoed, damaged, error or cancelled
 * responses. Each test checks what the run leaves behind: groups in the shared state, the active
 * selection, the error message, toasts, logged failures, calls of the end callback and the group
 * file written through the editor's writer. A run must be started before it is answered, because
 * echoedResponses and service.answer work on the most recent batch.
 */
#include "TranslationFixture.h"

#include "foundation/AppFileSystem.h"
#include "features/editor/SubtitlesViewModel.h"
#include "media/SubtitlesService.h"
#include "support/TestEnvironment.h"
#include "ui/WaitFor.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThreadPool>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Ten events, two of them blank: eight go to the translator.
QStringList tenTexts() {
    // Entries 2 and 4 are blank, so the eight sent requests come from events 0, 1, 3, 5, 6, 7, 8
    // and 9; request 2 therefore maps to event 3.
    return {QStringLiteral(" Hello there "), QStringLiteral("How are you?"), QString(), QStringLiteral("Fine.\\NThanks"),
            QStringLiteral("  \n "), QStringLiteral("Good"), QStringLiteral("Bye"), QStringLiteral("See you"),
            QStringLiteral("Later"), QStringLiteral("Night")};
}

// Keeps the session as a member, so it stays alive after startRun returns; runsEnded counts calls
// of the end callback that runTranslation receives.
class TranslationPipelineTest : public TranslationFixture {
protected:
    // Starts a run of the active group into `target` through a session of the fake service.
    void startRun(VideoLanguage target = VideoLanguage::es) {
        // Each call assigns a new session, which destroys the one from the previous run.
        session = service.makeSession(viewModel.makeTranslationConfiguration(target));
        viewModel.runTranslation(*session, target, [this] { ++runsEnded; });
    }
    // Reads the last recorded batch, so it is only valid after a run that sent one; it always
    // prefixes "es:" whatever target was passed, as in the "fr" runs below.
    QList<TranslationResponse> echoedResponses() const {
        return *FakeTranslationService::echo(service.batches.back()->requests, QStringLiteral("es:"));
    }
    std::optional<ToastMessage> toast() const { return toasts.toast(); }

    std::unique_ptr<TranslationSession> session;
    int runsEnded = 0;
};

// The surrounding spaces and the literal \N are sent as they are, and ids are the event uuids in
// upper case without braces.
TEST_F(TranslationPipelineTest, SendsTheUntrimmedTextOfEachNonBlankEventKeyedByItsUpperCaseId) {
    const SubtitleGroup group = activate(makeTextGroup(tenTexts()));
    startRun();
    ASSERT_EQ(service.batches.size(), 1u);
    const auto& requests = service.batches.back()->requests;
    ASSERT_EQ(requests.size(), 8);
    EXPECT_EQ(requests.at(0).sourceText, QStringLiteral(" Hello there "));
    EXPECT_EQ(requests.at(2).sourceText, QStringLiteral("Fine.\\NThanks"));
    EXPECT_EQ(requests.at(0).clientIdentifier, group.document.events.at(0).id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(requests.at(2).clientIdentifier, group.document.events.at(3).id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_TRUE(viewModel.isTranslating());
    // No answer has been given yet, so the run is still open and the callback has not run.
    EXPECT_EQ(runsEnded, 0);
}

TEST_F(TranslationPipelineTest, NothingToTranslateEndsAtOnceAndChangesNothing) {
    // With no active group there is nothing to send, and the callback runs before startRun
    // returns.
    startRun(); // no group at all
    EXPECT_EQ(runsEnded, 1);
    activate(makeTextGroup({QString(), QStringLiteral("  "), QStringLiteral("\n\t")}));
    const auto groupsBefore = state->subtitleGroups();
    // Made after activate, so it only counts changes caused by the run itself.
    QSignalSpy changes(&viewModel, &TranslationViewModel::changed);
    startRun();
    EXPECT_EQ(runsEnded, 2);
    EXPECT_TRUE(service.batches.empty());
    EXPECT_FALSE(viewModel.isTranslating());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(state->subtitleGroups(), groupsBefore);
    EXPECT_FALSE(toast());
}

// Each case damages the answer to the eight requests; no case may give a group.
struct DamagedAnswer {
    const char* name;
    std::function<void(QList<TranslationResponse>&)> damage;
    const char* message;
};

TEST_F(TranslationPipelineTest, AnAnswerWithoutEverySentIdFailsWithoutAddingAGroup) {
    // A fresh uuid in the same upper-case form, so it parses as an id but matches none of the sent
    // events.
    const QString foreign = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The first five cases leave seven distinct sent ids matched out of eight, which gives "7 de
    // 8"; the last has all eight plus one unsent id and is reported as one unexpected subtitle
    // instead.
    const std::vector<DamagedAnswer> cases{
        {"one missing", [](auto& r) { r.removeLast(); }, "Tradução incompleta (7 de 8 legendas)."},
        // The count still matches, but one event would keep its source text.
        {"one replaced by a foreign id", [&](auto& r) { r.last().clientIdentifier = foreign; },
         "Tradução incompleta (7 de 8 legendas)."},
        {"one not a uuid", [](auto& r) { r.last().clientIdentifier = QStringLiteral("not-a-uuid"); },
         "Tradução incompleta (7 de 8 legendas)."},
        {"one without an id", [](auto& r) { r.last().clientIdentifier.reset(); }, "Tradução incompleta (7 de 8 legendas)."},
        {"a duplicate counts once", [](auto& r) { r.last() = r.first(); }, "Tradução incompleta (7 de 8 legendas)."},
        {"every id plus a foreign one", [&](auto& r) { r.append({foreign, QStringLiteral("?")}); },
         "A tradução devolveu legendas que não foram enviadas (1)."},
    };
    activate(makeTextGroup(tenTexts()));
    const auto groupsBefore = state->subtitleGroups();
    // Counts the runs so far: every case fails, so logged failures and callback calls both grow by
    // one per case, e.g. 3 and 3 after the third case.
    int failures = 0;
    for (const DamagedAnswer& c : cases) {
        SCOPED_TRACE(c.name);
        // The active group is the same on each pass, because a failed run adds no group.
        startRun();
        auto responses = echoedResponses();
        c.damage(responses);
        service.answer(responses);
        ++failures;
        EXPECT_EQ(state->subtitleGroups(), groupsBefore);
        EXPECT_FALSE(viewModel.isTranslating());
        EXPECT_EQ(viewModel.translationErrorMessage(), QString::fromUtf8(c.message));
        ASSERT_TRUE(toast());
        EXPECT_EQ(toast()->title, QStringLiteral("Não foi possível traduzir"));
        EXPECT_EQ(toast()->message, QString::fromUtf8(c.message));
        EXPECT_EQ(toast()->style, ToastStyle::error);
        EXPECT_EQ(loggedFailures(), failures);
        EXPECT_EQ(runsEnded, failures);
    }
}

TEST_F(TranslationPipelineTest, AServiceErrorIsShownWithItsDescriptionAndANewRunClearsIt) {
    activate(makeTextGroup(tenTexts()));
    startRun();
    const TranslationError error{TranslationError::Kind::engineFailed, QStringLiteral("Mode xx does not exist")};
    // The message shown is the error's own description, which carries the engine text.
    service.answer(std::unexpected(error));
    EXPECT_EQ(viewModel.translationErrorMessage(), error.description());
    EXPECT_EQ(toast()->message, error.description());
    EXPECT_EQ(loggedFailures(), 1);
    EXPECT_FALSE(viewModel.isTranslating());

    startRun();
    // The message is cleared at the start of a run, before any answer arrives.
    EXPECT_FALSE(viewModel.translationErrorMessage()); // cleared when a run starts
}

TEST_F(TranslationPipelineTest, ACancelledRunIsNeitherShownNorLoggedAsAFailure) {
    activate(makeTextGroup(tenTexts()));
    const auto groupsBefore = state->subtitleGroups();
    startRun();
    service.answer(std::unexpected(TranslationError{TranslationError::Kind::cancelled, {}}));
    EXPECT_FALSE(viewModel.isTranslating());
    EXPECT_FALSE(viewModel.translationErrorMessage());
    EXPECT_FALSE(toast());
    EXPECT_EQ(loggedFailures(), 0);
    EXPECT_EQ(state->subtitleGroups(), groupsBefore);
    // The end callback still runs once when the run is cancelled.
    EXPECT_EQ(runsEnded, 1);
}

TEST_F(TranslationPipelineTest, ASuccessfulRunAddsTheTranslatedGroupActiveWithItsFile) {
    // The es>de pair is marked unsupported before the run, so once the new Spanish group is active
    // the rescan reports only de.
    service.setUnsupportedPairs({QStringLiteral("es>de")});
    const SubtitleGroup source = activate(makeTextGroup(tenTexts()));
    QSignalSpy created(&viewModel, &TranslationViewModel::translationGroupCreated);
    startRun(VideoLanguage::es);
    service.answer(echoedResponses());

    ASSERT_EQ(state->subtitleGroups().size(), 2);
    const SubtitleGroup added = state->subtitleGroups().last();
    EXPECT_EQ(added.origin, SubtitleGroupOrigin::translation(source.id, QStringLiteral("es")));
    EXPECT_EQ(added.name, translationGroupName(QStringLiteral("es")));
    EXPECT_EQ(added.languageCode, QStringLiteral("es"));
    ASSERT_EQ(added.document.events.size(), 8);
    EXPECT_EQ(added.document.events.at(0).text.plainText(), QStringLiteral("es:Hello there"));
    EXPECT_EQ(added.document.events.at(2).text.plainText(), QStringLiteral("es:Fine.\\NThanks"));
    // Blank source events are left out, so added event 2 comes from source event 3 and keeps its
    // start time.
    EXPECT_EQ(added.document.events.at(2).start, source.document.events.at(3).start);
    // The new group's events get ids of their own instead of reusing the source ids.
    EXPECT_NE(added.document.events.at(0).id, source.document.events.at(0).id);
    EXPECT_EQ(state->activeSubtitleSelection(), SubtitleGroupSelection::userGroup(added.id));
    ASSERT_EQ(created.count(), 1);
    EXPECT_EQ(created.at(0).at(0).value<QUuid>(), added.id);
    EXPECT_FALSE(viewModel.isTranslating());
    EXPECT_FALSE(toast());

    // The file is written in the background, so its content is awaited rather than checked at
    // once.
    const QString file = *SubtitlesService::groupSubtitleFilePath(added.id, video);
    EXPECT_TRUE(waitFor([&] { return QFileInfo(file).size() > 0; }));
    EXPECT_TRUE(readAll(file).contains("es:Hello there"));
    // Rescanned for the new group's language.
    EXPECT_TRUE(waitFor([&] { return viewModel.unsupportedTranslationTargets() == QSet<VideoLanguage>{VideoLanguage::de}; }));
    EXPECT_TRUE(viewModel.isTranslationTargetDisabled(VideoLanguage::es));
}

// The new group's file goes through the editor's one ordered writer: the page deleting the group at
// once leaves no file behind, however the threads run.
TEST_F(TranslationPipelineTest, TheNewGroupsFileIsWrittenInOrderWithTheEditsThatFollow) {
    activate(makeTextGroup(tenTexts()));
    startRun();
    service.answer(echoedResponses());
    const SubtitleGroup added = state->subtitleGroups().last();
    const QString file = *SubtitlesService::groupSubtitleFilePath(added.id, video);
    // Right after the answer the writer is still busy, which shows the file goes through its queue
    // and is not written inline.
    EXPECT_FALSE(files.isIdle()) << "the translation's file is not in the writer's queue";

    // The page deletes the new group straight away.
    SubtitlesViewModel page(*state, files, [] { return true; }, toasts);
    ASSERT_EQ(state->activeSubtitleGroup()->id, added.id);
    page.deleteActiveGroup();
    // Waits for the writer's queue and then for the global thread pool, so no pending write can
    // create the file after the check.
    EXPECT_TRUE(waitFor([&] { return files.isIdle(); }));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(TranslationPipelineTest, AGroupFileThatCannotBeWrittenIsShownButTheGroupStays) {
    // A plain file where the data folder should be: no group file can be made.
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(AppFileSystem::folderName());
    const QString aside = folder + QStringLiteral(".aside");
    QDir().rename(folder, aside);
    ASSERT_TRUE(writeFile(folder, "not a folder"));
    activate(makeTextGroup(tenTexts()));
    startRun();
    service.answer(echoedResponses());
    // The save error comes from the background write, so the toast is awaited.
    EXPECT_TRUE(waitFor([&] { return toast().has_value(); }));
    EXPECT_EQ(state->subtitleGroups().size(), 2);
    EXPECT_EQ(toast()->title, QStringLiteral("Erro ao salvar"));
    // The run itself succeeded, so only the save toast appears and no translation error is set.
    EXPECT_FALSE(viewModel.translationErrorMessage());
    QFile::remove(folder);
    QDir().rename(aside, folder);
}

TEST_F(TranslationPipelineTest, TranslatingTheSameGroupTwiceNumbersTheSecondGroup) {
    const SubtitleGroup source = activate(makeTextGroup(tenTexts()));
    for (int i = 0; i < 2; ++i) {
        // Each successful run makes its new group active, so the source is selected again before
        // each run.
        state->setActiveSubtitleSelection(SubtitleGroupSelection::userGroup(source.id));
        startRun(VideoLanguage::fr);
        service.answer(echoedResponses());
    }
    ASSERT_EQ(state->subtitleGroups().size(), 3);
    // The second group translated into the same language gets " 2" after the default name.
    EXPECT_EQ(state->subtitleGroups().last().name, translationGroupName(QStringLiteral("fr")) + QStringLiteral(" 2"));
    EXPECT_EQ(state->activeSubtitleSelection(), SubtitleGroupSelection::userGroup(state->subtitleGroups().last().id));
}

TEST_F(TranslationPipelineTest, TheGroupIsBuiltFromTheGroupActiveWhenTheRunStarted) {
    const SubtitleGroup first = activate(makeTextGroup({QStringLiteral("One"), QStringLiteral("Two")}));
    startRun();
    // Switching the active group mid-run does not change what is built: the answer still maps to
    // the two events of the first group.
    activate(makeTextGroup({QStringLiteral("Other")}, QStringLiteral("fr"), QStringLiteral("Outro")));
    service.answer(echoedResponses());

    EXPECT_FALSE(toast());
    const SubtitleGroup added = state->subtitleGroups().last();
    EXPECT_EQ(added.origin.sourceGroupId, first.id);
    ASSERT_EQ(added.document.events.size(), 2);
    EXPECT_EQ(added.document.events.at(1).text.plainText(), QStringLiteral("es:Two"));
}

TEST_F(TranslationPipelineTest, ClosingTheVideoEndsTheRunWithoutAGroupOrANotice) {
    activate(makeTextGroup(tenTexts()));
    startRun();
    state->closeCurrentVideo();
    // Closing the video cancels the batch in flight; the callback then runs later, so it is
    // awaited.
    EXPECT_TRUE(service.batches.back()->cancelled);
    EXPECT_TRUE(waitFor([&] { return runsEnded == 1; }));
    EXPECT_FALSE(viewModel.isTranslating());
    EXPECT_FALSE(toast());
    EXPECT_FALSE(viewModel.translationErrorMessage());
}

} // namespace
