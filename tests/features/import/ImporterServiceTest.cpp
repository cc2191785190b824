/*
 * Drives ImporterService against a FakePipeline whose runs the tests make emit analyzing,
 * creatingPreview, workingVideoReady, backgroundProgress, finished and failed by hand. After each
 * step the tests check ImporterState, GlobalAppState, the toasts and the outcomes passed to the
 * completion callback. Each ServiceFixture builds its own app state over a sessions file in a
 * temporary folder, but the data folder holding previews, partial copies and group files is real.
 * The cancellation tests write files where an import would, then wait for importFilesRemoved and
 * check which of those files the service deleted.
 */
#include "ImportFakes.h"
#include "features/import/ImporterService.h"
#include "features/import/ImporterState.h"
#include "foundation/ToastManager.h"
#include "media/SubtitlesService.h"
#include "media/MediaFixtures.h"
#include "state/GlobalAppState.h"
#include "state/SessionKey.h"
#include "support/TestEnvironment.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Members are constructed in declaration order, so dir exists before appState uses its path, and
// state, appState, toasts and pipeline all exist before service takes them.
struct ServiceFixture {
    QTemporaryDir dir;
    GlobalAppState appState{ProjectSessionStore{dir.filePath(QStringLiteral("sessions.json"))}};
    ImporterState state;
    // The presenter discards every toast, yet the manager still keeps the last one for the tests
    // to read.
    ToastManager toasts{[](auto, auto) {}};
    FakePipeline pipeline;
    ImporterService service{state, appState, toasts, pipeline.pipeline()};
    QList<ImportOutcome> outcomes;

    // The true argument reaches the run as accessAlreadyHeld; each outcome is appended, so tests
    // can count how many times the callback ran.
    void start(const QString& path) {
        service.startImport(path, true, [this](const ImportOutcome& outcome) { outcomes << outcome; });
    }
};

QString dataFile(const QString& name) { return QDir(dataFolder()).filePath(name); }

} // namespace

TEST(ImporterServiceTest, ProvisionalKeysAndBackgroundJobs) {
    // Provisional key is "import|stem|lowercased suffix": for "/v/Clip.Final.MOV" the stem is
    // Clip.Final and the suffix is mov, and a name with no suffix leaves the last field empty.
    EXPECT_EQ(provisionalSessionKey("/v/Clip.Final.MOV"), "import|Clip.Final|mov");
    EXPECT_EQ(provisionalSessionKey("/v/clip"), "import|clip|");
    // Only a name ending in "-preview.mp4" is treated as a proxy in preparation;
    // "-preview_final.mp4", a plain name and an MKV named "-preview" are all copying jobs.
    EXPECT_EQ(ImporterService::backgroundJobFor(videoAt("/d/clip-preview.mp4")), ImportBackgroundJob::preparingProxy);
    EXPECT_EQ(ImporterService::backgroundJobFor(videoAt("/d/clip-preview_final.mp4")), ImportBackgroundJob::copying);
    EXPECT_EQ(ImporterService::backgroundJobFor(videoAt("/d/clip.mp4")), ImportBackgroundJob::copying);
    // A video of the user's named like a clip in another container is copied as it is.
    EXPECT_EQ(ImporterService::backgroundJobFor(videoAt("/d/Trailer-preview.mkv")), ImportBackgroundJob::copying);
}

