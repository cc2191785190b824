#include "StateFixture.h"
#include "ui/WaitFor.h"

#include <QSignalSpy>

#include <functional>
#include <memory>
#include <vector>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// The saving and the event selection are objects of their own; the store passes their signals on
// under the same names. Each change is told once by the part and once by the store.
class StorePartsSignalTest : public StateTest {};

TEST_F(StorePartsSignalTest, SavesAskedForInOneTurnAreWrittenOnceAndToldOnceByTheSavingAndTheStore) {
    auto state = makeState();
    QSignalSpy savedByPart(&state->saving(), &SessionSaving::sessionSaved);
    QSignalSpy savedByStore(state.get(), &GlobalAppState::sessionSaved);
    QSignalSpy failedByStore(state.get(), &GlobalAppState::sessionSaveFailed);

    state->setImportedVideo(makeVideo("/v/clip.mov", 100));
    for (int n = 0; n < 3; ++n)
        state->addSubtitleGroup(makeGroup(QStringLiteral("G%1").arg(n), SubtitleGroupOrigin::manual()));
    EXPECT_TRUE(state->hasPendingSave());
    EXPECT_TRUE(state->saving().hasPendingSave());
    finishTurn();
    EXPECT_FALSE(state->hasPendingSave());
    ASSERT_TRUE(waitFor([&] { return savedByStore.count() >= 1; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(savedByPart.count(), 1);
    EXPECT_EQ(savedByStore.count(), 1);
    EXPECT_EQ(failedByStore.count(), 0);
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
        std::vector<std::unique_ptr<QSignalSpy>> partSpies, storeSpies;
        for (const Watched& w : watched) {
            partSpies.push_back(std::make_unique<QSignalSpy>(&state->selection(), w.part));
            storeSpies.push_back(std::make_unique<QSignalSpy>(state.get(), w.store));
        }
        c.change();
        const int expected[] = {c.selected, c.anchor, c.focus, c.editing};
        for (size_t i = 0; i < std::size(watched); ++i) {
            SCOPED_TRACE(watched[i].name);
            EXPECT_EQ(partSpies[i]->count(), expected[i]);
            EXPECT_EQ(storeSpies[i]->count(), expected[i]);
        }
    }
    EXPECT_TRUE(state->selection().selectedSubtitleEventIds().isEmpty());
    EXPECT_EQ(state->selectedSubtitleEventIds(), state->selection().selectedSubtitleEventIds());
}

} // namespace
