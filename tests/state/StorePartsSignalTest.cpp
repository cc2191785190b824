/*
 * Checks that GlobalAppState passes on each signal of its parts (saving, event selection, subtitle
 * groups and the open-video session) once for each change, right where the part tells it.
 * `passedOn` connects a part signal and the store signal of the same name to one list of names.
 * `expectEachToldOnceByThePartAndTheStore` runs a list of changes in order on one store and
 * compares what each change added to that list. The selection test counts with spies instead, and
 * the save test counts the saves asked for in one turn.
 */
#include "StateFixture.h"
#include "ui/WaitFor.h"

#include <QSignalSpy>

#include <functional>
#include <memory>
#include <vector>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// The open video with the session archive, the saving, the event selection and the subtitle groups
// are objects of their own (the caption looks too, with no signals of their own); the store passes
// their signals on under the same names. Each change is told once by the part and once by the store.
class StorePartsSignalTest : public StateTest {};

// One signal of a part and the store's signal of the same name: `listen` connects both, so that each
// telling adds "part <name>" or "store <name>" to the list.
struct PassedOn {
    QString name;
    std::function<void(QStringList&)> listen;
};

template <class Part, class PartSignal, class StoreSignal>
PassedOn passedOn(const QString& name, const Part* part, PartSignal partSignal, const GlobalAppState* store,
                  StoreSignal storeSignal) {
    // Captures the name, the pointers and the signals by value, so the returned function can still
    // run after `passedOn` returns.
    return {name, [=](QStringList& told) {
                // These connections have no context object, and the lambdas hold `told` by
                // reference, so the list must outlive both part and store.
                QObject::connect(part, partSignal, [&told, name] { told << QStringLiteral("part ") + name; });
                QObject::connect(store, storeSignal, [&told, name] { told << QStringLiteral("store ") + name; });
            }};
}

struct PartCase {
    const char* what;
    // Runs against the store, which keeps the state left by the cases before it.
    std::function<void()> change;
    QStringList parts; // the part's signals, in the order told
};

// Every change of the case is told by the part once and passed on by the store at that moment: the
// store's passing-on, connected when the store was made, runs before a listener connected later.
void expectEachToldOnceByThePartAndTheStore(const std::vector<PassedOn>& watched, const std::vector<PartCase>& cases,
                                            QStringList& told) {
    // Listeners are connected once before any case runs, and `told` is cleared for each case, so
    // each check covers only that case's change.
    for (const PassedOn& w : watched) w.listen(told);
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.what);
        told.clear();
        c.change();
        QStringList expected;
        // Parts {"edited", "groups"} give "store edited, part edited, store groups, part groups".
        for (const QString& name : c.parts) expected << QStringLiteral("store ") + name << QStringLiteral("part ") + name;
        // Comparing joined strings makes a failure print both lists in full.
        EXPECT_EQ(told.join(QStringLiteral(", ")).toStdString(), expected.join(QStringLiteral(", ")).toStdString());
    }
}

TEST_F(StorePartsSignalTest, SavesAskedForInOneTurnAreWrittenOnceAndToldOnceByTheSavingAndTheStore) {
    auto state = makeState();
    QSignalSpy savedByPart(&state->saving(), &SessionSaving::sessionSaved);
    QSignalSpy savedByStore(state.get(), &GlobalAppState::sessionSaved);
    QSignalSpy failedByStore(state.get(), &GlobalAppState::sessionSaveFailed);

    // Four changes within one turn, each asking for a save: the video and then three groups.
    state->setImportedVideo(makeVideo("/v/clip.mov", 100));
    for (int n = 0; n < 3; ++n)
        state->addSubtitleGroup(makeGroup(QStringLiteral("G%1").arg(n), SubtitleGroupOrigin::manual()));
    EXPECT_TRUE(state->hasPendingSave());
    EXPECT_TRUE(state->saving().hasPendingSave());
    finishTurn();
    EXPECT_FALSE(state->hasPendingSave());
    // The saved signal can arrive after the flush returns, so the test waits for it.
    ASSERT_TRUE(waitFor([&] { return savedByStore.count() >= 1; }));
    // Delivers any signal still queued, so a second save or a repeated signal would show up in the
    // counts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(savedByPart.count(), 1);
    EXPECT_EQ(savedByStore.count(), 1);
    EXPECT_EQ(failedByStore.count(), 0);
    // The three groups are stored under the open video's key.
    EXPECT_EQ(archiveOnDisk().sessions.value(state->currentVideoKey().value_or(QString())).subtitleGroups.size(), 3);
}