TEST(ImporterServiceTest, ASuccessfulImportOpensTheWorkingVideoThenTheCompleteOneUnderItsOwnKey) {
    ServiceFixture f;
    f.start("/videos/Clip.MP4");
    FakeImportRun* run = f.pipeline.last();
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->accessAlreadyHeld);
    EXPECT_TRUE(f.state.isImporting());
    emit run->analyzing();
    EXPECT_EQ(f.state.importPhase(), ImportPhase::analyzing);

    // The working video opens under the provisional key, frees the editor and starts background
    // copying at progress 0.
    emit run->workingVideoReady(videoAt("/videos/Clip.MP4"));
    ASSERT_TRUE(f.appState.importedVideo());
    EXPECT_EQ(f.appState.currentVideoKey(), std::optional<QString>("import|Clip|mp4"));
    EXPECT_FALSE(f.state.isImporting()) << "the editor is usable on the working video";
    EXPECT_EQ(f.state.importPhase(), ImportPhase::copyingBackground);
    EXPECT_EQ(f.state.importProgress(), std::optional<double>(0.0));
    emit run->backgroundProgress(0.4);
    EXPECT_EQ(f.state.importProgress(), std::optional<double>(0.4));
    // The callback runs only when the whole import ends, not on the working video.
    EXPECT_TRUE(f.outcomes.isEmpty());

    const VideoMetadata complete = videoAt("/data/Clip.MP4", 1000);
    emit run->finished(complete);
    ASSERT_EQ(f.outcomes.size(), 1);
    ASSERT_TRUE(f.outcomes[0] && *f.outcomes[0]);
    EXPECT_EQ((*f.outcomes[0])->url, complete.url);
    EXPECT_TRUE(f.state.hasCompleteVideo());
    EXPECT_EQ(f.state.importPhase(), ImportPhase::ready);
    // The key moves from the provisional one to the complete video's own key, and the provisional
    // entry is not left among the recents.
    EXPECT_EQ(f.appState.currentVideoKey(), std::optional<QString>(sessionKey(complete)));
    // One recent entry for the video, under its own key.
    ASSERT_EQ(f.appState.recentProjects().size(), 1);
    EXPECT_EQ(f.appState.recentProjects().first().sessionKey, sessionKey(complete));
    EXPECT_FALSE(f.service.hasActiveImport());
    EXPECT_FALSE(f.service.activeImportSourcePath());
}

TEST(ImporterServiceTest, ASecondPickSupersedesTheFirstWhoseLateEventsChangeNothing) {
    ServiceFixture f;
    f.start("/videos/first.mp4");
    QPointer<FakeImportRun> first = f.pipeline.last();
    emit first->workingVideoReady(videoAt("/videos/first.mp4"));
    emit first->backgroundProgress(0.3);
    const auto firstGeneration = f.state.importGeneration();

    // Starting again ends the first import with an empty success, drops its working video and
    // provisional session, and moves to a new generation.
    f.start("/videos/second.mp4");
    ASSERT_EQ(f.outcomes.size(), 1);
    EXPECT_TRUE(f.outcomes[0] && !*f.outcomes[0]) << "a superseded import ends with nothing, not an error";
    EXPECT_FALSE(f.appState.importedVideo()) << "the first import's working video is dropped";
    EXPECT_FALSE(f.appState.sessions().contains("import|first|mp4"));
    EXPECT_GT(f.state.importGeneration(), firstGeneration);
    EXPECT_TRUE(f.state.isImporting());
    EXPECT_EQ(f.service.activeImportSourcePath(), std::optional<QString>("/videos/second.mp4"));

    // The first run is gone or cancelled: anything it still says is ignored.
    if (first) {
        EXPECT_TRUE(first->cancelled);
        emit first->backgroundProgress(0.9);
        emit first->finished(videoAt("/data/first.mp4"));
    }
    // The second run has emitted nothing, so the state is still that of a fresh import: the first
    // run's 0.9 and finished did not leak through.
    EXPECT_EQ(f.state.importPhase(), ImportPhase::analyzing);
    EXPECT_FALSE(f.state.importProgress());
    EXPECT_FALSE(f.appState.importedVideo());
    EXPECT_EQ(f.outcomes.size(), 1);
}

TEST(ImporterServiceTest, SupersedingAReplaceKeepsTheVideoThatWasOpenAndItsSession) {
    ServiceFixture f;
    const VideoMetadata open = videoAt("/videos/open.mp4");
    // A video is already open before the replacement import begins.
    f.appState.setImportedVideo(open);
    const QString openKey = sessionKey(open);
    ASSERT_TRUE(f.appState.sessions().contains(openKey) || f.appState.currentVideoKey() == openKey);
    f.appState.saveCurrentSession();

    // The replacement never reaches workingVideoReady, so superseding it must leave the earlier
    // video open and keep its session.
    f.start("/videos/replacement.mp4"); // still analysing when the next pick comes
    f.start("/videos/other.mp4");
    ASSERT_TRUE(f.appState.importedVideo());
    EXPECT_EQ(f.appState.importedVideo()->url, open.url);
    EXPECT_TRUE(f.appState.sessions().contains(openKey));
}

