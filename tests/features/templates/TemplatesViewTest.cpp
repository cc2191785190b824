// The inspector's widgets over a private store: which rows and buttons show in each scope, the sliders'
// ranges, "Misto", the template cards, the read-only group, and that only the user's input edits.
#include "app/ShellFakes.h"

#include "app/Dialogs.h"
#include "features/templates/TemplatePreviewBoxView.h"
#include "features/templates/TemplatesView.h"
#include "foundation/AppInfo.h"
#include "foundation/FontLoader.h"
#include "foundation/Theme.h"
#include "model/CaptionAppearanceOverride.h"
#include "state/GlobalAppState.h"
#include "ui/AppButton.h"
#include "ui/AppearanceController.h"
#include "ui/LayoutScaffolds.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace norvelin::test {
namespace {

using Field = TemplatesInspectorModel::NumericField;

// Each test gets a temporary folder, a fresh state whose session store lives in that folder, a
// manual group of four events and a shown inspector. The view's template lambda reads `offered`
// each time the view calls it, so a test that replaces the list builds a new view with makeView.
class TemplatesViewTest : public ::testing::Test {
protected:
    // Declared first, so it exists before `state` asks it for the store's path.
    QTemporaryDir dir;
    std::unique_ptr<GlobalAppState> state =
        std::make_unique<GlobalAppState>(ProjectSessionStore{dir.filePath(QStringLiteral("data/sessions.json"))});
    SubtitleGroup group;
    QList<SubtitleTemplate> offered = SubtitleTemplate::builtInTemplates();
    ScriptedDialogs dialogs;
    // Declared last, so the view is destroyed before the dialogs and state it refers to.
    std::unique_ptr<TemplatesView> view;

    // The group is added before the view is built, and stored() dereferences the active group
    // without a check, so every test that reads stored() relies on this group being the active
    // one.
    void SetUp() override {
        VideoMetadata video;
        video.url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("v.mp4")));
        video.fileName = QStringLiteral("v.mp4");
        video.width = 1920;
        video.height = 1080;
        state->setImportedVideo(video);
        group = makeGroup(SubtitleGroupOrigin::manual());
        state->addSubtitleGroup(group);
        view = makeView();
    }
    std::unique_ptr<TemplatesView> makeView() {
        auto v = std::make_unique<TemplatesView>(*state, [this] { return offered; }, dialogs);
        // isVisible() is false for any widget whose window was never shown, so each view is shown
        // before tests check row visibility.
        v->resize(340, 900);
        v->show();
        return v;
    }
    // Four events at 0, 1, 2 and 3 s, each 900 ms long, with texts "e0" to "e3". A new uuid on
    // every call lets a second group be added next to the first.
    static SubtitleGroup makeGroup(SubtitleGroupOrigin origin) {
        SubtitleGroup g;
        g.id = QUuid::createUuid();
        g.name = QStringLiteral("Grupo A");
        g.origin = origin;
        for (int i = 0; i < 4; ++i) {
            SubtitleEvent e;
            e.start = Duration::fromMilliseconds(i * 1000);
            e.end = Duration::fromMilliseconds(i * 1000 + 900);
            e.text = SubtitleText::plain(QStringLiteral("e%1").arg(i));
            g.document.events << e;
        }
        return g;
    }
    // Returns a copy, so a test compares snapshots taken before and after an edit.
    SubtitleGroup stored() const { return *state->activeSubtitleGroup(); }
    // Reads ids from the fixture's own copy of the group, not from the store.
    QUuid id(int i) const { return group.document.events.at(i).id; }
};

