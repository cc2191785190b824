// The import flows end to end: real media made with ffmpeg, the real pipeline, scripted dialogs.
#include "ImportFakes.h"
#include "app/GlobalMenuState.h"
#include "app/SessionShellBackend.h"
#include "features/import/ImportFeature.h"
#include "features/import/ImportFlows.h"
#include "features/import/ImporterService.h"
#include "features/import/ImporterState.h"
#include "features/import/OpenProjectSheet.h"
#include "foundation/ToastManager.h"
#include "media/MediaFixtures.h"
#include "state/GlobalAppState.h"
#include "state/SessionKey.h"
#include "storage/ProjectBundle.h"
#include "support/SmallFilesystem.h"
#include "support/TestEnvironment.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// One app instance wired as the real one is, with QueuedDialogs answering the choosers. Members
// are built in declaration order, and that order matters. dir must exist before appState, whose
// default archive path is taken from it. flows is bound from feature, which is created just above
// it.
struct FlowFixture {
    // A run of the app on the given session archive (by default, one of its own).
    explicit FlowFixture(const QString& archive = {})
        : appState(ProjectSessionStore{archive.isEmpty() ? dir.filePath(QStringLiteral("project-sessions.json")) : archive}) {
        // Appends only when a toast is showing after the change, so a change to no toast adds
        // nothing and the list holds every title shown, in order.
        QObject::connect(&toasts, &ToastManager::toastChanged, [this] {
            if (toasts.toast()) toastTitles << toasts.toast()->title;
        });
    }
    QTemporaryDir dir;
    GlobalAppState appState;
    SessionShellBackend backend{appState};
    QueuedDialogs dialogs;
    ImporterState state;
    ToastManager toasts{[](auto, auto) {}};
    // The feature is built from the members declared above it, so moving it earlier in the struct
    // would hand it unconstructed objects.
    ImportFeature* feature = new ImportFeature(backend, dialogs, state, appState, toasts, GlobalMenuState::shared());
    ImportFlows& flows = feature->flows();
    QStringList toastTitles;

    // Queues the path as the next open-chooser answer and then starts the import, so the backend's
    // chooser call receives exactly this path. An empty path reads as a closed chooser in
    // QueuedDialogs.
    void pick(const QString& path) {
        dialogs.openAnswers.push_back(path);
        backend.importVideo(nullptr);
    }
    // Both conditions are required, so a complete video left from an earlier pick does not end the
    // wait while a later import is still running.
    bool waitComplete() {
        return waitFor([&] { return state.hasCompleteVideo() && !state.isImporting(); });
    }
};

// A private copy of a fixture under another name, so each test imports a file of its own.
QString sample(const QString& fixture, const QString& name) {
    // An empty result means the fixture is not available; callers assert on it before using the
    // path.
    const QString source = mediaFixture(fixture);
    if (source.isEmpty()) return {};
    // Each name gets its own scratch folder, so tests that use one fixture under different names
    // never share a file.
    return copyTo(source, QDir(scratchFolder(QStringLiteral("picked-") + name)).filePath(name));
}

// ffmpeg that hangs while it encodes a full playback copy (whose run reports progress), so an import
// stays in its background stage until it is cancelled.
QString hangingProxyFfmpeg() {
    // The script wraps the real tool. When the arguments contain -progress, it sleeps 120 seconds
    // instead of encoding. Otherwise it runs ffmpeg with the same arguments, so the steps before
    // the full copy still produce their files.
    return writeFakeTool(QStringLiteral("ffmpeg-slow-proxy"),
                         QStringLiteral("case \" $* \" in *\" -progress \"*) exec sleep 120;; esac\nexec ffmpeg \"$@\"\n"));
}

QString dataFile(const QString& name) { return QDir(dataFolder()).filePath(name); }

// Flattens the plain text of every event of every group, in group order, so a session's captions
// can be compared as one list.
QStringList captionTexts(const GlobalAppState& appState) {
    QStringList texts;
    for (const SubtitleGroup& group : appState.subtitleGroups())
        for (const SubtitleEvent& event : group.document.events) texts << event.text.plainText();
    return texts;
}

// One manual ASS group holding a single caption from 1000 ms to 2500 ms. Each call makes a fresh
// id.
SubtitleGroup groupWithCaption(const QString& text) {
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Legendas");
    group.origin = SubtitleGroupOrigin::manual();
    group.document.format = SubtitleCodec::ass;
    group.document.events << SubtitleEvent(std::nullopt, Duration::fromMilliseconds(1000), Duration::fromMilliseconds(2500),
                                           std::nullopt, {}, SubtitleText::plain(text));
    return group;
}

} // namespace

TEST(ImportFlowsTest, APickedVideoOpensAtOnceAndIsRekeyedWhenItsCopyEnds) {
    FlowFixture f;
    const QString source = sample(QStringLiteral("short.mp4"), QStringLiteral("Walk.mp4"));
    ASSERT_FALSE(source.isEmpty());
    QSignalSpy screenChanges(&f.backend, &ShellBackend::changed);
    f.pick(source);
    // Checked straight after the pick, before any wait, so the importing flags must already be set
    // by the pick itself.
    EXPECT_TRUE(f.state.isImporting());
    EXPECT_TRUE(f.backend.isImporting());
    ASSERT_TRUE(f.waitComplete());
    ASSERT_TRUE(f.appState.importedVideo());
    const VideoMetadata video = *f.appState.importedVideo();
    // The open video is the copy in the data folder, not the picked source, and the source must
    // still exist afterwards.
    EXPECT_TRUE(videoFilePath(video).startsWith(dataFolder())) << videoFilePath(video).toStdString();
    // The current key is derived from the copy's metadata, which is the rekey the test name refers
    // to.
    EXPECT_EQ(f.appState.currentVideoKey(), std::optional<QString>(sessionKey(video)));
    EXPECT_TRUE(f.backend.hasCompleteVideo());
    EXPECT_GT(screenChanges.count(), 0);
    EXPECT_TRUE(QFileInfo::exists(source));

    // The session is saved under the copy's key, and the recent list names it.
    f.appState.flushPendingSave();
    // Read only after the flush above, because saves are otherwise pending and the file could
    // still lack the rekeyed session.
    const QByteArray archive = readAll(f.dir.filePath(QStringLiteral("project-sessions.json")));
    EXPECT_TRUE(archive.contains(sessionKey(video).toUtf8())) << archive.left(400).toStdString();
    ASSERT_FALSE(f.appState.recentProjects().isEmpty());
    EXPECT_EQ(f.appState.recentProjects().first().sessionKey, sessionKey(video));

    // Closing and resuming it from the recent list opens it complete.
    f.appState.closeCurrentVideo();
    // Closing clears the complete flag, so the later true can come only from the resume.
    EXPECT_FALSE(f.state.hasCompleteVideo());
    f.flows.openRecentProject(f.appState.recentProjects().first());
    // Resuming from the recent list finishes asynchronously, hence the wait on importedVideo.
    ASSERT_TRUE(waitFor([&] { return f.appState.importedVideo().has_value(); }));
    EXPECT_TRUE(f.state.hasCompleteVideo());
}