TEST(ImporterServiceTest, ABackgroundFailureKeepsTheWorkingVideoAndShowsOneToast) {
    ServiceFixture f;
    f.start("/videos/long.mkv");
    FakeImportRun* run = f.pipeline.last();
    emit run->creatingPreview();
    EXPECT_EQ(f.state.importPhase(), ImportPhase::creatingPreview);
    const VideoMetadata working = videoAt("/data/long-preview.mp4");
    emit run->workingVideoReady(working);
    // The working video's name ends in "-preview.mp4", which makes the background job
    // preparingProxy.
    EXPECT_EQ(f.state.backgroundJob(), ImportBackgroundJob::preparingProxy);
    // A failure after the working video still ends in success with that video, returns the phase
    // to idle and shows a single error toast.
    emit run->failed(QStringLiteral("O disco está cheio."));
    ASSERT_EQ(f.outcomes.size(), 1);
    ASSERT_TRUE(f.outcomes[0] && *f.outcomes[0]);
    EXPECT_EQ((*f.outcomes[0])->url, working.url);
    EXPECT_EQ(f.state.importPhase(), ImportPhase::idle);
    EXPECT_FALSE(f.state.hasCompleteVideo());
    ASSERT_TRUE(f.toasts.toast());
    EXPECT_EQ(f.toasts.toast()->style, ToastStyle::error);
    EXPECT_EQ(f.toasts.toast()->title, QStringLiteral("Falha ao copiar o vídeo"));
    EXPECT_EQ(f.toasts.toast()->message, QStringLiteral("O disco está cheio."));
    ASSERT_TRUE(f.appState.importedVideo());
    EXPECT_EQ(f.appState.importedVideo()->url, working.url);
}

TEST(ImporterServiceTest, AForegroundFailureLeavesTheStoreAloneAndGivesTheError) {
    ServiceFixture f;
    f.start("/videos/broken.mp4");
    emit f.pipeline.last()->analyzing();
    // A failure before any working video passes the error to the callback and leaves both the
    // store and the toasts untouched.
    emit f.pipeline.last()->failed(QStringLiteral("O arquivo não pode ser lido."));
    ASSERT_EQ(f.outcomes.size(), 1);
    ASSERT_FALSE(f.outcomes[0]);
    EXPECT_EQ(f.outcomes[0].error().description, QStringLiteral("O arquivo não pode ser lido."));
    EXPECT_FALSE(f.appState.importedVideo());
    EXPECT_FALSE(f.state.isImporting()) << "the start screen is usable again";
    EXPECT_EQ(f.state.importPhase(), ImportPhase::idle);
    EXPECT_FALSE(f.toasts.toast()) << "the caller shows its own notice";
}

TEST(ImporterServiceTest, ACancelledImportEndsStaleAfterTheCallersResets) {
    ServiceFixture f;
    f.start("/videos/clip.mp4");
    FakeImportRun* run = f.pipeline.last();
    emit run->workingVideoReady(videoAt("/videos/clip.mp4"));
    // Cancelling marks the run and clears the active import at once, but the outcome only arrives
    // later, hence the wait below.
    f.service.cancelActiveImport();
    EXPECT_TRUE(run->cancelled);
    EXPECT_FALSE(f.service.hasActiveImport());
    // The caller's resets.
    f.appState.resetAfterCancelledImport();
    f.state.resetImport();
    // The generation is read after the caller's resets; the late outcome must not move it.
    const auto generation = f.state.importGeneration();
    // A video opened after the cancel must survive the stale outcome.
    f.appState.setImportedVideo(videoAt("/videos/other.mp4")); // something the user opened meanwhile
    ASSERT_TRUE(waitFor([&] { return f.outcomes.size() == 1; }));
    EXPECT_TRUE(f.outcomes[0] && !*f.outcomes[0]);
    EXPECT_EQ(f.state.importGeneration(), generation) << "the stale task reset nothing";
    EXPECT_TRUE(f.appState.importedVideo());
}

TEST(ImporterServiceTest, AResetOfTheStateStopsTheRunningImport) {
    ServiceFixture f;
    f.start("/videos/clip.mp4");
    QPointer<FakeImportRun> run = f.pipeline.last();
    emit run->workingVideoReady(videoAt("/videos/clip.mp4"));
    // Closing the video makes the store ask for an import reset, which cancels the run or deletes
    // it.
    f.appState.closeCurrentVideo(); // the home button: the store asks for an import reset
    ASSERT_TRUE(waitFor([&] { return f.outcomes.size() == 1; }));
    EXPECT_TRUE(!run || run->cancelled);
    EXPECT_TRUE(f.outcomes[0] && !*f.outcomes[0]);
}

