/*
 * Checks that each store operation on subtitle groups and events emits exactly one
 * subtitleGroupsEdited carrying a SubtitleGroupsChange, followed by one subtitleGroupsChanged. The
 * fixture builds a fresh store with three groups: a manual "other" of two events, the active "A-E"
 * of five events whose fourth (D) has its own look, and an embedded group. Only after that setup
 * does it connect recorders, which store each change and log the signal order in told. A table
 * pairs each operation with the expected kind, group, events and text/times/look flags, and also
 * compares the archive on disk with the store's groups. A second test checks that edits aimed at
 * embedded groups or unknown ids change nothing and emit nothing.
 */
#include "StateFixture.h"

#include <functional>

using namespace norvelin;
using namespace norvelin::test;

namespace {

using Kind = SubtitleGroupsChange::Kind;

// Each store operation on groups and events tells which group and which events it touched, then the
// whole-list signal, once each and in that order.
class GroupChangeSignalTest : public StateTest {
public:
    // Runs before each test and again by hand for every table case. The recorders are connected
    // last, so the setup's own edits are never counted.
    void SetUp() override {
        state = makeState();
        // A video of its own each time: the archive keeps the sessions of the earlier ones.
        ++round;
        // The session key is this path plus "|100", and the table test reads the archive back
        // under that key.
        state->setImportedVideo(makeVideo(videoPath(), 100, {0}));
        other = makeGroup("other", SubtitleGroupOrigin::manual(), 2);
        state->addSubtitleGroup(other);
        group = makeGroup("A-E", SubtitleGroupOrigin::manual(), 5);
        CaptionAppearanceOverride bigger;
        bigger.fontScale = CaptionFieldOverride<double>::set(0.06);
        group.document.events[3].appearanceOverride = bigger;
        state->addSubtitleGroup(group); // the active one
        embedded = makeGroup("embedded", SubtitleGroupOrigin::embedded(0), 2);
        // Added by upsert rather than addSubtitleGroup, so "A-E" stays active; the cases that read
        // activeIds() rely on this.
        state->upsertSubtitleGroup(embedded);
        record();
    }
    // Logs both signals by name in told, so a test can check their order ("edited" before
    // "changed") as well as their count. Using state.get() as the context object ties each
    // connection to that store, so resetting state drops the old recorders before the next SetUp
    // connects new ones.
    void record() {
        QObject::connect(state.get(), &GlobalAppState::subtitleGroupsEdited, state.get(),
                         [this](const SubtitleGroupsChange& change) {
                             changes.append(change);
                             told << "edited";
                         });
        QObject::connect(state.get(), &GlobalAppState::subtitleGroupsChanged, state.get(), [this] { told << "changed"; });
    }
    // round makes each SetUp import a different path, e.g. /v/clip1.mov and then /v/clip2.mov.
    QString videoPath() const { return QStringLiteral("/v/clip%1.mov").arg(round); }
    // Names events of the fixture's active group by position: 'A' is index 0 and 'D' is index 3.
    QUuid ev(char letter) const { return eventId(group, letter - 'A'); }
    // Searches the store's current groups rather than the fixture copy, which is stale after an
    // edit. Returns a default-built event when no id matches.
    SubtitleEvent event(char letter) const {
        for (const SubtitleGroup& g : state->subtitleGroups())
            for (const SubtitleEvent& e : g.document.events)
                if (e.id == ev(letter)) return e;
        return {};
    }
    // Assumes there is an active group. Every case leaves "A-E" active, including the one that
    // removes "other".
    QList<QUuid> activeIds() const {
        QList<QUuid> ids;
        const std::optional<SubtitleGroup> active = state->activeSubtitleGroup();
        for (const SubtitleEvent& e : active->document.events) ids << e.id;
        return ids;
    }

