// The inspector's rules over a private session store: scope, shown look, titles, counts, the colour
// drafts and their syncing, and how each edit reaches the store (once, and only for the user's edits).
#include "features/templates/TemplatesInspectorModel.h"
#include "foundation/GeneralState.h"
#include "foundation/Localization.h"
#include "model/CaptionAppearanceOverride.h"
#include "state/GlobalAppState.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

namespace norvelin::test {
namespace {

using Model = TemplatesInspectorModel;
using Scope = Model::InspectorScope;
using Field = Model::NumericField;
using Color = Model::ColorField;

// Each test gets its own store file in a temporary folder, a 1920×1080 video, a 12-event manual
// group named "Diálogos" and a shown inspector offering the built-in templates.
class InspectorTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Members are initialised in declaration order, so dir exists before the store's path is taken
    // from it.
    std::unique_ptr<GlobalAppState> state =
        std::make_unique<GlobalAppState>(ProjectSessionStore{dir.filePath(QStringLiteral("data/sessions.json"))});
    SubtitleGroup group;
    std::unique_ptr<Model> model;

    void SetUp() override {
        VideoMetadata video;
        video.url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("v.mp4")));
        video.fileName = QStringLiteral("v.mp4");
        video.fileType = QStringLiteral("mp4");
        video.width = 1920;
        video.height = 1080;
        state->setImportedVideo(video);
        // stored() and every check after this read activeSubtitleGroup(), which the tests take to
        // be this group.
        group = makeGroup(QStringLiteral("Diálogos"), 12);
        state->addSubtitleGroup(group);
        model = std::make_unique<Model>(*state, [] { return SubtitleTemplate::builtInTemplates(); });
        model->show();
    }

    // Event i runs from i s to i s + 900 ms with the text "e<i>"; the origin defaults to manual,
    // and only the embedded-group test passes another.
    static SubtitleGroup makeGroup(const QString& name, int events, SubtitleGroupOrigin origin = SubtitleGroupOrigin::manual()) {
        SubtitleGroup g;
        g.id = QUuid::createUuid();
        g.name = name;
        g.origin = origin;
        for (int i = 0; i < events; ++i) {
            SubtitleEvent e;
            e.start = Duration::fromMilliseconds(i * 1000);
            e.end = Duration::fromMilliseconds(i * 1000 + 900);
            e.text = SubtitleText::plain(QStringLiteral("e%1").arg(i));
            g.document.events << e;
        }
        return g;
    }
    // Ids come from the fixture's own copy of the group and are used to address the same events in
    // the store.
    QUuid id(int index) const { return group.document.events.at(index).id; }
    SubtitleGroup stored() const { return *state->activeSubtitleGroup(); }
    const SubtitleEvent& storedEvent(int index) const {
        // The static copy keeps the returned reference valid after the call returns, but each call
        // overwrites it, so a reference from an earlier call then shows the newest copy.
        static SubtitleGroup keep;
        keep = stored();
        return keep.document.events.at(index);
    }
    // The first index replaces the selection and each later one is added to it: select({4, 1})
    // selects event 4, then adds event 1.
    void select(std::initializer_list<int> indices) {
        bool first = true;
        for (int i : indices) {
            state->selectSubtitleEvent(id(i), !first, false);
            first = false;
        }
    }
    // Reads the whole stored group, changes one event's override and writes the group back, which
    // counts as one store write.
    void setOverride(int index, const CaptionAppearanceOverride& o) {
        SubtitleGroup g = stored();
        g.document.events[index].appearanceOverride = o;
        state->upsertSubtitleGroup(g);
    }
    // Store writes: every style edit ends in one store of the group.
    int writesDuring(const std::function<void()>& action) {
        // Each subtitleGroupsChanged emission during the action counts as one write to the store.
        QSignalSpy spy(state.get(), &GlobalAppState::subtitleGroupsChanged);
        action();
        return int(spy.count());
    }
};