TEST(ImporterServiceTest, CancellingRemovesOnlyWhatTheImportMade) {
    ServiceFixture f;
    // The picked file lies in the sandbox, outside the data folder.
    const QString source = QDir(sandboxRoot()).filePath("picked/Holiday.mp4");
    ASSERT_TRUE(writeFile(source, "picked"));
    // Another import of a file of that name made this preview, and a saved session uses it.
    const QString otherPreview = dataFile("Trip-preview.mp4");
    ASSERT_TRUE(writeFile(otherPreview, "old preview"));
    // Opening and closing a video leaves a saved session that uses this unrelated preview.
    f.appState.setImportedVideo(videoAt(otherPreview, 11));
    f.appState.closeCurrentVideo();

    // This import's own preview, a group file written while it was open, and unfinished copy.
    f.start(source);
    // Written after start, these names are those the import would produce: stem-preview.mp4, a
    // group subtitle file for that preview, and the source's name plus ".part".
    const QString preview = dataFile("Holiday-preview.mp4");
    const QString groupFile = dataFile(SubtitlesService::groupSubtitleFileName(QUuid::createUuid(), videoAt(preview)));
    const QString part = dataFile("Holiday.mp4.part");
    ASSERT_TRUE(writeFile(preview, "clip"));
    ASSERT_TRUE(writeFile(groupFile, "[Script Info]"));
    ASSERT_TRUE(writeFile(part, "half"));
    // Removal is asynchronous; importFilesRemoved marks when it is done.
    QSignalSpy removed(&f.service, &ImporterService::importFilesRemoved);
    f.service.cancelActiveImport();
    ASSERT_TRUE(waitFor([&] { return removed.count() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(preview));
    EXPECT_FALSE(QFileInfo::exists(groupFile));
    EXPECT_FALSE(QFileInfo::exists(part));
    // The picked source and the other session's preview are left alone.
    EXPECT_TRUE(QFileInfo::exists(source));
    EXPECT_TRUE(QFileInfo::exists(otherPreview));

    // A preview that was there before this import began belongs to an earlier one: it stays.
    ASSERT_TRUE(writeFile(preview, "earlier clip"));
    f.start(source);
    // Superseding an import also runs its cleanup, which emits a second removal signal.
    f.start(QDir(sandboxRoot()).filePath("picked/Next.mp4"));
    ASSERT_TRUE(waitFor([&] { return removed.count() == 2; }));
    EXPECT_TRUE(QFileInfo::exists(preview));
}

TEST(ImporterServiceTest, CancellingKeepsThePreviewItMadeWhenASavedSessionUsesThatClip) {
    // An earlier import of Holiday.mp4 worked on its preview clip and left a session for it; the clip
    // was gone when this import began, and this import made it anew. The session uses it again.
    struct Case {
        const char* name;
        bool listedInRecents;
    };
    for (const Case& c : {Case{"saved session only", false}, Case{"saved session and recent entry", true}}) {
        SCOPED_TRACE(c.name);
        ServiceFixture f;
        const QString source = QDir(sandboxRoot()).filePath("picked/Holiday.mp4");
        ASSERT_TRUE(writeFile(source, "picked"));
        const QString preview = dataFile("Holiday-preview.mp4");
        // The clip is absent when the import starts, so this import is the one that writes it.
        QFile::remove(preview);
        const VideoMetadata earlier = videoAt(preview, 11);
        f.appState.setImportedVideo(earlier);
        f.appState.closeCurrentVideo();
        // One case keeps only the stored session, the other also keeps the recent entry; either
        // alone must protect the clip.
        if (!c.listedInRecents) f.appState.removeRecentProject(sessionKey(earlier));
        ASSERT_TRUE(f.appState.storedSessionKeys().contains(sessionKey(earlier)));
        ASSERT_EQ(f.appState.recentProjects().size(), c.listedInRecents ? 1 : 0);

        f.start(source);
        const QString part = dataFile("Holiday.mp4.part");
        // The group file is named from the earlier video's metadata, so it belongs to the saved
        // session.
        const QString groupFile = dataFile(SubtitlesService::groupSubtitleFileName(QUuid::createUuid(), earlier));
        ASSERT_TRUE(writeFile(preview, "clip made by this import"));
        ASSERT_TRUE(writeFile(groupFile, "[Script Info]"));
        ASSERT_TRUE(writeFile(part, "half"));
        QSignalSpy removed(&f.service, &ImporterService::importFilesRemoved);
        f.service.cancelActiveImport();
        ASSERT_TRUE(waitFor([&] { return removed.count() == 1; }));
        EXPECT_TRUE(QFileInfo::exists(preview)) << "the saved session's video was removed";
        EXPECT_TRUE(QFileInfo::exists(groupFile)) << "the saved session's group file was removed";
        // The data folder is shared, so leftovers are removed before the next case.
        QFile::remove(groupFile);
        EXPECT_FALSE(QFileInfo::exists(part)) << "the unfinished copy is this import's alone";
        EXPECT_TRUE(QFileInfo::exists(source));
        QFile::remove(preview);
    }
}

// The user's own Trailer-preview.mkv has the stem of the clip of Trailer.avi: the cancelled import's clip
// takes its own group files along, and the files of the MKV's saved groups stay.
TEST(ImporterServiceTest, CancellingKeepsTheGroupFilesOfAVideoNamedLikeItsClip) {
    ServiceFixture f;
    // The user's own MKV sits in the data folder with the stem "Trailer-preview".
    const VideoMetadata mkv = videoAt(dataFile("Trailer-preview.mkv"), 7);
    ASSERT_TRUE(writeFile(videoFilePath(mkv), "a video of the user's"));
    f.appState.setImportedVideo(mkv);
    SubtitleGroup group;
    group.name = QStringLiteral("Legendas");
    group.origin = SubtitleGroupOrigin::manual();
    f.appState.addSubtitleGroup(group);
    ASSERT_EQ(f.appState.subtitleGroups().size(), 1);
    // The name of the MKV's group file comes from the stored group's id and the MKV's metadata.
    const QString mkvGroupFile = dataFile(SubtitlesService::groupSubtitleFileName(f.appState.subtitleGroups().first().id, mkv));
    ASSERT_TRUE(writeFile(mkvGroupFile, "[Script Info]"));
    f.appState.closeCurrentVideo();

    const QString source = QDir(sandboxRoot()).filePath("picked/Trailer.avi");
    ASSERT_TRUE(writeFile(source, "picked"));
    f.start(source);
    // The clip made for Trailer.avi shares the stem "Trailer-preview" with the user's MKV, so
    // matching by stem alone would also catch the MKV's files.
    const QString clip = dataFile("Trailer-preview.mp4");
    const QString clipGroupFile = dataFile(SubtitlesService::groupSubtitleFileName(QUuid::createUuid(), videoAt(clip)));
    ASSERT_TRUE(writeFile(clip, "clip"));
    ASSERT_TRUE(writeFile(clipGroupFile, "[Script Info]"));
    QSignalSpy removed(&f.service, &ImporterService::importFilesRemoved);
    f.service.cancelActiveImport();
    ASSERT_TRUE(waitFor([&] { return removed.count() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(clip));
    EXPECT_FALSE(QFileInfo::exists(clipGroupFile));
    EXPECT_TRUE(QFileInfo::exists(mkvGroupFile)) << "the group file of the user's Trailer-preview.mkv was removed";
    EXPECT_TRUE(QFileInfo::exists(videoFilePath(mkv)));
    QFile::remove(mkvGroupFile);
    QFile::remove(videoFilePath(mkv));
}

TEST(ImporterServiceTest, CancellingAnImportOfAFileInTheDataFolderKeepsIt) {
    ServiceFixture f;
    // The user picked the preview clip of an earlier import.
    const QString source = dataFile("Beach-preview.mp4");
    ASSERT_TRUE(writeFile(source, "picked clip"));
    // Picking "Beach-preview.mp4" makes this import's own preview "Beach-preview-preview.mp4".
    const QString ownPreview = dataFile("Beach-preview-preview.mp4");
    f.start(source);
    ASSERT_TRUE(writeFile(ownPreview, "clip"));
    QSignalSpy removed(&f.service, &ImporterService::importFilesRemoved);
    f.service.cancelActiveImport();
    ASSERT_TRUE(waitFor([&] { return removed.count() == 1; }));
    // The source stays even though it lies in the data folder among import outputs.
    EXPECT_TRUE(QFileInfo::exists(source));
    EXPECT_FALSE(QFileInfo::exists(ownPreview));
}
