/*
 * Exercises how SubtitlesViewModel edits the events of the active subtitle group, and how those
 * edits reach disk. Most tests open a video through the EditorTest fixture, add a group and act
 * through vm. They then check the store: active(), state's selection and editing ids, and the view
 * model's new and edit-mode marks. After settle() they check the group file, decoded back with
 * decodedFile(), and the copy from archivedGroup(). Embedded groups must refuse every edit, and
 * the writer must cope with a failed write, long video names, bursts of saves and being destroyed
 * with writes pending.
 */
#include "EditorFixture.h"

#include <QDir>

#include <cmath>

namespace norvelin::test {
namespace {

TEST(NewEventEnd, IsTheVideoDurationCappedAtTwoSeconds) {
    // Finite positive durations become milliseconds rounded to the nearest (1.0005 s gives 1001,
    // 0.0004 s gives 0) and are capped at 2000. NaN, infinity, zero and negatives all give 2000,
    // so 0.0004 s yields 0 while 0 s yields 2000.
    const std::pair<double, qint64> cases[] = {
        {1.5, 1500}, {600, 2000}, {2, 2000}, {std::nan(""), 2000}, {INFINITY, 2000},
        {0, 2000},   {-3, 2000},  {1.0005, 1001}, {0.0004, 0},
    };
    for (const auto& [seconds, ms] : cases) EXPECT_EQ(SubtitlesViewModel::newEventEndMilliseconds(seconds), ms) << seconds;
}

class EventsTest : public EditorTest {};

TEST_F(EventsTest, AddedEventGoesLastSelectedAloneInEditModeAndMarked) {
    // The video lasts 1.5 s, which is why the added event ends at 1500 ms rather than the 2000 ms
    // cap.
    open({}, 1.5);
    SubtitleGroup group = makeGroup("g", SubtitleGroupOrigin::manual(), {"first", "second"});
    group.document.events[0].start = Duration::fromMilliseconds(9000); // order is by position, not time
    group.document.events[0].end = Duration::fromMilliseconds(9500);
    add(group);
    // Event 1 is selected beforehand, so the check below shows that adding replaces the selection
    // instead of extending it.
    state.selectSubtitleEvent(group.document.events[1].id, false, false);

    vm->addEvent();
    const QList<SubtitleEvent> events = active().document.events;
    ASSERT_EQ(events.size(), 3);
    const SubtitleEvent added = events.last();
    EXPECT_EQ(added.start.toMillisecondsSaturating(), 0);
    EXPECT_EQ(added.end.toMillisecondsSaturating(), 1500);
    EXPECT_EQ(added.sourceStyleName, QStringLiteral("Default"));
    EXPECT_FALSE(added.appearanceOverride.has_value());
    EXPECT_EQ(added.text, SubtitleText::plain(QString()));
    EXPECT_EQ(state.selectedSubtitleEventIds(), QSet<QUuid>{added.id});
    EXPECT_EQ(state.editingSubtitleEventId(), added.id);
    EXPECT_EQ(vm->newSubtitleIds(), QList<QUuid>{added.id});
    EXPECT_EQ(vm->subtitleIdsStartingInEditMode(), QSet<QUuid>{added.id});

    // The file is compared line by line with the store's events, so it must hold the same three
    // events in the same order.
    ASSERT_TRUE(settle());
    const auto file = decodedFile(group.id);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(lines(file->events), lines(events));
}

TEST_F(EventsTest, NewEventEndsAtTwoSecondsWithoutAVideo) {
    SubtitleGroup group = makeGroup("g", SubtitleGroupOrigin::manual());
    add(group);
    // No open() call: with no video, the new event's end is the 2000 ms cap.
    vm->addEvent();
    ASSERT_EQ(active().document.events.size(), 1);
    EXPECT_EQ(active().document.events.first().end.toMillisecondsSaturating(), 2000);
    EXPECT_TRUE(settle()); // no video: nothing to write
}

TEST_F(EventsTest, SavingReplacesTheEventEndsEditingAndClearsItsMarks) {
    open();
    add(makeGroup("g", SubtitleGroupOrigin::manual(), {"a"}));
    vm->addEvent();
    SubtitleEvent edited = active().document.events.last();
    edited.text = SubtitleText::plain(QStringLiteral("novo texto"));
    edited.start = Duration::fromMilliseconds(1200);
    edited.end = Duration::fromMilliseconds(3400);

    // An id the group does not hold changes nothing, marks included.
    SubtitleEvent stranger = edited;
    stranger.id = QUuid::createUuid();
    const SubtitleGroup before = active();
    vm->saveEvent(stranger);
    EXPECT_EQ(active(), before);
    EXPECT_EQ(state.editingSubtitleEventId(), edited.id);
    EXPECT_EQ(vm->newSubtitleIds().size(), 1);

    // An id the group holds is replaced whole (text, start and end together), and both marks of
    // the new event are cleared with the edit.
    vm->saveEvent(edited);
    EXPECT_EQ(active().document.events.last(), edited);
    EXPECT_EQ(state.editingSubtitleEventId(), std::nullopt);
    EXPECT_TRUE(vm->newSubtitleIds().isEmpty());
    EXPECT_TRUE(vm->subtitleIdsStartingInEditMode().isEmpty());
    // A repeated save of the same event does not mark it new again.
    vm->saveEvent(edited);
    EXPECT_TRUE(vm->newSubtitleIds().isEmpty());

    ASSERT_TRUE(settle());
    EXPECT_EQ(lines(decodedFile(active().id)->events), lines(active().document.events));
    // The archived group holds the same edited event as the file.
    const auto archived = archivedGroup(active().id);
    ASSERT_TRUE(archived.has_value());
    EXPECT_EQ(archived->document.events.last(), edited);
}

TEST_F(EventsTest, DuplicateInsertsACopyAfterTheOriginalAndKeepsTheSelection) {
    open();
    SubtitleGroup group = makeGroup("g", SubtitleGroupOrigin::manual(), {"a", "b", "c"});
    // A non-default look and style name on event 1 make the equality check below prove that both
    // are copied, and that only the id differs.
    CaptionAppearanceOverride custom;
    custom.fontScale = CaptionFieldOverride<double>::set(0.033);
    group.document.events[1].appearanceOverride = custom;
    group.document.events[1].sourceStyleName = QStringLiteral("Other");
    add(group);
    state.selectSubtitleEvent(group.document.events[0].id, false, false);
    const auto selection = state.selectedSubtitleEventIds();

    // The copy goes right after the original: index 2, pushing the old third event to index 3.
    vm->duplicateEvent(group.document.events[1]);
    const QList<SubtitleEvent> events = active().document.events;
    ASSERT_EQ(events.size(), 4);
    const SubtitleEvent copy = events[2];
    EXPECT_NE(copy.id, group.document.events[1].id);
    SubtitleEvent expected = group.document.events[1];
    expected.id = copy.id;
    EXPECT_EQ(copy, expected);
    EXPECT_EQ(events[3].id, group.document.events[2].id);
    EXPECT_EQ(vm->newSubtitleIds(), QList<QUuid>{copy.id});
    EXPECT_TRUE(vm->subtitleIdsStartingInEditMode().isEmpty());
    EXPECT_EQ(state.selectedSubtitleEventIds(), selection);
    ASSERT_TRUE(settle());
    EXPECT_EQ(lines(decodedFile(group.id)->events), lines(events));
}

TEST_F(EventsTest, DeletingASelectedEventClearsTheWholeSelection) {
    open();
    const SubtitleGroup group = add(makeGroup("g", SubtitleGroupOrigin::manual(), {"a", "b", "c", "d"}));
    const auto& e = group.document.events;
    state.selectSubtitleEvent(e[0].id, false, false);
    // The second argument adds e[1] to the selection, giving the two-event set checked below.
    state.selectSubtitleEvent(e[1].id, true, false);

    vm->deleteEvent(e[3]); // not selected: the selection stays
    EXPECT_EQ(state.selectedSubtitleEventIds(), (QSet<QUuid>{e[0].id, e[1].id}));
    // Deleting any selected event empties the whole selection and drops the focused event too.
    vm->deleteEvent(e[1]);
    EXPECT_TRUE(state.selectedSubtitleEventIds().isEmpty());
    EXPECT_EQ(state.focusedSubtitleEventId(), std::nullopt);
    EXPECT_EQ(lines(active().document.events), lines({e[0], e[2]}));
    vm->deleteEvent(e[1]); // gone already: nothing
    EXPECT_EQ(active().document.events.size(), 2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(lines(decodedFile(group.id)->events), lines({e[0], e[2]}));
}

TEST_F(EventsTest, BeginEditingSelectsTheEventUnlessSeveralAreSelected) {
    open();
    const SubtitleGroup group = add(makeGroup("g", SubtitleGroupOrigin::manual(), {"a", "b", "c"}));
    const auto& e = group.document.events;
    vm->beginEditingEvent(e[1]);
    EXPECT_EQ(state.selectedSubtitleEventIds(), QSet<QUuid>{e[1].id});
    EXPECT_EQ(state.editingSubtitleEventId(), e[1].id);
    vm->beginEditingEvent(e[2]);
    EXPECT_EQ(state.selectedSubtitleEventIds(), QSet<QUuid>{e[2].id});
    EXPECT_EQ(state.editingSubtitleEventId(), e[2].id);

    // With all three selected, beginEditingEvent keeps the selection and starts no edit.
    state.selectAllSubtitleEvents();
    vm->beginEditingEvent(e[0]);
    EXPECT_EQ(state.selectedSubtitleEventIds().size(), 3);
    EXPECT_EQ(state.editingSubtitleEventId(), std::nullopt);
}

TEST_F(EventsTest, EmbeddedGroupsRefuseEveryEventEdit) {
    // The video has stream 2 as SRT, so the embedded(2) group below matches a stream of the open
    // video.
    open({makeStream(2, SubtitleCodec::srt)});
    const SubtitleGroup group = add(makeGroup("embedded", SubtitleGroupOrigin::embedded(2), {"a", "b"}));
    SubtitleEvent edited = group.document.events[0];
    edited.text = SubtitleText::plain(QStringLiteral("changed"));
    vm->addEvent();
    vm->saveEvent(edited);
    vm->duplicateEvent(group.document.events[0]);
    vm->deleteEvent(group.document.events[1]);
    vm->beginEditingEvent(group.document.events[0]);
    // Every call above is ignored: the group is unchanged, nothing is being edited or marked new,
    // the writer is idle and no group file exists.
    EXPECT_EQ(active(), group);
    EXPECT_EQ(state.editingSubtitleEventId(), std::nullopt);
    EXPECT_TRUE(vm->newSubtitleIds().isEmpty());
    EXPECT_TRUE(files->isIdle());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(QFileInfo::exists(groupFile(group.id)));
}

TEST_F(EventsTest, SearchMatchesPlainTextIgnoringCaseButNotAccents) {
    open();
    SubtitleGroup group = makeGroup("g", SubtitleGroupOrigin::manual(), {"Olá mundo", "OUTRA linha", "sem nada", "  "});
    // Tag runs are not text.
    group.document.events[2].text.runs.prepend(SubtitleRun::tag(SubtitleTag::unknown(QStringLiteral("olá"))));
    add(group);
    // Collects the plain text of the filtered events, in list order.
    const auto texts = [&] {
        QStringList out;
        for (const SubtitleEvent& e : vm->filteredEvents()) out << e.text.plainText();
        return out;
    };
    // Traced: "OLÁ" finds "Olá mundo" but not the tag "olá" on "sem nada"; "ola" finds nothing; "
    // " finds only the blank event; "a" skips "Olá mundo".
    const std::pair<QString, QStringList> cases[] = {
        {"", {"Olá mundo", "OUTRA linha", "sem nada", "  "}},
        {"OLÁ", {"Olá mundo"}},
        {"ola", {}},
        {"linha", {"OUTRA linha"}},
        {"  ", {"  "}},
        {"a", {"OUTRA linha", "sem nada"}}, // "á" is not "a"
    };
    for (const auto& [search, expected] : cases) {
        vm->setSearchText(search);
        EXPECT_EQ(texts(), expected) << search.toStdString();
    }
    // With no active group, the filter lists nothing even for an empty search.
    state.setActiveSubtitleSelection(std::nullopt);
    vm->setSearchText(QString());
    EXPECT_TRUE(vm->filteredEvents().isEmpty());
}

TEST_F(EventsTest, AFailedFileWriteShowsAToastAndKeepsTheChange) {
    open();
    const SubtitleGroup group = add(makeGroup("g", SubtitleGroupOrigin::manual(), {"a"}));
    // A folder where the file should go: the write cannot replace it.
    ASSERT_TRUE(QDir().mkpath(groupFile(group.id)));
    vm->addEvent();
    ASSERT_TRUE(settle());
    // The failure surfaces as a toast titled "Erro ao salvar" with a non-empty message. The store
    // and the archive both keep the added event.
    ASSERT_TRUE(toasts.toast().has_value());
    EXPECT_EQ(toasts.toast()->title, QStringLiteral("Erro ao salvar"));
    EXPECT_FALSE(toasts.toast()->message.isEmpty());
    EXPECT_EQ(active().document.events.size(), 2);
    EXPECT_EQ(archivedGroup(group.id)->document.events.size(), 2);
    // The folder is removed so it does not stay at the group file's path.
    QDir(groupFile(group.id)).removeRecursively();
}

TEST_F(EventsTest, EditsOfAVideoWithALongNameAreSavedInAFileThatFitsTheNameLimit) {
    const QString uuidTail = QStringLiteral("-00000000-0000-0000-0000-000000000000.ass");
    // The tail is a dash, a 36-character uuid and ".ass": 41 characters, leaving 214 for the stem.
    const qsizetype roomForStem = 255 - uuidTail.size();
    const struct {
        QString stem;
        bool keptWhole;
    } cases[] = {
        {QString(236, QChar('a')), false},                 // 240-byte name with ".mp4"
        {QString(125, QChar(0x00E3)), false},              // two bytes a character
        {QString(60, QChar(0x1F3AC)) /*surrogate pairs*/, false},
        {QString(roomForStem, QChar('b')), true},          // the longest name that fits is kept as it is
        {QStringLiteral("aula"), true},
    };
    QStringList shown;
    // Records every toast shown, so that any error toast during a case fails the emptiness check
    // for that case.
    QObject::connect(&toasts, &ToastManager::toastChanged, [&] {
        if (toasts.toast()) shown << toasts.toast()->title + QStringLiteral(": ") + toasts.toast()->message;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem.left(8).toStdString());
        const VideoMetadata video = open({}, 600, c.stem + QStringLiteral(".mp4"));
        const SubtitleGroup group = add(makeGroup("g", SubtitleGroupOrigin::manual(), {"a"}));
        vm->addEvent();
        ASSERT_TRUE(settle());
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
        shown.clear();
        const QString name = QFileInfo(groupFile(group.id)).fileName();
        // The limit is on the encoded file name's bytes, not its characters.
        EXPECT_LE(QFile::encodeName(name).size(), 255);
        EXPECT_TRUE(name.endsWith(group.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".ass")));
        if (c.keptWhole) EXPECT_TRUE(name.startsWith(c.stem + QLatin1Char('-')));
        else EXPECT_TRUE(c.stem.startsWith(name.left(name.size() - uuidTail.size())));
        ASSERT_TRUE(decodedFile(group.id).has_value());
        EXPECT_EQ(decodedFile(group.id)->events.size(), 2);
        // Closing the video lets the next case open a fresh one.
        state.closeCurrentVideo();
    }
}

TEST_F(EventsTest, QuickSuccessiveEditsLeaveTheLastGroupInTheFile) {
    open();
    const SubtitleGroup group = add(makeGroup("g", SubtitleGroupOrigin::manual(), {"a"}));
    // Twenty-five saves in a row, each read back from the store, so each builds on the last.
    for (int i = 0; i < 25; ++i) {
        SubtitleEvent edited = active().document.events.first();
        edited.text = SubtitleText::plain(QStringLiteral("versão %1").arg(i));
        vm->saveEvent(edited);
    }
    ASSERT_TRUE(settle());
    const auto file = decodedFile(group.id);
    ASSERT_TRUE(file.has_value());
    // Whatever the writer dropped or merged, the file ends with the final text.
    EXPECT_EQ(file->events.first().text.plainText(), QStringLiteral("versão 24"));
    // Written through a temporary file: nothing else is left beside it.
    const QString name = QFileInfo(groupFile(group.id)).fileName();
    // The pattern of the name followed by anything catches any other file whose name begins with
    // the group file's name.
    EXPECT_EQ(QFileInfo(groupFile(group.id)).dir().entryList({name + "*"}, QDir::Files), QStringList{name});
}

TEST_F(EventsTest, PendingWritesAreFinishedWhenTheWriterGoes) {
    open();
    const SubtitleGroup group = add(makeGroup("g", SubtitleGroupOrigin::manual(), {"a"}));
    for (int i = 0; i < 5; ++i) vm->addEvent();
    // The view model goes first and then the writer. Destroying the writer must finish the queued
    // writes, giving the original event plus five added.
    vm.reset();
    files.reset();
    const auto file = decodedFile(group.id);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->events.size(), 6);
}

TEST(GroupFileName, TakesEveryDotFileTypeOutOfTheName) {
    const QUuid id = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
    // The id is given in lower case and expected in upper case without braces.
    const QString uuid = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    const struct {
        const char* fileName;
        const char* fileType;
        QString expected;
    } cases[] = {
        {"aula.mp4", "mp4", "aula-" + uuid + ".ass"},
        {"clip.mp4.mp4", "mp4", "clip-" + uuid + ".ass"},
        {"a.MP4", "mp4", "a.MP4-" + uuid + ".ass"},
        {"a.b.c", "", "abc-" + uuid + ".ass"},
    };
    for (const auto& c : cases) {
        VideoMetadata video;
        video.fileName = QString::fromUtf8(c.fileName);
        video.fileType = QString::fromUtf8(c.fileType);
        EXPECT_EQ(SubtitlesService::groupSubtitleFileName(id, video), c.expected) << c.fileName;
    }
}

} // namespace
} // namespace norvelin::test