// The scope picker appears only while a selection exists, and the header switches between the
// group's name, "Legenda N" (one-based) and a count of the selected events.
TEST_F(InspectorTest, ScopeAndTitleFollowTheSelectionInGroupOrder) {
    EXPECT_EQ(model->scope(), Scope::group);
    EXPECT_EQ(model->headerTitle(), QStringLiteral("Grupo \u201CDiálogos\u201D"));
    EXPECT_FALSE(model->showsScopePicker());

    CaptionAppearanceOverride big;
    big.fontScale = CaptionFieldOverride<double>::set(0.05);
    setOverride(1, big);
    // Event 4 shows as "Legenda 5" because titles count from one.
    select({4});
    EXPECT_EQ(model->scope(), Scope::selection);
    EXPECT_EQ(model->headerTitle(), QStringLiteral("Legenda 5"));
    EXPECT_TRUE(model->showsScopePicker());
    select({4, 1});
    EXPECT_EQ(model->headerTitle(), QStringLiteral("2 legendas"));
    // The group's order decides which look shows, not the order of the clicks.
    EXPECT_DOUBLE_EQ(model->displayedAppearance().fontScale, 0.05);

    // Choosing group scope with a selection still present shows the group's default look, and the
    // picker stays visible so the user can switch back.
    model->setScope(Scope::group); // the picker
    EXPECT_EQ(model->headerTitle(), QStringLiteral("Grupo \u201CDiálogos\u201D"));
    EXPECT_EQ(model->displayedAppearance(), stored().defaultStyle);
    EXPECT_TRUE(model->showsScopePicker());

    state->clearSubtitleEventSelection();
    EXPECT_EQ(model->scope(), Scope::group);
    EXPECT_FALSE(model->showsScopePicker());
}

// A model shown while events are already selected starts in group scope with the picker visible;
// only a later selection change moves it to selection scope.
TEST_F(InspectorTest, ShownWithASelectionItStartsInGroupScope) {
    select({0, 2});
    Model fresh(*state, [] { return QList<SubtitleTemplate>{}; });
    fresh.show();
    EXPECT_EQ(fresh.scope(), Scope::group);
    EXPECT_TRUE(fresh.showsScopePicker());
    EXPECT_EQ(fresh.headerTitle(), QStringLiteral("Grupo \u201CDiálogos\u201D"));
    state->selectSubtitleEvent(id(3), false, false);
    EXPECT_EQ(fresh.scope(), Scope::selection);
}

// Events 1, 5 and 7 count as customised, while event 9's empty override has every field
// inheriting, so it is not counted; applying the group look to all removes every override, the
// empty one included.
TEST_F(InspectorTest, CountsCustomisedEventsAndAppliesTheGroupLookToAll) {
    CaptionAppearanceOverride red;
    red.textColor = CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex(QStringLiteral("#FF0000")));
    for (int i : {1, 5, 7}) setOverride(i, red);
    SubtitleGroup g = stored();
    g.document.events[9].appearanceOverride = CaptionAppearanceOverride{}; // all inherit: not counted
    state->upsertSubtitleGroup(g);
    EXPECT_EQ(model->customizedEventCount(), 3);
    EXPECT_EQ(model->customizedCountText(), QStringLiteral("3 de 12 personalizadas"));
    model->applyGroupStyleToAll();
    EXPECT_EQ(model->customizedEventCount(), 0);
    for (const SubtitleEvent& e : stored().document.events) EXPECT_FALSE(e.appearanceOverride.has_value());
}

// A "none" text colour drafts as "#FFFFFF"; a "none" background turns the switch off and drafts
// "#000000"; an eight-digit colour with alpha is drafted unchanged.
TEST_F(InspectorTest, DraftsFollowTheShownLook) {
    CaptionAppearance look = stored().defaultStyle;
    look.textColor = CaptionColor::none();
    look.backgroundColor = CaptionColor::none();
    state->setActiveGroupDefaultStyle(look);
    EXPECT_EQ(model->textColorDraft(), QStringLiteral("#FFFFFF"));
    EXPECT_FALSE(model->isBackgroundEnabled());
    EXPECT_EQ(model->backgroundColorDraft(), QStringLiteral("#000000"));
    look.backgroundColor = CaptionColor::fromHex(QStringLiteral("#11223380"));
    state->setActiveGroupDefaultStyle(look);
    EXPECT_TRUE(model->isBackgroundEnabled());
    EXPECT_EQ(model->backgroundColorDraft(), QStringLiteral("#11223380"));
}

