/*
 * Tests the life of stored sessions in GlobalAppState. This covers loading the archive and setting
 * aside a bad one, coalescing saves onto a writer thread, restoring a video's work by its key,
 * closing and resetting, re-keying after a copy, and keeping work from an interrupted import apart
 * from other files at the same path. Every makeState call in a test opens the same archive path,
 * so a later state reads what an earlier one saved. archiveOnDisk and archiveBytes read the file
 * back for checks. SiblingSpies counts the four reset-request signals that some calls emit.
 */
#include "StateFixture.h"
#include "support/PatientWait.h"

#include <QDeadlineTimer>
#include <QMetaProperty>
#include <QThread>
#include <QSignalSpy>

#include <sys/stat.h>

using namespace norvelin;
using namespace norvelin::test;

namespace {

class SessionLifecycleTest : public StateTest {};

TEST_F(SessionLifecycleTest, FirstLaunchStartsEmptyAndWritesNothing) {
    auto state = makeState();
    EXPECT_TRUE(state->sessions().isEmpty());
    EXPECT_TRUE(state->recentProjects().isEmpty());
    EXPECT_FALSE(state->importedVideo());
    // Loading with no archive present creates no archive file.
    EXPECT_FALSE(archiveExists());
    EXPECT_FALSE(state->takeUnreadableArchiveNotice());
}

TEST_F(SessionLifecycleTest, AnUnreadableArchiveIsMovedAsideAndNeverOverwritten) {
    // Each of these byte strings must be refused whole: none of its sessions or recent entries is
    // loaded.
    const QList<QByteArray> unreadable = {
        R"({"version":3,"sessions":{"k":{"videoKey":"k"}}})",
        R"({"version":2,"recents":[{"sessionKey":"k","displayName":"a","videoPath":"/a","fileSize":1,"updatedAt":"2024-03-05 14:07:09"}]})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","selectedAudioStreamIndex":"x"}}})",
        "{not json",
    };
    for (const QByteArray& bytes : unreadable) {
        SCOPED_TRACE(bytes.toStdString());
        // The directory is cleared for each case, so exactly one set-aside copy can be found.
        QDir(QFileInfo(archivePath()).path()).removeRecursively();
        ASSERT_TRUE(writeArchiveBytes(bytes));
        auto state = makeState();
        EXPECT_TRUE(state->sessions().isEmpty());
        EXPECT_TRUE(state->recentProjects().isEmpty());
        const auto notice = state->takeUnreadableArchiveNotice();
        ASSERT_TRUE(notice);
        EXPECT_FALSE(state->takeUnreadableArchiveNotice()); // told once
        // The unreadable file is renamed to a name matching this pattern, and the notice text
        // contains that name.
        const QStringList aside =
            QDir(QFileInfo(archivePath()).path()).entryList({"project-sessions.json.unreadable-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(notice->contains(aside.first()));
        QFile kept(QFileInfo(archivePath()).path() + "/" + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);

        state->setImportedVideo(makeVideo("/v/a.mov", 5));
        const auto archive = archiveOnDisk();
        // The next save writes a fresh archive holding only the new session, with none of the
        // refused content merged in.
        EXPECT_EQ(archive.sessions.keys(), QStringList{"/v/a.mov|5"});
        EXPECT_EQ(archiveBytes().count("\"version\":2"), 1);
    }
}

TEST_F(SessionLifecycleTest, ALinkOrFifoInTheArchivesPlaceIsSetAsideAndNeverWrittenThrough) {
    const QString outside = dir.filePath("outside/elsewhere.json");
    QDir().mkpath(QFileInfo(outside).path());
    ProjectSessionArchive kept;
    kept.sessions.insert("/v/kept.mov|1", VideoWorkSession::fresh("/v/kept.mov|1"));
    // An archive outside the state's directory. It serves as the symlink's target and must end
    // unchanged.
    ASSERT_TRUE(ProjectSessionStore{outside}.saveArchive(kept));
    enum class Kind { link, danglingLink, fifo };
    for (Kind kind : {Kind::link, Kind::danglingLink, Kind::fifo}) {
        SCOPED_TRACE(int(kind));
        QDir(QFileInfo(archivePath()).path()).removeRecursively();
        QDir().mkpath(QFileInfo(archivePath()).path());
        if (kind == Kind::fifo) ASSERT_EQ(::mkfifo(QFile::encodeName(archivePath()).constData(), 0600), 0);
        else ASSERT_TRUE(QFile::link(kind == Kind::link ? outside : dir.filePath("outside/missing.json"), archivePath()));
        auto state = makeState(); // a FIFO would hang here if it were opened for reading
        EXPECT_TRUE(state->sessions().isEmpty());
        EXPECT_TRUE(state->takeUnreadableArchiveNotice());
        state->setImportedVideo(makeVideo("/v/a.mov", 5));
        // The save creates a regular file at the archive path. The dangling link's target is not
        // created, and the outside archive keeps its single session.
        EXPECT_EQ(archiveOnDisk().sessions.keys(), QStringList{"/v/a.mov|5"});
        EXPECT_FALSE(QFileInfo(archivePath()).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("outside/missing.json")));
        const auto elsewhere = ProjectSessionStore{outside}.loadArchive();
        ASSERT_TRUE(elsewhere);
        EXPECT_EQ(elsewhere->sessions.keys(), QStringList{"/v/kept.mov|1"});
    }
}

