#include "EditorFixture.h"

#include "features/editor/EventListModel.h"

namespace norvelin::test {
namespace {

// The list model over a store with no video open: no stored session shares the groups' events, so the
// store's list of a group is shared only by whoever else keeps it.
class ListModelTest : public EditorTest {
protected:
    QUuid longId, otherId;

    void SetUp() override {
        QStringList texts;
        for (int i = 0; i < 1201; ++i) texts << QStringLiteral("fala %1").arg(i);
        // Only the ids are kept: a group kept here would share its events with the store.
        otherId = add(makeGroup("Outro", SubtitleGroupOrigin::manual(), {"um", "dois", "três"})).id;
        longId = add(makeGroup("Filme", SubtitleGroupOrigin::manual(), texts)).id;
    }
    const QList<SubtitleEvent>& stored(const QUuid& groupId) const {
        for (const SubtitleGroup& group : state.subtitleGroups())
            if (group.id == groupId) return group.document.events;
        static const QList<SubtitleEvent> none;
        return none;
    }
    SubtitleEvent storedEvent(int at) const { return stored(longId).at(at); }
};

// The rows are the listed events of the store's list, read from it: the model keeps no list of events
// of its own, which the store's next edit would have to copy whole (a long group's save taking as long
// as copying every event). Each step leaves the rows as the store lists them.
TEST_F(ListModelTest, RowsReadTheStoresEventsWithoutKeepingThem) {
    EventListModel model(state, *vm);
    const auto expectInStep = [&](const QUuid& groupId, const char* step) {
        const QList<SubtitleEvent>& events = stored(groupId);
        EXPECT_TRUE(events.isDetached()) << step << ": the store's list is shared";
        QList<int> listed;
        for (int i = 0; i < events.size(); ++i)
            if (vm->matchesSearch(events.at(i))) listed.append(i);
        ASSERT_EQ(model.rowCount(), listed.size()) << step;
        for (int row = 0; row < listed.size(); ++row) {
            const SubtitleEvent& event = events.at(listed.at(row));
            ASSERT_EQ(&model.eventAt(row), &event) << step << ", row " << row;
            ASSERT_EQ(model.groupIndexAt(row), listed.at(row)) << step << ", row " << row;
            ASSERT_EQ(model.data(model.index(row), EventListModel::IdRole).toUuid(), event.id) << step << ", row " << row;
            ASSERT_EQ(model.data(model.index(row), Qt::DisplayRole).toString(), event.text.plainText()) << step;
            ASSERT_EQ(model.rowOf(event.id), row) << step;
        }
    };
    expectInStep(longId, "shown");

    SubtitleEvent edited = storedEvent(600);
    edited.text = SubtitleText::plain("fala nova");
    // Nothing else holds the list: the save edits it where it is.
    const SubtitleEvent* before = stored(longId).constData();
    vm->saveEvent(edited);
    ASSERT_EQ(storedEvent(600).text.plainText(), "fala nova");
    EXPECT_EQ(stored(longId).constData(), before) << "the save copied the group's events";
    expectInStep(longId, "saved");

    vm->duplicateEvent(storedEvent(10));
    ASSERT_EQ(stored(longId).size(), 1202);
    expectInStep(longId, "duplicated");
    before = stored(longId).constData();
    vm->deleteEvent(storedEvent(3));
    ASSERT_EQ(stored(longId).size(), 1201);
    EXPECT_EQ(stored(longId).constData(), before) << "the delete copied the group's events";
    expectInStep(longId, "deleted");

    vm->setSearchText("fala 6");
    expectInStep(longId, "searched");
    // Its text replaced, a listed event leaves the search's rows.
    edited = storedEvent(601);
    ASSERT_EQ(edited.text.plainText(), "fala 601");
    edited.text = SubtitleText::plain("outra");
    vm->saveEvent(edited);
    expectInStep(longId, "left the search");
    vm->setSearchText({});
    expectInStep(longId, "search cleared");

    state.setActiveSubtitleSelection(SubtitleGroupSelection::userGroup(otherId));
    expectInStep(otherId, "other group");
    state.setActiveSubtitleSelection(SubtitleGroupSelection::userGroup(longId));
    expectInStep(longId, "back");
    state.removeSubtitleGroup(otherId);
    expectInStep(longId, "other group removed");
}

// A view asking for rows while the store has changed and the model has not yet caught up (a slot told
// of the change before the model's own) gets each row's event or an empty one, never another's.
TEST_F(ListModelTest, RowsAskedForBeforeTheModelCaughtUpNeverShowAnotherEvent) {
    for (const int removedAt : {3, 0, 1200}) {
        SCOPED_TRACE(removedAt);
        int asked = 0;
        std::unique_ptr<EventListModel> model;
        // Connected before the model is made: told of each change first.
        const auto probe = QObject::connect(&state, &GlobalAppState::subtitleGroupsEdited, [&] {
            if (!model) return;
            QSet<QUuid> held;
            for (const SubtitleEvent& event : stored(longId)) held.insert(event.id);
            for (int row = 0; row < model->rowCount(); ++row) {
                const QUuid rowId = model->data(model->index(row), EventListModel::IdRole).toUuid();
                const SubtitleEvent& event = model->eventAt(row);
                if (event.id == rowId) continue;
                EXPECT_FALSE(held.contains(event.id)) << "row " << row << " shows another event";
                EXPECT_TRUE(event.text.plainText().isEmpty()) << "row " << row;
            }
            ++asked;
        });
        model = std::make_unique<EventListModel>(state, *vm);
        const int rows = model->rowCount();
        vm->deleteEvent(storedEvent(qMin(removedAt, rows - 1)));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(model->rowCount(), rows - 1);
        QObject::disconnect(probe);
    }
}

} // namespace
} // namespace norvelin::test
