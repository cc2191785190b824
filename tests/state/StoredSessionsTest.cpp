// Sessions not opened since start stay as the text they were stored as, and saves go through the
// writer thread.
#include "StateFixture.h"
#include "foundation/Localization.h"
#include "foundation/ToastManager.h"
#include "state/SaveFailureNotice.h"
#include "support/SmallFilesystem.h"
#include "ui/WaitFor.h"

#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <future>
#include <thread>

#include <sched.h>

using namespace norvelin;
using namespace norvelin::test;

namespace {

class StoredSessionsTest : public StateTest {
protected:
    static QJsonObject sessionJson(const QString& key, const SubtitleGroup& group) {
        VideoWorkSession session = VideoWorkSession::fresh(key);
        session.subtitleGroups = {group};
        session.activeSubtitleSelection = SubtitleGroupSelection::userGroup(group.id);
        return session.toJson();
    }
    // An archive whose sessions are written as given (their spacing included).
    bool writeSessions(const QList<std::pair<QString, QByteArray>>& sessions) const {
        QByteArray text = R"({"version":2,"sessions":{)";
        for (qsizetype i = 0; i < sessions.size(); ++i) {
            if (i) text += ',';
            text += QJsonDocument(QJsonArray{sessions[i].first}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
            text += ':' + sessions[i].second;
        }
        return writeArchiveBytes(text + "}}");
    }
};

TEST_F(StoredSessionsTest, SessionsNotOpenedAreWrittenBackAsTheyWereStored) {
    const QByteArray other = QJsonDocument(sessionJson("/v/b.mov|2", makeGroup("B", SubtitleGroupOrigin::manual())))
                                 .toJson(QJsonDocument::Indented)
                                 .trimmed();
    ASSERT_TRUE(writeSessions({{"/v/b.mov|2", other}}));
    const VideoWorkSession before = storeOnDisk().loadArchive().value().sessions.value("/v/b.mov|2");

    auto state = makeState();
    EXPECT_TRUE(state->hasStoredSession("/v/b.mov|2"));
    EXPECT_EQ(state->storedSessionKeys(), QStringList{"/v/b.mov|2"});
    state->setImportedVideo(makeVideo("/v/a.mov", 1));
    state->addSubtitleGroup(makeGroup("A", SubtitleGroupOrigin::manual()));
    const QByteArray written = archiveBytes();
    EXPECT_TRUE(written.contains(other)) << written.toStdString();
    const ProjectSessionArchive archive = archiveOnDisk();
    EXPECT_EQ(archive.sessions.value("/v/b.mov|2"), before);
    EXPECT_EQ(archive.sessions.value("/v/a.mov|1").subtitleGroups.size(), 1);
    EXPECT_EQ(state->storedSession("/v/b.mov|2"), before);

    // Opened, it is the same session, and written again in the store's own form.
    state->setImportedVideo(makeVideo("/v/b.mov", 2));
    EXPECT_EQ(state->subtitleGroups(), before.subtitleGroups);
    EXPECT_FALSE(archiveBytes().contains(other));
    EXPECT_EQ(archiveOnDisk().sessions.value("/v/b.mov|2"), before);
}

TEST_F(StoredSessionsTest, ASessionWhoseGroupsCannotBeReadIsKeptAsideAndTheOthersStay) {
    const SubtitleGroup good = makeGroup("A", SubtitleGroupOrigin::manual());
    QJsonObject broken = sessionJson("/v/b.mov|2", makeGroup("B", SubtitleGroupOrigin::manual()));
    QJsonArray groups = broken.value("subtitleGroups").toArray();
    QJsonObject group = groups.at(0).toObject();
    QJsonObject document = group.value("document").toObject();
    QJsonArray events = document.value("events").toArray();
    QJsonObject event = events.at(0).toObject();
    event.insert("startMilliseconds", "not a time");
    events.replace(0, event);
    document.insert("events", events);
    group.insert("document", document);
    groups.replace(0, group);
    broken.insert("subtitleGroups", groups);
    const QByteArray brokenText = QJsonDocument(broken).toJson(QJsonDocument::Compact);
    ASSERT_TRUE(writeSessions({{"/v/a.mov|1", QJsonDocument(sessionJson("/v/a.mov|1", good)).toJson(QJsonDocument::Compact)},
                               {"/v/b.mov|2", brokenText}}));

    auto state = makeState();
    EXPECT_FALSE(state->takeUnreadableArchiveNotice()); // the other sessions are not set aside with it
    state->setImportedVideo(makeVideo("/v/b.mov", 2));
    EXPECT_TRUE(state->subtitleGroups().isEmpty()); // opened as a fresh session
    state->addSubtitleGroup(makeGroup("new", SubtitleGroupOrigin::manual()));
    const QByteArray written = archiveBytes();
    EXPECT_TRUE(written.contains("\"/v/b.mov|2|unreadable\":" + brokenText)) << written.toStdString();
    EXPECT_EQ(state->storedSession("/v/b.mov|2")->subtitleGroups.size(), 1);

    state->setImportedVideo(makeVideo("/v/a.mov", 1));
    EXPECT_EQ(state->subtitleGroups(), QList<SubtitleGroup>{good});
    state.reset();

    // The next start reads the same file: the text kept aside is still there and still apart.
    auto next = makeState();
    EXPECT_FALSE(next->takeUnreadableArchiveNotice());
    EXPECT_TRUE(next->hasStoredSession("/v/b.mov|2|unreadable"));
    EXPECT_FALSE(next->storedSession("/v/b.mov|2|unreadable"));
    EXPECT_EQ(next->storedSession("/v/b.mov|2")->subtitleGroups.value(0).name, "new");
}

TEST_F(StoredSessionsTest, EditsHandedOverFasterThanTheyAreWrittenEndWithTheLast) {
    auto state = makeState();
    state->setImportedVideo(makeVideo("/v/a.mov", 1));
    const SubtitleGroup group = makeGroup("G", SubtitleGroupOrigin::manual(), 40);
    state->addSubtitleGroup(group);
    for (int i = 0; i < group.document.events.size(); ++i) {
        state->selectSubtitleEvent(eventId(group, i), false, false);
        // The end of each turn hands the save over without waiting for the disk.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        EXPECT_FALSE(state->hasPendingSave());
    }
    state->flushPendingSave();
    EXPECT_EQ(archiveOnDisk().sessions.value("/v/a.mov|1").selectedSubtitleEventIds, QSet<QUuid>{eventId(group, 39)});
}

// The writer's threads copy and encode long lists right after the GUI thread wakes them: they run
// as batch threads, which never take the processor from the thread that woke them.
TEST_F(StoredSessionsTest, TheWritersThreadsRunAsBatchThreads) {
    std::atomic<int> copying{-1};
    std::atomic<int> encoding{-1};
    ProjectSessionStore store = storeOnDisk();
    store.writerProbes.unshared = [&copying] { copying = sched_getscheduler(0); };
    store.writerProbes.encoding = [&encoding] { encoding = sched_getscheduler(0); };
    auto state = std::make_unique<GlobalAppState>(store);
    state->setImportedVideo(makeVideo("/v/a.mov", 1));
    state->addSubtitleGroup(makeGroup("G", SubtitleGroupOrigin::manual(), 3));
    state->flushPendingSave();
    EXPECT_EQ(copying, SCHED_BATCH);
    EXPECT_EQ(encoding, SCHED_BATCH);
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

TEST_F(StoredSessionsTest, TheDecodedMapStaysTheSameBetweenCallsUntilAChange) {
    ASSERT_TRUE(writeSessions({{"/v/b.mov|2", QJsonDocument(sessionJson("/v/b.mov|2", makeGroup("B", SubtitleGroupOrigin::manual())))
                                                  .toJson(QJsonDocument::Compact)}}));
    auto state = makeState();
    QStringList keys;
    // Callers walk it with one call for the start and another for the end.
    for (auto it = state->sessions().cbegin(); it != state->sessions().cend(); ++it) keys.append(it.key());
    EXPECT_EQ(keys, QStringList{"/v/b.mov|2"});
    EXPECT_EQ(&state->sessions(), &state->sessions());
    state->setImportedVideo(makeVideo("/v/a.mov", 1));
    EXPECT_EQ(state->sessions().keys(), (QStringList{"/v/a.mov|1", "/v/b.mov|2"}));
    state->clearStoredSessions();
    EXPECT_TRUE(state->sessions().isEmpty());
}

// The archive read on a worker while the window paints: a read held back until `gate` opens.
class BackgroundArchiveTest : public StoredSessionsTest {
protected:
    std::unique_ptr<GlobalAppState> makeBackgroundState(std::shared_future<void> gate, bool start = true) {
        auto state = std::make_unique<GlobalAppState>(storeOnDisk(), nullptr, GlobalAppState::ArchiveLoading::inBackground,
                                                      [gate] { gate.wait(); });
        m_states.append(state.get());
        if (start) state->startReadingArchive();
        return state;
    }
    // Two stored projects, both in the recents.
    void storeTwoProjects() {
        auto state = makeState();
        for (const QString& path : {QStringLiteral("/v/a.mov"), QStringLiteral("/v/b.mov")}) {
            const VideoMetadata video = makeVideo(path, 1);
            state->setImportedVideo(video);
            state->addSubtitleGroup(makeGroup("G", SubtitleGroupOrigin::manual()));
            state->recordRecentProject(video, sessionKey(video));
        }
        state->setImportedVideo(std::nullopt);
        finishTurn();
    }
};

TEST_F(BackgroundArchiveTest, AnEditAndSaveBeforeTheReadEndsWaitsForItAndLosesNoStoredSession) {
    // The read started and still running, and the read not started yet.
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started ? "read running" : "read not started");
        QTemporaryDir previous;
        dir.swap(previous);
        storeTwoProjects();
        std::promise<void> open;
        auto state = makeBackgroundState(open.get_future().share(), started);
        // The read ends a while later, while the edits below already run.
        std::thread opener([&open] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            open.set_value();
        });
        EXPECT_FALSE(state->isArchiveLoaded());
        EXPECT_EQ(state->loadedRecentProjects().size(), 2); // from the head of the file
        EXPECT_FALSE(state->isArchiveLoaded());
        const VideoMetadata video = makeVideo("/v/c.mov", 1);
        state->setImportedVideo(video);
        state->addSubtitleGroup(makeGroup("C", SubtitleGroupOrigin::manual()));
        state->recordRecentProject(video, sessionKey(video));
        state->saveCurrentSession();
        const ProjectSessionArchive archive = archiveOnDisk();
        opener.join();
        EXPECT_EQ(archive.sessions.keys(), (QStringList{"/v/a.mov|1", "/v/b.mov|1", "/v/c.mov|1"}));
        EXPECT_EQ(archive.sessions.value("/v/a.mov|1").subtitleGroups.size(), 1);
        QStringList recents;
        for (const ProjectRecentEntry& entry : archive.recents) recents.append(entry.sessionKey);
        EXPECT_EQ(recents, (QStringList{"/v/c.mov|1", "/v/b.mov|1", "/v/a.mov|1"}));
    }
}