TEST(ImportFlowsTest, AnUnplayableLongVideoOpensOnItsPreviewClipWhileTheFullCopyIsPrepared) {
    FlowFixture f;
    const QString source = sample(QStringLiteral("long_ffv1.mkv"), QStringLiteral("Lecture.mkv"));
    ASSERT_FALSE(source.isEmpty());
    QList<ImportPhase> phases;
    // Records every phase the state passes through, so the short creatingPreview phase can still
    // be checked after the wait.
    QObject::connect(&f.state, &ImporterState::importPhaseChanged, [&] { phases << f.state.importPhase(); });
    f.pick(source);
    // copyingBackground is the stage where the preview clip is already open and the full copy is
    // still being made.
    ASSERT_TRUE(waitFor([&] { return f.state.importPhase() == ImportPhase::copyingBackground; }));
    ASSERT_TRUE(f.appState.importedVideo());
    EXPECT_TRUE(f.appState.importedVideo()->fileName.endsWith(QStringLiteral("-preview.mp4")));
    // The clip plays meanwhile; the title and the "Continuar" entry name the file picked, of its whole length.
    EXPECT_EQ(f.appState.importedVideo()->displayName().toStdString(), "Lecture.mkv");
    // The clip reports the picked file's whole duration, within one second either way.
    EXPECT_NEAR(f.appState.importedVideo()->duration.seconds(), 70, 1);
    ASSERT_FALSE(f.appState.recentProjects().isEmpty());
    EXPECT_EQ(f.appState.recentProjects().first().displayName.toStdString(), "Lecture.mkv");
    EXPECT_EQ(f.state.backgroundJob(), ImportBackgroundJob::preparingProxy);
    EXPECT_EQ(f.state.backgroundJobLabel(), QStringLiteral("Preparando vídeo completo..."));
    EXPECT_TRUE(phases.contains(ImportPhase::creatingPreview));
    ASSERT_TRUE(f.waitComplete());
    // Once the import is complete, the open file is the full copy instead of the preview clip.
    EXPECT_TRUE(f.appState.importedVideo()->fileName.endsWith(QStringLiteral("-norvelin.mp4")));
}

TEST(ImportFlowsTest, CancellingDuringTheBackgroundStageReturnsToTheStartAndRemovesOnlyTheImportsFiles) {
    FlowFixture f;
    // The override lasts for the whole test, so the full copy never finishes and the import stays
    // in its background stage until it is cancelled.
    ToolOverride slow(MediaTool::ffmpeg, hangingProxyFfmpeg());
    const QString source = sample(QStringLiteral("long_ffv1.mkv"), QStringLiteral("Concert.mkv"));
    ASSERT_FALSE(source.isEmpty());
    f.pick(source);
    ASSERT_TRUE(waitFor([&] { return f.state.importPhase() == ImportPhase::copyingBackground; }));
    // The preview clip is named after the picked file's base name. It has to exist before the
    // cancel for its later absence to show a removal.
    const QString preview = dataFile(QStringLiteral("Concert-preview.mp4"));
    EXPECT_TRUE(QFileInfo::exists(preview));
    // The spy is attached before cancelling, so the removal signal cannot be emitted unseen.
    QSignalSpy removed(&f.feature->service(), &ImporterService::importFilesRemoved);
    // The state checks right after this call expect a synchronous return to idle. Only the file
    // removal is waited for.
    f.backend.cancelImport();
    EXPECT_FALSE(f.appState.importedVideo());
    EXPECT_FALSE(f.state.isImporting());
    EXPECT_EQ(f.state.importPhase(), ImportPhase::idle);
    ASSERT_TRUE(waitFor([&] { return removed.count() >= 1; }));
    EXPECT_FALSE(QFileInfo::exists(preview));
    EXPECT_TRUE(QFileInfo::exists(source));
    // The unfinished import filed its session under the source's provisional key, and the cancel
    // must drop that session too.
    EXPECT_FALSE(f.appState.sessions().contains(provisionalSessionKey(source)));
}

TEST(ImportFlowsTest, ASecondPickSupersedesAnImportInItsBackgroundStage) {
    FlowFixture f;
    const QString first = sample(QStringLiteral("long_ffv1.mkv"), QStringLiteral("First.mkv"));
    const QString second = sample(QStringLiteral("short.mp4"), QStringLiteral("Second.mp4"));
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());
    {
        // Scoped to the first pick only, so the second import runs the real ffmpeg and can
        // complete.
        ToolOverride slow(MediaTool::ffmpeg, hangingProxyFfmpeg());
        f.pick(first);
        // On failure the message shows the phase as a number, every toast title seen, and the
        // current toast's message.
        ASSERT_TRUE(waitFor([&] { return f.state.importPhase() == ImportPhase::copyingBackground; }))
            << int(f.state.importPhase()) << " " << f.toastTitles.join(",").toStdString() << " "
            << (f.toasts.toast() ? f.toasts.toast()->message.toStdString() : "");
    }
    f.pick(second);
    ASSERT_TRUE(f.waitComplete());
    // The open file carries the second pick's name, Second.mp4.
    EXPECT_EQ(f.appState.importedVideo()->fileName, QStringLiteral("Second.mp4"));
    // Files of the superseded import are removed asynchronously, hence the wait instead of a
    // direct check.
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(dataFile(QStringLiteral("First-preview.mp4"))); }));
    // The first import's session must not remain in the session list.
    EXPECT_FALSE(f.appState.sessions().contains(QStringLiteral("import|First|mkv")));
    EXPECT_TRUE(QFileInfo::exists(first));
    // Superseding an import must not be reported to the user as a load failure.
    EXPECT_FALSE(f.toastTitles.contains(QStringLiteral("Falha ao carregar o vídeo")));
}

