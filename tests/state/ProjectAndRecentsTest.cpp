/*
 * Tests the recent-projects list, resuming a recent project, and exporting and opening project
 * files. Recents are keyed by path, "|", then size; recording one moves it to the front and the
 * list holds at most ten, while sessions dropped from the list stay in the archive. Resuming
 * checks that the file exists, loads its metadata through an injectable loader, opens only when
 * the size matches, and reports through a callback; an injectable decoder shows which thread
 * decodes the session. The project-file tests check the exported fields, and check that opening a
 * project file replaces the session under the local video's key.
 */
#include "StateFixture.h"
#include "support/PatientWait.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace norvelin;
using namespace norvelin::test;

namespace {

class RecentsTest : public StateTest {};

TEST_F(RecentsTest, RecordingMovesToFrontAndCapsAtTen) {
    auto state = makeState();
    // Eleven imports with sizes 1 to 11 give keys from "/v/0.mov|1" to "/v/10.mov|11"; the oldest
    // drops off the ten-entry list.
    for (int i = 0; i < 11; ++i) state->setImportedVideo(makeVideo(QStringLiteral("/v/%1.mov").arg(i), i + 1));
    ASSERT_EQ(state->recentProjects().size(), 10);
    EXPECT_EQ(state->recentProjects().first().sessionKey, "/v/10.mov|11");
    EXPECT_EQ(state->recentProjects().last().sessionKey, "/v/1.mov|2");
    EXPECT_TRUE(state->sessions().contains("/v/0.mov|1")); // dropped from the list, not from the archive
    EXPECT_TRUE(archiveOnDisk().sessions.contains("/v/0.mov|1"));

    // Recording an existing key again moves it to the front, takes the new display name and leaves
    // no duplicate. It also becomes the last session key.
    VideoMetadata renamed = makeVideo("/v/5.mov", 6);
    renamed.fileName = "other name";
    state->recordRecentProject(renamed, "/v/5.mov|6");
    EXPECT_EQ(state->recentProjects().size(), 10);
    EXPECT_EQ(state->recentProjects().first().displayName, "other name");
    EXPECT_EQ(std::count_if(state->recentProjects().cbegin(), state->recentProjects().cend(),
                            [](const ProjectRecentEntry& e) { return e.sessionKey == "/v/5.mov|6"; }),
              1);
    EXPECT_EQ(state->lastSessionKey(), std::optional<QString>("/v/5.mov|6"));
}

TEST_F(RecentsTest, RemovingRepairsTheLastSessionKey) {
    auto state = makeState();
    state->setImportedVideo(makeVideo("/v/a.mov", 1));
    state->setImportedVideo(makeVideo("/v/b.mov", 2));
    // Closing the video keeps b as the last session key.
    state->setImportedVideo(std::nullopt);
    EXPECT_EQ(state->lastSessionKey(), std::optional<QString>("/v/b.mov|2"));
    // Removing b from recents moves the last session key to a, the next entry, while b's session
    // stays in the archive.
    state->removeRecentProject("/v/b.mov|2");
    EXPECT_EQ(state->lastSessionKey(), std::optional<QString>("/v/a.mov|1"));
    EXPECT_TRUE(state->sessions().contains("/v/b.mov|2"));
    state->removeRecentProject("/v/a.mov|1");
    EXPECT_FALSE(state->lastSessionKey());
    const auto archive = archiveOnDisk();
    EXPECT_TRUE(archive.recents.isEmpty());
    EXPECT_EQ(archive.sessions.size(), 2);
}

// One resume scenario: whether the file is still on disk, the size the loader reports, and whether
// the project should open.
struct ResumeCase {
    const char* name;
    bool fileExists;
    std::optional<qint64> loadedSize; // none: the load fails
    bool opens;
};

TEST_F(RecentsTest, Resume) {
    const ResumeCase cases[] = {
        {"file deleted", false, 5, false},
        {"metadata fails", true, std::nullopt, false},
        {"size differs", true, 6, false},
        {"same size, maybe another file", true, 5, true},
    };
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the folder holding the archive, so each case starts without the sessions and
        // recents of the one before.
        QDir(QFileInfo(archivePath()).path()).removeRecursively();
        const QString path = makeFile("videos/clip.mov", 5);
        auto state = makeState();
        state->setImportedVideo(makeVideo(path, 5));
        const SubtitleGroup group = makeGroup("G", SubtitleGroupOrigin::manual());
        state->addSubtitleGroup(group);
        // Importing another video puts the clip's entry second, which is why it is read at index
        // 1.
        state->setImportedVideo(makeVideo("/v/other.mov", 9));
        if (!c.fileExists) QFile::remove(path);
        int loads = 0;
        // The loader calls done before it returns, so the outcome is known as soon as
        // resumeRecentProject returns and is checked without waiting.
        state->setVideoMetadataLoader([&](const QString& p, std::stop_token, auto done) {
            ++loads;
            EXPECT_EQ(p, path);
            if (c.loadedSize)
                done(makeVideo(p, *c.loadedSize));
            else
                done(std::unexpected(VideoMetadataLoadError{QStringLiteral("probe failed")}));
        });
        QSignalSpy finished(state.get(), &GlobalAppState::backgroundJobFinishRequested);
        const ProjectRecentEntry entry = state->recentProjects().at(1);
        std::optional<bool> result;
        state->resumeRecentProject(entry, [&](ResumeOutcome outcome) { result = outcome == ResumeOutcome::opened; });
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.opens);
        // A missing file is detected before any metadata load is attempted.
        EXPECT_EQ(loads, c.fileExists ? 1 : 0);
        EXPECT_TRUE(state->sessions().contains(entry.sessionKey)); // the work stays in every case
        if (c.opens) {
            EXPECT_EQ(state->recentProjects().first().sessionKey, entry.sessionKey);
            EXPECT_EQ(state->subtitleGroups(), QList<SubtitleGroup>{group});
            EXPECT_EQ(finished.count(), 1);
            EXPECT_EQ(archiveOnDisk().recents.first().sessionKey, entry.sessionKey);
        } else {
            // A failed resume drops the entry from recents, in memory and on disk, but keeps its
            // session. The other video stays open.
            EXPECT_EQ(state->recentProjects().size(), 1);
            EXPECT_EQ(archiveOnDisk().recents.size(), 1);
            EXPECT_EQ(finished.count(), 0);
            EXPECT_EQ(state->currentVideoKey(), std::optional<QString>("/v/other.mov|9"));
        }
    }
}

