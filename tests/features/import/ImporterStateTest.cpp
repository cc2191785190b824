/*
 * Exercises ImporterState alone: beginImport, resetImport and endImport each advance a generation
 * counter, and calls that carry an older generation change nothing. Background progress is clamped
 * to 0 to 1 and ignores clear drops, and only some phases count as background work. The label
 * check switches GlobalState's app language to Portuguese and leaves it set.
 */
#include "features/import/ImporterState.h"
#include "foundation/GeneralState.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>

using namespace norvelin;

namespace {

// Starts an import and its copying job under the current generation, so calls that follow count as
// current.
void toBackground(ImporterState& state) {
    state.beginImport();
    state.beginBackgroundJob(ImportBackgroundJob::copying, state.importGeneration());
}

} // namespace

TEST(ImporterStateTest, StartsIdleAndEveryImportOrResetStartsANewGeneration) {
    ImporterState state;
    EXPECT_FALSE(state.isImporting());
    EXPECT_EQ(state.importPhase(), ImportPhase::idle);
    EXPECT_FALSE(state.importProgress());
    const auto first = state.importGeneration();
    state.beginImport();
    // beginImport, resetImport and endImport each add one, and endImport does so even when nothing
    // is running.
    EXPECT_EQ(state.importGeneration(), first + 1);
    EXPECT_TRUE(state.isImporting());
    EXPECT_EQ(state.importPhase(), ImportPhase::analyzing);
    state.resetImport();
    EXPECT_EQ(state.importGeneration(), first + 2);
    EXPECT_FALSE(state.isImporting());
    EXPECT_EQ(state.importPhase(), ImportPhase::idle);
    state.endImport();
    EXPECT_EQ(state.importGeneration(), first + 3);
}

TEST(ImporterStateTest, CallsOfAnOlderGenerationChangeNothing) {
    ImporterState state;
    state.beginImport();
    // One less than the current generation is stale.
    const auto old = state.importGeneration() - 1;
    state.beginBackgroundJob(ImportBackgroundJob::preparingProxy, old);
    EXPECT_TRUE(state.isImporting());
    EXPECT_EQ(state.importPhase(), ImportPhase::analyzing);
    // The stale call left the background job as copying.
    EXPECT_EQ(state.backgroundJob(), ImportBackgroundJob::copying);
    state.updateBackgroundProgress(old, 0.5);
    EXPECT_FALSE(state.importProgress());

    const auto running = state.importGeneration();
    state.resetImport();
    // running was current before the reset, so after it the finish is stale and ignored.
    state.finishBackgroundJob(running, false);
    EXPECT_FALSE(state.hasCompleteVideo());
    EXPECT_EQ(state.importPhase(), ImportPhase::idle);
    // With true the finish applies even for generation 0, yet it leaves the counter where it was.
    state.finishBackgroundJob(0, true);
    EXPECT_TRUE(state.hasCompleteVideo());
    EXPECT_EQ(state.importPhase(), ImportPhase::ready);
    EXPECT_EQ(state.importGeneration(), running + 1) << "a forced finish keeps the generation";
}

TEST(ImporterStateTest, ProgressNeverFallsBackAndIsClamped) {
    struct Case {
        std::vector<double> reports;
        double shown;
    };
    // 0.49995 after 0.5 is still shown while 0.3 is ignored, so only a larger drop is held back;
    // 1.7 shows as 1, and -0.1 and NaN show as 0.
    const std::vector<Case> cases{
        {{0.2}, 0.2},
        {{0.2, 0.5}, 0.5},
        {{0.2, 0.5, 0.49995}, 0.49995},
        {{0.2, 0.5, 0.49995, 0.3}, 0.49995},
        {{1.7}, 1.0},
        {{-0.1}, 0.0},
        {{std::numeric_limits<double>::quiet_NaN()}, 0.0},
    };
    for (const Case& c : cases) {
        ImporterState state;
        state.beginImport();
        // Clears any progress so that only the reports below decide the shown value.
        state.setImportProgress(std::nullopt);
        for (double value : c.reports) state.updateBackgroundProgress(state.importGeneration(), value);
        ASSERT_TRUE(state.importProgress());
        EXPECT_DOUBLE_EQ(*state.importProgress(), c.shown) << c.reports.size() << " reports";
    }
}