TEST(ImportFlowsTest, AFailedReplaceGivesBackTheCompleteVideoAndAFailedFirstImportLeavesTheStartUsable) {
    FlowFixture f;
    const QString good = sample(QStringLiteral("short.mp4"), QStringLiteral("Good.mp4"));
    // A file with a video extension but text content, so loading it fails.
    const QString broken = QDir(scratchFolder(QStringLiteral("broken"))).filePath(QStringLiteral("Broken.mp4"));
    ASSERT_TRUE(writeFile(broken, "this is not a video"));

    f.pick(broken);
    // Waits until the import has ended and at least one toast has been shown.
    ASSERT_TRUE(waitFor([&] { return !f.state.isImporting() && !f.toastTitles.isEmpty(); }));
    EXPECT_EQ(f.toastTitles.last(), QStringLiteral("Falha ao carregar o vídeo"));
    // A failed first import leaves nothing open, and the start screen is usable for the next pick.
    EXPECT_FALSE(f.appState.importedVideo());
    EXPECT_FALSE(f.state.isImporting());

    f.pick(good);
    ASSERT_TRUE(f.waitComplete());
    const VideoMetadata complete = *f.appState.importedVideo();
    // Cleared so the next wait reacts only to toasts from the failing replace.
    f.toastTitles.clear();
    f.pick(broken); // "Importar outro vídeo"
    ASSERT_TRUE(waitFor([&] { return !f.toastTitles.isEmpty(); }));
    EXPECT_EQ(f.toastTitles.last(), QStringLiteral("Falha ao carregar o vídeo"));
    // The failed replace gives back the earlier complete video, matched by URL, together with its
    // complete flag.
    ASSERT_TRUE(f.appState.importedVideo());
    EXPECT_EQ(f.appState.importedVideo()->url, complete.url);
    EXPECT_TRUE(f.state.hasCompleteVideo());
    EXPECT_FALSE(f.state.isImporting());
}

TEST(ImportFlowsTest, AFailedReplaceOfAnUnfinishedImportDoesNotCallItComplete) {
    FlowFixture f;
    // The slow ffmpeg keeps the first import in its background stage for the whole test.
    ToolOverride slow(MediaTool::ffmpeg, hangingProxyFfmpeg());
    const QString running = sample(QStringLiteral("long_ffv1.mkv"), QStringLiteral("Running.mkv"));
    const QString broken = QDir(scratchFolder(QStringLiteral("broken2"))).filePath(QStringLiteral("Broken2.mp4"));
    ASSERT_TRUE(writeFile(broken, "still not a video"));
    f.pick(running);
    ASSERT_TRUE(waitFor([&] { return f.state.importPhase() == ImportPhase::copyingBackground; }));
    // This pick replaces an import that is still unfinished.
    f.pick(broken);
    ASSERT_TRUE(waitFor([&] { return f.toastTitles.contains(QStringLiteral("Falha ao carregar o vídeo")); }));
    EXPECT_FALSE(f.state.hasCompleteVideo());
    EXPECT_FALSE(f.state.isImporting()) << "the start screen is usable";
    EXPECT_FALSE(f.appState.importedVideo()) << "the cancelled working video is not given back";
}

TEST(ImportFlowsTest, CancellingAReplaceKeepsTheOpenVideosSavedWork) {
    FlowFixture f;
    const QString kept = sample(QStringLiteral("short.mp4"), QStringLiteral("Kept.mp4"));
    f.pick(kept);
    ASSERT_TRUE(f.waitComplete());
    // Key of the saved session that must outlive the cancelled replace.
    const QString key = *f.appState.currentVideoKey();
    // A replace that is still analysing (a slow probe) is cancelled.
    ToolOverride hangingProbe(MediaTool::ffprobe, writeFakeTool(QStringLiteral("ffprobe-hang"), QStringLiteral("sleep 5\nexec ffprobe \"$@\"\n")));
    // The probe script sleeps 5 seconds before running ffprobe, so this import is still analysing
    // when it is cancelled.
    f.pick(sample(QStringLiteral("short.mp4"), QStringLiteral("Other.mp4")));
    // Asserted at once, while the probe is still sleeping.
    ASSERT_TRUE(f.state.isImporting());
    f.backend.cancelImport();
    // After the cancel nothing is open, because the earlier video is not reopened. Its session and
    // recent entry still remain.
    EXPECT_FALSE(f.appState.importedVideo());
    EXPECT_FALSE(f.state.isImporting());
    EXPECT_TRUE(f.appState.sessions().contains(key));
    EXPECT_TRUE(std::any_of(f.appState.recentProjects().cbegin(), f.appState.recentProjects().cend(),
                            [&](const ProjectRecentEntry& e) { return e.sessionKey == key; }));
}

TEST(ImportFlowsTest, OpeningAProjectFileThroughTheSheet) {
    FlowFixture f;
    const QString video = sample(QStringLiteral("short.mp4"), QStringLiteral("Talk.mp4"));
    NorvelinProjectFile project;
    project.displayName = QStringLiteral("Talk");
    project.exportedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // The project records its name in another letter case and a session key from another folder.
    // The sheet must still open it with the picked video, whose size equals the recorded one.
    project.sourceFileName = QStringLiteral("talk.MP4");
    project.sourceFileSize = QFileInfo(video).size();
    project.session = VideoWorkSession::fresh(QStringLiteral("/elsewhere/Talk.mp4|1"));
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Legendas");
    project.session.subtitleGroups << group;
    const QString projectPath = QDir(scratchFolder(QStringLiteral("projects"))).filePath(QStringLiteral("Talk.norvelin"));
    ASSERT_TRUE(project.write(projectPath));

    f.flows.requestOpenProject(nullptr);
    OpenProjectSheet* sheet = f.flows.openProjectSheet();
    ASSERT_TRUE(sheet);
    // Answers are consumed in order: the first chooser call gets the project file and the second
    // gets the video.
    f.dialogs.openAnswers = {projectPath, video};
    sheet->model().chooseProjectFile();
    sheet->model().chooseVideoFile();
    // Opening runs asynchronously, and the success toast marks its end.
    sheet->model().openSelectedProject();
    ASSERT_TRUE(waitFor([&] { return f.toastTitles.contains(QStringLiteral("Projeto aberto")); }));
    EXPECT_FALSE(f.flows.openProjectSheet()) << "the sheet closed";
    // The success toast's message is the project's display name.
    EXPECT_EQ(f.toasts.toast()->message, QStringLiteral("Talk"));
    ASSERT_EQ(f.appState.subtitleGroups().size(), 1);
    EXPECT_EQ(f.appState.subtitleGroups().first().id, group.id);
    EXPECT_TRUE(f.state.hasCompleteVideo());

    // A newer project is refused and nothing is imported.
    project.version = 3;
    // The file is rewritten in place, so the same two paths now lead to the refused case.
    ASSERT_TRUE(project.write(projectPath));
    f.appState.closeCurrentVideo();
    // Goes straight to the selection handler, without the sheet, using the same project and video
    // paths.
    f.flows.handleOpenProjectSelection({OpenProjectSelection::Config{projectPath, video}});
    // Compares the latest title, because the list still holds the earlier success toast.
    ASSERT_TRUE(waitFor([&] { return f.toastTitles.last() == QStringLiteral("Falha ao abrir projeto"); }));
    EXPECT_FALSE(f.state.isImporting());
    EXPECT_FALSE(f.appState.importedVideo());
}