TEST_F(StorePartsSignalTest, EachSelectionChangeIsToldOnceByTheSelectionAndOnceByTheStore) {
    auto state = makeState();
    state->setImportedVideo(makeVideo("/v/clip.mov", 100));
    const SubtitleGroup group = makeGroup("G", SubtitleGroupOrigin::manual(), 4);
    state->addSubtitleGroup(group);

    using Signal = void (EventSelection::*)();
    using StoreSignal = void (GlobalAppState::*)();
    struct Watched {
        const char* name;
        Signal part;
        StoreSignal store;
    };
    const Watched watched[] = {
        {"selected", &EventSelection::selectedSubtitleEventIdsChanged, &GlobalAppState::selectedSubtitleEventIdsChanged},
        {"anchor", &EventSelection::subtitleSelectionAnchorIdChanged, &GlobalAppState::subtitleSelectionAnchorIdChanged},
        {"focus", &EventSelection::focusedSubtitleEventIdChanged, &GlobalAppState::focusedSubtitleEventIdChanged},
        {"editing", &EventSelection::editingSubtitleEventIdChanged, &GlobalAppState::editingSubtitleEventIdChanged},
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        int selected, anchor, focus, editing; // how many times each is told
    };
    // Cases run in order on the same selection: the shift-click extends from the anchor the click
    // set, and "remove the group" drops every selected event.
    const Case cases[] = {
        {"click", [&] { state->selectSubtitleEvent(eventId(group, 1), false, false); }, 1, 1, 1, 0},
        {"edit", [&] { state->setEditingSubtitleEventId(eventId(group, 1)); }, 0, 0, 0, 1},
        {"shift-click", [&] { state->selectSubtitleEvent(eventId(group, 3), false, true); }, 1, 0, 1, 1},
        {"select all", [&] { state->selectAllSubtitleEvents(); }, 1, 1, 1, 1},
        {"remove the group", [&] { state->removeSubtitleGroup(group.id); }, 1, 0, 1, 0},
        {"clear", [&] { state->clearSubtitleEventSelection(); }, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Spies are made again for each case, so the counts cover only that case's change.
        std::vector<std::unique_ptr<QSignalSpy>> partSpies, storeSpies;
        for (const Watched& w : watched) {
            partSpies.push_back(std::make_unique<QSignalSpy>(&state->selection(), w.part));
            storeSpies.push_back(std::make_unique<QSignalSpy>(state.get(), w.store));
        }
        c.change();
        // Kept in the order of `watched`, so index i matches the signal being checked.
        const int expected[] = {c.selected, c.anchor, c.focus, c.editing};
        for (size_t i = 0; i < std::size(watched); ++i) {
            SCOPED_TRACE(watched[i].name);
            EXPECT_EQ(partSpies[i]->count(), expected[i]);
            EXPECT_EQ(storeSpies[i]->count(), expected[i]);
        }
    }
    EXPECT_TRUE(state->selection().selectedSubtitleEventIds().isEmpty());
    // The store's accessor gives the selection part's value.
    EXPECT_EQ(state->selectedSubtitleEventIds(), state->selection().selectedSubtitleEventIds());
}

TEST_F(StorePartsSignalTest, EachChangeOfTheGroupsIsToldOnceByTheGroupsAndPassedOnOnceByTheStore) {
    QStringList told; // outlives the store, whose signals add to it
    auto state = makeState();
    // The video has embedded stream 0, which the embedded group below refers to and "leave the
    // stream out" later excludes.
    state->setImportedVideo(makeVideo("/v/clip.mov", 100, {0}));
    const SubtitleGroup group = makeGroup("G", SubtitleGroupOrigin::manual(), 4);
    state->addSubtitleGroup(group);
    state->upsertSubtitleGroup(makeGroup("E", SubtitleGroupOrigin::embedded(0), 2));
    const SubtitleGroup added = makeGroup("H", SubtitleGroupOrigin::manual(), 2);
    const SubtitleGroups* part = &state->groups();
    const std::vector<PassedOn> watched = {
        passedOn("edited", part, &SubtitleGroups::subtitleGroupsEdited, state.get(), &GlobalAppState::subtitleGroupsEdited),
        passedOn("groups", part, &SubtitleGroups::subtitleGroupsChanged, state.get(), &GlobalAppState::subtitleGroupsChanged),
        passedOn("active", part, &SubtitleGroups::activeSubtitleSelectionChanged, state.get(),
                 &GlobalAppState::activeSubtitleSelectionChanged),
        passedOn("excluded", part, &SubtitleGroups::excludedEmbeddedStreamIndicesChanged, state.get(),
                 &GlobalAppState::excludedEmbeddedStreamIndicesChanged),
    };
    SubtitleEvent edited = group.document.events.at(1);
    edited.text = SubtitleText::plain(QStringLiteral("new"));
    // A copy of event 0 with a new id, so inserting it adds an event rather than repeating an
    // existing id.
    SubtitleEvent inserted = group.document.events.at(0);
    inserted.id = QUuid::createUuid();
    // Cases depend on earlier ones: "revert their looks" acts on the events selected in "shadow
    // its events", "remove events" removes the event just inserted, and a random id matches no
    // event, so nothing is told.
    const std::vector<PartCase> cases = {
        {"add a group", [&] { state->addSubtitleGroup(added); }, {"edited", "groups", "active"}},
        {"rename it", [&] { state->renameActiveSubtitleGroup(QStringLiteral("I")); }, {"edited", "groups"}},
        // The looks keep nothing of their own: their edits are told by the groups.
        {"give it a default look", [&] { state->setActiveGroupDefaultStyle(CaptionAppearance::defaultAppearance()); },
         {"edited", "groups"}},
        {"shadow its events",
         [&] {
             state->selectAllSubtitleEvents();
             state->setSelectedEventsShadow(CaptionShadow{});
         },
         {"edited", "groups"}},
        {"revert their looks", [&] { state->revertSelectedEventStyles(); }, {"edited", "groups"}},
        {"edit an event", [&] { state->updateSubtitleEvent(group.id, edited); }, {"edited", "groups"}},
        {"insert an event", [&] { state->insertSubtitleEvent(group.id, 2, inserted); }, {"edited", "groups"}},
        {"remove events", [&] { state->removeSubtitleEvents(group.id, {inserted.id}); }, {"edited", "groups"}},
        {"remove no event", [&] { state->removeSubtitleEvents(group.id, {QUuid::createUuid()}); }, {}},
        {"choose the stream", [&] { state->setActiveSubtitleSelection(SubtitleGroupSelection::embedded(0)); }, {"active"}},
        {"no look for a stream", [&] { state->clearEventStyleOverrides(); }, {}},
        {"leave the stream out", [&] { state->excludeEmbeddedSubtitleStream(0); },
         {"excluded", "edited", "groups", "active"}},
        {"remove a group", [&] { state->removeSubtitleGroup(group.id); }, {"edited", "groups"}},
        {"open another video", [&] { state->setImportedVideo(makeVideo("/v/other.mov", 200)); },
         {"edited", "groups", "active", "excluded"}},
    };
    expectEachToldOnceByThePartAndTheStore(watched, cases, told);
    // Opening another video leaves no groups.
    EXPECT_TRUE(state->groups().subtitleGroups().isEmpty());
    // Same address: the store hands out the part's list, not a copy.
    EXPECT_EQ(&state->subtitleGroups(), &state->groups().subtitleGroups());
}

// The four session signals, shared by the two session tests below.
std::vector<PassedOn> sessionSignals(const GlobalAppState* state) {
    const OpenVideoSession* part = &state->session();
    return {
        passedOn("about", part, &OpenVideoSession::videoAboutToChange, state, &GlobalAppState::videoAboutToChange),
        passedOn("video", part, &OpenVideoSession::importedVideoChanged, state, &GlobalAppState::importedVideoChanged),
        passedOn("recents", part, &OpenVideoSession::recentProjectsChanged, state, &GlobalAppState::recentProjectsChanged),
        passedOn("loaded", part, &OpenVideoSession::archiveLoaded, state, &GlobalAppState::archiveLoaded),
    };
}

TEST_F(StorePartsSignalTest, EachChangeOfTheOpenVideoAndTheRecentsIsToldOnceByTheSessionAndPassedOnOnceByTheStore) {
    QStringList told;
    auto state = makeState();
    const VideoMetadata clip = makeVideo("/v/clip.mov", 100);
    // "open another" tells of the change before it happens, then saves the session it leaves
    // (recents), switches the video, and saves the new one (recents again).
    const std::vector<PartCase> cases = {
        // Each save of the open video's session puts it first among the recents.
        {"open a video", [&] { state->setImportedVideo(clip); }, {"video", "recents"}},
        {"open another", [&] { state->setImportedVideo(makeVideo("/v/other.mov", 200)); },
         {"about", "recents", "video", "recents"}},
        {"record a recent", [&] { state->recordRecentProject(clip, sessionKey(clip)); }, {"recents"}},
        {"remove it", [&] { state->removeRecentProject(sessionKey(clip)); }, {"recents"}},
        {"close the video", [&] { state->closeCurrentVideo(); }, {"about", "recents", "video"}},
        {"close no video", [&] { state->closeCurrentVideo(); }, {}},
        {"forget every project", [&] { state->clearStoredSessions(); }, {"recents", "video"}},
    };
    expectEachToldOnceByThePartAndTheStore(sessionSignals(state.get()), cases, told);
    EXPECT_FALSE(state->session().importedVideo().has_value());
    // The store hands out the session part's recents, not a copy.
    EXPECT_EQ(&state->recentProjects(), &state->session().recentProjects());
}

TEST_F(StorePartsSignalTest, TheArchiveReadInTheBackgroundIsToldOnceByTheSessionAndPassedOnOnceByTheStore) {
    {
        // The writer stores one session and is destroyed at the end of the block, before the
        // background reader starts.
        auto writer = makeState();
        writer->setImportedVideo(makeVideo("/v/clip.mov", 100));
        // Waits until the write is on disk, so the reader below finds it.
        writer->flushPendingSave();
    }
    QStringList told;
    // Made with background loading, so the archive is read only once `startReadingArchive` is
    // called. It lives on the stack and is not in `m_states`.
    GlobalAppState state(storeOnDisk(), nullptr, GlobalAppState::ArchiveLoading::inBackground);
    const std::vector<PartCase> cases = {
        {"read in the background",
         [&] {
             state.startReadingArchive();
             // The read ends on a worker thread, and its signal arrives later on this thread, so
             // the change waits for the part's "loaded".
             ASSERT_TRUE(waitFor([&] { return told.contains(QStringLiteral("part loaded")); }));
         },
         {"recents", "loaded"}},
    };
    expectEachToldOnceByThePartAndTheStore(sessionSignals(&state), cases, told);
    // The single recent is the video the writer stored.
    EXPECT_EQ(state.recentProjects().size(), 1);
}

} // namespace
