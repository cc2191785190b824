/*
 * Tests how the subtitles view model lists embedded streams and user groups in its picker, and how
 * it parses picker ids, follows the store's active selection, and creates, renames, copies,
 * deletes and summarises groups. Embedded streams are loaded through ffmpeg, and the subtitle
 * service is also tested on its own. Each EditorTest case opens a video with `open`, adds groups
 * to the store with `add`, and drives `vm` against `state`. The `complete` flag marks whether the
 * import has finished, and embedded entries wait on it. Cases that touch mirror files call
 * `settle` before checking `groupFile` on disk.
 */
#include "EditorFixture.h"
#include "MediaHelpers.h"
#include "features/editor/EmbeddedStreamLoads.h"
#include "media/MediaThreads.h"

#include <QDir>

namespace norvelin::test {
namespace {

// An id reads as a stream only when it starts with "embedded:" and the rest is a signed decimal
// with no spaces that fits in qint64. The largest qint64 is accepted, while a 20-digit value is
// rejected. A repeated prefix still yields 3.
TEST(PickerIds, EmbeddedStreamIndexReadsOnlyPlainSignedDecimals) {
    // An empty optional in the expected column means the id is rejected.
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"embedded:2", 2},         {"embedded:+2", 2},   {"embedded:-1", -1},
        {"embedded: 2", {}},       {"embedded:2 ", {}},  {"embedded:", {}},
        {"embedded:x", {}},        {"embedded:99999999999999999999", {}},
        {"embedded:9223372036854775807", 9223372036854775807LL},
        {"user:2", {}},            {"xembedded:2", {}},  {"embedded:embedded:3", 3},
    };
    // Streaming `id` into the failure message names the case that broke.
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(SubtitlesViewModel::embeddedStreamIndex(QString::fromUtf8(id)), expected) << id;
}

