#include "TranslationFixture.h"

#include "features/translation/TranslationMenu.h"
#include "foundation/GeneralState.h"
#include "foundation/Localization.h"
#include "ui/WaitFor.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace norvelin;
using namespace norvelin::test;

namespace {

class TranslationMenuTest : public TranslationFixture {
protected:
    void SetUp() override {
        TranslationFixture::SetUp();
        menu = std::make_unique<TranslationMenu>(viewModel, host);
        menu->show();
    }
    bool buttonShown() const { return menu->button()->isVisibleTo(menu.get()); }
    bool progressShown() const { return menu->progressLabel()->isVisibleTo(menu.get()); }
    std::unique_ptr<TranslationMenu> menu;
};

TEST_F(TranslationMenuTest, OfferedOnlyForAnActiveGroupWithText) {
    EXPECT_FALSE(buttonShown());
    activate(makeTextGroup({QString(), QStringLiteral("   ")}));
    EXPECT_FALSE(buttonShown());
    activate(makeTextGroup({QStringLiteral("Hello")}));
    EXPECT_TRUE(buttonShown());
    EXPECT_EQ(menu->button()->text(), QStringLiteral("Gerar grupo de legenda em:"));
    QStringList titles;
    for (VideoLanguage language : kAllVideoLanguages) titles.append(menu->action(language)->text());
    EXPECT_EQ(titles, (QStringList{localizedName(VideoLanguage::pt), localizedName(VideoLanguage::en),
                                   localizedName(VideoLanguage::es), localizedName(VideoLanguage::fr),
                                   localizedName(VideoLanguage::de)}));
}

TEST_F(TranslationMenuTest, WhileTranslatingEverythingIsDisabledAndTheProgressTextShows) {
    service.setUnsupportedPairs({QStringLiteral("en>de")});
    activate(makeTextGroup({QStringLiteral("Hello")}));
    settle();
    EXPECT_FALSE(progressShown());
    EXPECT_FALSE(menu->action(VideoLanguage::en)->isEnabled()); // the group's own language
    EXPECT_FALSE(menu->action(VideoLanguage::de)->isEnabled()); // unsupported
    EXPECT_TRUE(menu->action(VideoLanguage::pt)->isEnabled());

    QSignalSpy working(menu.get(), &EditorGroupMenu::workingChanged);
    EXPECT_FALSE(menu->isWorking());
    menu->action(VideoLanguage::pt)->trigger();
    EXPECT_EQ(host.pendingTranslationLanguage(), VideoLanguage::pt);
    settle();
    ASSERT_TRUE(viewModel.isTranslating());
    EXPECT_TRUE(menu->isWorking()); // what the editor page reads to disable the whole menu
    EXPECT_EQ(working.size(), 1);
    EXPECT_TRUE(progressShown());
    EXPECT_EQ(menu->progressLabel()->text(), QStringLiteral("Traduzindo…"));
    EXPECT_FALSE(menu->button()->isEnabled());
    for (VideoLanguage language : kAllVideoLanguages) EXPECT_FALSE(menu->action(language)->isEnabled());

    service.answer(FakeTranslationService::echo(service.batches.back()->requests, QStringLiteral("pt:")));
    EXPECT_FALSE(progressShown());
    EXPECT_TRUE(menu->button()->isEnabled());
    EXPECT_FALSE(menu->isWorking());
    EXPECT_EQ(working.size(), 2);
    // The new group is Portuguese now.
    EXPECT_TRUE(waitFor([&] { return menu->action(VideoLanguage::en)->isEnabled(); }));
    EXPECT_FALSE(menu->action(VideoLanguage::pt)->isEnabled());
}

TEST_F(TranslationMenuTest, PickingAnEntryWithoutTheEngineShowsTheNotice) {
    service.available = false;
    activate(makeTextGroup({QStringLiteral("Hello")}, std::nullopt));
    menu->action(VideoLanguage::es)->setEnabled(true); // a stale menu still refuses
    menu->action(VideoLanguage::es)->trigger();
    settle();
    EXPECT_FALSE(host.pendingTranslationLanguage());
    EXPECT_EQ(host.runCount(), 0);
    ASSERT_TRUE(toasts.toast());
    EXPECT_EQ(toasts.toast()->title, QStringLiteral("Não foi possível traduzir"));
}


// The menu opens by a click on the button; an entry is chosen with the pointer elsewhere. The button
// had no leave event while its menu was open: it must not keep its hover look afterwards.
TEST_F(TranslationMenuTest, TheButtonIsNotLitAfterItsMenuClosesWithThePointerElsewhere) {
    activate(makeTextGroup({QStringLiteral("Hello")}));
    settle();
    QToolButton* button = menu->button();
    ASSERT_TRUE(button->isVisible());
    bool chosen = false;
    const QPoint clicked = button->rect().center();
    QTest::mouseMove(button, clicked);
    ASSERT_TRUE(button->underMouse());
    // The press opens the menu and waits in it; the rest of the click, like every later event, goes to
    // the open menu, as the window system sends it there.
    QTimer::singleShot(0, [&] {
        QMenu* popup = button->menu();
        ASSERT_TRUE(waitFor([&] { return popup->isVisible(); }));
        // On X11 the menu's pointer grab sends the button no leave: in the running app underMouse() stays
        // true from the click through the menu and after it. The offscreen and xvfb test platforms send a
        // leave when the menu's window appears; the X11 state is put back here.
        button->setAttribute(Qt::WA_UnderMouse, true);
        QTest::mouseRelease(popup, Qt::LeftButton, {}, popup->mapFromGlobal(button->mapToGlobal(clicked)));
        ASSERT_TRUE(popup->isVisible()) << "the release on the button closed the menu";
        const QPoint at = popup->actionGeometry(menu->action(VideoLanguage::pt)).center();
        QCursor::setPos(popup->mapToGlobal(at));
        QTest::mouseMove(popup, at);
        QTest::mouseClick(popup, Qt::LeftButton, {}, at);
        chosen = true;
    });
    QTest::mousePress(button, Qt::LeftButton, {}, clicked);
    ASSERT_TRUE(waitFor([&] { return chosen && !button->menu()->isVisible(); }));
    EXPECT_EQ(host.pendingTranslationLanguage(), VideoLanguage::pt);
    const QPoint pointer = button->mapFromGlobal(QCursor::pos());
    ASSERT_FALSE(button->rect().contains(pointer)) << "the pointer is still over the button";
    EXPECT_FALSE(button->underMouse());
    EXPECT_FALSE(button->testAttribute(Qt::WA_UnderMouse));
}
} // namespace

namespace {

TEST(TranslationTexts, TheMenuAndItsNoticesReadInEnglish) {
    const AppLanguagePreference before = GeneralState::shared().appLanguage();
    GeneralState::shared().setAppLanguage(AppLanguagePreference::en);
    EXPECT_EQ(localized(QStringLiteral("Gerar grupo de legenda em:")), QStringLiteral("Generate subtitle group in:"));
    EXPECT_EQ(TranslationPipelineError({TranslationPipelineError::Kind::incomplete, 8, 7}).description(),
              QStringLiteral("Incomplete translation (7 of 8 subtitles)."));
    EXPECT_TRUE(TranslationError({TranslationError::Kind::unavailable, {}}).description().startsWith(QStringLiteral("Translation uses Apertium")));
    GeneralState::shared().setAppLanguage(before);
}

} // namespace
