/*
 * Exercises the store's group-list operations on a video imported with subtitle streams 0, 2 and
 * 3. Covered areas: upsert matching, numbered names for transcriptions and translations, the
 * preferred and repaired group selection, how removing a group or excluding a stream clears the
 * event selection, editable copies of embedded groups with fresh event ids, and renaming. Each
 * test starts from a new store with that video imported, reads group names in list order through
 * names(), and in several cases reads the archive from disk to confirm the change was saved.
 */
#include "StateFixture.h"

using namespace norvelin;
using namespace norvelin::test;

namespace {

class GroupOperationsTest : public StateTest {
protected:
    void SetUp() override {
        state = makeState();
        state->setImportedVideo(makeVideo("/v/clip.mov", 100, {0, 2, 3}));
    }
    QStringList names() const {
        QStringList out;
        for (const auto& g : state->subtitleGroups()) out << g.name;
        return out;
    }
    std::unique_ptr<GlobalAppState> state;
};

// A later upsert replaces an earlier group in place when the ids match or when both come from the
// same embedded stream. Here e3 and its reload have different ids but the same stream 3, and a2
// shares a's id while its name and origin change.
TEST_F(GroupOperationsTest, UpsertReplacesByIdentityThenByEmbeddedStream) {
    const SubtitleGroup a = makeGroup("a", SubtitleGroupOrigin::manual());
    const SubtitleGroup e3 = makeGroup("e3", SubtitleGroupOrigin::embedded(3));
    const SubtitleGroup b = makeGroup("b", SubtitleGroupOrigin::manual());
    for (const auto& g : {a, e3, b}) state->upsertSubtitleGroup(g);
    state->selectAllSubtitleEvents(); // no active group: nothing
    SubtitleGroup reloaded = makeGroup("e3 again", SubtitleGroupOrigin::embedded(3));
    state->upsertSubtitleGroup(reloaded);
    EXPECT_EQ(names(), (QStringList{"a", "e3 again", "b"}));
    SubtitleGroup changed = a;
    changed.name = "a2";
    changed.origin = SubtitleGroupOrigin::translation(b.id, "en");
    state->upsertSubtitleGroup(changed);
    EXPECT_EQ(names(), (QStringList{"a2", "e3 again", "b"}));
    // The two replacements added no entries, so three groups are saved.
    EXPECT_EQ(archiveOnDisk().sessions.value("/v/clip.mov|100").subtitleGroups.size(), 3);
}

// Names are numbered within one stream and language. For stream 1 "en", the first is "T", then "T
// 2", then "T 3"; stream 2 or language "pt" starts again at "T". With "T 2" removed, two matching
// groups remain and the next one is again named "T 3".
TEST_F(GroupOperationsTest, TranscriptionAndTranslationNumbering) {
    auto transcription = [&](int stream, const char* lang) {
        return state->addTranscriptionGroup(makeGroup("T", SubtitleGroupOrigin::transcription(stream, lang))).name;
    };
    EXPECT_EQ(transcription(1, "en"), "T");
    EXPECT_EQ(transcription(1, "en"), "T 2");
    const QUuid secondId = state->subtitleGroups().last().id;
    EXPECT_EQ(transcription(1, "en"), "T 3");
    EXPECT_EQ(transcription(2, "en"), "T");
    EXPECT_EQ(transcription(1, "pt"), "T");
    state->removeSubtitleGroup(secondId);
    EXPECT_EQ(transcription(1, "en"), "T 3");

    // sourceA is the first "T" and sourceB is the latest one added. Both translations are to "de"
    // from different sources, and the second is still named "Tr 2".
    const QUuid sourceA = state->subtitleGroups().first().id, sourceB = state->subtitleGroups().last().id;
    EXPECT_EQ(state->addTranslationGroup(makeGroup("Tr", SubtitleGroupOrigin::translation(sourceA, "de"))).name, "Tr");
    EXPECT_EQ(state->addTranslationGroup(makeGroup("Tr", SubtitleGroupOrigin::translation(sourceB, "de"))).name, "Tr 2");
    // The newest translation group becomes the active selection.
    EXPECT_EQ(state->activeSubtitleSelection(), SubtitleGroupSelection::userGroup(state->subtitleGroups().last().id));
}

// Adding a transcription leaves the selected events of the manual group alone, while adding a
// translation empties the selection.
TEST_F(GroupOperationsTest, TranscriptionKeepsTheEventSelectionTranslationClearsIt) {
    const SubtitleGroup manual = makeGroup("m", SubtitleGroupOrigin::manual());
    state->addSubtitleGroup(manual);
    state->selectSubtitleEvent(eventId(manual, 0), false, false);
    state->addTranscriptionGroup(makeGroup("T", SubtitleGroupOrigin::transcription(1, "en")));
    EXPECT_EQ(state->selectedSubtitleEventIds(), QSet<QUuid>{eventId(manual, 0)});
    state->addTranslationGroup(makeGroup("Tr", SubtitleGroupOrigin::translation(manual.id, "en")));
    EXPECT_TRUE(state->selectedSubtitleEventIds().isEmpty());
}

TEST_F(GroupOperationsTest, PreferredSelection) {
    // With no groups, the first visible embedded stream is preferred.
    EXPECT_EQ(state->preferredSubtitleSelection(), SubtitleGroupSelection::embedded(0)); // first visible stream
    const SubtitleGroup e0 = makeGroup("e0", SubtitleGroupOrigin::embedded(0));
    const SubtitleGroup a = makeGroup("a", SubtitleGroupOrigin::manual());
    const SubtitleGroup e2 = makeGroup("e2", SubtitleGroupOrigin::embedded(2));
    const SubtitleGroup b = makeGroup("b", SubtitleGroupOrigin::transcription(1, "en"));
    for (const auto& g : {e0, a, e2, b}) state->upsertSubtitleGroup(g);
    // Once user groups exist, b is preferred over the embedded groups and over the manual a listed
    // before it.
    EXPECT_EQ(state->preferredSubtitleSelection(), SubtitleGroupSelection::userGroup(b.id));
    state->removeSubtitleGroup(a.id);
    state->removeSubtitleGroup(b.id);
    state->excludeEmbeddedSubtitleStream(0);
    // With a and b gone and stream 0 excluded, stream 2 is the first visible one; two of the three
    // streams remain visible.
    EXPECT_EQ(state->preferredSubtitleSelection(), SubtitleGroupSelection::embedded(2));
    EXPECT_EQ(state->visibleEmbeddedSubtitleStreams().size(), 2);

    // With no video, there is no preferred selection and no visible stream.
    state->setImportedVideo(std::nullopt);
    EXPECT_FALSE(state->preferredSubtitleSelection());
    EXPECT_TRUE(state->visibleEmbeddedSubtitleStreams().isEmpty());
}

TEST_F(GroupOperationsTest, AnUnloadedEmbeddedSelectionIsRepaired) {
    state->setActiveSubtitleSelection(SubtitleGroupSelection::embedded(2));
    // Stream 2 is not loaded: the fallback is the first visible stream, 0.
    EXPECT_EQ(state->activeSubtitleSelection(), SubtitleGroupSelection::embedded(0));
    state->excludeEmbeddedSubtitleStream(0);
    state->setActiveSubtitleSelection(SubtitleGroupSelection::embedded(2));
    // With 0 excluded, stream 2 is the first visible stream, so the request comes out as stream 2.
    EXPECT_EQ(state->activeSubtitleSelection(), SubtitleGroupSelection::embedded(2)); // chosen again
    state->setActiveSubtitleSelection(std::nullopt);
    EXPECT_FALSE(state->activeSubtitleSelection());
}

TEST_F(GroupOperationsTest, RemovingAndExcludingKeepSelectionConsistent) {
    const SubtitleGroup a = makeGroup("a", SubtitleGroupOrigin::manual());
    const SubtitleGroup b = makeGroup("b", SubtitleGroupOrigin::manual());
    const SubtitleGroup e2 = makeGroup("e2", SubtitleGroupOrigin::embedded(2));
    state->upsertSubtitleGroup(a);
    state->upsertSubtitleGroup(e2);
    state->addSubtitleGroup(b);
    // true as the second flag adds event 2 to the selection; the anchor saved next must survive
    // the removals below.
    state->selectSubtitleEvent(eventId(b, 0), false, false);
    state->selectSubtitleEvent(eventId(b, 2), true, false);
    const auto anchor = state->subtitleSelectionAnchorId();

    state->removeSubtitleGroup(a.id); // not active: the source stays
    EXPECT_EQ(state->activeSubtitleSelection(), SubtitleGroupSelection::userGroup(b.id));
    state->removeSubtitleGroup(QUuid::createUuid()); // unknown: still saves
    // Removing the active group clears the active selection, the selected events and the focus,
    // while the selection anchor is kept.
    state->removeSubtitleGroup(b.id);
    EXPECT_FALSE(state->activeSubtitleSelection());
    EXPECT_TRUE(state->selectedSubtitleEventIds().isEmpty());
    EXPECT_FALSE(state->focusedSubtitleEventId());
    EXPECT_EQ(state->subtitleSelectionAnchorId(), anchor);

    state->setActiveSubtitleSelection(SubtitleGroupSelection::embedded(2));
    state->selectAllSubtitleEvents();
    // Excluding the stream of the active embedded group removes that group and clears both the
    // selection and its events. The excluded index is saved in the session.
    state->excludeEmbeddedSubtitleStream(2);
    EXPECT_FALSE(state->activeSubtitleSelection());
    EXPECT_TRUE(state->subtitleGroups().isEmpty());
    EXPECT_TRUE(state->selectedSubtitleEventIds().isEmpty());
    EXPECT_EQ(archiveOnDisk().sessions.value("/v/clip.mov|100").excludedEmbeddedStreamIndices, QSet<qint64>{2});
}

TEST_F(GroupOperationsTest, RemovingTheFocusedEventsGroupMovesTheFocus) {
    const SubtitleGroup a = makeGroup("a", SubtitleGroupOrigin::manual());
    const SubtitleGroup b = makeGroup("b", SubtitleGroupOrigin::manual());
    state->addSubtitleGroup(a);
    state->selectSubtitleEvent(eventId(a, 1), false, false);
    // addTranscriptionGroup keeps a's selected event, and the next call adds b's event 0, which
    // takes the focus.
    state->addTranscriptionGroup(b); // keeps the selection; b active
    state->selectSubtitleEvent(eventId(b, 0), true, false);
    EXPECT_EQ(state->focusedSubtitleEventId(), eventId(b, 0));
    // With b gone, the focus falls back to a's event 1, which is still selected.
    state->removeSubtitleGroup(b.id);
    EXPECT_EQ(state->focusedSubtitleEventId(), eventId(a, 1));
    EXPECT_EQ(state->selectedSubtitleEventIds(), QSet<QUuid>{eventId(a, 1)});
}

TEST_F(GroupOperationsTest, EditableCopyGetsIdentitiesFoundNowhereElse) {
    SubtitleGroup embedded = makeGroup("Stream", SubtitleGroupOrigin::embedded(0));
    SubtitleGroup other = makeGroup("other", SubtitleGroupOrigin::manual());
    // Makes other's first event share an id with the embedded group's first event. This is the one
    // collision the count below allows.
    other.document.events[0].id = eventId(embedded, 0);
    embedded.defaultStyle.fontScale = 9;
    state->upsertSubtitleGroup(embedded);
    state->upsertSubtitleGroup(other);
    // The generator first offers identities already in use.
    QList<QUuid> offered = {eventId(embedded, 0), eventId(other, 1), eventId(embedded, 1)};
    // The generator first offers ids that are already in use, so the copy must skip them and draw
    // fresh ones.
    state->setIdentityGenerator([&] { return offered.isEmpty() ? QUuid::createUuid() : offered.takeFirst(); });

    // Only embedded groups can be copied; a manual group yields no copy.
    EXPECT_FALSE(state->createEditableCopy(other));
    const auto copy = state->createEditableCopy(embedded);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->origin, SubtitleGroupOrigin::embeddedCopy(0));
    EXPECT_EQ(copy->name, "Stream — Cópia");
    // The source's fontScale of 9 is not kept as is in the copy.
    EXPECT_EQ(copy->defaultStyle.fontScale, 0.25);
    EXPECT_EQ(copy->document.events.size(), 3);
    QSet<QUuid> all;
    qsizetype count = 0;
    for (const auto& g : state->subtitleGroups())
        for (const auto& e : g.document.events) {
            all.insert(e.id);
            ++count;
        }
    // The copy's three events add no new collisions, leaving only the pair made above.
    EXPECT_EQ(all.size(), count - 1); // only the pair made up front collides
    EXPECT_EQ(state->activeSubtitleSelection(), SubtitleGroupSelection::userGroup(copy->id));
    // The copy is appended at the end of the list and made active.
    EXPECT_EQ(state->subtitleGroups().last(), *copy);
}

TEST_F(GroupOperationsTest, Rename) {
    const SubtitleGroup a = makeGroup("a", SubtitleGroupOrigin::manual());
    state->addSubtitleGroup(a);
    const QByteArray before = archiveBytes();
    // A name that is only whitespace is ignored; the archive stays unchanged byte for byte.
    state->renameActiveSubtitleGroup("   \n");
    EXPECT_EQ(archiveBytes(), before);
    // Leading and trailing whitespace is trimmed.
    state->renameActiveSubtitleGroup("  New name \t");
    EXPECT_EQ(state->activeSubtitleGroup()->name, "New name");
    state->addSubtitleGroup(makeGroup("e", SubtitleGroupOrigin::embedded(0)));
    // Adding the embedded group made it active, and renaming it has no effect.
    state->renameActiveSubtitleGroup("nope");
    EXPECT_EQ(state->activeSubtitleGroup()->name, "e");
}

} // namespace