// With no event selected, only the group's style is edited: no scope picker, no inherit buttons,
// and "apply to all" is shown. Selecting one event switches to selection scope. Inherit buttons 0
// and 1 appear at once, and button 2 appears only with the background colour row.
TEST_F(TemplatesViewTest, InheritButtonsAndSelectionRowShowOnlyInSelectionScope) {
    EXPECT_FALSE(view->scopePicker()->isVisible());
    EXPECT_TRUE(view->applyAllButton()->isVisible());
    EXPECT_FALSE(view->selectionRow()->isVisible());
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(view->inheritButton(row)->isVisible());

    state->selectSubtitleEvent(id(1), false, false);
    EXPECT_TRUE(view->scopePicker()->isVisible());
    EXPECT_TRUE(view->selectionScopeButton()->isChecked());
    EXPECT_TRUE(view->selectionRow()->isVisible());
    EXPECT_FALSE(view->applyAllButton()->isVisible());
    EXPECT_TRUE(view->inheritButton(0)->isVisible());
    EXPECT_TRUE(view->inheritButton(1)->isVisible());
    // The background colour row (and its button) shows only while the background is on.
    EXPECT_FALSE(view->backgroundColorRow()->isVisible());
    // A click 6 px from the switch's left edge, at half its height, turns the background on.
    QTest::mouseClick(view->backgroundSwitch(), Qt::LeftButton, {}, QPoint(6, view->backgroundSwitch()->height() / 2));
    EXPECT_TRUE(view->backgroundColorRow()->isVisible());
    EXPECT_TRUE(view->inheritButton(2)->isVisible());
    EXPECT_EQ(view->inheritButton(0)->toolTip(), QStringLiteral("Herdar do grupo"));
    EXPECT_EQ(view->inheritButton(0)->accessibleName(), QStringLiteral("Herdar Fonte do grupo"));

    // The selection still exists, so the picker stays visible while group scope hides the inherit
    // buttons.
    QTest::mouseClick(view->groupScopeButton(), Qt::LeftButton);
    EXPECT_EQ(view->model().scope(), TemplatesInspectorModel::InspectorScope::group);
    EXPECT_TRUE(view->scopePicker()->isVisible());
    EXPECT_FALSE(view->inheritButton(0)->isVisible());
}

// Each case pairs a slider position with the stored value. The track reads position/1000, so 30
// gives 0.03 and 500 gives 0.5. Positions past a field's range are clamped: fontScale 1000 stores
// 0.12 and 0 stores 0.005, and maxWidth 0 stores 0.1.
TEST_F(TemplatesViewTest, SlidersSpanTheTrackAndClampToTheFieldRange) {
    struct Case {
        Field field;
        int position;
        double stored;
    };
    for (const Case c : {Case{Field::fontScale, 1000, 0.12}, Case{Field::fontScale, 0, 0.005},
                         Case{Field::fontScale, 30, 0.03}, Case{Field::maxWidth, 0, 0.1}, Case{Field::maxWidth, 500, 0.5},
                         Case{Field::positionX, 1000, 1.0}, Case{Field::positionY, 0, 0.0}}) {
        SCOPED_TRACE(testing::Message() << int(c.field) << " at " << c.position);
        view->slider(c.field)->setValue(c.position);
        // With nothing selected, the slider writes the group's default style, so that is where the
        // value is read.
        EXPECT_DOUBLE_EQ(TemplatesInspectorModel::valueOf(stored().defaultStyle, c.field), c.stored);
    }
    view->slider(Field::fontScale)->setValue(1000);
    EXPECT_EQ(view->sliderValue(Field::fontScale)->text(), QStringLiteral("120"));
    // The slider is set to 1000, yet after clamping it reads back 120, which is the stored 0.12 on
    // the 0–1000 track.
    EXPECT_EQ(view->slider(Field::fontScale)->value(), 120); // the thumb shows the stored size
}

// Event 0 sets fontScale 0.03 and a font family, while event 1 sets only fontScale 0.04. Selecting
// both must therefore report mixed values instead of either event's own.
TEST_F(TemplatesViewTest, MixedSelectionsReadMisto) {
    SubtitleGroup g = stored();
    CaptionAppearanceOverride a, b;
    a.fontScale = CaptionFieldOverride<double>::set(0.03);
    a.fontFamily = CaptionFieldOverride<QString>::set(QStringLiteral("Montserrat"));
    b.fontScale = CaptionFieldOverride<double>::set(0.04);
    g.document.events[0].appearanceOverride = a;
    g.document.events[1].appearanceOverride = b;
    state->upsertSubtitleGroup(g);
    state->selectSubtitleEvent(id(0), false, false);
    // The first call replaces the selection; this one passes true so that event 1 joins event 0.
    state->selectSubtitleEvent(id(1), true, false);
    EXPECT_EQ(view->sliderValue(Field::fontScale)->text(), QStringLiteral("Misto"));
    EXPECT_EQ(view->slider(Field::fontScale)->accessibleDescription(), QStringLiteral("Misto"));
    // Even when mixed, the thumb rests at 30, which is event 0's 0.03 on the 0–1000 track.
    EXPECT_EQ(view->slider(Field::fontScale)->value(), 30);
    EXPECT_EQ(view->fontField()->placeholderText(), QStringLiteral("Misto"));
    EXPECT_EQ(view->fontField()->text(), QStringLiteral("Montserrat"));
}