// "ab" is a half-typed colour, so the text draft is marked as being edited and survives the resync
// that the group-look change causes in group scope; the background draft, not being edited, takes
// the new colour.
TEST_F(InspectorTest, TypingSurvivesAGroupLookChangeButNotASelectionChange) {
    model->draftChanged(Color::text, QStringLiteral("ab"));
    EXPECT_TRUE(model->isEditingTextColor());
    CaptionAppearance look = stored().defaultStyle;
    look.backgroundColor = CaptionColor::fromHex(QStringLiteral("#00FF00"));
    state->setActiveGroupDefaultStyle(look);
    EXPECT_EQ(model->textColorDraft(), QStringLiteral("ab"));
    EXPECT_EQ(model->backgroundColorDraft(), QStringLiteral("#00FF00"));
    EXPECT_FALSE(model->isDraftValid(Color::text));

    model->draftChanged(Color::background, QStringLiteral("12"));
    // A selection change ends both edits and drafts both colours afresh from the shown look.
    select({2});
    EXPECT_FALSE(model->isEditingTextColor());
    EXPECT_FALSE(model->isEditingBackgroundColor());
    EXPECT_EQ(model->textColorDraft(), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(model->backgroundColorDraft(), QStringLiteral("#00FF00"));

    // In selection scope a change of the group's look syncs nothing.
    model->draftChanged(Color::text, QStringLiteral("zz"));
    // In selection scope the group's look is not what is shown, so the typed "zz" is not
    // overwritten.
    look.textColor = CaptionColor::fromHex(QStringLiteral("#123456"));
    state->setActiveGroupDefaultStyle(look);
    EXPECT_EQ(model->textColorDraft(), QStringLiteral("zz"));
}

// Selection changes, scope switches and show() only redraft the colours: none of them emits
// subtitleGroupsChanged, and event 3's red is not copied into the group.
TEST_F(InspectorTest, SyncingTheDraftsNeverWritesToTheStore) {
    CaptionAppearanceOverride red;
    red.textColor = CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex(QStringLiteral("#FF0000")));
    setOverride(3, red);
    const SubtitleGroup before = stored();
    const int writes = writesDuring([&] {
        select({3});
        select({3, 4});
        model->setScope(Scope::group);
        model->setScope(Scope::selection);
        state->clearSubtitleEventSelection();
        model->show();
    });
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(model->textColorDraft(), before.defaultStyle.textColor.hex.value_or(QStringLiteral("#FFFFFF")));
}

// Typing "ff0000aa" one character at a time writes only when the text forms a complete colour. At
// six characters "#FF0000" is written and the draft is normalised, so the next keystrokes extend
// "#FF0000": "#FF0000a" is invalid and writes nothing, and "#FF0000aa" writes once more.
TEST_F(InspectorTest, ATypedColourAppliesOnceWhenCompleteAndValid) {
    QList<int> writes;
    QString typed;
    for (const QChar c : QStringLiteral("ff0000aa")) {
        typed += c;
        writes << writesDuring([&] { model->draftChanged(Color::text, typed); });
        if (typed.size() == 6) {
            EXPECT_EQ(stored().defaultStyle.textColor, CaptionColor::fromHex(QStringLiteral("#FF0000")));
            EXPECT_EQ(model->textColorDraft(), QStringLiteral("#FF0000"));
            typed = model->textColorDraft(); // the field now reads the normalised text
        }
    }
    EXPECT_EQ(writes, (QList<int>{0, 0, 0, 0, 0, 1, 0, 1}));
    EXPECT_EQ(stored().defaultStyle.textColor, CaptionColor::fromHex(QStringLiteral("#FF0000AA")));

    // Submitting a text that is no colour changes nothing and puts the shown colour back.
    model->draftChanged(Color::text, QStringLiteral("abc"));
    EXPECT_EQ(writesDuring([&] { model->draftSubmitted(Color::text); }), 0);
    EXPECT_EQ(model->textColorDraft(), QStringLiteral("#FF0000AA"));
    EXPECT_FALSE(model->isEditingTextColor());
}

// A valid colour has surrounding whitespace trimmed, at most one leading '#', and exactly six or
// eight hex digits, which come back upper-cased with a '#'; three-digit shorthand, an empty text
// and non-hex digits give no value.
TEST_F(InspectorTest, NormalisedHexColours) {
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"ff0000", QStringLiteral("#FF0000")},   {" #a1b2c3 \n", QStringLiteral("#A1B2C3")},
        {"#11223344", QStringLiteral("#11223344")}, {"##FF0000", std::nullopt},
        {"FF000", std::nullopt},                {"FF00000", std::nullopt},
        {"GG0000", std::nullopt},               {"", std::nullopt},
        {"#fff", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Model::normalizedHexColor(QString::fromLatin1(text)), expected) << text;
}