TEST_F(SessionLifecycleTest, FifteenRecentsLoadAllAndSaveTen) {
    ProjectSessionArchive archive;
    for (int i = 0; i < 15; ++i)
        archive.recents.append({QStringLiteral("/v/%1|1").arg(i), "n", QStringLiteral("/v/%1").arg(i), 1,
                                QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc())});
    QDir().mkpath(QFileInfo(archivePath()).path());
    ASSERT_TRUE(writeArchiveBytes(QJsonDocument(QJsonDocument::fromJson(archive.encode()).object()).toJson()));
    // encode() already caps at ten: write fifteen by hand.
    QJsonObject object = QJsonDocument::fromJson(archive.encode()).object();
    QJsonArray recents;
    for (const auto& entry : archive.recents) recents.append(entry.toJson());
    object.insert("recents", recents);
    ASSERT_TRUE(writeArchiveBytes(QJsonDocument(object).toJson()));

    auto state = makeState();
    // Loading keeps all fifteen entries in memory.
    EXPECT_EQ(state->recentProjects().size(), 15);
    state->persistSessions();
    // A save writes ten, but memory still holds fifteen until the next video opens.
    EXPECT_EQ(archiveOnDisk().recents.size(), 10);
    EXPECT_EQ(state->recentProjects().size(), 15);
    state->setImportedVideo(makeVideo("/v/new.mov", 3));
    // Opening a video trims the in-memory list to ten, with the new video first.
    EXPECT_EQ(state->recentProjects().size(), 10);
    EXPECT_EQ(state->recentProjects().first().sessionKey, "/v/new.mov|3");
}