TEST(ImportFlowsTest, OpeningABundleImportsItsVideoAndLeavesNoUnpackedFolder) {
    FlowFixture f;
    const QString video = sample(QStringLiteral("short.mp4"), QStringLiteral("Packed.mp4"));
    NorvelinProjectFile project;
    project.displayName = QStringLiteral("Packed");
    project.exportedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    project.session = VideoWorkSession::fresh(QStringLiteral("/x/Packed.mp4|1"));
    const QString bundle = QDir(scratchFolder(QStringLiteral("bundles"))).filePath(QStringLiteral("Packed.norvelinbundle"));
    // Packs the project and the video into one bundle file.
    ASSERT_TRUE(writeProjectBundle(bundle, project, video));
    // Counts unpack folders by their name prefix in both the temporary folder and the data folder,
    // so a leftover in either shows as a change from the baseline.
    auto unpackedFolders = [] {
        const QStringList pattern{QStringLiteral("norvelin-bundle-open-*")};
        return QDir(QDir::tempPath()).entryList(pattern, QDir::Dirs).size()
               + QDir(dataFolder()).entryList(pattern, QDir::Dirs).size();
    };
    // Baseline taken before opening, so folders left by earlier tests do not count against this
    // one.
    const auto before = unpackedFolders();

    f.flows.handleOpenProjectSelection({OpenProjectSelection::Bundle{bundle}});
    ASSERT_TRUE(waitFor([&] { return f.toastTitles.contains(QStringLiteral("Projeto aberto")); }));
    ASSERT_TRUE(f.appState.importedVideo());
    EXPECT_TRUE(videoFilePath(*f.appState.importedVideo()).startsWith(dataFolder()));
    EXPECT_TRUE(f.state.hasCompleteVideo());
    EXPECT_EQ(unpackedFolders(), before);

    const QString damaged = QDir(scratchFolder(QStringLiteral("bundles"))).filePath(QStringLiteral("Damaged.norvelinbundle"));
    // A file that is not a valid bundle. Opening it must fail without leaving an unpacked folder
    // behind.
    ASSERT_TRUE(writeFile(damaged, "PK not really"));
    f.flows.handleOpenProjectSelection({OpenProjectSelection::Bundle{damaged}});
    ASSERT_TRUE(waitFor([&] { return f.toastTitles.last() == QStringLiteral("Falha ao abrir projeto"); }));
    EXPECT_EQ(unpackedFolders(), before);
}

// The bundle stores the video under its data folder copy's name, named apart there from another card's
// file of its name: the project opens, is listed and resumes after a restart under the name the record
// keeps, which is all a bundle written before the record kept it has not.
TEST(ImportFlowsTest, ABundleOpensUnderTheNameOfTheFileItsVideoWasPickedAs) {
    // Each case sets the source file name the project records and the name the user is expected to
    // see.
    struct Case {
        const char* name;
        std::optional<QString> recorded;
        QString shown;
    };
    // The video's file name inside the bundle. It is shown only when the project records no name.
    const QString stored = QStringLiteral("C0001-3b031d7456a2.MP4");
    const Case cases[] = {{"recorded", QStringLiteral("C0001.MP4"), QStringLiteral("C0001.MP4")},
                          {"recorded with folders", QStringLiteral("../card/C0001.MP4"), QStringLiteral("C0001.MP4")},
                          {"not recorded", std::nullopt, stored}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own archive, so recent entries from one case never appear in the
        // next.
        QTemporaryDir run;
        const QString archive = run.filePath(QStringLiteral("project-sessions.json"));
        // round gives each case its own folder.
        const QString folder = scratchFolder(QStringLiteral("card-bundle-%1").arg(++round));
        const QString video = copyTo(mediaFixture(QStringLiteral("short.mp4")), QDir(folder).filePath(stored));
        ASSERT_FALSE(video.isEmpty());
        NorvelinProjectFile project;
        project.displayName = QStringLiteral("C0001");
        project.exportedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        project.sourceFileName = c.recorded;
        project.session = VideoWorkSession::fresh(QDir(folder).filePath(stored) + QStringLiteral("|1"));
        project.session.subtitleGroups << groupWithCaption(QStringLiteral("Cartão 2"));
        const QString bundle = QDir(folder).filePath(QStringLiteral("C0001.norvelinbundle"));
        ASSERT_TRUE(writeProjectBundle(bundle, project, video));
        {
            // Inner scope, so this app is destroyed before the restart below reads the same
            // archive.
            FlowFixture f(archive);
            QStringList titles; // every name the open video had, from the first
            // Collects every name the video has had since the open began, so a brief wrong name
            // shows up as well as the final one.
            QObject::connect(&f.appState, &GlobalAppState::importedVideoChanged, [&] {
                if (f.appState.importedVideo()) titles << f.appState.importedVideo()->displayName();
            });
            f.flows.handleOpenProjectSelection({OpenProjectSelection::Bundle{bundle}});
            ASSERT_TRUE(waitFor([&] { return f.toastTitles.contains(QStringLiteral("Projeto aberto")); }))
                << f.toastTitles.join(QStringLiteral(", ")).toStdString();
            ASSERT_TRUE(f.appState.importedVideo());
            ASSERT_FALSE(titles.isEmpty());
            // Every recorded name, not only the last, must equal the expected one.
            EXPECT_TRUE(std::all_of(titles.cbegin(), titles.cend(), [&](const QString& t) { return t == c.shown; }))
                << titles.join(QStringLiteral(", ")).toStdString();
            EXPECT_EQ(f.appState.importedVideo()->displayName().toStdString(), c.shown.toStdString());
            ASSERT_FALSE(f.appState.recentProjects().isEmpty());
            EXPECT_EQ(f.appState.recentProjects().first().displayName.toStdString(), c.shown.toStdString());
            // Exactly one entry, so the bundle open must not list a second entry under another
            // name.
            EXPECT_EQ(f.appState.recentProjects().size(), 1);
            // Saved before the scope ends, so the restarted app can read it.
            f.appState.flushPendingSave();
        }
        // After a restart, the "Continuar" entry and the project resumed from it.
        FlowFixture again(archive);
        ASSERT_EQ(again.appState.recentProjects().size(), 1);
        EXPECT_EQ(again.appState.recentProjects().first().displayName.toStdString(), c.shown.toStdString());
        again.flows.openRecentProject(again.appState.recentProjects().first());
        // Waits for either outcome, so a failed resume ends the wait and its toasts appear in the
        // message.
        ASSERT_TRUE(waitFor([&] { return again.appState.importedVideo() || !again.toastTitles.isEmpty(); }));
        ASSERT_TRUE(again.appState.importedVideo()) << again.toastTitles.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(again.appState.importedVideo()->displayName().toStdString(), c.shown.toStdString());
        // The caption packed in the bundle survives the restart.
        EXPECT_EQ(captionTexts(again.appState), QStringList{QStringLiteral("Cartão 2")});
        EXPECT_EQ(again.appState.recentProjects().first().displayName.toStdString(), c.shown.toStdString());
    }
}