// Switching the background on with an invalid draft such as "nope" applies black and resets the
// draft to "#000000".
TEST_F(InspectorTest, TheBackgroundSwitchAppliesTheDraftOrBlack) {
    model->draftChanged(Color::background, QStringLiteral("nope"));
    model->setBackgroundEnabled(true);
    EXPECT_EQ(model->backgroundColorDraft(), QStringLiteral("#000000"));
    EXPECT_EQ(stored().defaultStyle.backgroundColor, CaptionColor::fromHex(QStringLiteral("#000000")));

    // Group scope: the look is synced after turning off, so turning on again gives black.
    model->draftChanged(Color::background, QStringLiteral("#336699"));
    model->draftSubmitted(Color::background);
    // In group scope, turning the background off stores "none"; the resync then drafts "#000000",
    // so turning it on again applies black rather than #336699.
    model->setBackgroundEnabled(false);
    model->setBackgroundEnabled(true);
    EXPECT_EQ(stored().defaultStyle.backgroundColor, CaptionColor::fromHex(QStringLiteral("#000000")));

    // Selection scope: nothing syncs in between, so the previous colour comes back.
    select({1});
    // In selection scope a complete draft is applied at once, and turning the background off
    // stores an explicit "none" override rather than inheriting; the draft is not resynced, so
    // turning it on again restores #336699.
    model->draftChanged(Color::background, QStringLiteral("#336699"));
    model->setBackgroundEnabled(false);
    EXPECT_EQ(storedEvent(1).appearanceOverride->backgroundColor,
              CaptionFieldOverride<CaptionColor>::set(CaptionColor::none()));
    model->setBackgroundEnabled(true);
    EXPECT_EQ(storedEvent(1).appearanceOverride->backgroundColor,
              CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex(QStringLiteral("#336699"))));
}

// Each edit writes the store once, however many events are selected. Turning the shadow off stores
// a remove() override, not an inherit, and the group's default look is never touched.
TEST_F(InspectorTest, SelectionEditsTouchOnlyTheSelectedOverrides) {
    const CaptionAppearance groupLook = stored().defaultStyle;
    select({2, 3});
    EXPECT_EQ(writesDuring([&] { model->setShadowEnabled(false); }), 1);
    EXPECT_EQ(writesDuring([&] { model->setOutlineEnabled(true); }), 1);
    EXPECT_EQ(writesDuring([&] { model->applyAlignment(CaptionAlignment::leading); }), 1);
    for (int i : {2, 3}) {
        const auto& o = *storedEvent(i).appearanceOverride;
        EXPECT_EQ(o.shadow, CaptionFieldOverride<CaptionShadow>::remove());
        EXPECT_EQ(o.outline, CaptionFieldOverride<CaptionOutline>::set(Model::switchedOnOutline()));
        EXPECT_EQ(o.alignment, CaptionFieldOverride<CaptionAlignment>::set(CaptionAlignment::leading));
    }
    EXPECT_FALSE(storedEvent(1).appearanceOverride.has_value());
    EXPECT_EQ(stored().defaultStyle, groupLook);
    EXPECT_EQ(model->selectionOverrideStatus(), QStringLiteral("Personalizado"));
}

// Once the only overridden field inherits again, the override is dropped altogether rather than
// kept empty, and the status reads as inherited; the same holds for a colour field, whose draft
// returns to the group's colour.
TEST_F(InspectorTest, InheritingTheOnlyOverriddenFieldDropsTheOverride) {
    select({1});
    model->applyFontFamily(QStringLiteral("Montserrat"));
    ASSERT_TRUE(storedEvent(1).appearanceOverride.has_value());
    model->inheritFontFamily();
    EXPECT_FALSE(storedEvent(1).appearanceOverride.has_value());
    EXPECT_EQ(model->selectionOverrideStatus(), QStringLiteral("Herdado do grupo"));

    model->draftChanged(Color::text, QStringLiteral("#00FF00"));
    EXPECT_TRUE(storedEvent(1).appearanceOverride.has_value());
    model->inheritColorField(Color::text);
    EXPECT_FALSE(storedEvent(1).appearanceOverride.has_value());
    EXPECT_EQ(model->textColorDraft(), stored().defaultStyle.textColor.hex.value_or(QStringLiteral("#FFFFFF")));
}