TEST_F(SessionLifecycleTest, OpeningSavingAndRestoring) {
    auto state = makeState();
    const VideoMetadata a = makeVideo("/tmp/a/../clip.mov", 2048);
    state->setImportedVideo(a);
    // The key uses the cleaned path.
    EXPECT_EQ(state->currentVideoKey(), std::optional<QString>("/tmp/clip.mov|2048"));
    const SubtitleGroup manual = makeGroup("Manual", SubtitleGroupOrigin::manual());
    state->addSubtitleGroup(manual);
    state->selectSubtitleEvent(eventId(manual, 1), false, false);
    state->setEditingSubtitleEventId(eventId(manual, 1));
    state->setSelectedAudioStreamIndex(2);
    state->excludeEmbeddedSubtitleStream(4);

    // Opening a second video files the first video's work and puts the new one first in the recent
    // list. The recent entry keeps the path as given.
    state->setImportedVideo(makeVideo("/v/b.mov", 10));
    ASSERT_EQ(state->recentProjects().size(), 2);
    EXPECT_EQ(state->recentProjects()[0].sessionKey, "/v/b.mov|10");
    EXPECT_EQ(state->recentProjects()[1].sessionKey, "/tmp/clip.mov|2048");
    EXPECT_EQ(state->recentProjects()[1].videoPath, "/tmp/a/../clip.mov");
    EXPECT_TRUE(state->subtitleGroups().isEmpty());

    // A fresh process restores A from the archive.
    finishTurn();
    // A new state reading the archive restores A's groups, active group, audio stream, excluded
    // streams, selection and focus. Edit mode is not restored.
    auto again = makeState();
    again->setImportedVideo(a);
    ASSERT_EQ(again->subtitleGroups().size(), 1);
    EXPECT_EQ(again->subtitleGroups().first(), manual);
    EXPECT_EQ(again->activeSubtitleSelection(), SubtitleGroupSelection::userGroup(manual.id));
    EXPECT_EQ(again->selectedAudioStreamIndex(), std::optional<qint64>(2));
    EXPECT_EQ(again->excludedEmbeddedStreamIndices(), QSet<qint64>{4});
    EXPECT_EQ(again->selectedSubtitleEventIds(), QSet<QUuid>{eventId(manual, 1)});
    EXPECT_EQ(again->focusedSubtitleEventId(), eventId(manual, 1));
    EXPECT_FALSE(again->editingSubtitleEventId());

    // The same path with another size is another video.
    again->setImportedVideo(makeVideo("/tmp/clip.mov", 4096));
    EXPECT_TRUE(again->subtitleGroups().isEmpty());
}

TEST_F(SessionLifecycleTest, StaleSelectionIdentitiesAreDropped) {
    auto state = makeState();
    const SubtitleGroup group = makeGroup("G", SubtitleGroupOrigin::manual());
    VideoWorkSession session = VideoWorkSession::fresh("k");
    session.subtitleGroups = {group};
    const QUuid gone = QUuid::createUuid();
    session.selectedSubtitleEventIds = {eventId(group, 0), gone};
    session.subtitleSelectionAnchorId = gone;
    session.focusedSubtitleEventId = eventId(group, 0);
    session.activeSubtitleSelection = SubtitleGroupSelection::userGroup(QUuid::createUuid());
    // Ids no longer in the session's groups are dropped. The anchor pointed at a missing event and
    // is cleared. The active selection named an unknown group and falls back to the session's only
    // group.
    state->applySession(session);
    EXPECT_EQ(state->selectedSubtitleEventIds(), QSet<QUuid>{eventId(group, 0)});
    EXPECT_FALSE(state->subtitleSelectionAnchorId());
    EXPECT_EQ(state->focusedSubtitleEventId(), eventId(group, 0));
    EXPECT_EQ(state->activeSubtitleSelection(), SubtitleGroupSelection::userGroup(group.id)); // repaired
}

TEST_F(SessionLifecycleTest, SavesOfOneTurnAreWrittenOnceBeforeIdle) {
    auto state = makeState();
    state->setImportedVideo(makeVideo("/v/a.mov", 1));
    // The three saves come from the import, the group and the selection of the new group. Together
    // they leave one pending save and no file until the event loop runs.
    state->addSubtitleGroup(makeGroup("G", SubtitleGroupOrigin::manual())); // three saves
    EXPECT_TRUE(state->hasPendingSave());
    EXPECT_FALSE(QFileInfo::exists(archivePath()));
    QCoreApplication::processEvents();
    EXPECT_FALSE(state->hasPendingSave());
    // The writer thread writes it without anything more from the GUI thread.
    QDeadlineTimer deadline(kPatientMs);
    while (!QFileInfo::exists(archivePath()) && !deadline.hasExpired()) QThread::msleep(5);
    ASSERT_TRUE(QFileInfo::exists(archivePath()));
    EXPECT_EQ(archiveOnDisk().sessions.value("/v/a.mov|1").subtitleGroups.size(), 1);

    // A store that goes away writes what it was asked to.
    state->addSubtitleGroup(makeGroup("H", SubtitleGroupOrigin::manual()));
    // Destroying the state writes the pending save, which holds both groups.
    state.reset();
    EXPECT_EQ(archiveOnDisk().sessions.value("/v/a.mov|1").subtitleGroups.size(), 2);
}