TEST(ImportFlowsTest, ABundleWhoseVideoTheDataFolderCannotHoldIsRefusedBeforeUnpacking) {
    // A filesystem of 8 * 1024 = 8192 bytes, into which the test expects the sample video not to
    // fit.
    SmallFilesystem disk(8 * 1024);
    // Skipped, with the reason given, where such a filesystem cannot be mounted.
    if (!disk.isMounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    FlowFixture f;
    QStringList messages;
    // Messages are recorded too, because the needed size appears in the message and not in the
    // title.
    QObject::connect(&f.toasts, &ToastManager::toastChanged, [&] {
        if (f.toasts.toast()) messages << f.toasts.toast()->message;
    });
    const QString video = sample(QStringLiteral("short.mp4"), QStringLiteral("big.mp4"));
    NorvelinProjectFile project;
    project.displayName = QStringLiteral("big");
    project.exportedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    project.session = VideoWorkSession::fresh(QStringLiteral("/x/big.mp4|1"));
    const QString folder = scratchFolder(QStringLiteral("big-bundle"));
    const QString bundle = QDir(folder).filePath(QStringLiteral("big.norvelinbundle"));
    ASSERT_TRUE(writeProjectBundle(bundle, project, video));
    // project.json is written next to the bundle only so its size can enter the expected figure.
    ASSERT_TRUE(project.write(QDir(folder).filePath(QStringLiteral("project.json"))));
    // Unpacked and then copied, both in the data folder.
    const qint64 needed = 2 * (QFileInfo(video).size() + QFileInfo(QDir(folder).filePath(QStringLiteral("project.json"))).size());
    auto unpackedFolders = [] {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("norvelin-bundle-open-*")}, QDir::Dirs).size();
    };
    const auto before = unpackedFolders();
    // The data folder on a disk that cannot take the video.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(disk.path()));
    // The guard restores the variable on every exit from the test, including an assertion that
    // returns early.
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });

    // flowEnded marks the end of the whole flow, whether it succeeded or failed.
    QSignalSpy ended(&f.flows, &ImportFlows::flowEnded);
    f.flows.handleOpenProjectSelection({OpenProjectSelection::Bundle{bundle}});
    ASSERT_TRUE(waitFor([&] { return !ended.isEmpty(); }));
    EXPECT_FALSE(f.toastTitles.contains(QStringLiteral("Projeto aberto"))) << f.toastTitles.join(", ").toStdString();
    ASSERT_FALSE(f.toastTitles.isEmpty());
    EXPECT_EQ(f.toastTitles.last(), QStringLiteral("Falha ao abrir projeto"));
    // The message names the required space, formatted the way QLocale formats data sizes.
    EXPECT_TRUE(messages.last().contains(QLocale().formattedDataSize(needed))) << messages.last().toStdString();
    EXPECT_FALSE(f.appState.importedVideo());
    EXPECT_TRUE(f.appState.recentProjects().isEmpty());
    // Refusing before unpacking leaves no stored session. It also leaves no unpack folder, and no
    // video, partial or hidden, in the data folder; the *.mp4* pattern also matches names that
    // continue after .mp4.
    EXPECT_TRUE(f.appState.storedSessionKeys().isEmpty());
    EXPECT_EQ(unpackedFolders(), before);
    EXPECT_TRUE(QDir(dataFolder()).entryList({QStringLiteral("*.mp4*")}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(dataFolder()).entryList({QStringLiteral("norvelin-bundle-open-*")}, QDir::Dirs).isEmpty());
}

// The unpacking finds room for the video twice, then the disk fills before the copy into the data folder
// (a fake probe fills it, between the two): the import can open only the unpacked video, which goes with
// its folder, so the flow refuses the project instead of filing work against it.
TEST(ImportFlowsTest, ABundleWhoseVideoCouldNotBeCopiedIsNotOpened) {
    // Room for the unpacker's reserve and the video twice, and little more.
    SmallFilesystem disk(272 * 1024 + 2 * 1024);
    if (!disk.isMounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    FlowFixture f;
    QStringList messages;
    QObject::connect(&f.toasts, &ToastManager::toastChanged, [&] {
        if (f.toasts.toast()) messages << f.toasts.toast()->message;
    });
    const QString video = sample(QStringLiteral("short.mp4"), QStringLiteral("once.mp4"));
    NorvelinProjectFile project;
    project.displayName = QStringLiteral("once");
    project.exportedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    project.session = VideoWorkSession::fresh(QStringLiteral("/x/once.mp4|1"));
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Legendas");
    project.session.subtitleGroups << group;
    const QString bundle = QDir(scratchFolder(QStringLiteral("once-bundle"))).filePath(QStringLiteral("once.norvelinbundle"));
    ASSERT_TRUE(writeProjectBundle(bundle, project, video));
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(disk.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });
    // The import probes the unpacked video before copying it: the disk fills then.
    const QString filler = disk.path(QStringLiteral("filler"));
    // The fake probe creates the filler file once, writing zeros until the disk is full, and then
    // runs the real ffprobe. The existence check keeps later probes from writing it again.
    ToolOverride filling(MediaTool::ffprobe,
                         writeFakeTool(QStringLiteral("ffprobe-fills-the-disk"),
                                       QStringLiteral("[ -e '%1' ] || dd if=/dev/zero of='%1' bs=1M 2>/dev/null\n"
                                                      "exec ffprobe \"$@\"\n").arg(filler)));

    QSignalSpy ended(&f.flows, &ImportFlows::flowEnded);
    f.flows.handleOpenProjectSelection({OpenProjectSelection::Bundle{bundle}});
    ASSERT_TRUE(waitFor([&] { return !ended.isEmpty(); }));
    // The filler shows that the flow got as far as the probe, so the failure comes from the later
    // copy and not from the unpacking.
    EXPECT_TRUE(QFileInfo::exists(filler)) << "the unpacking passed and the import probed the video";
    EXPECT_FALSE(f.toastTitles.contains(QStringLiteral("Projeto aberto"))) << f.toastTitles.join(", ").toStdString();
    ASSERT_FALSE(f.toastTitles.isEmpty());
    EXPECT_EQ(f.toastTitles.last(), QStringLiteral("Falha ao abrir projeto"));
    // The exact copy-failure message, which is distinct from the lack-of-room message in the
    // previous test.
    EXPECT_EQ(messages.last(), QStringLiteral("O vídeo do projeto não pôde ser copiado para a pasta de dados."));
    EXPECT_FALSE(f.appState.importedVideo());
    // None of the bundle's captions are loaded.
    EXPECT_TRUE(f.appState.subtitleGroups().isEmpty());
    EXPECT_TRUE(f.appState.storedSessionKeys().isEmpty());
    // Here the data folder is Norvelin under the small disk, because XDG_DATA_HOME points there.
    EXPECT_TRUE(QDir(disk.path(QStringLiteral("Norvelin"))).entryList({QStringLiteral("norvelin-bundle-open-*")}, QDir::Dirs).isEmpty());
}

