/*
 * Tests the subtitle-event selection model and the per-event caption style overrides of
 * GlobalAppState. SelectionTest gives every test a state with one imported video and a manual
 * group of ten events, addressed by the letters A to J. StyleTest adds a lookup of one event's
 * override in the active group. The selection tests call selectSubtitleEvent(id, toggle, extend)
 * and then check the selected set, the anchor and the focus. The style tests select events first,
 * because the style calls act on the current selection. They then check the results in memory and
 * in the archive written to disk.
 */
#include "StateFixture.h"

#include <algorithm>
#include <limits>
#include <map>

using namespace norvelin;
using namespace norvelin::test;

namespace {

class SelectionTest : public StateTest {
protected:
    void SetUp() override {
        state = makeState();
        state->setImportedVideo(makeVideo("/v/clip.mov", 100, {0}));
        group = makeGroup("A-J", SubtitleGroupOrigin::manual(), 10);
        state->addSubtitleGroup(group);
    }
    // Maps a letter to an event index in the fixture's current group: 'A' gives 0 and 'J' gives 9.
    QUuid ev(char letter) const { return eventId(group, letter - 'A'); }
    // Builds the inclusive set from one letter to another. For example, ('B', 'D') gives {B, C,
    // D}. If from is after to, the set is empty.
    QSet<QUuid> range(char from, char to) const {
        QSet<QUuid> out;
        for (char c = from; c <= to; ++c) out.insert(ev(c));
        return out;
    }
    std::unique_ptr<GlobalAppState> state;
    // A copy of the group. A later test reassigns it, after which ev() resolves letters against
    // that new group.
    SubtitleGroup group;
};

TEST_F(SelectionTest, ClickShiftClickAndToggleSequence) {
    struct Step {
        char clicked;
        // These are the two flags passed to selectSubtitleEvent. The remaining fields are the
        // expected state after the click.
        bool toggle, extend;
        char from, to; // selected range, inclusive; '-' for none
        char anchor, focus;
    };
    // Trace of the five steps. A plain click on D selects {D}. Shift-clicking H selects D..H with
    // the anchor kept at D and the focus at H. Shift-clicking B selects from the anchor back to
    // the click, so B..D, with the focus at B. Setting both flags gives the same result as extend
    // alone. A final plain click resets everything to B.
    const Step steps[] = {
        {'D', false, false, 'D', 'D', 'D', 'D'},
        {'H', false, true, 'D', 'H', 'D', 'H'},
        {'B', false, true, 'B', 'D', 'D', 'B'},
        {'B', true, true, 'B', 'D', 'D', 'B'}, // extend wins over toggle
        {'B', false, false, 'B', 'B', 'B', 'B'},
    };
    // The bound 5 must match the number of rows in steps.
    for (int i = 0; i < 5; ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(i);
        state->selectSubtitleEvent(ev(s.clicked), s.toggle, s.extend);
        EXPECT_EQ(state->selectedSubtitleEventIds(), range(s.from, s.to));
        EXPECT_EQ(state->subtitleSelectionAnchorId(), ev(s.anchor));
        EXPECT_EQ(state->focusedSubtitleEventId(), ev(s.focus));
    }
    // A toggle-click adds E to the existing {B} and moves the anchor to the clicked event.
    state->selectSubtitleEvent(ev('E'), true, false);
    EXPECT_EQ(state->selectedSubtitleEventIds(), (QSet<QUuid>{ev('B'), ev('E')}));
    EXPECT_EQ(state->subtitleSelectionAnchorId(), ev('E'));
    state->selectSubtitleEvent(ev('E'), true, false); // toggled out: focus moves to the other
    EXPECT_EQ(state->focusedSubtitleEventId(), ev('B'));
    state->selectSubtitleEvent(ev('B'), true, false); // the only one: empty
    EXPECT_TRUE(state->selectedSubtitleEventIds().isEmpty());
    EXPECT_FALSE(state->focusedSubtitleEventId());
    // Emptying the selection clears the focus but keeps the anchor.
    EXPECT_EQ(state->subtitleSelectionAnchorId(), ev('B'));
    // The anchor is also saved into the video's session in the archive, not only held in memory.
    EXPECT_EQ(archiveOnDisk().sessions.value("/v/clip.mov|100").subtitleSelectionAnchorId, ev('B'));
}

TEST_F(SelectionTest, ShiftClickWithoutAUsableAnchorActsAsAClick) {
    // No click has happened yet, so there is no anchor. An extend-click then behaves as a plain
    // click and anchors at C.
    state->selectSubtitleEvent(ev('C'), false, true);
    EXPECT_EQ(state->selectedSubtitleEventIds(), QSet<QUuid>{ev('C')});
    EXPECT_EQ(state->subtitleSelectionAnchorId(), ev('C'));
    // An anchor in another group does not count.
    const SubtitleGroup other = makeGroup("other", SubtitleGroupOrigin::manual());
    state->addTranscriptionGroup(other);
    state->selectSubtitleEvent(eventId(other, 0), false, false);
    state->setActiveSubtitleSelection(SubtitleGroupSelection::userGroup(group.id));
    state->selectSubtitleEvent(eventId(other, 0), false, false); // not in the active group: nothing
    // The click on an event outside the active group changed nothing, and the selection is empty.
    EXPECT_TRUE(state->selectedSubtitleEventIds().isEmpty());
    // The anchor still lies in the other group, so extend is ignored even with toggle set, and G
    // is selected alone.
    state->selectSubtitleEvent(ev('G'), true, true);
    EXPECT_EQ(state->selectedSubtitleEventIds(), QSet<QUuid>{ev('G')});
}

TEST_F(SelectionTest, EditModeSurvivesOnlySingleSelections) {
    state->selectSubtitleEvent(ev('C'), false, false);
    state->setEditingSubtitleEventId(ev('C'));
    // A plain click that moves to another single event keeps edit mode on C.
    state->selectSubtitleEvent(ev('E'), false, false);
    EXPECT_EQ(state->editingSubtitleEventId(), ev('C'));
    // The anchor is now E, so this extend-click selects E..G. A selection of several events ends
    // edit mode.
    state->selectSubtitleEvent(ev('G'), false, true);
    EXPECT_FALSE(state->editingSubtitleEventId());
    state->setEditingSubtitleEventId(ev('A'));
    // Ending edit on an id that is not being edited leaves the current edit in place.
    state->endEditingSubtitleEvent(ev('B'));
    EXPECT_EQ(state->editingSubtitleEventId(), ev('A'));
    state->endEditingSubtitleEvent(ev('A'));
    EXPECT_FALSE(state->editingSubtitleEventId());
}

TEST_F(SelectionTest, ClickOutsideTheActiveGroupWritesNothing) {
    state->selectSubtitleEvent(ev('A'), false, false);
    const QByteArray before = archiveBytes();
    // A fresh random id matches no event. The click changes neither the archive bytes nor the
    // selection.
    state->selectSubtitleEvent(QUuid::createUuid(), false, false);
    EXPECT_EQ(archiveBytes(), before);
    EXPECT_EQ(state->selectedSubtitleEventIds(), QSet<QUuid>{ev('A')});
}

TEST_F(SelectionTest, SelectAll) {
    state->selectAllSubtitleEvents();
    EXPECT_EQ(state->selectedSubtitleEventIds(), range('A', 'J'));
    // Select-all puts the focus and the anchor on the group's first event.
    EXPECT_EQ(state->focusedSubtitleEventId(), ev('A'));
    EXPECT_EQ(state->subtitleSelectionAnchorId(), ev('A'));
    // Adding this group makes it active. With zero events, select-all leaves the selection, anchor
    // and focus empty.
    state->addSubtitleGroup(makeGroup("empty", SubtitleGroupOrigin::manual(), 0));
    state->selectAllSubtitleEvents();
    EXPECT_TRUE(state->selectedSubtitleEventIds().isEmpty());
    EXPECT_FALSE(state->subtitleSelectionAnchorId());
    EXPECT_FALSE(state->focusedSubtitleEventId());
}

class StyleTest : public SelectionTest {
protected:
    // Returns nullopt both when the event has no override and when the letter's id is not in the
    // active group. The two cases cannot be told apart.
    std::optional<CaptionAppearanceOverride> overrideOf(char letter) const {
        const auto active = state->activeSubtitleGroup();
        for (const auto& e : active->document.events)
            if (e.id == ev(letter)) return e.appearanceOverride;
        return std::nullopt;
    }
};

TEST_F(StyleTest, FieldOverridesNeverLeaveAnAllInheritOverride) {
    state->selectSubtitleEvent(ev('B'), false, false);
    // The field is chosen by a pointer to a member of CaptionAppearanceOverride. Only the selected
    // event B receives it.
    state->setSelectedEventsOverride(&CaptionAppearanceOverride::textColor,
                                     CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex("#FF0000")));
    ASSERT_TRUE(overrideOf('B'));
    EXPECT_TRUE(overrideOf('B')->textColor.isSet());
    EXPECT_FALSE(overrideOf('C'));
    // Putting the only set field back to inherit drops the whole override. B ends with nullopt
    // rather than an override whose fields all inherit.
    state->setSelectedEventsOverride(&CaptionAppearanceOverride::textColor, CaptionFieldOverride<CaptionColor>::inherit());
    EXPECT_FALSE(overrideOf('B'));
    // Event index 1 is B. The check confirms the dropped override reached the saved archive too.
    const auto saved = archiveOnDisk().sessions.value("/v/clip.mov|100").subtitleGroups.first().document.events.at(1);
    EXPECT_FALSE(saved.appearanceOverride);