// A copy in the data folder named apart from another file of its name (a second card's C0001.MP4) is
// listed, resumed and exported under the name of the file picked, and its work stays under the copy's key.
TEST_F(RecentsTest, ACopyNamedApartIsKnownByTheNameOfTheFilePicked) {
    // The copy keeps its own file name, and sourceFileName carries the name of the file picked.
    const QString path = makeFile("data/C0001-f658305f41b4.MP4", 5);
    VideoMetadata copy = makeVideo(path, 5);
    copy.sourceFileName = QStringLiteral("C0001.MP4");
    auto state = makeState();
    state->setImportedVideo(copy);
    const SubtitleGroup group = makeGroup("G", SubtitleGroupOrigin::manual());
    state->addSubtitleGroup(group);
    ASSERT_EQ(state->recentProjects().size(), 1);
    EXPECT_EQ(state->recentProjects().first().displayName, "C0001.MP4");
    const auto project = state->makeProjectFile();
    ASSERT_TRUE(project);
    // The project's display name is the picked name without its extension.
    EXPECT_EQ(project->displayName, "C0001");
    EXPECT_EQ(project->sourceFileName, std::optional<QString>("C0001.MP4"));
    state->closeCurrentVideo();

    // Reopened, the copy's record is read from the copy itself, which knows only its own name.
    state->setVideoMetadataLoader([&](const QString& p, std::stop_token, auto done) { done(makeVideo(p, 5)); });
    std::optional<ResumeOutcome> outcome;
    state->resumeRecentProject(state->recentProjects().first(), [&](ResumeOutcome o) { outcome = o; });
    // This resume may finish on a later turn of the event loop, so the test waits up to
    // kPatientMs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, kPatientMs));
    ASSERT_EQ(*outcome, ResumeOutcome::opened);
    ASSERT_TRUE(state->importedVideo());
    // The loaded record knows only the copy's own file name, but the display name still comes out
    // as the picked name.
    EXPECT_EQ(state->importedVideo()->fileName, "C0001-f658305f41b4.MP4");
    EXPECT_EQ(state->importedVideo()->displayName(), "C0001.MP4");
    EXPECT_EQ(state->subtitleGroups(), QList<SubtitleGroup>{group});
    EXPECT_EQ(state->recentProjects().first().displayName, "C0001.MP4");
    EXPECT_EQ(archiveOnDisk().recents.first().displayName, "C0001.MP4");
}