TEST(ImportFlowsTest, ResumingARecentWhoseVideoIsGoneSaysSo) {
    FlowFixture f;
    // A path in a scratch folder where nothing is ever written, so the recorded video does not
    // exist.
    const QString moved = QDir(scratchFolder(QStringLiteral("gone"))).filePath(QStringLiteral("Gone.mp4"));
    // The key is the path followed by | and the record's default size of 1000.
    f.appState.recordRecentProject(videoAt(moved), moved + QStringLiteral("|1000"));
    ASSERT_EQ(f.appState.recentProjects().size(), 1);
    f.flows.openRecentProject(f.appState.recentProjects().first());
    ASSERT_TRUE(waitFor([&] { return !f.toastTitles.isEmpty(); }));
    // A resume that fails because the video is gone also removes the entry from the list.
    EXPECT_EQ(f.toastTitles.last(), QStringLiteral("Não foi possível continuar"));
    EXPECT_TRUE(f.appState.recentProjects().isEmpty());
}

// The app went while an import's playback copy was still being made: the project resumes from the
// recent list with its captions, on its source imported again while the source is there (the copy is
// made again in the background), else on its preview clip; its entry stays in the list.
TEST(ImportFlowsTest, AnImportInterruptedBeforeItsCopyEndedResumesWithItsCaptions) {
    struct Case {
        const char* name;
        bool sourceKept;
        bool entryNamesClip; // as earlier versions recorded it
    };
    // The source is kept, or deleted, or kept with the entry rewritten to name the clip.
    const Case cases[] = {{"source there", true, false}, {"source gone", false, false}, {"entry naming the clip", true, true}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The slow ffmpeg stays in place through both runs, so the full copy never finishes.
        ToolOverride slow(MediaTool::ffmpeg, hangingProxyFfmpeg());
        QTemporaryDir run;
        const QString archive = run.filePath(QStringLiteral("project-sessions.json"));
        const QString source = sample(QStringLiteral("long_ffv1.mkv"), QStringLiteral("Interrompida%1.mkv").arg(++round));
        ASSERT_FALSE(source.isEmpty());
        // The interrupted import files its session under the source path's provisional key, and
        // the resumed entry must carry that key.
        const QString key = provisionalSessionKey(source);
        // round keeps each case's caption text distinct.
        const QString text = QStringLiteral("Legenda feita durante a cópia %1").arg(round);
        QString clip;
        {
            // First run: pick, wait for the background stage, add a caption, save, then let the
            // app end with the copy unfinished.
            FlowFixture first(archive);
            first.pick(source);
            ASSERT_TRUE(waitFor([&] { return first.state.importPhase() == ImportPhase::copyingBackground; }));
            // The preview clip's path, which the resume must open again.
            clip = videoFilePath(*first.appState.importedVideo());
            first.appState.addSubtitleGroup(groupWithCaption(text));
            first.appState.flushPendingSave();
        } // gone with the copy unfinished
        // The clip survives the end of the first run.
        ASSERT_TRUE(QFileInfo::exists(clip));
        if (!c.sourceKept) {
            ASSERT_TRUE(QFile::remove(source));
        }

        FlowFixture second(archive);
        // Overwrites the entry under the same key so that it points at the clip, carrying the
        // source's size rather than the clip's.
        if (c.entryNamesClip) {
            VideoMetadata record;
            record.url = QUrl::fromLocalFile(clip);
            record.fileName = QFileInfo(clip).fileName();
            record.fileSize = QFileInfo(source).size();
            second.appState.recordRecentProject(record, key);
        }
        ASSERT_FALSE(second.appState.recentProjects().isEmpty());
        const ProjectRecentEntry entry = second.appState.recentProjects().first();
        ASSERT_EQ(entry.sessionKey, key);
        second.flows.openRecentProject(entry);
        // Waits for either a video or a toast, so a failed resume ends the wait early.
        ASSERT_TRUE(waitFor([&] { return second.appState.importedVideo() || !second.toastTitles.isEmpty(); }));
        EXPECT_TRUE(second.toastTitles.isEmpty()) << second.toastTitles.join(QStringLiteral(", ")).toStdString();
        ASSERT_TRUE(second.appState.importedVideo());
        // In every case the resumed video is the clip, even when the source is present.
        EXPECT_EQ(videoFilePath(*second.appState.importedVideo()), clip);
        EXPECT_EQ(second.appState.currentVideoKey(), std::optional<QString>(key));
        EXPECT_EQ(captionTexts(second.appState), QStringList{text});
        EXPECT_TRUE(std::any_of(second.appState.recentProjects().cbegin(), second.appState.recentProjects().cend(),
                                [&](const ProjectRecentEntry& e) { return e.sessionKey == key; }));
        if (!c.entryNamesClip) {
            // Named after the file picked, on the clip as well.
            const QString picked = QFileInfo(source).fileName();
            EXPECT_EQ(second.appState.importedVideo()->displayName().toStdString(), picked.toStdString());
            const QList<ProjectRecentEntry> recents = second.appState.recentProjects();
            const auto resumed = std::find_if(recents.cbegin(), recents.cend(),
                                              [&](const ProjectRecentEntry& e) { return e.sessionKey == key; });
            ASSERT_NE(resumed, recents.cend());
            EXPECT_EQ(resumed->displayName.toStdString(), picked.toStdString());
        }
        // Only when the source is kept and the entry is normal does the resume restart the full
        // copy in the background.
        if (c.sourceKept && !c.entryNamesClip) {
            EXPECT_EQ(second.state.importPhase(), ImportPhase::copyingBackground);
            EXPECT_EQ(second.state.backgroundJob(), ImportBackgroundJob::preparingProxy);
            // The entry names the source, with the source's size.
            EXPECT_EQ(second.appState.recentProjects().first().videoPath, QFileInfo(source).absoluteFilePath());
        }
    }
}