TEST_F(TemplatesViewTest, ProgrammaticChangesNeverWriteAndTypedColoursDo) {
    SubtitleGroup g = stored();
    CaptionAppearanceOverride red;
    red.textColor = CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex(QStringLiteral("#FF0000")));
    g.document.events[2].appearanceOverride = red;
    state->upsertSubtitleGroup(g);
    const SubtitleGroup before = stored();
    // The spy is created after the upsert, so the fixture's own write is not counted.
    QSignalSpy writes(state.get(), &GlobalAppState::subtitleGroupsChanged);
    // Selecting, extending, clearing and reselecting all refill the fields from the model. None of
    // these steps may write back.
    state->selectSubtitleEvent(id(2), false, false);
    state->selectSubtitleEvent(id(3), true, false);
    state->clearSubtitleEventSelection();
    state->selectSubtitleEvent(id(2), false, false);
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(view->textColorField()->text(), QStringLiteral("#FF0000"));

    // The user's typing: invalid text is marked and changes nothing; a full colour applies.
    view->textColorField()->setFocus();
    // selectAll makes the typed text replace "#FF0000" instead of appending to it.
    view->textColorField()->selectAll();
    QTest::keyClicks(view->textColorField(), QStringLiteral("12"));
    EXPECT_TRUE(view->textColorField()->property("invalid").toBool());
    EXPECT_EQ(writes.count(), 0);
    // The field now holds "12ab5f", a full colour, so it is stored as #12AB5F.
    QTest::keyClicks(view->textColorField(), QStringLiteral("ab5f"));
    EXPECT_FALSE(view->textColorField()->property("invalid").toBool());
    EXPECT_EQ(stored().document.events[2].appearanceOverride->textColor,
              CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex(QStringLiteral("#12AB5F"))));
    // Event 3 was deselected before typing, so only event 2 receives the colour.
    EXPECT_FALSE(stored().document.events[3].appearanceOverride.has_value());
}

// Three cards are offered, so the grid has two columns and the third card starts row 1 at column
// 0.
TEST_F(TemplatesViewTest, CardsSitInTwoColumnsMarkTheShownFontAndApplyIt) {
    offered = SubtitleTemplate::builtInTemplates().mid(0, 3);
    auto three = makeView();
    ASSERT_EQ(three->cards().size(), 3);
    auto* layout = static_cast<QGridLayout*>(three->grid()->layout());
    int row = -1, column = -1, span = 0;
    // Both span outputs go into the same throwaway variable; only row and column are checked.
    layout->getItemPosition(layout->indexOf(three->cards()[2]), &row, &column, &span, &span);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 0);

    CaptionAppearance look = stored().defaultStyle;
    // The family is set in lower case, yet exactly one card is marked: the third one, whose name
    // reads "Helvetica".
    look.fontFamily = QStringLiteral("helvetica");
    state->setActiveGroupDefaultStyle(look);
    QStringList marked;
    for (TemplatePreviewBoxView* card : three->cards())
        if (card->isSelected()) marked << card->nameLabel()->text();
    EXPECT_EQ(marked, QStringList{QStringLiteral("Helvetica")});
    EXPECT_TRUE(three->cards()[2]->isOutlined());

    // A click on a card's name applies its font and nothing else.
    QTest::mouseClick(three->cards()[0]->nameLabel(), Qt::LeftButton);
    // The expectation is the earlier look with only the font family swapped, passed through
    // sanitized() before comparing.
    CaptionAppearance expected = look;
    expected.fontFamily = SubtitleTemplate::builtInTemplates()[0].appearance.fontFamily;
    EXPECT_EQ(stored().defaultStyle, expected.sanitized(CaptionAppearance::defaultAppearance()));
    EXPECT_TRUE(three->cards()[0]->isSelected());
    EXPECT_FALSE(three->cards()[2]->isSelected());
    // A click on the preview box applies the template's font just as a click on the name does.
    QTest::mouseClick(three->cards()[1]->previewBox(), Qt::LeftButton);
    EXPECT_EQ(stored().defaultStyle.fontFamily, SubtitleTemplate::builtInTemplates()[1].appearance.fontFamily);

    // The pointer over an unmarked card's box outlines it until it leaves.
    TemplatePreviewBoxView* other = three->cards()[2];
    ASSERT_FALSE(other->isSelected());
    // Local, scene and global positions all point inside the box. Sending the event directly needs
    // no real pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(other->previewBox(), &enter);
    EXPECT_TRUE(other->isOutlined());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(other->previewBox(), &leave);
    EXPECT_FALSE(other->isOutlined());
}