// A project read from the archive at start comes back with its groups decoded off the GUI thread: the
// store says it is reading meanwhile, and the project opens once they are in. The decoder says which
// thread ran it: a decode merely put off to a later turn of the GUI thread would pass the other checks.
TEST_F(RecentsTest, AResumedProjectsGroupsAreDecodedOffTheGuiThread) {
    const QString path = makeFile("videos/long.mov", 5);
    const SubtitleGroup group = makeGroup("G", SubtitleGroupOrigin::manual(), 2000);
    {
        auto before = makeState();
        before->setImportedVideo(makeVideo(path, 5));
        before->addSubtitleGroup(group);
        before->closeCurrentVideo();
        finishTurn();
    }
    auto state = makeState();
    state->setVideoMetadataLoader([&](const QString& p, std::stop_token, auto done) { done(makeVideo(p, 5)); });
    // Atomic, because the decoder writes these from the thread that runs it while the test reads
    // them on the GUI thread.
    std::atomic<QThread*> decodedOn = nullptr;
    std::atomic<int> decodes = 0;
    state->setSessionDecoder([&](const StoredSession& stored) {
        decodedOn = QThread::currentThread();
        ++decodes;
        return stored.decode();
    });
    QSignalSpy reading(state.get(), &GlobalAppState::resumingProjectChanged);
    std::optional<bool> result;
    state->resumeRecentProject(state->recentProjects().first(),
                               [&](ResumeOutcome outcome) { result = outcome == ResumeOutcome::opened; });
    // Right after the call, the project has not opened yet: the store reports that it is resuming
    // and no video is loaded.
    EXPECT_FALSE(result);
    EXPECT_TRUE(state->isResumingProject());
    EXPECT_FALSE(state->importedVideo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kPatientMs));
    EXPECT_TRUE(*result);
    EXPECT_EQ(decodes.load(), 1);
    EXPECT_NE(decodedOn.load(), nullptr);
    EXPECT_NE(decodedOn.load(), QCoreApplication::instance()->thread()) << "the session was decoded on the GUI thread";
    EXPECT_FALSE(state->isResumingProject());
    // resumingProjectChanged fires twice: once when reading starts and once when it ends.
    EXPECT_EQ(reading.count(), 2);
    EXPECT_EQ(state->subtitleGroups(), QList<SubtitleGroup>{group});
    EXPECT_EQ(state->currentVideoKey(), std::optional<QString>(state->recentProjects().first().sessionKey));
}

class ProjectFileStateTest : public StateTest {};

TEST_F(ProjectFileStateTest, MakeProjectFile) {
    auto state = makeState();
    // Without a video, export fails with noActiveProject and the archive is never written.
    const auto none = state->makeProjectFile();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), ProjectExportError::noActiveProject);
    EXPECT_FALSE(archiveExists());

    VideoMetadata video = makeVideo("/media/Holiday Clip.final.mov", 5000);
    state->setImportedVideo(video);
    state->addSubtitleGroup(makeGroup("G", SubtitleGroupOrigin::manual()));
    const auto project = state->makeProjectFile();
    ASSERT_TRUE(project);
    // Only the last extension is stripped, so "Holiday Clip.final.mov" becomes "Holiday
    // Clip.final".
    EXPECT_EQ(project->displayName, "Holiday Clip.final");
    EXPECT_EQ(project->sourceFileName, std::optional<QString>("Holiday Clip.final.mov"));
    EXPECT_EQ(project->sourceFileSize, std::optional<qint64>(5000));
    EXPECT_EQ(project->version, 2);
    EXPECT_EQ(project->kind, "norvelin.project");
    EXPECT_EQ(project->session.videoKey, "/media/Holiday Clip.final.mov|5000");
    EXPECT_EQ(project->session, state->sessions().value("/media/Holiday Clip.final.mov|5000"));
    // exportedAt is cut to whole seconds.
    EXPECT_EQ(project->exportedAt.time().msec(), 0);
}

TEST_F(ProjectFileStateTest, OpenProjectFileReplacesTheLocalSession) {
    auto state = makeState();
    const VideoMetadata video = makeVideo("/here/clip.mov", 77);
    state->setImportedVideo(video);
    state->addSubtitleGroup(makeGroup("local", SubtitleGroupOrigin::manual()));
    state->setImportedVideo(makeVideo("/v/other.mov", 1));
    state->setPlaybackTime(9);
    state->setSeekToTime(3);
    state->setEditingSubtitleEventId(QUuid::createUuid());

    NorvelinProjectFile project;
    project.exportedAt = QDateTime::currentDateTimeUtc();
    project.displayName = "clip";
    project.session = VideoWorkSession::fresh("/elsewhere/clip.mov|77");
    const SubtitleGroup imported = makeGroup("imported", SubtitleGroupOrigin::manual());
    project.session.subtitleGroups = {imported};
    project.session.activeSubtitleSelection = SubtitleGroupSelection::userGroup(imported.id);
    project.session.selectedSubtitleEventIds = {eventId(imported, 0), QUuid::createUuid()};
    // Opening the project stores its session under the local video's key, not the key inside the
    // file. Selected ids that match no event are dropped, and the event being edited is cleared.
    // Playback and seek times are kept, and the video moves to the front of recents.
    state->openProjectFile(project, video);

    EXPECT_EQ(state->currentVideoKey(), std::optional<QString>("/here/clip.mov|77"));
    EXPECT_EQ(state->subtitleGroups(), QList<SubtitleGroup>{imported});
    EXPECT_EQ(state->selectedSubtitleEventIds(), QSet<QUuid>{eventId(imported, 0)});
    EXPECT_FALSE(state->editingSubtitleEventId());
    EXPECT_EQ(state->playbackTime(), 9);
    EXPECT_EQ(state->seekToTime(), std::optional<double>(3));
    EXPECT_EQ(state->recentProjects().first().sessionKey, "/here/clip.mov|77");
    const auto archive = archiveOnDisk();
    EXPECT_EQ(archive.sessions.value("/here/clip.mov|77").videoKey, "/here/clip.mov|77");
    EXPECT_EQ(archive.sessions.value("/here/clip.mov|77").subtitleGroups, QList<SubtitleGroup>{imported});
}

} // namespace