// Cameras repeat file names: two files of one name in two folders, each left during its playback copy
// with a caption made on it. Each recent entry resumes the caption made on its own file and its own
// preview clip, with the files there (imported again under the entry's key) or gone (on the clip).
TEST(ImportFlowsTest, TwoInterruptedImportsOfOneNameEachResumeTheirOwnCaptions) {
    const bool sourcesKept[] = {true, false};
    int round = 0;
    for (const bool kept : sourcesKept) {
        SCOPED_TRACE(kept ? "sources there" : "sources gone");
        ToolOverride slow(MediaTool::ffmpeg, hangingProxyFfmpeg());
        QTemporaryDir run;
        const QString archive = run.filePath(QStringLiteral("project-sessions.json"));
        // round gives each round its own file name.
        const QString name = QStringLiteral("VID_000%1.mkv").arg(++round);
        // The same fixture is copied under one name into two folders, the way two cards can repeat
        // a name.
        const QString sources[2] = {copyTo(mediaFixture(QStringLiteral("long_ffv1.mkv")), run.filePath(QStringLiteral("card1/") + name)),
                                    copyTo(mediaFixture(QStringLiteral("long_ffv1.mkv")), run.filePath(QStringLiteral("card2/") + name))};
        QString clips[2];
        // One app per card, each destroyed before the next, as two separate interrupted runs
        // sharing one archive.
        for (int card = 0; card < 2; ++card) {
            FlowFixture app(archive);
            app.pick(sources[card]);
            ASSERT_TRUE(waitFor([&] { return app.state.importPhase() == ImportPhase::copyingBackground; }));
            clips[card] = videoFilePath(*app.appState.importedVideo());
            app.appState.addSubtitleGroup(groupWithCaption(QStringLiteral("Cartão %1").arg(card + 1)));
            app.appState.flushPendingSave();
        } // gone with the copy unfinished
        // The two clips must have different paths even though the sources share a name.
        EXPECT_NE(clips[0].toStdString(), clips[1].toStdString());
        for (const QString& clip : clips) EXPECT_TRUE(QFileInfo::exists(clip)) << clip.toStdString();
        if (!kept) {
            for (const QString& source : sources) ASSERT_TRUE(QFile::remove(source));
        }
        // A fresh app per card, so the first card's resume leaves no state behind for the second.
        for (int card = 0; card < 2; ++card) {
            SCOPED_TRACE(card + 1);
            FlowFixture app(archive);
            const QList<ProjectRecentEntry> recents = app.appState.recentProjects();
            // Entries are found by source path, because both sources share a file name.
            const auto entry = std::find_if(recents.cbegin(), recents.cend(), [&](const ProjectRecentEntry& e) {
                return e.videoPath == QFileInfo(sources[card]).absoluteFilePath();
            });
            ASSERT_NE(entry, recents.cend());
            app.flows.openRecentProject(*entry);
            ASSERT_TRUE(waitFor([&] { return app.appState.importedVideo() || !app.toastTitles.isEmpty(); }));
            ASSERT_TRUE(app.appState.importedVideo()) << app.toastTitles.join(QStringLiteral(", ")).toStdString();
            EXPECT_EQ(videoFilePath(*app.appState.importedVideo()).toStdString(), clips[card].toStdString());
            EXPECT_EQ(app.appState.currentVideoKey().value_or(QString()).toStdString(), entry->sessionKey.toStdString());
            // The joined text is compared, so a caption from the other card would show up as a
            // mismatch.
            EXPECT_EQ(captionTexts(app.appState).join(QStringLiteral(" | ")).toStdString(),
                      QStringLiteral("Cartão %1").arg(card + 1).toStdString());
            if (kept) {
                // With the sources present, the resume starts the full copy again.
                EXPECT_TRUE(waitFor([&] { return app.state.importPhase() == ImportPhase::copyingBackground; }));
            }
        }
    }
}

namespace {

// Caption i runs from 1000·i ms to 1000·i + 800 ms and reads the name followed by i. For the group
// Curta, event 1 spans 1000 to 1800 ms with the text "Curta 1".
SubtitleGroup groupWithCaptions(const QString& name, int count) {
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = name;
    group.origin = SubtitleGroupOrigin::manual();
    group.document.format = SubtitleCodec::ass;
    for (int i = 0; i < count; ++i)
        group.document.events << SubtitleEvent(std::nullopt, Duration::fromMilliseconds(1000 * i),
                                               Duration::fromMilliseconds(1000 * i + 800), std::nullopt, {},
                                               SubtitleText::plain(QStringLiteral("%1 %2").arg(name).arg(i)));
    return group;
}

// Returns the first recent entry with that key, or none.
std::optional<ProjectRecentEntry> recentWithKey(const GlobalAppState& appState, const QString& key) {
    for (const ProjectRecentEntry& entry : appState.recentProjects())
        if (entry.sessionKey == key) return entry;
    return std::nullopt;
}

// The captions filed under the key, as the archive on disk holds them.
QStringList storedCaptions(const QString& archive, const QString& key) {
    // A separate app state built on the archive path, so the captions come from the file as
    // written and not from the app under test.
    GlobalAppState reread{ProjectSessionStore{archive}};
    QStringList texts;
    // An absent session gives an empty list.
    if (const auto session = reread.storedSession(key))
        for (const SubtitleGroup& group : session->subtitleGroups)
            for (const SubtitleEvent& event : group.document.events) texts << event.text.plainText();
    return texts;
}

} // namespace