// The start screen lists the recents before the stored sessions are read: from the head of the file; the
// whole archive, listing the same, is not told as a change of them.
TEST_F(BackgroundArchiveTest, TheRecentsAreListedBeforeTheArchiveIsReadAndASessionResumes) {
    storeTwoProjects();
    std::promise<void> open;
    auto state = makeBackgroundState(open.get_future().share());
    QSignalSpy recentsChanged(state.get(), &GlobalAppState::recentProjectsChanged);
    QSignalSpy loaded(state.get(), &GlobalAppState::archiveLoaded);
    QCoreApplication::processEvents();
    const QList<ProjectRecentEntry> listed = state->loadedRecentProjects();
    EXPECT_FALSE(state->isArchiveLoaded());
    EXPECT_EQ(loaded.count(), 0);
    open.set_value();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed.first().sessionKey, "/v/b.mov|1");
    ASSERT_TRUE(waitFor([&] { return loaded.count() == 1; }));
    EXPECT_EQ(recentsChanged.count(), 0);
    ASSERT_EQ(state->loadedRecentProjects().size(), 2);
    EXPECT_EQ(state->loadedRecentProjects().first().sessionKey, "/v/b.mov|1");
    EXPECT_FALSE(state->takeUnreadableArchiveNotice());
    state->setImportedVideo(makeVideo("/v/a.mov", 1));
    ASSERT_EQ(state->subtitleGroups().size(), 1);
    EXPECT_EQ(state->subtitleGroups().first().name, "G");
}