TEST_F(InspectorTest, MixedValuesReadMistoAndSlidersClamp) {
    CaptionAppearanceOverride small, large;
    small.fontScale = CaptionFieldOverride<double>::set(0.03);
    large.fontScale = CaptionFieldOverride<double>::set(0.04);
    setOverride(1, small);
    setOverride(2, large);
    // Different values read "Misto"; the value used is that of event 1, the first in group order,
    // even though event 2 was selected first.
    select({2, 1});
    EXPECT_EQ(model->valueText(Field::fontScale), QStringLiteral("Misto"));
    EXPECT_DOUBLE_EQ(Model::valueOf(model->displayedAppearance(), Field::fontScale), 0.03);
    model->setClampedValue(0.9, Field::fontScale);
    EXPECT_EQ(model->valueText(Field::fontScale), QStringLiteral("120"));
    EXPECT_EQ(writesDuring([&] { model->setClampedValue(std::nan(""), Field::positionX); }), 0);
    model->setClampedValue(-1, Field::fontScale);
    EXPECT_EQ(model->valueText(Field::fontScale), QStringLiteral("5"));

    state->clearSubtitleEventSelection();
    model->setClampedValue(0.03, Field::fontScale);
    EXPECT_EQ(model->valueText(Field::fontScale), QStringLiteral("30"));
    model->setClampedValue(0.05, Field::maxWidth);
    EXPECT_DOUBLE_EQ(stored().defaultStyle.maxWidth, 0.1);
    EXPECT_TRUE(model->valueText(Field::maxWidth).startsWith(QStringLiteral("10")));

    // Font families that differ in case are different.
    CaptionAppearanceOverride lower, upper;
    lower.fontFamily = CaptionFieldOverride<QString>::set(QStringLiteral("montserrat"));
    upper.fontFamily = CaptionFieldOverride<QString>::set(QStringLiteral("Montserrat"));
    setOverride(5, lower);
    setOverride(6, upper);
    select({5, 6});
    EXPECT_FALSE(model->commonFontFamily().has_value());
    EXPECT_EQ(model->fontFieldPlaceholder(), QStringLiteral("Misto"));
    EXPECT_EQ(model->fontFieldText(), QStringLiteral("montserrat"));
}