// "Continuar" on a long project, then on a short one before the long one has opened: the short one opens
// and stays, whichever step of the long one (its probe, or the reading of its work) ends after the second
// choice, and also when a video is picked instead. The long one's probe is let go of; neither project
// loses its entry or its work.
TEST(ImportFlowsTest, TheLastChoiceStaysOpenWhenAnEarlierResumeEndsAfterIt) {
    // Which step of the long project ends late: its probe delivered after the later choice, or its
    // probe failing after being let go. It can also be the reading of its work, or its probe after
    // a video has been picked.
    enum class Late { probe, stoppedProbe, reading, probeAfterPick };
    struct Case {
        const char* name;
        Late late;
    };
    const Case cases[] = {{"its probe ends late", Late::probe},
                          {"its probe, let go of, fails", Late::stoppedProbe},
                          {"its work is read late", Late::reading},
                          {"a video is picked meanwhile", Late::probeAfterPick}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        QTemporaryDir run;
        const QString archive = run.filePath(QStringLiteral("project-sessions.json"));
        const QString folder = scratchFolder(QStringLiteral("choices-%1").arg(round));
        const QString longVideo = QDir(folder).filePath(QStringLiteral("Longa.mp4"));
        const QString shortVideo = QDir(folder).filePath(QStringLiteral("Curta.mp4"));
        // Their contents are never probed, because the metadata loader is replaced below. Only
        // their sizes feed the records and keys.
        ASSERT_TRUE(writeFile(longVideo, "a long project's video"));
        ASSERT_TRUE(writeFile(shortVideo, "short"));
        // Records carry each file's current size. For example, "short" makes a 5-byte record for
        // Curta.mp4.
        auto record = [](const QString& path) { return videoAt(path, QFileInfo(path).size()); };
        const QString longKey = sessionKey(record(longVideo));
        const QString shortKey = sessionKey(record(shortVideo));
        // 3000 captions against 2, so the long project's work is far larger to read than the short
        // one's.
        const SubtitleGroup longGroup = groupWithCaptions(QStringLiteral("Longa"), 3000);
        const SubtitleGroup shortGroup = groupWithCaptions(QStringLiteral("Curta"), 2);
        QStringList longCaptions, shortCaptions;
        for (const SubtitleEvent& event : longGroup.document.events) longCaptions << event.text.plainText();
        for (const SubtitleEvent& event : shortGroup.document.events) shortCaptions << event.text.plainText();
        {
            // An earlier run files both projects' work and recent entries in the archive, then
            // closes the video and saves.
            FlowFixture earlier(archive);
            for (const auto& [path, group] : {std::pair(longVideo, longGroup), std::pair(shortVideo, shortGroup)}) {
                earlier.appState.setImportedVideo(record(path));
                earlier.appState.addSubtitleGroup(group);
                earlier.appState.recordRecentProject(record(path), sessionKey(record(path)));
            }
            earlier.appState.closeCurrentVideo();
            earlier.appState.flushPendingSave();
        }

        FlowFixture f(archive);
        // The short project was open earlier in this run: its work is in memory and it opens at once.
        f.appState.setImportedVideo(record(shortVideo));
        f.appState.closeCurrentVideo();
        // Holds a probe's completion callback and its stop token, so the test can deliver the
        // result after the later choice and check that a stop was requested.
        struct HeldProbe {
            std::function<void(GlobalAppState::VideoMetadataLoaded)> done;
            std::stop_token stop;
        };
        std::optional<HeldProbe> held;
        // Every probe of the long video is held, except in the reading case. All other probes
        // complete at once with the file's record.
        f.appState.setVideoMetadataLoader([&](const QString& path, std::stop_token stop, auto done) {
            if (path == longVideo && c.late != Late::reading) held = HeldProbe{std::move(done), stop};
            else done(record(path));
        });
        const auto longEntry = recentWithKey(f.appState, longKey);
        const auto shortEntry = recentWithKey(f.appState, shortKey);
        ASSERT_TRUE(longEntry && shortEntry);

        // First choice: the long project, whose probe is now held or whose work is still being
        // read.
        f.flows.openRecentProject(*longEntry);
        QString chosenKey = shortKey;
        // Here the later choice is a picked real video, whose key is known only after the import
        // completes.
        if (c.late == Late::probeAfterPick) {
            f.pick(sample(QStringLiteral("short.mp4"), QStringLiteral("Escolhido%1.mp4").arg(round)));
            ASSERT_TRUE(f.waitComplete());
            ASSERT_TRUE(f.appState.currentVideoKey());
            chosenKey = *f.appState.currentVideoKey();
        } else {
            // The short project's work is in memory, so it must be current as soon as this call
            // returns.
            f.flows.openRecentProject(*shortEntry);
            ASSERT_EQ(f.appState.currentVideoKey().value_or(QString()).toStdString(), shortKey.toStdString());
        }

        // The long project's step ends now, after the later choice, and whatever it started (the reading of
        // its work) ends and is delivered too.
        if (c.late != Late::reading) {
            // In the non-reading cases, the long probe must have started and been held.
            ASSERT_TRUE(held);
            EXPECT_TRUE(held->stop.stop_requested()) << "the superseded probe is let go of";
            // Delivers the late result: a failure for the probe that was let go, otherwise the
            // long video's record.
            if (c.late == Late::stoppedProbe) held->done(std::unexpected(VideoMetadataLoadError{QStringLiteral("cancelled")}));
            else held->done(record(longVideo));
        }
        // Waits for background work, then delivers posted events, so anything the late step
        // started reaches the app before the checks.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kPatientMs));
        QCoreApplication::sendPostedEvents();

        // The later choice stays current, whatever arrived late.
        EXPECT_EQ(f.appState.currentVideoKey().value_or(QString()).toStdString(), chosenKey.toStdString());
        EXPECT_FALSE(f.appState.isResumingProject());
        // No toast, so a late result or a failure of a superseded step is not reported to the
        // user.
        EXPECT_TRUE(f.toastTitles.isEmpty()) << f.toastTitles.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(recentWithKey(f.appState, longKey)) << "the long project is still listed";
        EXPECT_TRUE(recentWithKey(f.appState, shortKey)) << "the short project is still listed";
        // Saved so the reread shows each project's full work on disk: 3000 captions for the long
        // one and 2 for the short one.
        f.appState.flushPendingSave();
        EXPECT_EQ(storedCaptions(archive, longKey), longCaptions);
        EXPECT_EQ(storedCaptions(archive, shortKey), shortCaptions);
    }
}