TEST_F(BackgroundArchiveTest, ADamagedArchiveReadInTheBackgroundIsMovedAsideAndReported) {
    const QByteArray damaged = R"({"version":2,"sessions":{"/v/a.mov|1":)";
    ASSERT_TRUE(writeArchiveBytes(damaged));
    std::promise<void> open;
    open.set_value();
    auto state = makeBackgroundState(open.get_future().share());
    QSignalSpy loaded(state.get(), &GlobalAppState::archiveLoaded);
    ASSERT_TRUE(waitFor([&] { return loaded.count() == 1; }));
    const auto notice = state->takeUnreadableArchiveNotice();
    ASSERT_TRUE(notice);
    const QStringList aside = QDir(QFileInfo(archivePath()).path()).entryList({"project-sessions.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(notice->contains(aside.first())) << notice->toStdString();
    state->setImportedVideo(makeVideo("/v/c.mov", 1));
    EXPECT_EQ(archiveOnDisk().sessions.keys(), QStringList{"/v/c.mov|1"});
    QFile kept(QFileInfo(archivePath()).dir().filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
}

} // namespace

TEST(SaveFailureNoticeTest, AFailingSaveShowsOneNoticePerStreakAndTheNextSuccessClearsIt) {
    SmallFilesystem disk;
    if (!disk.isMounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    GlobalAppState state(ProjectSessionStore{disk.path("project-sessions.json")});
    ToastManager toasts{[](std::chrono::milliseconds, std::function<void()>) {}}; // no timed dismissal
    SaveFailureNotice notice(state, toasts);
    QStringList shown;
    QObject::connect(&toasts, &ToastManager::toastChanged, [&] {
        if (toasts.toast()) shown << toasts.toast()->title + ": " + toasts.toast()->message;
    });
    QSignalSpy failed(&state, &GlobalAppState::sessionSaveFailed);
    QSignalSpy saved(&state, &GlobalAppState::sessionSaved);
    auto edit = [&](int n) {
        state.addSubtitleGroup(makeGroup(QStringLiteral("G%1").arg(n), SubtitleGroupOrigin::manual()));
        state.flushPendingSave();
    };
    auto waitForOutcome = [&](QSignalSpy& spy, qsizetype count) { return waitFor([&] { return spy.count() >= count; }); };

    state.setImportedVideo(makeVideo(disk.path("clip.mp4"), 1000));
    state.flushPendingSave();
    ASSERT_TRUE(waitForOutcome(saved, 1));
    EXPECT_TRUE(shown.isEmpty());

    // The disk fills: every save fails, the user hears of it once.
    ASSERT_TRUE(disk.fill());
    for (int n = 1; n <= 3; ++n) {
        edit(n);
        ASSERT_TRUE(waitForOutcome(failed, n));
    }
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(localized(QStringLiteral("Erro ao salvar")) + ": ")) << shown[0].toStdString();
    ASSERT_TRUE(toasts.toast().has_value()); // kept up while saves fail
    EXPECT_TRUE(notice.isFailing());
    const ToastMessage kept = *toasts.toast();
    // Another toast takes its place for a while; the notice comes back after it.
    toasts.show(QStringLiteral("Outro"), QStringLiteral("aviso"), ToastStyle::info);
    toasts.dismiss(QStringLiteral("Outro"), QStringLiteral("aviso"));
    ASSERT_TRUE(toasts.toast().has_value());
    EXPECT_EQ(*toasts.toast(), kept);

    // Room again: the next save clears the notice.
    ASSERT_TRUE(QFile::remove(disk.path("filler")));
    const qsizetype savedBefore = saved.count();
    edit(4);
    ASSERT_TRUE(waitForOutcome(saved, savedBefore + 1));
    EXPECT_FALSE(toasts.toast().has_value());
    EXPECT_FALSE(notice.isFailing());

    // A new streak is told again.
    ASSERT_TRUE(disk.fill());
    const qsizetype shownBefore = shown.size();
    const qsizetype failedBefore = failed.count();
    edit(5);
    ASSERT_TRUE(waitForOutcome(failed, failedBefore + 1));
    EXPECT_EQ(shown.size(), shownBefore + 1);
    ASSERT_TRUE(QFile::remove(disk.path("filler")));
}

namespace {

const SubtitleGroup& groupNamed(const GlobalAppState& state, const QString& name) {
    for (const SubtitleGroup& group : state.subtitleGroups())
        if (group.name == name) return group;
    static const SubtitleGroup none;
    return none;
}

} // namespace

// Once the writer is idle, nothing else holds a group's events: an edit changes them where they are,
// with no copy of a long list. The session filed for the writer, the stored session read at any moment
// (even by a listener while the store tells of the edit) and the file written all hold the edit.
TEST_F(StoredSessionsTest, EditsChangeTheEventsInPlaceAndEverySaveHoldsThem) {
    auto state = makeState();
    state->setImportedVideo(makeVideo("/v/long.mov", 7));
    const QString key = state->currentVideoKey().value();
    state->addSubtitleGroup(makeGroup("Curto", SubtitleGroupOrigin::manual(), 3));
    state->addSubtitleGroup(makeGroup("Longo", SubtitleGroupOrigin::manual(), 2000));
    finishTurn();
    const QUuid longId = groupNamed(*state, "Longo").id;
    const auto longGroup = [&]() -> const SubtitleGroup& {
        for (const SubtitleGroup& group : state->subtitleGroups())
            if (group.id == longId) return group;
        return state->subtitleGroups().first();
    };

    // What a listener reads of the stored session while the store tells of each edit.
    std::optional<VideoWorkSession> seenByListener;
    QObject::connect(state.get(), &GlobalAppState::subtitleGroupsEdited, state.get(),
                     [&] { seenByListener = state->storedSession(key); });
    const auto eventOf = [&](int at) { return longGroup().document.events.at(at); };
    CaptionAppearance look = CaptionAppearance::defaultAppearance();
    look.fontFamily = "Mono";

    struct Edit {
        const char* name;
        std::function<void()> run;
        bool keepsStorage; // an insert may grow the list's storage
        bool inPlace = true; // a rename replaces the group, sharing its events
    };
    const QList<Edit> edits = {
        {"a new text", [&] {
             SubtitleEvent edited = eventOf(1500);
             edited.text = SubtitleText::plain("texto novo");
             state->updateSubtitleEvent(longId, edited);
         }, true},
        {"new times", [&] {
             SubtitleEvent edited = eventOf(10);
             edited.end = edited.end + Duration::fromMilliseconds(50);
             state->updateSubtitleEvent(longId, edited);
         }, true},
        {"a look on the selected events", [&] {
             state->selectSubtitleEvent(eventOf(20).id, false, false);
             state->selectSubtitleEvent(eventOf(25).id, false, true);
             finishTurn();
             state->applyAppearanceToSelectedEvents(look);
         }, true},
        {"a removed event", [&] { state->removeSubtitleEvents(longId, {eventOf(7).id}); }, true},
        {"the group renamed", [&] { state->renameActiveSubtitleGroup("Longo, revisto"); }, true, false},
        {"the group's look", [&] { state->setActiveGroupDefaultStyle(look); }, true},
        {"an added event", [&] {
             SubtitleEvent added;
             added.text = SubtitleText::plain("nova");
             state->insertSubtitleEvent(longId, 3, added);
         }, false},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        finishTurn();
        seenByListener.reset();
        const SubtitleEvent* before = longGroup().document.events.constData();
        edit.run();
        const SubtitleGroup& now = longGroup();
        if (edit.keepsStorage) {
            EXPECT_EQ(now.document.events.constData(), before) << "the edit copied the list of events";
        }
        ASSERT_TRUE(seenByListener);
        if (edit.inPlace) {
            EXPECT_EQ(seenByListener->subtitleGroups, state->subtitleGroups()) << "a listener read a session without the edit";
        }
        EXPECT_EQ(state->storedSession(key)->subtitleGroups, state->subtitleGroups());
        EXPECT_EQ(archiveOnDisk().sessions.value(key).subtitleGroups, state->subtitleGroups()) << "the file lacks the edit";
    }
    EXPECT_EQ(longGroup().document.events.at(1500).text.plainText(), "texto novo");

    // Edits that come before the last write ended are all written, in order.
    for (int i = 0; i < 5; ++i) {
        SubtitleEvent edited = eventOf(100 + i);
        edited.text = SubtitleText::plain(QStringLiteral("seguida %1").arg(i));
        state->updateSubtitleEvent(longId, edited);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    EXPECT_EQ(archiveOnDisk().sessions.value(key).subtitleGroups, state->subtitleGroups());

    // Another video opened: the session left is stored whole, and written so.
    SubtitleEvent last = eventOf(0);
    last.text = SubtitleText::plain("antes de sair");
    state->updateSubtitleEvent(longId, last);
    const QList<SubtitleGroup> leftEdited = state->subtitleGroups();
    state->setImportedVideo(makeVideo("/v/other.mov", 9));
    EXPECT_EQ(state->storedSession(key)->subtitleGroups, leftEdited);
    EXPECT_EQ(archiveOnDisk().sessions.value(key).subtitleGroups, leftEdited);
    auto reread = makeState();
    EXPECT_EQ(reread->storedSession(key)->subtitleGroups, leftEdited);
}

// A save made while the writer still encodes the one before (seconds for a long group) changes the
// events where they are too: the archive handed over meanwhile waits behind the write without a copy
// of the store's list, and the next edit takes it back and has a newer one handed over instead.
TEST_F(StoredSessionsTest, ASaveWhileTheWriterEncodesTheLastOneChangesTheEventsInPlace) {
    struct Probes {
        std::mutex mutex;
        int unshared = 0;
        bool hold = false;
        bool held = false;
    };
    const auto probes = std::make_shared<Probes>();
    std::condition_variable released;
    ProjectSessionStore store = storeOnDisk();
    store.writerProbes.unshared = [probes] {
        std::lock_guard lock(probes->mutex);
        ++probes->unshared;
    };
    store.writerProbes.encoding = [probes, &released] {
        std::unique_lock lock(probes->mutex);
        if (!probes->hold) return;
        probes->held = true;
        released.wait(lock, [&] { return !probes->hold; });
    };
    const auto read = [&](auto field) {
        std::lock_guard lock(probes->mutex);
        return field(*probes);
    };
    const auto releaseWriter = [&] {
        {
            std::lock_guard lock(probes->mutex);
            probes->hold = false;
        }
        released.notify_all();
    };

    auto state = std::make_unique<GlobalAppState>(store);
    m_states.append(state.get());
    state->setImportedVideo(makeVideo("/v/long.mov", 7));
    const QString key = state->currentVideoKey().value();
    state->addSubtitleGroup(makeGroup("Longo", SubtitleGroupOrigin::manual(), 2000));
    finishTurn();
    const QUuid longId = state->subtitleGroups().first().id;
    const auto events = [&]() -> const QList<SubtitleEvent>& { return state->subtitleGroups().first().document.events; };
    const auto saveText = [&](int at, const QString& text) {
        SubtitleEvent edited = events().at(at);
        edited.text = SubtitleText::plain(text);
        state->updateSubtitleEvent(longId, edited);
    };

    {
        std::lock_guard lock(probes->mutex);
        probes->hold = true;
    }
    saveText(10, "primeira");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); // handed to the writer
    const bool encoding = waitFor([&] { return read([](const Probes& p) { return p.held; }); });
    if (!encoding) releaseWriter();
    ASSERT_TRUE(encoding) << "the writer never started encoding the first save";

    // The writer is held while it encodes the first save.
    const SubtitleEvent* storage = events().constData();
    saveText(20, "segunda");
    EXPECT_EQ(events().constData(), storage) << "the save copied the list the writer encodes";
    const int copiesBefore = read([](const Probes& p) { return p.unshared; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); // waits behind the held write
    saveText(30, "terceira");
    EXPECT_EQ(events().constData(), storage) << "the save copied the list an archive waiting to be written holds";
    saveText(40, "quarta");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(events().constData(), storage);
    EXPECT_EQ(read([](const Probes& p) { return p.unshared; }), copiesBefore)
        << "archives taken back before the write ended were copied all the same";

    releaseWriter();
    const auto onDisk = archiveOnDisk().sessions.value(key).subtitleGroups;
    EXPECT_EQ(onDisk, state->subtitleGroups()) << "the file lacks the saves made while the writer was held";
    ASSERT_EQ(onDisk.size(), 1);
    EXPECT_EQ(onDisk.first().document.events.at(30).text.plainText(), "terceira");
    EXPECT_EQ(onDisk.first().document.events.at(40).text.plainText(), "quarta");
}