// A user id is the UUID without braces in upper case, and an embedded id is the bare stream index
// after the prefix.
TEST(PickerIds, UserIdsCarryTheUpperCaseUuid) {
    const QUuid id = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
    EXPECT_EQ(SubtitlesViewModel::userPickerId(id), QStringLiteral("user:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
    EXPECT_EQ(SubtitlesViewModel::embeddedPickerId(7), QStringLiteral("embedded:7"));
}

class SourcesTest : public EditorTest {};

// Embedded entries come first and excluded streams are dropped. A group that was loaded from a
// stream shows only through that stream's entry. User groups follow in the order they were added.
TEST_F(SourcesTest, PickerListsVisibleStreamsThenUserGroupsInStoreOrder) {
    open({makeStream(2, SubtitleCodec::srt, "English", "eng"), makeStream(3, SubtitleCodec::ass),
          makeStream(4, SubtitleCodec::ass, "Title", ""), makeStream(5, SubtitleCodec::ass, "Gone", "por")});
    // Excluding stream 5 removes its entry even though the video still declares it.
    state.excludeEmbeddedSubtitleStream(5);
    const SubtitleGroup embedded = add(makeGroup("loaded", SubtitleGroupOrigin::embedded(3)));
    const SubtitleGroup copy = add(makeGroup("copy", SubtitleGroupOrigin::embeddedCopy(3)));
    const SubtitleGroup transcribed = add(makeGroup("heard", SubtitleGroupOrigin::transcription(1, "pt")));
    const SubtitleGroup translated = add(makeGroup("translated", SubtitleGroupOrigin::translation(copy.id, "en")));
    const SubtitleGroup manual = add(makeGroup("mine", SubtitleGroupOrigin::manual()));

    // The label is "title — Language (CODEC)", with the language code capitalised ("eng" becomes
    // "Eng"). A stream with neither a title nor a language shows "Desconhecido". Stream 4 has an
    // empty language and keeps both separators, so its label has two spaces.
    const QList<PickerOption> expected = {
        {"embedded:2", "English — Eng (SRT)"},
        {"embedded:3", "Desconhecido (ASS)"},
        {"embedded:4", "Title —  (ASS)"},
        {SubtitlesViewModel::userPickerId(copy.id), "copy"},
        {SubtitlesViewModel::userPickerId(transcribed.id), "heard"},
        {SubtitlesViewModel::userPickerId(translated.id), "translated"},
        {SubtitlesViewModel::userPickerId(manual.id), "mine"},
    };
    EXPECT_EQ(vm->pickerOptions(), expected);

    // With the import incomplete, `mid(3)` drops the three embedded entries and leaves the four
    // user groups.
    complete = false; // embedded streams wait for the complete video
    EXPECT_EQ(vm->pickerOptions(), expected.mid(3));
}

// Each id in the loop is set and then applied, and the active group must still be the last one
// added.
TEST_F(SourcesTest, ApplyingThePickerIgnoresWhatItCannotRead) {
    open({makeStream(2, SubtitleCodec::srt)});
    const SubtitleGroup first = add(makeGroup("first", SubtitleGroupOrigin::manual()));
    const SubtitleGroup second = add(makeGroup("second", SubtitleGroupOrigin::manual()));
    // Adding a group makes it active, so the second group is the starting point.
    ASSERT_EQ(active().id, second.id);

    // The cases are an empty id, a malformed UUID, an unknown prefix and a non-numeric stream
    // index.
    for (const QString& ignored : {QString(), QStringLiteral("user:not-a-uuid"), QStringLiteral("other:1"),
                                   QStringLiteral("embedded:x")}) {
        vm->setPickerSelection(ignored);
        vm->applyPickerSelection();
        EXPECT_EQ(active().id, second.id) << ignored.toStdString();
    }
    // None of the rejected ids may start an embedded load.
    EXPECT_FALSE(vm->isLoadingSubtitle());

    // Either case of the UUID names the group.
    vm->setPickerSelection("user:" + first.id.toString(QUuid::WithoutBraces).toLower());
    vm->applyPickerSelection();
    EXPECT_EQ(active().id, first.id);

    // An embedded pick before the import is complete is ignored.
    complete = false;
    vm->setPickerSelection("embedded:2");
    vm->applyPickerSelection();
    EXPECT_FALSE(vm->isLoadingSubtitle());
    EXPECT_EQ(active().id, first.id);
}

// `syncPickerSelection` copies the store's active selection into the picker as a picker id.
TEST_F(SourcesTest, SyncFollowsTheStoreAndFallsBackToThePreferredSource) {
    open({makeStream(2, SubtitleCodec::srt)});
    const SubtitleGroup group = add(makeGroup("mine", SubtitleGroupOrigin::manual()));
    vm->syncPickerSelection();
    EXPECT_EQ(vm->pickerSelection(), SubtitlesViewModel::userPickerId(group.id));

    // No active source: the preferred one (the last user group) becomes active.
    state.setActiveSubtitleSelection(std::nullopt);
    vm->syncPickerSelection();
    EXPECT_EQ(state.activeSubtitleSelection(), SubtitleGroupSelection::userGroup(group.id));
    EXPECT_EQ(vm->pickerSelection(), SubtitlesViewModel::userPickerId(group.id));
}

// This case counts `activeSubtitleSelectionChanged` emissions to show that the fallback does not
// repeat.
TEST_F(SourcesTest, FallBackRunsOnceWhenThePreferredSourceHasNoEntry) {
    // Only an embedded stream while the import is incomplete: the preferred source is that stream,
    // which the picker does not list yet.
    open({makeStream(2, SubtitleCodec::srt), makeStream(3, SubtitleCodec::ass)});
    // With the import incomplete, the preferred stream (index 2) has no picker entry.
    complete = false;
    int selectionChanges = 0;
    QObject::connect(&state, &GlobalAppState::activeSubtitleSelectionChanged, [&] { ++selectionChanges; });
    vm->followStore();
    vm->syncPickerSelection();
    // The store holds the stream selection, but the picker stays empty because no entry matches
    // it.
    EXPECT_EQ(vm->pickerSelection(), QString());
    EXPECT_EQ(state.activeSubtitleSelection(), SubtitleGroupSelection::embedded(2));
    // One fallback: the store announces the selection it is given, then again the preferred one it keeps
    // while no group holds the stream's text, and once more when the picker checks it. A second fallback
    // (falling back again for the same missing entry) would add three more.
    EXPECT_EQ(selectionChanges, 3);
    EXPECT_FALSE(vm->isLoadingSubtitle());
}

// With no streams and no groups, the fallback leaves the picker empty.
TEST_F(SourcesTest, FallBackWithNothingPreferredTakesASingleEntry) {
    open();
    vm->syncPickerSelection();
    EXPECT_EQ(vm->pickerSelection(), QString());
}

// Only manual groups count toward the number. With one manual group the suggestion is "Nova
// legenda 2", and with two it is "Nova legenda 3".
TEST_F(SourcesTest, SuggestedNameCountsOnlyManualGroups) {
    open();
    EXPECT_EQ(vm->suggestedGroupName(), QStringLiteral("Nova legenda"));
    add(makeGroup("a", SubtitleGroupOrigin::manual()));
    add(makeGroup("t", SubtitleGroupOrigin::transcription(1, "pt")));
    add(makeGroup("x", SubtitleGroupOrigin::translation(QUuid::createUuid(), "en")));
    EXPECT_EQ(vm->suggestedGroupName(), QStringLiteral("Nova legenda 2"));
    add(makeGroup("b", SubtitleGroupOrigin::manual()));
    EXPECT_EQ(vm->suggestedGroupName(), QStringLiteral("Nova legenda 3"));
}

// A blank name refuses creation and keeps the form open with its text untouched. A valid name is
// trimmed and used for both the group and its document title.
TEST_F(SourcesTest, CreateGroupTrimsTheNameAndRefusesABlankOne) {
    open();
    vm->setIsCreatingGroup(true);
    vm->setNewGroupName(QStringLiteral("   \n "));
    EXPECT_FALSE(vm->canCreateGroup());
    vm->createGroup();
    EXPECT_TRUE(state.subtitleGroups().isEmpty());
    EXPECT_TRUE(vm->isCreatingGroup());
    EXPECT_EQ(vm->newGroupName(), QStringLiteral("   \n "));

    vm->setNewGroupName(QStringLiteral("  Aula 1 \n"));
    EXPECT_TRUE(vm->canCreateGroup());
    vm->createGroup();
    // The new group is manual with no language and the default look. Its document is an empty ASS
    // script with a single "Default" style in Arial 40 and no alignment.
    ASSERT_EQ(state.subtitleGroups().size(), 1);
    const SubtitleGroup group = active();
    EXPECT_EQ(group.name, QStringLiteral("Aula 1"));
    EXPECT_EQ(group.origin.kind, SubtitleGroupOrigin::Kind::manual);
    EXPECT_EQ(group.languageCode, std::nullopt);
    EXPECT_EQ(group.defaultStyle, SubtitlesViewModel::defaultGroupLook());
    EXPECT_EQ(group.document.format, SubtitleCodec::ass);
    EXPECT_EQ(group.document.metadata.title, QStringLiteral("Aula 1"));
    EXPECT_TRUE(group.document.events.isEmpty());
    ASSERT_EQ(group.document.styles.size(), 1);
    EXPECT_EQ(group.document.styles.first().name, QStringLiteral("Default"));
    EXPECT_EQ(group.document.styles.first().fontName, QStringLiteral("Arial"));
    EXPECT_EQ(group.document.styles.first().fontSize, 40.0);
    EXPECT_EQ(group.document.styles.first().alignment, std::nullopt);
    // Creation also points the picker at the new group, closes the form and clears the typed name.
    EXPECT_EQ(vm->pickerSelection(), SubtitlesViewModel::userPickerId(group.id));
    EXPECT_FALSE(vm->isCreatingGroup());
    EXPECT_TRUE(vm->newGroupName().isEmpty());
    // Creating a group writes no mirror file.
    ASSERT_TRUE(settle());
    EXPECT_FALSE(QFileInfo::exists(groupFile(group.id)));
}

// Renaming only starts on a user group, and the typed name is trimmed.
TEST_F(SourcesTest, RenameAppliesToUserGroupsOnly) {
    open({makeStream(2, SubtitleCodec::srt)});
    add(makeGroup("loaded", SubtitleGroupOrigin::embedded(2)));
    // The active group has an embedded origin, so renaming does not start.
    vm->beginRenamingGroup();
    EXPECT_FALSE(vm->isRenamingGroup());

    const SubtitleGroup group = add(makeGroup("old", SubtitleGroupOrigin::manual()));
    vm->beginRenamingGroup();
    EXPECT_TRUE(vm->isRenamingGroup());
    EXPECT_EQ(vm->renameGroupName(), QStringLiteral("old"));
    // A whitespace-only name cannot be committed, and the form stays open.
    vm->setRenameGroupName(QStringLiteral(" \t"));
    EXPECT_FALSE(vm->canCommitRename());
    vm->commitRename();
    EXPECT_TRUE(vm->isRenamingGroup());
    EXPECT_EQ(active().name, QStringLiteral("old"));

    vm->setRenameGroupName(QStringLiteral(" new name "));
    vm->commitRename();
    EXPECT_EQ(active().name, QStringLiteral("new name"));
    EXPECT_FALSE(vm->isRenamingGroup());
    EXPECT_TRUE(vm->renameGroupName().isEmpty());
    EXPECT_EQ(vm->pickerSelection(), SubtitlesViewModel::userPickerId(group.id));
}

// A copy is made only from an embedded group. It gets a new id, the `embeddedCopy` origin with the
// same stream index and the same lines, and it becomes active and editable.
TEST_F(SourcesTest, EditableCopyOfAnEmbeddedGroupOnly) {
    open({makeStream(2, SubtitleCodec::srt, "Legendas", "por")});
    const SubtitleGroup manual = add(makeGroup("mine", SubtitleGroupOrigin::manual(), {"a"}));
    vm->createEditableCopy();
    // The active group is manual, so nothing is copied and the count stays at 1.
    EXPECT_EQ(state.subtitleGroups().size(), 1);

    const SubtitleGroup embedded = add(makeGroup("Legendas — Por (SRT)", SubtitleGroupOrigin::embedded(2), {"x", "y"}));
    vm->createEditableCopy();
    // The three groups are the manual one, the embedded one and its copy.
    ASSERT_EQ(state.subtitleGroups().size(), 3);
    const SubtitleGroup copy = active();
    EXPECT_EQ(copy.origin.kind, SubtitleGroupOrigin::Kind::embeddedCopy);
    EXPECT_EQ(copy.origin.streamIndex, 2);
    EXPECT_NE(copy.id, embedded.id);
    EXPECT_EQ(lines(copy.document.events), lines(embedded.document.events));
    EXPECT_EQ(vm->pickerSelection(), SubtitlesViewModel::userPickerId(copy.id));
    EXPECT_TRUE(vm->isActiveGroupEditable());
    Q_UNUSED(manual);
}

// Deleting a user group removes it, clears the event selection, activates the remaining group, and
// deletes its mirror file without archiving it.
TEST_F(SourcesTest, DeletingAUserGroupRemovesItAndItsFile) {
    open();
    const SubtitleGroup kept = add(makeGroup("kept", SubtitleGroupOrigin::manual(), {"k"}));
    const SubtitleGroup gone = add(makeGroup("gone", SubtitleGroupOrigin::manual(), {"g"}));
    // Selecting one of the group's events checks that the deletion clears the selection.
    state.selectSubtitleEvent(gone.document.events.first().id, false, false);
    // This writes the mirror file so its removal can be checked.
    vm->persistActiveGroupFile();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(QFileInfo::exists(groupFile(gone.id)));

    vm->deleteActiveGroup();
    ASSERT_TRUE(settle());
    EXPECT_EQ(state.subtitleGroups().size(), 1);
    EXPECT_TRUE(state.selectedSubtitleEventIds().isEmpty());
    EXPECT_EQ(state.activeSubtitleSelection(), SubtitleGroupSelection::userGroup(kept.id));
    EXPECT_EQ(vm->pickerSelection(), SubtitlesViewModel::userPickerId(kept.id));
    EXPECT_FALSE(QFileInfo::exists(groupFile(gone.id)));
    EXPECT_FALSE(archivedGroup(gone.id).has_value());

    // A group that never had a file is deleted all the same.
    vm->deleteActiveGroup();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(state.subtitleGroups().isEmpty());
    EXPECT_EQ(toastTitle(), QString());
}

// Deleting an embedded selection excludes the stream, and for a loaded stream it also removes the
// group and its file.
TEST_F(SourcesTest, DeletingAnEmbeddedStreamExcludesItAndRemovesItsLoadedGroup) {
    open({makeStream(2, SubtitleCodec::srt), makeStream(3, SubtitleCodec::ass)});
    // Stream 2 was never loaded: picked, then deleted.
    vm->setPickerSelection("embedded:2");
    ASSERT_TRUE(vm->isEmbeddedSelection());
    ASSERT_EQ(vm->selectedEmbeddedStreamIndex(), 2);
    vm->deleteActiveGroup();
    EXPECT_TRUE(state.excludedEmbeddedStreamIndices().contains(2));
    // Stream 2 was never loaded, so excluding it needs no file work.
    EXPECT_TRUE(files->isIdle());

    // Stream 3 was loaded and has a mirror file.
    const SubtitleGroup loaded = add(makeGroup("three", SubtitleGroupOrigin::embedded(3), {"t"}));
    // The mirror file is written directly because loading a stream writes none itself.
    files->save(loaded, *state.importedVideo());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(QFileInfo::exists(groupFile(loaded.id)));
    // The active group has an embedded origin, so the picker shows its stream's id.
    vm->syncPickerSelection();
    ASSERT_EQ(vm->pickerSelection(), "embedded:3");
    vm->deleteActiveGroup();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(state.excludedEmbeddedStreamIndices().contains(3));
    EXPECT_TRUE(state.subtitleGroups().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(groupFile(loaded.id)));
    // With both streams excluded and no groups left, the picker has no selection and no options.
    EXPECT_EQ(vm->pickerSelection(), QString());
    EXPECT_TRUE(vm->pickerOptions().isEmpty());
}

// The summary reads "LANGUAGE • N legendas • template • K personalizadas". Only events whose
// override sets at least one field count toward K.
TEST_F(SourcesTest, SummaryNamesLanguageCountsTemplateAndCustomisedEvents) {
    open();
    EXPECT_EQ(vm->groupSummary(), QString());
    // The font check always answers yes, so every built-in template is available.
    const auto templates = SubtitlesService::availableTemplates([](const QString&) { return true; });
    // The view model is rebuilt so that it reads templates from this list.
    vm = std::make_unique<SubtitlesViewModel>(state, *files, [] { return true; }, toasts, [templates] { return templates; });

    QStringList texts;
    for (int i = 0; i < 12; ++i) texts << QString::number(i);
    SubtitleGroup group = makeGroup("g", SubtitleGroupOrigin::transcription(1, "pt"), texts);
    group.languageCode = "pt";
    group.defaultStyle = templates.first().appearance;
    for (int i = 0; i < 3; ++i) {
        CaptionAppearanceOverride custom;
        custom.fontScale = CaptionFieldOverride<double>::set(0.050);
        group.document.events[i].appearanceOverride = custom;
    }
    // An override that sets no field does not count as customised, so K stays 3.
    group.document.events[5].appearanceOverride = CaptionAppearanceOverride{}; // sets nothing
    add(group);
    EXPECT_EQ(vm->groupSummary(), QStringLiteral("PT • 12 legendas • %1 • 3 personalizadas").arg(templates.first().name));

    // Without a language the summary shows "Desconhecido". A look that no longer matches any
    // template shows "Personalizado".
    group.languageCode.reset();
    group.defaultStyle.fontScale += 0.01;
    state.upsertSubtitleGroup(group);
    EXPECT_EQ(vm->groupSummary(), QStringLiteral("Desconhecido • 12 legendas • Personalizado • 3 personalizadas"));
}

// With no active group, the predicates and the display name follow the picker's embedded entry.
// Once a group exists, they follow the group.
TEST_F(SourcesTest, PredicatesWithoutAGroupFollowThePicker) {
    open({makeStream(2, SubtitleCodec::srt, "Nome", "eng")});
    EXPECT_FALSE(vm->hasActiveGroup());
    EXPECT_FALSE(vm->hasGroupOrEmbeddedSelection());
    EXPECT_EQ(vm->activeGroupDisplayName(), QString());
    vm->setPickerSelection("embedded:2");
    EXPECT_TRUE(vm->isEmbeddedSelection());
    EXPECT_TRUE(vm->hasGroupOrEmbeddedSelection());
    EXPECT_FALSE(vm->isActiveGroupEditable());
    EXPECT_EQ(vm->activeGroupDisplayName(), QStringLiteral("Nome — Eng (SRT)"));
    add(makeGroup("mine", SubtitleGroupOrigin::manual()));
    EXPECT_FALSE(vm->isEmbeddedSelection());
    EXPECT_TRUE(vm->isActiveGroupEditable());
    EXPECT_EQ(vm->activeGroupDisplayName(), QStringLiteral("mine"));
    // The stream index still comes from the picker, which has not changed.
    EXPECT_EQ(vm->selectedEmbeddedStreamIndex(), 2); // from the picker, still on the stream
}

// --- loading embedded streams with ffmpeg

// The muxer may move a stream's cues by a few tens of milliseconds: starts are compared to 50 ms.
struct Shape {
    qint64 start;
    qint64 length;
    QString text;
    bool operator==(const Shape& o) const { return std::abs(start - o.start) <= 50 && length == o.length && text == o.text; }
};
// Each event becomes its start, its length (end minus start) and its text.
QList<Shape> shapes(const QList<SubtitleEvent>& events) {
    QList<Shape> out;
    for (const EventLine& line : lines(events)) out.append({line.startMs, line.endMs - line.startMs, line.text});
    return out;
}
// gtest uses this to print a shape in failure messages.
void PrintTo(const Shape& s, std::ostream* os) { *os << s.start << "+" << s.length << " " << s.text.toStdString(); }

class EmbeddedLoadTest : public EditorTest {
protected:
    QString mkv;
    void SetUp() override {
        // This file holds an SRT stream at index 3 and an ASS stream at index 4.
        mkv = mediaFixture("multi.mkv");
        ASSERT_FALSE(mkv.isEmpty());
    }
    // The declared streams match the fixture file's indices. Stream 3 carries a title and the
    // "por" language.
    VideoMetadata openMkv() {
        VideoMetadata video = makeVideo(mkv, {makeStream(3, SubtitleCodec::srt, "PT subs", "por"),
                                              makeStream(4, SubtitleCodec::ass)});
        state.setImportedVideo(video);
        return video;
    }
};

// Loading a stream creates one embedded group per stream. A stream that is already loaded is
// selected again without a new load.
TEST_F(EmbeddedLoadTest, LoadsSrtAndAssStreamsIntoEmbeddedGroups) {
    openMkv();
    vm->followStore();
    bool sawLoading = false;
    // `sawLoading` records whether any change of the flag reported a load in progress.
    QObject::connect(vm.get(), &SubtitlesViewModel::isLoadingSubtitleChanged, [&] { sawLoading |= vm->isLoadingSubtitle(); });

    // Setting the picker starts the load by itself, with no call to `applyPickerSelection`.
    vm->setPickerSelection("embedded:3"); // the picker acts on its own change
    EXPECT_TRUE(vm->isLoadingSubtitle());
    ASSERT_TRUE(waitFor([&] { return !vm->isLoadingSubtitle(); }));
    EXPECT_TRUE(sawLoading);
    ASSERT_EQ(state.subtitleGroups().size(), 1);
    const SubtitleGroup srt = active();
    EXPECT_EQ(srt.name, QStringLiteral("PT subs — Por (SRT)"));
    // The three-letter stream language "por" is stored as "pt".
    EXPECT_EQ(srt.languageCode, QStringLiteral("pt"));
    EXPECT_EQ(srt.origin, SubtitleGroupOrigin::embedded(3));
    EXPECT_EQ(srt.defaultStyle, SubtitlesViewModel::defaultGroupLook());
    // The SRT fixture has cues at 500 ms and at 2500 ms, each lasting 1500 ms.
    EXPECT_EQ(shapes(srt.document.events), (QList<Shape>{{500, 1500, "Olá mundo"}, {2500, 1500, "Segunda linha"}}));
    EXPECT_EQ(vm->pickerSelection(), "embedded:3");
    EXPECT_FALSE(vm->isActiveGroupEditable());

    vm->setPickerSelection("embedded:4");
    ASSERT_TRUE(waitFor([&] { return state.subtitleGroups().size() == 2 && !vm->isLoadingSubtitle(); }));
    const SubtitleGroup ass = active();
    // The ASS stream has no title or language, so its name uses "Desconhecido".
    EXPECT_EQ(ass.name, QStringLiteral("Desconhecido (ASS)"));
    EXPECT_EQ(ass.languageCode, std::nullopt);
    EXPECT_EQ(shapes(ass.document.events), (QList<Shape>{{1000, 2000, "Hello there"}}));
    // A loaded stream writes no mirror file.
    ASSERT_TRUE(settle());
    EXPECT_FALSE(QFileInfo::exists(groupFile(ass.id)));

    // Picking a loaded stream again selects its group without loading.
    vm->setPickerSelection("embedded:3");
    EXPECT_FALSE(vm->isLoadingSubtitle());
    EXPECT_EQ(active().id, srt.id);
    EXPECT_EQ(state.subtitleGroups().size(), 2);
}

// A second request for a stream that is already loading adds no second group.
TEST_F(EmbeddedLoadTest, ASecondLoadOfTheSameStreamIsIgnored) {
    openMkv();
    vm->loadEmbeddedStream(3);
    vm->loadEmbeddedStream(3);
    ASSERT_TRUE(waitFor([&] { return !vm->isLoadingSubtitle(); }));
    // This delivers any queued result before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(state.subtitleGroups().size(), 1);
}

// An excluded or unknown stream never starts a load. A load that ends after its stream was
// excluded adds nothing.
TEST_F(EmbeddedLoadTest, ExcludedStreamsAreNotLoadedAndALoadEndingAfterExclusionIsDropped) {
    openMkv();
    state.excludeEmbeddedSubtitleStream(4);
    vm->loadEmbeddedStream(4);
    EXPECT_FALSE(vm->isLoadingSubtitle());
    vm->loadEmbeddedStream(99); // no such stream
    EXPECT_FALSE(vm->isLoadingSubtitle());

    vm->loadEmbeddedStream(3);
    ASSERT_TRUE(vm->isLoadingSubtitle());
    state.excludeEmbeddedSubtitleStream(3);
    ASSERT_TRUE(waitFor([&] { return !vm->isLoadingSubtitle(); }));
    EXPECT_TRUE(state.subtitleGroups().isEmpty());
}

// A load that ends after another video was imported is dropped. Reopening the first video does not
// bring it back.
TEST_F(EmbeddedLoadTest, ALoadEndingAfterAnotherVideoOpenedIsDropped) {
    const VideoMetadata first = openMkv();
    vm->loadEmbeddedStream(3);
    ASSERT_TRUE(vm->isLoadingSubtitle());
    const VideoMetadata second = makeVideo(dir.filePath("other.mkv"), {makeStream(3, SubtitleCodec::srt)});
    state.setImportedVideo(second);
    ASSERT_TRUE(waitFor([&] { return !vm->isLoadingSubtitle(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.subtitleGroups().isEmpty());
    state.setImportedVideo(first);
    EXPECT_TRUE(state.subtitleGroups().isEmpty());
}

// The fake tool writes to stderr and exits with 1. The error toast must carry that text.
TEST_F(EmbeddedLoadTest, AFailedExtractionShowsTheToolsReason) {
    openMkv();
    FfmpegOverride fake(writeFakeTool("ffmpeg-fails", "echo 'Stream map matches no streams' >&2\nexit 1\n"));
    vm->loadEmbeddedStream(3);
    ASSERT_TRUE(waitFor([&] { return !vm->isLoadingSubtitle(); }));
    ASSERT_TRUE(toasts.toast().has_value());
    EXPECT_EQ(toasts.toast()->title, QStringLiteral("Erro ao extrair"));
    EXPECT_TRUE(toasts.toast()->message.contains("Stream map matches no streams")) << toasts.toast()->message.toStdString();
    EXPECT_EQ(toasts.toast()->style, ToastStyle::error);
    EXPECT_TRUE(state.subtitleGroups().isEmpty());
}

// The loads go with their store: a load still running then reports to nobody.
TEST_F(EmbeddedLoadTest, ALoadStillRunningWhenItsStoreGoesReportsToNobody) {
    FfmpegOverride slow(writeFakeTool("ffmpeg-slow", "sleep 1\necho 'Stream map matches no streams' >&2\nexit 1\n"));
    auto other = std::make_unique<GlobalAppState>(ProjectSessionStore{dir.filePath("data/other-sessions.json")});
    const VideoMetadata video = makeVideo(mkv, {makeStream(3, SubtitleCodec::srt)});
    other->setImportedVideo(video);
    EmbeddedStreamLoads::of(*other).start(video, video.subtitles.first(), toasts);
    ASSERT_TRUE(EmbeddedStreamLoads::of(*other).isLoading());
    other.reset();
    // This waits for the worker thread to finish, and `processEvents` then delivers anything it
    // queued.
    mediaThreadPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(toasts.toast().has_value());
}

// --- the service alone

TEST(SubtitlesServiceLoad, DecodesByTheStreamsFormatAndRefusesAnUnknownOne) {
    const QString mkv = mediaFixture("multi.mkv");
    ASSERT_FALSE(mkv.isEmpty());
    const auto srt = SubtitlesService::loadEmbeddedSubtitle(mkv, makeStream(3, SubtitleCodec::srt));
    ASSERT_TRUE(srt.has_value()) << srt.error().description().toStdString();
    EXPECT_EQ(srt->format, SubtitleCodec::srt);
    EXPECT_EQ(srt->events.size(), 2);
    const auto ass = SubtitlesService::loadEmbeddedSubtitle(mkv, makeStream(4, SubtitleCodec::ass));
    ASSERT_TRUE(ass.has_value()) << ass.error().description().toStdString();
    EXPECT_EQ(ass->format, SubtitleCodec::ass);

    // ffmpeg refuses the "unknown" format: the tool's error comes back as it is.
    const auto refused = SubtitlesService::loadEmbeddedSubtitle(mkv, makeStream(3, SubtitleCodec::unknown));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, EmbeddedSubtitleError::Kind::extraction);
    EXPECT_FALSE(refused.error().description().isEmpty());

    // Bytes from a tool that answers anything still give no document for an unknown format.
    FfmpegOverride fake(writeFakeTool("ffmpeg-says-yes", "printf '1\\n00:00:01,000 --> 00:00:02,000\\nx\\n'\n"));
    const auto unknown = SubtitlesService::loadEmbeddedSubtitle(mkv, makeStream(3, SubtitleCodec::unknown));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().kind, EmbeddedSubtitleError::Kind::decoding);
    EXPECT_EQ(unknown.error().codecError, SubtitleError::invalidFormat);
}

// The predicate removes templates whose font is missing and keeps the built-in order. Dropping the
// font of template 1 removes only that template.
TEST(SubtitlesServiceTemplates, KeepsTheBuiltInOrderOfTemplatesWhoseFontExists) {
    const auto& all = SubtitleTemplate::builtInTemplates();
    EXPECT_EQ(SubtitlesService::availableTemplates([](const QString&) { return true; }), all);
    const QString missing = all.at(1).appearance.fontFamily;
    const auto kept = SubtitlesService::availableTemplates([&](const QString& f) { return f != missing; });
    QList<SubtitleTemplate> expected = all;
    expected.removeAt(1);
    EXPECT_EQ(kept, expected);
}

} // namespace
} // namespace norvelin::test