    std::unique_ptr<GlobalAppState> state;
    SubtitleGroup other, group, embedded;
    QList<SubtitleGroupsChange> changes;
    QStringList told;
    int round = 0;
};

// Expected outcome of one table case, compared field by field with the single recorded change.
struct Expected {
    Kind kind;
    // The group named: "active", "other", "last" (the last group in the list), or "" for none.
    const char* groupName;
    // Events named, as letters of the active group; "*new" for the one event added by the operation.
    const char* events;
    // Compared with textChanged, timesChanged and lookChanged in that order.
    bool text = false, times = false, look = false;
};

struct Case {
    const char* name;
    std::function<void(GroupChangeSignalTest&)> operation;
    Expected expected;
};

TEST_F(GroupChangeSignalTest, EachOperationNamesTheGroupAndTheEventsItTouched) {
    // The second call passes true as its second flag, which adds C to the selection instead of
    // replacing B; the look cases expect both events named.
    const auto selectBAndC = [](GroupChangeSignalTest& t) {
        t.state->selectSubtitleEvent(t.ev('B'), false, false);
        t.state->selectSubtitleEvent(t.ev('C'), true, false);
    };
    const QList<Case> cases = {
        {"edit text",
         [](GroupChangeSignalTest& t) {
             SubtitleEvent e = t.event('B');
             e.text = SubtitleText::plain(QStringLiteral("Olá"));
             t.state->updateSubtitleEvent(t.group.id, e);
             EXPECT_EQ(t.event('B').text.plainText(), "Olá");
         },
         {Kind::eventContents, "active", "B", true, false, false}},
        {"edit times, moved past the next event: it keeps its place",
         [](GroupChangeSignalTest& t) {
             SubtitleEvent e = t.event('B');
             e.start = Duration::fromMilliseconds(3500);
             e.end = Duration::fromMilliseconds(3900);
             // Comparing ids before and after the edit shows the list is not re-sorted by B's new
             // start of 3500 ms.
             const QList<QUuid> before = t.activeIds();
             t.state->updateSubtitleEvent(t.group.id, e);
             EXPECT_EQ(t.activeIds(), before);
             EXPECT_EQ(t.event('B').start, Duration::fromMilliseconds(3500));
         },
         {Kind::eventContents, "active", "B", false, true, false}},
        {"edit an event's own look in the card",
         [](GroupChangeSignalTest& t) {
             SubtitleEvent e = t.event('A');
             CaptionAppearanceOverride o;
             o.fontScale = CaptionFieldOverride<double>::set(0.05);
             e.appearanceOverride = o;
             t.state->updateSubtitleEvent(t.group.id, e);
         },
         {Kind::eventContents, "active", "A", false, false, true}},
        {"edit in a group that is not the active one",
         [](GroupChangeSignalTest& t) {
             // Events of "other" can't be named by letter, so the case reads index 1 from the
             // fixture copy; the "other:1" tag maps to the same event.
             SubtitleEvent e = t.other.document.events.at(1);
             e.text = SubtitleText::plain(QStringLiteral("Outro"));
             t.state->updateSubtitleEvent(t.other.id, e);
             // "other" was added first, so it is still first in the list.
             EXPECT_EQ(t.state->subtitleGroups().first().document.events.at(1).text.plainText(), "Outro");
         },
         {Kind::eventContents, "other", "other:1", true, false, false}},
        {"apply a look to the selected events",
         [&](GroupChangeSignalTest& t) {
             selectBAndC(t);
             // The selection calls above are cleared from the record, so the single-change check
             // counts only the look operation.
             t.changes.clear();
             t.told.clear();
             CaptionAppearance look = CaptionAppearance::defaultAppearance();
             look.fontScale = 0.07;
             t.state->applyAppearanceToSelectedEvents(look);
             EXPECT_TRUE(t.event('B').appearanceOverride.has_value());
             EXPECT_TRUE(t.event('C').appearanceOverride.has_value());
             EXPECT_FALSE(t.event('A').appearanceOverride.has_value());
         },
         {Kind::eventContents, "active", "BC", false, false, true}},
        {"one field of the selected events' looks",
         [&](GroupChangeSignalTest& t) {
             selectBAndC(t);
             t.changes.clear();
             t.told.clear();
             t.state->setSelectedEventsOverride(&CaptionAppearanceOverride::fontScale, CaptionFieldOverride<double>::set(0.04));
         },
         {Kind::eventContents, "active", "BC", false, false, true}},
        {"revert the selected events' looks",
         [&](GroupChangeSignalTest& t) {
             t.state->selectSubtitleEvent(t.ev('D'), false, false);
             t.changes.clear();
             t.told.clear();
             // D was the one event given its own look in SetUp, so it alone is reverted and named.
             t.state->revertSelectedEventStyles();
             EXPECT_FALSE(t.event('D').appearanceOverride.has_value());
         },
         {Kind::eventContents, "active", "D", false, false, true}},
        {"clear every event's own look: those that had one",
         [](GroupChangeSignalTest& t) { t.state->clearEventStyleOverrides(); },
         {Kind::eventContents, "active", "D", false, false, true}},
        {"the group's look", [](GroupChangeSignalTest& t) {
             // A group-wide change names the group but no events, so the events tag is empty.
             t.state->setActiveGroupDefaultStyle(CaptionAppearance::defaultAppearance());
         },
         {Kind::group, "active", ""}},
        {"rename the group", [](GroupChangeSignalTest& t) { t.state->renameActiveSubtitleGroup("Renamed"); },
         {Kind::group, "active", ""}},
        {"delete events",
         [](GroupChangeSignalTest& t) {
             // Removal keeps the survivors in their order: A, C, E.
             t.state->removeSubtitleEvents(t.group.id, {t.ev('B'), t.ev('D')});
             EXPECT_EQ(t.activeIds(), (QList<QUuid>{t.ev('A'), t.ev('C'), t.ev('E')}));
         },
         {Kind::eventList, "active", "BD"}},
        {"add an event",
         [](GroupChangeSignalTest& t) {
             SubtitleEvent added;
             added.id = QUuid::createUuid();
             // Inserting at index 2 puts the new event third and raises the count from 5 to 6.
             t.state->insertSubtitleEvent(t.group.id, 2, added);
             EXPECT_EQ(t.activeIds().at(2), added.id);
             EXPECT_EQ(t.activeIds().size(), 6);
         },
         {Kind::eventList, "active", "*new"}},
        {"a translated group",
         [](GroupChangeSignalTest& t) {
             // The translation group is appended, so "last" is read after the operation and
             // resolves to it.
             t.state->addTranslationGroup(makeGroup("Tr", SubtitleGroupOrigin::translation(t.group.id, "en")));
         },
         {Kind::groups, "last", ""}},
        {"a new group",
         [](GroupChangeSignalTest& t) { t.state->addSubtitleGroup(makeGroup("new", SubtitleGroupOrigin::manual())); },
         {Kind::groups, "last", ""}},
        {"a group replaced whole", [](GroupChangeSignalTest& t) {
             // Replacing the active group by upsert under the same id is reported as Kind::group,
             // not as an event-list change, even though an event is gone.
             SubtitleGroup replaced = t.group;
             replaced.document.events.removeFirst();
             t.state->upsertSubtitleGroup(replaced);
         },
         {Kind::group, "active", ""}},
        {"a group removed", [](GroupChangeSignalTest& t) { t.state->removeSubtitleGroup(t.other.id); },
         {Kind::groups, "", ""}},
    };
    // Each case gets a fresh store: reset destroys the old one and its connections, the recorders
    // are emptied, and SetUp builds everything again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.reset();
        changes.clear();
        told.clear();
        SetUp();
        // Saved before the operation so that the "*new" tag can find the one id that was added.
        const QList<QUuid> before = activeIds();
        c.operation(*this);
        // Stops the case when the count is not one, because the checks below read changes.first().
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(told, (QStringList{"edited", "changed"}));
        const SubtitleGroupsChange& change = changes.first();
        const Expected& e = c.expected;
        EXPECT_EQ(change.kind, e.kind);
        const QString groupName = QString::fromLatin1(e.groupName);
        // The "" tag maps to a null QUuid, which the group-removal case expects as its groupId.
        const QUuid namedGroup = groupName == "active" ? group.id
                                 : groupName == "other" ? other.id
                                 : groupName == "last"  ? state->subtitleGroups().last().id
                                                        : QUuid();
        EXPECT_EQ(change.groupId, namedGroup);
        QSet<QUuid> named;
        const QString events = QString::fromLatin1(e.events);
        if (events == "*new") {
            for (const QUuid& id : activeIds())
                if (!before.contains(id)) named.insert(id);
            EXPECT_EQ(named.size(), 1);
        } else if (events == "other:1") {
            named.insert(other.document.events.at(1).id);
        } else {
            // Each letter names one event of the active group, e.g. "BD" gives ev('B') and
            // ev('D'); an empty tag gives an empty set.
            for (const QChar letter : events) named.insert(ev(char(letter.unicode())));
        }
        EXPECT_EQ(change.eventIds, named);
        EXPECT_EQ(change.textChanged, e.text);
        EXPECT_EQ(change.timesChanged, e.times);
        EXPECT_EQ(change.lookChanged, e.look);
        // Every change is saved as before.
        EXPECT_EQ(archiveOnDisk().sessions.value(videoPath() + "|100").subtitleGroups, state->subtitleGroups());
    }
}

// Every call targets the embedded group, an event that is in no group, or a group id that does not
// exist. None of these may touch the list or record a change.
TEST_F(GroupChangeSignalTest, EventOperationsLeaveEmbeddedStreamsAndUnknownEventsAlone) {
    const QList<SubtitleGroup> before = state->subtitleGroups();
    SubtitleEvent fromStream = embedded.document.events.first();
    fromStream.text = SubtitleText::plain(QStringLiteral("não"));
    state->updateSubtitleEvent(embedded.id, fromStream);
    state->insertSubtitleEvent(embedded.id, 0, SubtitleEvent{});
    state->removeSubtitleEvents(embedded.id, {fromStream.id});
    // unknown is never added to any group, so no update or removal can match its id.
    SubtitleEvent unknown;
    unknown.text = SubtitleText::plain(QStringLiteral("ninguém"));
    state->updateSubtitleEvent(group.id, unknown);
    state->removeSubtitleEvents(group.id, {unknown.id});
    state->insertSubtitleEvent(QUuid::createUuid(), 0, unknown);
    // The recorders were connected in SetUp, so an emitted change would show up here.
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(state->subtitleGroups(), before);
}

} // namespace