TEST_F(TemplatesViewTest, AnEmbeddedGroupIsShownReadOnly) {
    // The test expects the newly added embedded group to be the one the inspector shows.
    state->addSubtitleGroup(makeGroup(SubtitleGroupOrigin::embedded(3)));
    EXPECT_TRUE(view->readOnlyNotice()->isVisible());
    EXPECT_FALSE(view->grid()->isEnabled());
    EXPECT_FALSE(view->fields()->isEnabled());
    EXPECT_FALSE(view->applyAllButton()->isEnabled());
}

// The button stays off until some event carries its own override. One override out of four events
// turns it on and sets the count to "1 de 4".
TEST_F(TemplatesViewTest, ApplyToAllAsksFirstAndIsOffWithNothingCustomised) {
    EXPECT_FALSE(view->applyAllButton()->isEnabled());
    SubtitleGroup g = stored();
    CaptionAppearanceOverride o;
    o.positionY = CaptionFieldOverride<double>::set(0.1);
    g.document.events[1].appearanceOverride = o;
    state->upsertSubtitleGroup(g);
    EXPECT_TRUE(view->applyAllButton()->isEnabled());
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("1 de 4 personalizadas"));

    // The shell's alert: the question as its text, the destructive answer first, Cancel as the way out.
    dialogs.alertAnswers = {1, -1, 0}; // "Cancelar", closed without an answer, "Aplicar"
    QTest::mouseClick(view->applyAllButton(), Qt::LeftButton);
    ASSERT_EQ(dialogs.alerts.size(), 1);
    const AlertRequest& asked = dialogs.alerts.constFirst();
    EXPECT_EQ(asked.title, QStringLiteral("Aplicar estilo do grupo a todas?"));
    EXPECT_EQ(asked.message, QStringLiteral("Todas as personalizações por legenda serão removidas."));
    ASSERT_EQ(asked.buttons.size(), 2);
    EXPECT_EQ(asked.buttons[0].text, QStringLiteral("Aplicar"));
    EXPECT_EQ(asked.buttons[0].role, AlertButtonRole::destructive);
    EXPECT_EQ(asked.buttons[1].text, QStringLiteral("Cancelar"));
    EXPECT_EQ(asked.buttons[1].role, AlertButtonRole::cancel);
    EXPECT_TRUE(stored().document.events[1].appearanceOverride.has_value());
    QTest::mouseClick(view->applyAllButton(), Qt::LeftButton);
    EXPECT_TRUE(stored().document.events[1].appearanceOverride.has_value());
    QTest::mouseClick(view->applyAllButton(), Qt::LeftButton);
    // Every click asks again, so three clicks give three alerts.
    EXPECT_EQ(dialogs.alerts.size(), 3);
    EXPECT_FALSE(stored().document.events[1].appearanceOverride.has_value());
    // Once no event is customised, the button turns off again.
    EXPECT_FALSE(view->applyAllButton()->isEnabled());
}