// What the inspector shows of a long selection is worked out once per change: every kind of store
// change (the group's look, one event's override, the selection, another group) must show at once.
TEST_F(InspectorTest, ReadsOfALongSelectionFollowEveryStoreChange) {
    // With 2000 selected events, the header's number is formatted the way the interface writes
    // numbers, so the expectation does not depend on the locale's grouping separator.
    group = makeGroup(QStringLiteral("Filme"), 2000);
    state->addSubtitleGroup(group);
    state->selectAllSubtitleEvents();
    EXPECT_EQ(model->scope(), Scope::selection);
    const QString all = localizedFormat(QStringLiteral("%lld"), {qlonglong(2000)}); // as the interface writes numbers
    EXPECT_EQ(model->headerTitle(), all + QStringLiteral(" legendas"));
    EXPECT_EQ(model->valueText(Field::fontScale), QStringLiteral("30"));
    EXPECT_EQ(model->selectionOverrideStatus(), QStringLiteral("Herdado do grupo"));

    // The group's look reaches every event without an override of its own.
    CaptionAppearance look = stored().defaultStyle;
    // Events without an override follow the new group look: 0.05 reads "50".
    look.fontScale = 0.05;
    look.fontFamily = QStringLiteral("Georgia");
    state->setActiveGroupDefaultStyle(look);
    EXPECT_EQ(model->valueText(Field::fontScale), QStringLiteral("50"));
    EXPECT_EQ(model->commonFontFamily(), QStringLiteral("Georgia"));

    // One event in the middle, changed behind the selection's back.
    CaptionAppearanceOverride bigger;
    bigger.fontScale = CaptionFieldOverride<double>::set(0.07);
    // Only fontScale becomes mixed; positionX, which no event overrides, still reads the group's
    // "50%".
    setOverride(1500, bigger);
    EXPECT_EQ(model->valueText(Field::fontScale), QStringLiteral("Misto"));
    EXPECT_EQ(model->valueText(Field::positionX), QStringLiteral("50%"));
    EXPECT_EQ(model->selectionOverrideStatus(), QStringLiteral("Personalizado"));
    EXPECT_EQ(model->customizedCountText(), QStringLiteral("1 de %1 personalizadas").arg(all));

    // The same override value on events around one without any, each event holding its own copy.
    setOverride(1500, CaptionAppearanceOverride{});
    setOverride(10, bigger);
    setOverride(12, bigger);
    EXPECT_EQ(model->valueText(Field::fontScale), QStringLiteral("Misto"));
    state->selectSubtitleEvent(group.document.events.at(10).id, false, false);
    state->selectSubtitleEvent(group.document.events.at(12).id, true, false);
    EXPECT_EQ(model->headerTitle(), QStringLiteral("2 legendas"));
    // Equal values held in separate overrides read as one value, not as mixed.
    EXPECT_EQ(model->valueText(Field::fontScale), QStringLiteral("70"));
    state->selectSubtitleEvent(group.document.events.at(11).id, true, false);
    // Event 11 inherits 0.05, so the three are mixed, and the value used is event 10's, the first
    // in group order.
    EXPECT_EQ(model->valueText(Field::fontScale), QStringLiteral("Misto"));
    EXPECT_DOUBLE_EQ(Model::valueOf(model->displayedAppearance(), Field::fontScale), 0.07);
    // Selecting an already-selected event with extend on removes it, so event 11 becomes the first
    // in group order and its 0.05 is used.
    state->selectSubtitleEvent(group.document.events.at(10).id, true, false);
    EXPECT_DOUBLE_EQ(Model::valueOf(model->displayedAppearance(), Field::fontScale), 0.05);
    state->selectSubtitleEvent(group.document.events.at(11).id, true, false);
    // Only event 12 is left selected, and it is titled "Legenda 13".
    EXPECT_EQ(model->headerTitle(), QStringLiteral("Legenda 13"));
    EXPECT_EQ(model->valueText(Field::fontScale), QStringLiteral("70"));

    // An edit through the inspector reaches its own reads.
    model->setClampedValue(0.02, Field::fontScale);
    EXPECT_EQ(model->valueText(Field::fontScale), QStringLiteral("20"));

    // Back on the first group: its own events and selection.
    state->setActiveSubtitleSelection(SubtitleGroupSelection::userGroup(state->subtitleGroups().first().id));
    EXPECT_EQ(model->customizedCountText(), QStringLiteral("0 de 12 personalizadas"));
    EXPECT_FALSE(model->showsScopePicker());
}

// A template is marked when its family matches the look's, ignoring case ("helvetica" marks
// "Helvetica") and ignoring other fields such as fontScale; applying a family changes only
// fontFamily.
TEST_F(InspectorTest, TemplatesMarkByFontFamilyAndApplyOnlyTheFont) {
    CaptionAppearance look = stored().defaultStyle;
    look.fontFamily = QStringLiteral("helvetica");
    look.fontScale = 0.07;
    state->setActiveGroupDefaultStyle(look);
    QStringList marked;
    for (const SubtitleTemplate& t : model->templates())
        if (model->isTemplateSelected(t)) marked << t.name;
    EXPECT_EQ(marked, QStringList{QStringLiteral("Helvetica")});

    const SubtitleTemplate& vcr = SubtitleTemplate::builtInTemplates().at(1);
    const CaptionAppearance before = stored().defaultStyle;
    model->applyFontFamily(vcr.appearance.fontFamily);
    CaptionAppearance expected = before;
    expected.fontFamily = vcr.appearance.fontFamily;
    EXPECT_EQ(stored().defaultStyle, expected);

    look.fontFamily = QStringLiteral("Nenhuma Fonte");
    state->setActiveGroupDefaultStyle(look);
    // A family that no template uses marks none of them.
    for (const SubtitleTemplate& t : model->templates()) EXPECT_FALSE(model->isTemplateSelected(t));
}