TEST_F(SessionLifecycleTest, EveryAssignmentNotifiesEvenWhenEqual) {
    auto state = makeState();
    QSignalSpy playback(state.get(), &GlobalAppState::playbackTimeChanged);
    QSignalSpy groups(state.get(), &GlobalAppState::subtitleGroupsChanged);
    // Setting an equal value still emits the signal each time.
    state->setPlaybackTime(0);
    state->setPlaybackTime(0);
    EXPECT_EQ(playback.count(), 2);
    state->applySession(std::nullopt);
    state->applySession(std::nullopt);
    EXPECT_EQ(groups.count(), 2);
    // The same through the property system.
    EXPECT_TRUE(state->setProperty("playbackTime", 0.0));
    EXPECT_EQ(playback.count(), 3);
    const QMetaProperty recents = state->metaObject()->property(state->metaObject()->indexOfProperty("recentProjects"));
    EXPECT_TRUE(recents.hasNotifySignal());
}

// Counts, in this order, the menu, transcription, import and export reset requests.
struct SiblingSpies {
    explicit SiblingSpies(GlobalAppState* s)
        : menu(s, &GlobalAppState::menuSelectionResetRequested), transcription(s, &GlobalAppState::transcriptionResetRequested),
          import(s, &GlobalAppState::importResetRequested), exporter(s, &GlobalAppState::exportResetRequested) {}
    std::array<int, 4> counts() const { return {int(menu.count()), int(transcription.count()), int(import.count()), int(exporter.count())}; }
    QSignalSpy menu, transcription, import, exporter;
};