// The real alert, answered with Return as it opens: Cancel is the default, so every caption keeps its
// own look; the window names the app and the question is the alert's text.
TEST_F(TemplatesViewTest, ReturnOnTheApplyToAllAlertKeepsEveryCaptionsLook) {
    // A real QMessageBox runs its own modal loop inside the click. The answer therefore comes from
    // a timer that polls every 20 ms for the active modal widget.
    QtDialogs real;
    view = std::make_unique<TemplatesView>(*state, [this] { return offered; }, real);
    view->resize(340, 900);
    view->show();
    SubtitleGroup g = stored();
    CaptionAppearanceOverride o;
    o.positionY = CaptionFieldOverride<double>::set(0.1);
    g.document.events[1].appearanceOverride = o;
    state->upsertSubtitleGroup(g);
    ASSERT_TRUE(view->applyAllButton()->isEnabled());

    QString windowTitle, text, defaultButton, destructiveButton;
    bool answered = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The flag lets the timer press Return only once, even if the box is still open on a later
        // tick.
        if (!box || answered) return;
        answered = true;
        windowTitle = box->windowTitle();
        text = box->text();
        if (box->defaultButton()) defaultButton = box->defaultButton()->text();
        // The destructive button is found by its object name.
        if (auto* d = box->findChild<QPushButton*>(QStringLiteral("destructiveButton"))) destructiveButton = d->text();
        // Return goes where the alert left the focus, as a person's key press does.
        QWidget* target = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(target, Qt::Key_Return);
    });
    poll.start();
    // This returns only after the modal box closes, so the captured values are ready on the next
    // lines.
    QTest::mouseClick(view->applyAllButton(), Qt::LeftButton);
    poll.stop();
    ASSERT_TRUE(answered) << "no alert opened";
    EXPECT_EQ(windowTitle, AppInfo::displayName());
    EXPECT_EQ(text, QStringLiteral("Aplicar estilo do grupo a todas?"));
    EXPECT_EQ(defaultButton, QStringLiteral("Cancelar"));
    EXPECT_EQ(destructiveButton, QStringLiteral("Aplicar"));
    EXPECT_TRUE(stored().document.events[1].appearanceOverride.has_value()) << "Return removed the captions' own looks";
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("1 de 4 personalizadas"));
    // Without this, the fixture would destroy the view at teardown, after `real` has gone out of
    // scope.
    view.reset(); // it holds the dialogs of this test
}

TEST_F(TemplatesViewTest, NoGroupShowsTheEmptyState) {
    // Removing the only group leaves no active group. This test never calls stored(), which would
    // dereference one.
    state->removeSubtitleGroup(group.id);
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->editor()->isVisible());
}