// The inspector shows looks, counts and the selection's place in the group: it is told of a change
// when one of those can differ, not when an event's text or times are edited, nor another group's events.
TEST_F(InspectorTest, ItFollowsLooksAndPlacesNotTextsTimesOrOtherGroups) {
    // Cases run in order against the same state, so each one starts from where the one before it
    // left off.
    SubtitleGroup other = makeGroup(QStringLiteral("Outro"), 2);
    state->upsertSubtitleGroup(other);
    select({4});
    ASSERT_EQ(model->headerTitle(), QStringLiteral("Legenda 5"));
    CaptionAppearanceOverride big;
    big.fontScale = CaptionFieldOverride<double>::set(0.05);
    // told is how many times the model's changed signal is expected to fire; title and customised
    // are the reads expected afterwards.
    struct Case {
        const char* name;
        std::function<void()> edit;
        int told;
        QString title;
        int customised;
    };
    // Copies the stored event, changes it and writes it back through updateSubtitleEvent for this
    // group.
    const auto edited = [&](int index, const std::function<void(SubtitleEvent&)>& change) {
        SubtitleEvent e = storedEvent(index);
        change(e);
        state->updateSubtitleEvent(group.id, e);
    };
    // Edits to text or times, and edits to another group's events, must not notify the model; a
    // change of look must. Removing event 0, which had no override, moves the selected event to
    // "Legenda 4" and leaves the count at 1.
    const QList<Case> cases = {
        {"the selected event's text", [&] { edited(4, [](SubtitleEvent& e) { e.text = SubtitleText::plain("novo"); }); },
         0, QStringLiteral("Legenda 5"), 0},
        {"another event's times", [&] { edited(2, [](SubtitleEvent& e) { e.end = Duration::fromMilliseconds(2950); }); },
         0, QStringLiteral("Legenda 5"), 0},
        {"an event of another group",
         [&] {
             SubtitleEvent e = other.document.events.first();
             e.appearanceOverride = big;
             state->updateSubtitleEvent(other.id, e);
         },
         0, QStringLiteral("Legenda 5"), 0},
        {"the selected event's look", [&] { edited(4, [&](SubtitleEvent& e) { e.appearanceOverride = big; }); },
         1, QStringLiteral("Legenda 5"), 1},
        {"an event before the selected one removed", [&] { state->removeSubtitleEvents(group.id, {id(0)}); },
         1, QStringLiteral("Legenda 4"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy told(model.get(), &Model::changed);
        c.edit();
        EXPECT_EQ(told.count(), c.told);
        EXPECT_EQ(model->headerTitle(), c.title);
        EXPECT_EQ(model->customizedEventCount(), c.customised);
    }
    EXPECT_DOUBLE_EQ(model->displayedAppearance().fontScale, 0.05);
}

// The embedded group becomes the active one, as the assertion checks; edits made through the
// inspector must then leave it exactly as it was.
TEST_F(InspectorTest, AnEmbeddedGroupIsReadOnly) {
    SubtitleGroup embedded = makeGroup(QStringLiteral("Embutida"), 3, SubtitleGroupOrigin::embedded(2));
    state->addSubtitleGroup(embedded);
    ASSERT_TRUE(state->activeSubtitleGroup().has_value());
    EXPECT_TRUE(model->isReadOnly());
    const SubtitleGroup before = *state->activeSubtitleGroup();
    model->applyFontFamily(QStringLiteral("Montserrat"));
    model->setClampedValue(0.5, Field::positionX);
    EXPECT_EQ(*state->activeSubtitleGroup(), before);
}

// The language setting is shared across tests, so it is restored at the end; EXPECT failures do
// not stop the test, so the restore still runs.
TEST_F(InspectorTest, TextsHaveTheirEnglishWording) {
    const AppLanguagePreference before = GeneralState::shared().appLanguage();
    GeneralState::shared().setAppLanguage(AppLanguagePreference::en);
    EXPECT_EQ(model->headerTitle(), QStringLiteral("Group \u201CDiálogos\u201D"));
    EXPECT_EQ(model->customizedCountText(), QStringLiteral("0 of 12 customized"));
    EXPECT_EQ(model->selectionOverrideStatus(), QStringLiteral("Inherited from group"));
    GeneralState::shared().setAppLanguage(before);
}

// With the only group removed there is no active group: the title falls back, the default
// appearance is shown, the count is 0, reads show "Misto", and edits write nothing.
TEST_F(InspectorTest, NoActiveGroupFallsBack) {
    state->removeSubtitleGroup(group.id);
    EXPECT_FALSE(model->activeGroup().has_value());
    EXPECT_EQ(model->headerTitle(), QStringLiteral("Estilo de legendas"));
    EXPECT_EQ(model->displayedAppearance(), CaptionAppearance::defaultAppearance());
    EXPECT_EQ(model->customizedEventCount(), 0);
    EXPECT_EQ(model->valueText(Field::positionY), QStringLiteral("Misto"));
    EXPECT_EQ(writesDuring([&] { model->setClampedValue(0.5, Field::positionY); }), 0);
}

} // namespace
} // namespace norvelin::test