TEST_F(SessionLifecycleTest, SetImportedVideoWithNoneSavesAndResetsNoSibling) {
    auto state = makeState();
    SiblingSpies spies(state.get());
    state->setImportedVideo(makeVideo("/v/a.mov", 1));
    state->addSubtitleGroup(makeGroup("G", SubtitleGroupOrigin::manual()));
    state->setPlaybackTime(12);
    // Clearing the video files the current session and empties the groups. It keeps the playback
    // time and emits no sibling reset.
    state->setImportedVideo(std::nullopt, QStringLiteral("ignored"));
    EXPECT_FALSE(state->importedVideo());
    EXPECT_FALSE(state->currentVideoKey());
    EXPECT_TRUE(state->subtitleGroups().isEmpty());
    EXPECT_EQ(state->playbackTime(), 12);
    EXPECT_EQ(spies.counts(), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(archiveOnDisk().sessions.value("/v/a.mov|1").subtitleGroups.size(), 1);
}

TEST_F(SessionLifecycleTest, CloseCurrentVideo) {
    auto state = makeState();
    SiblingSpies spies(state.get());
    // With no video open, the call emits nothing and creates no archive.
    state->closeCurrentVideo(); // nothing open: nothing at all
    EXPECT_EQ(spies.counts(), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(archiveExists());

    state->setImportedVideo(makeVideo("/v/a.mov", 1));
    state->addSubtitleGroup(makeGroup("G", SubtitleGroupOrigin::manual()));
    state->setExportProgress(0.5);
    state->setSeekToTime(3);
    state->setPlaybackTime(4);
    state->setResourceLoading(GlobalAppStateAction::Exporting);
    state->closeCurrentVideo();
    // Each of the four resets is requested once. Export progress, seek, playback time and the
    // loading flag are all cleared.
    EXPECT_EQ(spies.counts(), (std::array<int, 4>{1, 1, 1, 1}));
    EXPECT_FALSE(state->importedVideo());
    EXPECT_FALSE(state->exportProgress());
    EXPECT_FALSE(state->seekToTime());
    EXPECT_EQ(state->playbackTime(), 0);
    EXPECT_FALSE(state->resourceLoading());
    EXPECT_EQ(state->sessions().value("/v/a.mov|1").subtitleGroups.size(), 1);
    EXPECT_EQ(archiveOnDisk().sessions.value("/v/a.mov|1").subtitleGroups.size(), 1);
}

TEST_F(SessionLifecycleTest, ResetAfterCancelledImportForgetsTheVideo) {
    auto state = makeState();
    state->setImportedVideo(makeVideo("/v/keep.mov", 1));
    state->setImportedVideo(makeVideo("/v/cancel.mov", 2));
    state->addSubtitleGroup(makeGroup("G", SubtitleGroupOrigin::manual()));
    SiblingSpies spies(state.get());
    // Only the transcription and import resets fire. The cancelled video's session and recent
    // entry are dropped, and the earlier video becomes the last session.
    state->resetAfterCancelledImport();
    EXPECT_EQ(spies.counts(), (std::array<int, 4>{0, 1, 1, 0}));
    const auto archive = archiveOnDisk();
    EXPECT_FALSE(archive.sessions.contains("/v/cancel.mov|2"));
    EXPECT_TRUE(archive.sessions.contains("/v/keep.mov|1"));
    ASSERT_EQ(archive.recents.size(), 1);
    EXPECT_EQ(archive.lastSessionKey, std::optional<QString>("/v/keep.mov|1"));

    // With no key it writes nothing but still resets.
    const QByteArray before = archiveBytes();
    state->setPlaybackTime(5);
    state->resetAfterCancelledImport();
    EXPECT_EQ(archiveBytes(), before);
    EXPECT_EQ(state->playbackTime(), 0);
    EXPECT_EQ(spies.counts(), (std::array<int, 4>{0, 2, 2, 0}));
}

TEST_F(SessionLifecycleTest, ClearStoredSessionsWritesAnEmptyArchive) {
    auto state = makeState();
    state->setImportedVideo(makeVideo("/v/a.mov", 1));
    SiblingSpies spies(state.get());
    state->clearStoredSessions();
    // Every reset except the menu's fires, and the exact empty archive bytes are written.
    EXPECT_EQ(spies.counts(), (std::array<int, 4>{0, 1, 1, 1}));
    EXPECT_EQ(archiveBytes(), QByteArray(R"({"recents":[],"sessions":{},"version":2})"));
    EXPECT_TRUE(state->recentProjects().isEmpty());
    EXPECT_FALSE(state->lastSessionKey());
}

TEST_F(SessionLifecycleTest, AFailedSaveKeepsWorkingFromMemory) {
    QDir().mkpath(dir.filePath("blocker-parent"));
    QFile blocker(dir.filePath("blocker-parent/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The archive's parent directory path runs through a regular file, so no save can create the
    // archive. The state keeps working from memory.
    GlobalAppState state(ProjectSessionStore{dir.filePath("blocker-parent/blocker/project-sessions.json")});
    state.setImportedVideo(makeVideo("/v/a.mov", 1));
    state.addSubtitleGroup(makeGroup("G", SubtitleGroupOrigin::manual()));
    EXPECT_EQ(state.subtitleGroups().size(), 1);
    EXPECT_EQ(state.sessions().value("/v/a.mov|1").subtitleGroups.size(), 1);
}

// --- re-keying after the copy into the data folder

struct RekeyCase {
    const char* name;
    // A value of -1 means no session exists under that key, and 0 means an empty session.
    int oldGroups;      // -1: no session under the working key
    int existingGroups; // -1: no session under the copy's key
    int expectedGroups;
};

TEST_F(SessionLifecycleTest, RekeyMatrix) {
    // Work from both keys is merged. For example, the last row's 1 working group plus 2 copy
    // groups gives 3.
    const RekeyCase cases[] = {
        {"copy has work, working key has none", -1, 2, 2},
        {"copy has work, working key has an empty session", 0, 2, 2},
        {"working key has work, copy has none", 1, -1, 1},
        {"working key has work, copy has an empty session", 1, 0, 1},
        {"neither", -1, -1, 0},
        {"both have work: nothing is lost", 1, 2, 3},
    };
    for (const RekeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QFileInfo(archivePath()).path()).removeRecursively();
        const VideoMetadata copy = makeVideo("/data/clip.mov", 100);
        if (c.existingGroups >= 0) {
            // A separate state files the copy's groups under its own key, then closes so they are
            // saved.
            auto seed = makeState();
            seed->setImportedVideo(copy);
            for (int i = 0; i < c.existingGroups; ++i) seed->addSubtitleGroup(makeGroup("saved", SubtitleGroupOrigin::manual()));
            seed->closeCurrentVideo();
        }
        auto state = makeState();
        const QString working = "import|clip|mov";
        const VideoMetadata workingVideo = makeVideo("/home/u/clip.mov", 100);
        if (c.oldGroups >= 0) {
            state->setImportedVideo(workingVideo, working);
            for (int i = 0; i < c.oldGroups; ++i) state->addSubtitleGroup(makeGroup("new", SubtitleGroupOrigin::manual()));
        } else {
            // The working video is open but its session was never filed.
            state->setImportedVideo(workingVideo, working);
            state->resetAfterCancelledImport();
            state->setImportedVideo(std::nullopt);
        }
        // Moves the working session to the copy's key, makes that key current and last, and
        // removes the working key from the sessions.
        state->rekeySessionForCopiedVideo(copy, working);
        EXPECT_EQ(state->currentVideoKey(), std::optional<QString>("/data/clip.mov|100"));
        EXPECT_EQ(state->subtitleGroups().size(), c.expectedGroups);
        EXPECT_FALSE(state->sessions().contains(working));
        EXPECT_EQ(state->lastSessionKey(), std::optional<QString>("/data/clip.mov|100"));
        EXPECT_EQ(state->recentProjects().first().sessionKey, "/data/clip.mov|100");
        const auto archive = archiveOnDisk();
        EXPECT_EQ(archive.sessions.value("/data/clip.mov|100").subtitleGroups.size(), c.expectedGroups);
        if (c.oldGroups >= 0) {
            ASSERT_GE(state->recentProjects().size(), 2);
            // A working key that had a session keeps its recent entry, placed second.
            EXPECT_EQ(state->recentProjects()[1].sessionKey, working); // the working entry stays listed
        }
    }
}

TEST_F(SessionLifecycleTest, RekeyUnderTheSameKeyKeepsTheSession) {
    auto state = makeState();
    const VideoMetadata video = makeVideo("/data/clip.mov", 100);
    state->setImportedVideo(video);
    state->addSubtitleGroup(makeGroup("G", SubtitleGroupOrigin::manual()));
    // Re-keying onto the key the session already has loses none of its groups.
    state->rekeySessionForCopiedVideo(video, sessionKey(video));
    EXPECT_EQ(state->subtitleGroups().size(), 1);
    EXPECT_EQ(archiveOnDisk().sessions.value(sessionKey(video)).subtitleGroups.size(), 1);
}

TEST_F(SessionLifecycleTest, ProvisionalKeysOfSameNamedFilesDoNotMix) {
    const QString provisional = "import|clip|mov";
    {
        // An import of /a/clip.mov that never finished left work under the provisional key.
        auto state = makeState();
        state->setImportedVideo(makeVideo("/a/clip.mov", 10), provisional);
        state->addSubtitleGroup(makeGroup("from a", SubtitleGroupOrigin::manual()));
    }
    auto state = makeState();
    state->setImportedVideo(makeVideo("/b/clip.mov", 20), provisional);
    // /b uses the same provisional key but is another file, so it starts empty. /a's work moves to
    // a key of its own, and its recent entry follows it.
    EXPECT_TRUE(state->subtitleGroups().isEmpty());
    // The other file's work is still there, under a key of its own that its recent entry follows.
    const auto aEntry = std::find_if(state->recentProjects().cbegin(), state->recentProjects().cend(),
                                     [](const ProjectRecentEntry& e) { return e.videoPath == "/a/clip.mov"; });
    ASSERT_NE(aEntry, state->recentProjects().cend());
    EXPECT_NE(aEntry->sessionKey, provisional);
    EXPECT_EQ(state->sessions().value(aEntry->sessionKey).subtitleGroups.size(), 1);
    EXPECT_EQ(archiveOnDisk().sessions.value(aEntry->sessionKey).subtitleGroups.first().name, "from a");

    // The same file under its provisional key gets its work back.
    state->addSubtitleGroup(makeGroup("from b", SubtitleGroupOrigin::manual()));
    // Reopening /b under the provisional key gives back its own group, not /a's.
    state->setImportedVideo(makeVideo("/b/clip.mov", 20), provisional);
    ASSERT_EQ(state->subtitleGroups().size(), 1);
    EXPECT_EQ(state->subtitleGroups().first().name, "from b");
}

// Two cards in one reader: an interrupted import's work follows the content its source had, not only
// its path. Another file found at the path starts afresh and leaves the first its work and entry; the
// same file (or an entry or an import that tells no content, as earlier versions wrote) gets it back.
TEST_F(SessionLifecycleTest, AnotherFileAtAnInterruptedImportsPathStartsAfresh) {
    const QString provisional = "import|VID_0001|avi";
    const QString source = "/media/card/DCIM/VID_0001.avi";
    struct Case {
        const char* entryContent;
        const char* importContent;
        bool getsTheWorkBack;
    };
    // Different content keys start afresh. Equal keys, or an empty key on either side, get the
    // work back.
    const Case cases[] = {
        {"aaaaaaaaaaaa", "bbbbbbbbbbbb", false},
        {"aaaaaaaaaaaa", "aaaaaaaaaaaa", true},
        {"", "bbbbbbbbbbbb", true},
        {"aaaaaaaaaaaa", "", true},
    };
    const auto clipOf = [](const char* content, qint64 size) {
        // The sizes differ, 10 and then 20, yet with equal content the work still comes back.
        VideoMetadata clip = makeVideo("/data/VID_0001-preview.mp4", size);
        clip.contentKey = QString::fromLatin1(content);
        return clip;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entryContent) + " then " + c.importContent);
        {
            auto state = makeState();
            // Empties the archive, so every case starts with no entries.
            state->clearStoredSessions();
            state->setImportedVideo(clipOf(c.entryContent, 10), provisional, source);
            state->addSubtitleGroup(makeGroup("card 1", SubtitleGroupOrigin::manual()));
            EXPECT_EQ(archiveOnDisk().recents.value(0).contentKey.toStdString(), c.entryContent);
        }
        auto state = makeState();
        state->setImportedVideo(clipOf(c.importContent, 20), provisional, source);
        if (c.getsTheWorkBack) {
            ASSERT_EQ(state->subtitleGroups().size(), 1);
            EXPECT_EQ(state->subtitleGroups().first().name, "card 1");
            EXPECT_EQ(state->recentProjects().size(), 1);
            continue;
        }
        EXPECT_TRUE(state->subtitleGroups().isEmpty());
        // The first card's work stays listed under a key of its own, with the content it recorded.
        const auto recents = archiveOnDisk().recents;
        ASSERT_EQ(recents.size(), 2);
        EXPECT_EQ(recents[0].sessionKey, provisional);
        EXPECT_EQ(recents[0].contentKey.toStdString(), c.importContent);
        EXPECT_NE(recents[1].sessionKey, provisional);
        EXPECT_EQ(recents[1].videoPath, source);
        EXPECT_EQ(recents[1].contentKey.toStdString(), c.entryContent);
        ASSERT_EQ(state->sessions().value(recents[1].sessionKey).subtitleGroups.size(), 1);
        EXPECT_EQ(state->sessions().value(recents[1].sessionKey).subtitleGroups.first().name, "card 1");
    }
}

// An interrupted import's entry goes (a resume found its video gone, the user removed it, or ten later
// videos pushed it off the list): its work stays in the archive, another file later at that path starts
// afresh, and the very file it was made on, picked again, gets it back.
TEST_F(SessionLifecycleTest, AnInterruptedImportsWorkOutlivesItsEntry) {
    const QString provisional = "import|C0001|mp4";
    const QString source = "/media/card/DCIM/C0001.MP4";
    const auto cardFile = [&](const char* content) {
        VideoMetadata video = makeVideo(source, 4096);
        video.contentKey = QString::fromLatin1(content);
        return video;
    };
    const auto groupNames = [](const QList<SubtitleGroup>& groups) {
        QStringList names;
        for (const SubtitleGroup& group : groups) names << group.name;
        return names.join(QLatin1Char(',')).toStdString();
    };
    struct Route {
        const char* name;
        std::function<void(GlobalAppState&)> dropEntry;
    };
    const Route routes[] = {
        {"the entry removed", [&](GlobalAppState& state) { state.removeRecentProject(provisional); }},
        {"pushed off the list",
         [](GlobalAppState& state) {
             // Opening maxStoredRecents other videos pushes the card's entry off the list.
             for (int i = 0; i < ProjectSessionArchive::maxStoredRecents; ++i)
                 state.setImportedVideo(makeVideo(QStringLiteral("/v/other%1.mov").arg(i), i + 1));
             state.closeCurrentVideo();
         }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        {
            auto state = makeState();
            state->clearStoredSessions();
            state->setImportedVideo(cardFile("aaaaaaaaaaaa"), provisional, source);
            state->addSubtitleGroup(makeGroup("card 1", SubtitleGroupOrigin::manual()));
        }
        {
            auto state = makeState();
            route.dropEntry(*state);
            const auto recents = state->recentProjects();
            EXPECT_TRUE(std::none_of(recents.cbegin(), recents.cend(),
                                     [&](const ProjectRecentEntry& e) { return e.videoPath == source; }));
            // The last session is still one the list shows, or none.
            const auto last = state->lastSessionKey();
            EXPECT_TRUE(!last || std::any_of(recents.cbegin(), recents.cend(),
                                             [&](const ProjectRecentEntry& e) { return e.sessionKey == *last; }));
        }
        // The archive still holds the card's work even though no recent entry shows it.
        const auto kept = archiveOnDisk().sessions;
        EXPECT_TRUE(std::any_of(kept.cbegin(), kept.cend(), [&](const VideoWorkSession& s) { return groupNames(s.subtitleGroups) == "card 1"; }));
        {
            auto state = makeState();
            // A different content key at the same path gets none of the stored work.
            state->setImportedVideo(cardFile("bbbbbbbbbbbb"), provisional, source);
            EXPECT_EQ(groupNames(state->subtitleGroups()), "");
            state->addSubtitleGroup(makeGroup("card 2", SubtitleGroupOrigin::manual()));
        }
        auto state = makeState();
        // The original content key at the same path gets card 1 back, and the provisional key
        // takes first place again with that content.
        state->setImportedVideo(cardFile("aaaaaaaaaaaa"), provisional, source);
        EXPECT_EQ(groupNames(state->subtitleGroups()), "card 1");
        ASSERT_FALSE(state->recentProjects().isEmpty());
        EXPECT_EQ(state->recentProjects().first().sessionKey, provisional);
        EXPECT_EQ(state->recentProjects().first().contentKey, "aaaaaaaaaaaa");
        // The other card's work stays listed, under a key of its own.
        const auto recents = state->recentProjects();
        const auto other = std::find_if(recents.cbegin(), recents.cend(),
                                        [](const ProjectRecentEntry& e) { return e.contentKey == "bbbbbbbbbbbb"; });
        ASSERT_NE(other, recents.cend());
        EXPECT_EQ(groupNames(state->sessions().value(other->sessionKey).subtitleGroups), "card 2");
    }
}

// An entry written before content keys were kept, gone: the work is known by its path alone, as while
// the entry was listed.
TEST_F(SessionLifecycleTest, AnEarlierEntrysWorkComesBackByItsPathAfterTheEntryWent) {
    const QString provisional = "import|C0001|mp4";
    const QString source = "/media/card/DCIM/C0001.MP4";
    {
        auto state = makeState();
        // This video has no content key, so the stored work is known by its path alone.
        state->setImportedVideo(makeVideo(source, 4096), provisional, source);
        state->addSubtitleGroup(makeGroup("card 1", SubtitleGroupOrigin::manual()));
        state->closeCurrentVideo();
        state->removeRecentProject(provisional);
    }
    auto state = makeState();
    VideoMetadata picked = makeVideo(source, 4096);
    picked.contentKey = QStringLiteral("aaaaaaaaaaaa");
    // Although a content key is now given, the work comes back through the matching path.
    state->setImportedVideo(picked, provisional, source);
    ASSERT_EQ(state->subtitleGroups().size(), 1);
    EXPECT_EQ(state->subtitleGroups().first().name, "card 1");
}

} // namespace