    // The "none" colour is a real value, so the field counts as set.
    state->setSelectedEventsOverride(&CaptionAppearanceOverride::backgroundColor,
                                     CaptionFieldOverride<CaptionColor>::set(CaptionColor::none()));
    EXPECT_TRUE(overrideOf('B')->backgroundColor.isSet());
    // A null shadow is stored as an explicit removal, which is different from inherit.
    state->setSelectedEventsShadow(std::nullopt);
    EXPECT_TRUE(overrideOf('B')->shadow.isRemove());
}

// A field edit on a selection starts from each event's own override, whether events share one, hold
// equal ones or have none; events given one result must still change one at a time afterwards.
TEST_F(StyleTest, AFieldEditStartsFromEachSelectedEventsOwnOverride) {
    CaptionAppearanceOverride serif, mono, red;
    serif.fontFamily = CaptionFieldOverride<QString>::set("Serif");
    mono.fontFamily = CaptionFieldOverride<QString>::set("Mono");
    red.textColor = CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex("#FF0000"));
    // The test copies the active group, gives some events overrides, and writes the group back
    // with upsertSubtitleGroup.
    SubtitleGroup styled = *state->activeSubtitleGroup();
    const std::map<char, CaptionAppearanceOverride> given{{'B', serif}, {'D', serif}, {'E', mono}, {'G', red}, {'H', serif}};
    for (const auto& [letter, o] : given) styled.document.events[letter - 'A'].appearanceOverride = o;
    state->upsertSubtitleGroup(styled);
    state->selectSubtitleEvent(ev('B'), false, false);
    // The anchor is B, so this extend-click selects B..G.
    state->selectSubtitleEvent(ev('G'), false, true);

    // Each selected event keeps its own fields and gains the new fontScale. For example, B becomes
    // serif plus the scale, and C becomes the scale alone. H is outside the selection and stays
    // plain serif.
    state->setSelectedEventsOverride(&CaptionAppearanceOverride::fontScale, CaptionFieldOverride<double>::set(0.05));
    // Takes its argument by value, so the fixture's serif, mono and red values are not modified.
    const auto with = [](CaptionAppearanceOverride o) {
        o.fontScale = CaptionFieldOverride<double>::set(0.05);
        return o;
    };
    const struct {
        char letter;
        std::optional<CaptionAppearanceOverride> expected;
    } afterScale[] = {
        {'A', std::nullopt}, {'B', with(serif)}, {'C', with({})}, {'D', with(serif)}, {'E', with(mono)},
        {'F', with({})},     {'G', with(red)},   {'H', serif},    {'I', std::nullopt},
    };
    for (const auto& c : afterScale) EXPECT_EQ(overrideOf(c.letter), c.expected) << c.letter;

    // One event of those given the same result changes alone.
    state->selectSubtitleEvent(ev('C'), false, false);
    state->setSelectedEventsOverride(&CaptionAppearanceOverride::textColor,
                                     CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex("#00FF00")));
    EXPECT_TRUE(overrideOf('C')->textColor.isSet());
    // F received a result equal to C's, but it is an independent value and is unaffected by C's
    // edit.
    EXPECT_EQ(overrideOf('F'), with({}));
    EXPECT_EQ(overrideOf('D'), with(serif));

    // Back to inherit: the events whose override held nothing else lose it.
    state->selectSubtitleEvent(ev('B'), false, false);
    state->selectSubtitleEvent(ev('G'), false, true);
    // Each event loses only the fontScale field. F held nothing else, so its override is dropped.
    // B and G return to their starting overrides, and C keeps its text colour.
    state->setSelectedEventsOverride(&CaptionAppearanceOverride::fontScale, CaptionFieldOverride<double>::inherit());
    EXPECT_EQ(overrideOf('B'), serif);
    EXPECT_FALSE(overrideOf('F'));
    EXPECT_EQ(overrideOf('G'), red);
    EXPECT_TRUE(overrideOf('C')->textColor.isSet());
}