TEST(ImporterStateTest, ProgressMovesTheForegroundToTheBackgroundButIsIgnoredWhenIdleOrReady) {
    ImporterState state;
    state.beginImport();
    state.updateBackgroundProgress(state.importGeneration(), 0.1);
    // Progress during analysis moves the phase to copyingBackground without freeing the editor.
    EXPECT_EQ(state.importPhase(), ImportPhase::copyingBackground);
    EXPECT_TRUE(state.isImporting()) << "only the working video makes the editor usable";

    // Once ready, and again after a reset to idle, progress reports change neither phase nor
    // progress.
    state.finishBackgroundJob(state.importGeneration(), false);
    state.updateBackgroundProgress(state.importGeneration(), 0.4);
    EXPECT_EQ(state.importPhase(), ImportPhase::ready);
    EXPECT_FALSE(state.importProgress());

    state.resetImport();
    state.updateBackgroundProgress(state.importGeneration(), 0.4);
    EXPECT_EQ(state.importPhase(), ImportPhase::idle);
    EXPECT_FALSE(state.importProgress());
}

TEST(ImporterStateTest, CreatingPreviewOnlyDuringAForegroundStage) {
    ImporterState state;
    // With no import running the mark is ignored.
    state.markCreatingPreview();
    EXPECT_EQ(state.importPhase(), ImportPhase::idle);
    EXPECT_FALSE(state.isImporting());
    state.beginImport();
    state.markCreatingPreview();
    EXPECT_EQ(state.importPhase(), ImportPhase::creatingPreview);
    EXPECT_TRUE(state.isImporting());
    EXPECT_FALSE(state.importProgress());
}

TEST(ImporterStateTest, BackgroundWorkAndItsLabel) {
    GeneralState::shared().setAppLanguage(AppLanguagePreference::ptBR);
    ImporterState state;
    // Only copying and copyingBackground count as background work.
    const std::vector<std::pair<ImportPhase, bool>> phases{
        {ImportPhase::idle, false},    {ImportPhase::analyzing, false},        {ImportPhase::creatingPreview, false},
        {ImportPhase::copying, true},  {ImportPhase::copyingBackground, true}, {ImportPhase::ready, false}};
    for (const auto& [phase, working] : phases) {
        // setImportPhase sets the phase directly, with no import begun.
        state.setImportPhase(phase);
        EXPECT_EQ(state.isBackgroundWorking(), working) << int(phase);
    }
    QSignalSpy label(&state, &ImporterState::backgroundJobChanged);
    toBackground(state);
    EXPECT_EQ(state.backgroundJobLabel(), QStringLiteral("Carregando vídeo completo..."));
    state.beginBackgroundJob(ImportBackgroundJob::preparingProxy, state.importGeneration());
    EXPECT_EQ(state.backgroundJobLabel(), QStringLiteral("Preparando vídeo completo..."));
    // At least two notices: one for the start of copying and one for the switch to preparingProxy.
    EXPECT_GE(label.count(), 2);
}

TEST(ImporterStateTest, EveryAssignmentNotifiesAlsoOfAnEqualValue) {
    ImporterState state;
    QSignalSpy importing(&state, &ImporterState::isImportingChanged);
    QSignalSpy complete(&state, &ImporterState::hasCompleteVideoChanged);
    // Both resets notify, although the second changes no value.
    state.resetImport();
    state.resetImport();
    EXPECT_EQ(importing.count(), 2);
    EXPECT_EQ(complete.count(), 2);
}