// The sum of the absolute red, green and blue differences, from 0 to 765, with alpha ignored. For
// example, black against white gives 255 × 3 = 765.
int colourDistance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The chosen half of "Grupo | Seleção" is the one filled with the accent (as a selected row is), in
// both appearances; an invalid colour field is outlined in the danger colour on the field's rounded
// frame, its corners left round.
TEST_F(TemplatesViewTest, ChosenScopeIsFilledWithTheAccentAndAnInvalidColourKeepsRoundCorners) {
    // Each appearance is applied before a new view is built. The selection left by the previous
    // pass is cleared, so selecting event 1 is again a change.
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        AppearanceController::apply(appearance);
        state->clearSubtitleEventSelection();
        view = makeView();
        // Grabbing pixels and moving focus by clicks need the window to be active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), kPatientMs)) << "the inspector's window never became active";
        state->selectSubtitleEvent(id(1), false, false);
        QApplication::processEvents();
        ASSERT_TRUE(view->scopePicker()->isVisible());
        const auto fillOf = [](QWidget* segment) {
            // Samples the middle of the segment's second pixel row, inside its fill.
            return segment->grab().toImage().pixelColor(segment->width() / 2, 1);
        };
        struct Step {
            QPushButton* click; // nothing: as the selection left it
            QPushButton* chosen;
            QPushButton* other;
        };
        // Three steps: the scope as the selection left it, then a click on "Grupo", then a click
        // back on "Seleção". Each step swaps which half must be accent-filled.
        for (const Step& step : {Step{nullptr, view->selectionScopeButton(), view->groupScopeButton()},
                                 Step{view->groupScopeButton(), view->groupScopeButton(), view->selectionScopeButton()},
                                 Step{view->selectionScopeButton(), view->selectionScopeButton(), view->groupScopeButton()}}) {
            if (step.click) QTest::mouseClick(step.click, Qt::LeftButton);
            QApplication::processEvents();
            ASSERT_TRUE(step.chosen->isChecked());
            // The chosen half must lie within 24 of the accent, and the other half more than 120
            // away.
            EXPECT_LE(colourDistance(fillOf(step.chosen), AppTheme::accent()), 24)
                << step.chosen->text().toStdString() << " is chosen but drawn " << fillOf(step.chosen).name().toStdString();
            EXPECT_GT(colourDistance(fillOf(step.other), AppTheme::accent()), 120)
                << step.other->text().toStdString() << " is not chosen but drawn " << fillOf(step.other).name().toStdString();
        }

        QLineEdit* field = view->textColorField();
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), field) << "the click left the focus elsewhere";
        // Ctrl+A selects the whole colour, so "12" replaces it and leaves the field invalid.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12"));
        ASSERT_TRUE(field->property("invalid").toBool());
        const QImage picture = field->grab().toImage();
        // The middle of the top edge must be near the danger colour, while the four corner pixels
        // must stay far from it, showing the outline follows the rounded frame.
        EXPECT_LE(colourDistance(picture.pixelColor(field->width() / 2, 0), AppTheme::danger()), 60)
            << "the invalid field's top edge is " << picture.pixelColor(field->width() / 2, 0).name().toStdString();
        for (const QPoint corner : {QPoint(0, 0), QPoint(field->width() - 1, 0), QPoint(0, field->height() - 1),
                                    QPoint(field->width() - 1, field->height() - 1)})
            EXPECT_GT(colourDistance(picture.pixelColor(corner), AppTheme::danger()), 100)
                << "square corner at " << corner.x() << "," << corner.y();
        EXPECT_EQ(field->height(), view->fontField()->height()) << "the outline changes the field's size";
        // Saved only when the folder variable is set, cropped 8 px below the colour field.
        if (const QString folder = qEnvironmentVariable("NORVELIN_ARTIFACTS_DIR"); !folder.isEmpty())
            view->grab(QRect(0, 0, view->width(), field->mapTo(view.get(), QPoint(0, field->height() + 8)).y()))
                .save(QStringLiteral("%1/inspector-invalid-colour-%2.png")
                          .arg(folder, appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    // Restores the light appearance so that later tests start from it.
    AppearanceController::apply(Appearance::light);
}

// Pictures of the inspector in both scopes, light and dark, when NORVELIN_ARTIFACTS_DIR is set.
TEST_F(TemplatesViewTest, Screenshots) {
    const QString folder = qEnvironmentVariable("NORVELIN_ARTIFACTS_DIR");
    // Without a folder to write to, the test is skipped instead of failing.
    if (folder.isEmpty()) GTEST_SKIP() << "NORVELIN_ARTIFACTS_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
#ifdef NORVELIN_APP_FONTS_DIR
    FontLoader::loadFonts(QStringLiteral(NORVELIN_APP_FONTS_DIR));
#endif
    // Uses the full template list instead of the fixture's built-in one, and gives event 1 a
    // yellow text colour so that the selection picture shows a customised caption.
    offered = TemplatesInspectorModel::availableTemplates();
    SubtitleGroup g = stored();
    CaptionAppearanceOverride o;
    o.textColor = CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex(QStringLiteral("#FFD400")));
    g.document.events[1].appearanceOverride = o;
    state->upsertSubtitleGroup(g);
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QString name = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        AppearanceController::apply(appearance);
        state->clearSubtitleEventSelection();
        auto shown = makeView();
        // Each picture once the inspector's picture stays the same over a turn of the event loop.
        shown->resize(360, 1000);
        waitFor(settles([&] { return shown->grab().toImage(); }), 5000);
        ASSERT_TRUE(shown->grab().save(QDir(folder).filePath(QStringLiteral("inspector-group-%1.png").arg(name))));
        state->selectSubtitleEvent(id(1), false, false);
        waitFor(settles([&] { return shown->grab().toImage(); }), 5000);
        ASSERT_TRUE(shown->grab().save(QDir(folder).filePath(QStringLiteral("inspector-selection-%1.png").arg(name))));
    }
    // Restores the light appearance so that later tests start from it.
    AppearanceController::apply(Appearance::light);
}

} // namespace
} // namespace norvelin::test