TEST_F(StyleTest, ApplyingALookReplacesTheOverride) {
    state->selectSubtitleEvent(ev('A'), false, false);
    // The field override given first is not merged with the look. Applying the look replaces the
    // whole override with fullOverride(look).
    state->setSelectedEventsOverride(&CaptionAppearanceOverride::fontFamily, CaptionFieldOverride<QString>::set("Montserrat"));
    CaptionAppearance look = CaptionAppearance::defaultAppearance();
    look.fontFamily = "Mono";
    look.shadow.reset();
    state->applyAppearanceToSelectedEvents(look);
    EXPECT_EQ(*overrideOf('A'), CaptionAppearanceOverride::fullOverride(look));
    // Revert removes the override from each selected event.
    state->revertSelectedEventStyles();
    EXPECT_FALSE(overrideOf('A'));
    state->selectAllSubtitleEvents();
    state->applyAppearanceToSelectedEvents(look);
    // The selection is cleared before clearEventStyleOverrides, yet every event of the group loses
    // its override.
    state->clearSubtitleEventSelection();
    state->clearEventStyleOverrides();
    for (char c = 'A'; c <= 'J'; ++c) EXPECT_FALSE(overrideOf(c));
}

// Looks given one after another to one selection (a slider's steps) reach the selected events where
// they are now, also after events came or went before them between two steps.
TEST_F(StyleTest, LooksFollowTheSelectedEventsWhenEventsComeOrGoBetweenSteps) {
    const struct {
        const char* what;
        // A change made to the group between two style steps, given the id of the group it should
        // change.
        std::function<void(GlobalAppState&, const QUuid& groupId)> move;
    } cases[] = {
        {"an event added first", [](GlobalAppState& s, const QUuid& id) {
             // Inserting at index 0 shifts every existing event one position later.
             s.insertSubtitleEvent(id, 0, SubtitleEvent(std::nullopt, Duration::fromMilliseconds(0),
                                                        Duration::fromMilliseconds(500), std::nullopt, {},
                                                        SubtitleText::plain(QStringLiteral("nova"))));
         }},
        {"the first event removed", [this](GlobalAppState& s, const QUuid& id) { s.removeSubtitleEvents(id, {ev('A')}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The group is reassigned, so ev() now resolves in this new group, which addSubtitleGroup
        // makes active.
        group = makeGroup(c.what, SubtitleGroupOrigin::manual(), 10); // events of their own, made the active group
        state->addSubtitleGroup(group);
        ASSERT_EQ(state->activeSubtitleGroup()->id, group.id);
        state->selectSubtitleEvent(ev('C'), false, false);
        state->selectSubtitleEvent(ev('D'), false, true);
        state->setSelectedEventsOverride(&CaptionAppearanceOverride::fontScale, CaptionFieldOverride<double>::set(0.04));
        // This moves C and D to new positions without changing their ids. The next assertion
        // checks the selection still holds them.
        c.move(*state, group.id);
        ASSERT_EQ(state->selectedSubtitleEventIds(), range('C', 'D'));
        state->setSelectedEventsOverride(&CaptionAppearanceOverride::fontScale, CaptionFieldOverride<double>::set(0.05));
        CaptionAppearance look = CaptionAppearance::defaultAppearance();
        look.fontFamily = "Mono";
        // The look replaces the fontScale overrides given in the two steps before it.
        state->applyAppearanceToSelectedEvents(look);
        const SubtitleGroup active = *state->activeSubtitleGroup();
        for (const SubtitleEvent& event : active.document.events) {
            // Only C and D should carry the look. The inserted event and every other event should
            // have no override.
            const bool selected = event.id == ev('C') || event.id == ev('D');
            const std::string text = event.text.plainText().toStdString();
            EXPECT_EQ(event.appearanceOverride == CaptionAppearanceOverride::fullOverride(look), selected) << text;
            if (!selected) {
                EXPECT_FALSE(event.appearanceOverride) << text;
            }
        }
    }
}

// The active group's count of events with a look of their own, read after every change as the page
// and the inspector do: the look edits keep it, and any other change of the group counts it again.
TEST_F(StyleTest, TheCustomisedCountFollowsEveryChangeOfTheActiveGroup) {
    const auto counted = [this] {
        const auto active = state->activeSubtitleGroup();
        return int(std::count_if(active->document.events.cbegin(), active->document.events.cend(),
                                 [](const SubtitleEvent& e) { return e.appearanceOverride && !e.appearanceOverride->isAllInherit(); }));
    };
    // Rebuilds the selection from nothing by toggling each letter in.
    const auto select = [this](std::initializer_list<char> letters) {
        state->clearSubtitleEventSelection();
        for (const char c : letters) state->selectSubtitleEvent(ev(c), true, false);
    };
    const auto red = CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex("#FF0000"));
    CaptionAppearance mono = CaptionAppearance::defaultAppearance();
    mono.fontFamily = "Mono";
    // This group becomes active in a later step. Its one full override gives it a count of 1.
    SubtitleGroup other = makeGroup("other", SubtitleGroupOrigin::manual(), 4);
    other.document.events[1].appearanceOverride = CaptionAppearanceOverride::fullOverride(mono);
    const struct {
        const char* what;
        std::function<void()> change;
        int expected;
    } steps[] = {
        {"a size given to B and C", [&] {
             select({'B', 'C'});
             state->setSelectedEventsOverride(&CaptionAppearanceOverride::fontScale, CaptionFieldOverride<double>::set(0.05));
         }, 2},
        {"a colour given to C to F", [&] {
             select({'C', 'D', 'E', 'F'});
             state->setSelectedEventsOverride(&CaptionAppearanceOverride::textColor, red);
         }, 5},
        {"C to F's size back to the group's", [&] {
             state->setSelectedEventsOverride(&CaptionAppearanceOverride::fontScale, CaptionFieldOverride<double>::inherit());
         }, 5},
        {"C to F's colour back to the group's", [&] {
             state->setSelectedEventsOverride(&CaptionAppearanceOverride::textColor, CaptionFieldOverride<CaptionColor>::inherit());
         }, 1},
        {"a look given to every event", [&] {
             state->selectAllSubtitleEvents();
             state->applyAppearanceToSelectedEvents(mono);
         }, 10},
        {"B and C reverted", [&] {
             select({'B', 'C'});
             state->revertSelectedEventStyles();
         }, 8},
        {"D's look dropped by an edit of its text", [&] {
             SubtitleEvent d = state->activeSubtitleGroup()->document.events.at(3);
             d.appearanceOverride.reset();
             d.text = SubtitleText::plain(QStringLiteral("D"));
             // The edit replaces the whole event, so the override reset on the copy is what gets
             // stored.
             state->updateSubtitleEvent(group.id, d);
         }, 7},
        {"an event with a look added first", [&] {
             SubtitleEvent added(std::nullopt, Duration::fromMilliseconds(0), Duration::fromMilliseconds(500), std::nullopt,
                                 CaptionAppearanceOverride::fullOverride(mono), SubtitleText::plain(QStringLiteral("nova")));
             state->insertSubtitleEvent(group.id, 0, added);
         }, 8},
        {"a size given to B and C where they are now", [&] {
             // The selection is still {B, C} from the revert step, now one position later after
             // the insert.
             state->setSelectedEventsOverride(&CaptionAppearanceOverride::fontScale, CaptionFieldOverride<double>::set(0.04));
         }, 10},
        {"A removed", [&] { state->removeSubtitleEvents(group.id, {ev('A')}); }, 9},
        {"the group's own look changed", [&] { state->setActiveGroupDefaultStyle(mono); }, 9},
        {"another group made the active one", [&] { state->addSubtitleGroup(other); }, 1},
        {"a size given to all of the other group", [&] {
             state->selectAllSubtitleEvents();
             state->setSelectedEventsOverride(&CaptionAppearanceOverride::fontScale, CaptionFieldOverride<double>::set(0.06));
         }, 4},
        {"every look of the other group cleared", [&] { state->clearEventStyleOverrides(); }, 0},
    };
    // Both counts are compared after every step, not only at the end.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(counted(), step.expected);
        EXPECT_EQ(state->looks().customisedEventsInActiveGroup(), step.expected);
    }
}

TEST_F(StyleTest, GroupLookIsClampedAndOverridesStay) {
    state->selectSubtitleEvent(ev('A'), false, false);
    state->setSelectedEventsOverride(&CaptionAppearanceOverride::fontScale, CaptionFieldOverride<double>::set(0.1));
    CaptionAppearance look = CaptionAppearance::defaultAppearance();
    // 5 is above the range, and the stored group default reads back as 0.25.
    look.fontScale = 5;
    state->setActiveGroupDefaultStyle(look);
    EXPECT_EQ(state->activeSubtitleGroup()->defaultStyle.fontScale, 0.25);
    // Changing the group's default style leaves the per-event override in place.
    EXPECT_TRUE(overrideOf('A'));
}

TEST_F(StyleTest, EmbeddedGroupsAreReadOnlyAndEmptySelectionsStillSave) {
    state->clearSubtitleEventSelection();
    finishTurn();
    QFile::remove(archivePath());
    // No event is selected, so nothing changes, yet the archive is written again.
    state->setSelectedEventsOverride(&CaptionAppearanceOverride::fontScale, CaptionFieldOverride<double>::set(0.1));
    EXPECT_TRUE(archiveExists()); // editable group: stored and saved though nothing changed

    // An embedded group becomes active. The three style calls below must leave it equal to the
    // copy made before them.
    state->addSubtitleGroup(makeGroup("embedded", SubtitleGroupOrigin::embedded(0)));
    state->selectAllSubtitleEvents();
    const auto before = *state->activeSubtitleGroup();
    finishTurn();
    QFile::remove(archivePath());
    state->setActiveGroupDefaultStyle(CaptionAppearance{});
    state->applyAppearanceToSelectedEvents(CaptionAppearance::defaultAppearance());
    state->clearEventStyleOverrides();
    // None of those calls wrote the archive.
    EXPECT_FALSE(archiveExists());
    EXPECT_EQ(*state->activeSubtitleGroup(), before);
}

TEST_F(StyleTest, NonFiniteValuesNeverReachTheArchive) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    state->selectSubtitleEvent(ev('A'), false, false);
    state->setSelectedEventsOverride(&CaptionAppearanceOverride::positionY, CaptionFieldOverride<double>::set(nan));
    // A NaN value counts as inherit here, so A receives no override at all.
    EXPECT_FALSE(overrideOf('A')); // a NaN position resolves like inherit: nothing is kept
    state->setSelectedEventsOverride(&CaptionAppearanceOverride::fontScale, CaptionFieldOverride<double>::set(0.05));
    // This shadow goes to A, which is still selected. Its fields include infinite and NaN values.
    state->setSelectedEventsShadow(CaptionShadow{CaptionColor::fromHex("#000000"), inf, nan, 1});
    CaptionAppearance look = CaptionAppearance::defaultAppearance();
    look.maxWidth = -inf;
    state->selectSubtitleEvent(ev('B'), false, false);
    state->applyAppearanceToSelectedEvents(look);
    // The next call sets the group default, so this NaN reaches the group's own look rather than
    // an event.
    look.positionX = nan;
    state->setActiveGroupDefaultStyle(look);

    // Checks for the literal text "null" anywhere in the saved bytes. The reload that follows must
    // then succeed without an unreadable-archive notice.
    EXPECT_FALSE(archiveBytes().contains("null"));
    auto reloaded = makeState();
    EXPECT_FALSE(reloaded->takeUnreadableArchiveNotice());
    ASSERT_TRUE(reloaded->sessions().contains("/v/clip.mov|100"));
    const VideoWorkSession session = reloaded->sessions().value("/v/clip.mov|100");
    const auto& events = session.subtitleGroups.first().document.events;
    ASSERT_TRUE(events.at(0).appearanceOverride);
    EXPECT_EQ(events.at(0).appearanceOverride->fontScale, CaptionFieldOverride<double>::set(0.05));
    // Event 0 is A. Its scale survives exactly, and the shadow's radius reads back as 0.
    EXPECT_EQ(events.at(0).appearanceOverride->shadow.value().radius, 0);
}

} // namespace
