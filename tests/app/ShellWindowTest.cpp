#include "ShellFakes.h"

#include "app/AboutState.h"
#include "app/AboutView.h"
#include "app/ByteCountFormat.h"
#include "foundation/AppInfo.h"
#include "app/ExportProgressDialog.h"
#include "app/GeneralView.h"
#include "app/GlobalMenuState.h"
#include "app/MenuView.h"
#include "app/NorvelinApp.h"
#include "app/RootView.h"
#include "app/ShellToolbar.h"
#include "app/Updater.h"
#include "foundation/GeneralState.h"
#include "foundation/Localization.h"
#include "foundation/OnDemandLibrary.h"
#include "foundation/Theme.h"
#include "state/GlobalAppState.h"
#include "playback/PlayerWarmUp.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolBar>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QCursor>
#include <QHash>
#include <QTimer>
#include <QToolButton>

#include <cmath>

using namespace norvelin;
using namespace norvelin::test;

namespace {

class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        GeneralState::shared().reload();
        GlobalMenuState::shared().reload();
        auto fake = std::make_unique<FakeBackend>();
        backend = fake.get();
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        UpdaterConfig none;
        none.currentVersion = "0.1.0";
        updater = std::make_unique<Updater>(none);
        app = std::make_unique<NorvelinApp>(NorvelinApp::Parts{std::move(fake), std::move(scripted),
                                                               std::make_unique<RecordingRevealer>(), updater.get()});
        app->showWindow();
    }
    void TearDown() override {
        app.reset();
        QSettings().clear();
        GeneralState::shared().reload();
        GlobalMenuState::shared().reload();
        QApplication::processEvents();
    }
    MenuView* menu() const { return app->rootView()->menuView(); }
    MenuRow* row(MenuItemName name) const {
        for (MenuRow* r : menu()->rows())
            if (r->item().name == name) return r;
        return nullptr;
    }

    FakeBackend* backend = nullptr;
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<NorvelinApp> app;
};

TEST_F(ShellWindowTest, OpensAt700By500WithTheStartPlaceAndAnEnabledUpdater) {
    EXPECT_EQ(app->window()->size(), QSize(700, 500));
    EXPECT_EQ(app->identity(), "system-system");
    EXPECT_FALSE(app->rootView()->showsPreview());
    EXPECT_TRUE(updater->isStarted()); // started by start-up, not by the About page
    EXPECT_TRUE(app->toolbar()->isVisibleTo(app->window()));
}

// On a fresh profile the first video would freeze the window while GStreamer builds its registry:
// once the start screen is drawn, the player is warmed up, GStreamer's start off the GUI thread.
TEST_F(ShellWindowTest, TheStartScreenWarmsThePlayerUp) {
    OnDemandLibrary gstreamer(QStringLiteral("gstreamer-1.0"), 0);
    int (*isInitialized)() = nullptr;
    gstreamer.resolve(isInitialized, "gst_is_initialized");
    ASSERT_NE(isInitialized, nullptr) << gstreamer.error().toStdString();
    ASSERT_TRUE(waitFor([] { return PlayerWarmUp::isDone(); })) << "the player was never warmed up";
    EXPECT_TRUE(isInitialized());
    EXPECT_FALSE(app->rootView()->showsPreview()); // no video was opened for it
}

TEST_F(ShellWindowTest, ToolbarFollowsTheSession) {
    ShellToolbar* bar = app->toolbar();
    EXPECT_FALSE(bar->homeButton()->isEnabled());
    EXPECT_FALSE(bar->showsVideoActions());

    backend->video = backend->importSupported = backend->exportSupported = true;
    backend->update();
    EXPECT_TRUE(bar->homeButton()->isEnabled());
    EXPECT_TRUE(bar->showsVideoActions());
    EXPECT_TRUE(bar->replaceButton()->isEnabled());
    EXPECT_TRUE(bar->exportVideoAction()->isEnabled());
    EXPECT_EQ(bar->homeButton()->toolTip(), localized("Ir para a tela inicial"));

    backend->busy = backend->transcribing = true;
    backend->update();
    EXPECT_FALSE(bar->homeButton()->isEnabled());
    EXPECT_FALSE(bar->replaceButton()->isEnabled());
    EXPECT_FALSE(bar->exportVideoAction()->isEnabled());
    EXPECT_TRUE(bar->exportProjectAction()->isEnabled());
    EXPECT_FALSE(bar->clearStorageAction()->isEnabled());

    backend->busy = backend->transcribing = false;
    backend->background = true; // the copy of a new import
    backend->update();
    EXPECT_FALSE(bar->homeButton()->isEnabled());
    EXPECT_TRUE(bar->replaceButton()->isEnabled());
    EXPECT_FALSE(bar->clearStorageAction()->isEnabled());
}

TEST_F(ShellWindowTest, OptionsMenuTogglesColumnsAndMeasuresTheFolder) {
    ShellToolbar* bar = app->toolbar();
    const QString hide = localizedFormat("%@ menu esquerdo", {localized("Esconder")});
    const QString show = localizedFormat("%@ menu esquerdo", {localized("Mostrar")});
    EXPECT_EQ(bar->leftColumnAction()->text(), hide);
    EXPECT_TRUE(menu()->leftColumn());
    bar->leftColumnAction()->trigger();
    EXPECT_EQ(bar->leftColumnAction()->text(), show);
    EXPECT_FALSE(menu()->leftColumn());
    EXPECT_EQ(QSettings().value(GlobalMenuState::kLeftBarKey).toBool(), false);
    bar->leftColumnAction()->trigger();
    EXPECT_TRUE(menu()->leftColumn());

    EXPECT_EQ(bar->workspaceSizeLabel(), "");
    backend->size = 2'500'000;
    emit bar->optionsMenu()->aboutToShow();
    EXPECT_EQ(bar->workspaceSizeLabel(), formatByteCount(2500000));
    EXPECT_EQ(bar->storageSection()->text(), localizedFormat("Pasta norvelin: %@", {bar->workspaceSizeLabel()}));
}

TEST_F(ShellWindowTest, MenuRowsAndPages) {
    ASSERT_TRUE(row(MenuItemName::Audio));
    EXPECT_FALSE(row(MenuItemName::Audio)->isEnabled());
    EXPECT_FALSE(row(MenuItemName::Subtitle)->isEnabled());
    EXPECT_TRUE(row(MenuItemName::General)->isEnabled());
    // With a video open but without the transcription and editor workflows, their rows stay off.
    backend->video = true;
    backend->update();
    EXPECT_FALSE(row(MenuItemName::Audio)->isEnabled());
    backend->pagesProvided = true;
    backend->update();
    EXPECT_TRUE(row(MenuItemName::Audio)->isEnabled());

    QTest::mouseClick(row(MenuItemName::General), Qt::LeftButton);
    ASSERT_TRUE(menu()->currentPage());
    EXPECT_TRUE(qobject_cast<GeneralView*>(menu()->currentPage()));
    EXPECT_EQ(menu()->pageHeader()->titleLabel()->text(), localizedTitle(MenuItemName::General));
    menu()->pageHeader()->backButton()->click();
    EXPECT_FALSE(menu()->currentPage());
    EXPECT_FALSE(menu()->rows().isEmpty());

    menu()->toggleMenuItem(MenuGroupName::AppName, GlobalMenuState::menuGroups()[2].items[0]);
    ASSERT_TRUE(menu()->pageHeader());
    QTest::mouseClick(menu()->pageHeader()->titleLabel(), Qt::LeftButton);
    EXPECT_FALSE(GlobalMenuState::shared().selectedMenuItem());
}

TEST_F(ShellWindowTest, RightColumnOnlyForTheSubtitleEditor) {
    backend->video = backend->pagesProvided = true;
    backend->update();
    GlobalMenuState::shared().openSubtitleEditorPage();
    EXPECT_TRUE(menu()->rightColumn());
    GlobalMenuState::shared().setIsOpenRightBar(false);
    EXPECT_FALSE(menu()->rightColumn());
    GlobalMenuState::shared().setIsOpenRightBar(true);
    menu()->toggleMenuItem(MenuGroupName::None, GlobalMenuState::menuGroups()[0].items[0]);
    EXPECT_FALSE(menu()->rightColumn());

    // Closing the video with the editor open goes back to the list and drops the inspector.
    GlobalMenuState::shared().openSubtitleEditorPage();
    backend->closeCurrentVideo();
    EXPECT_FALSE(GlobalMenuState::shared().selectedMenuItem());
    EXPECT_FALSE(menu()->rightColumn());
    EXPECT_FALSE(menu()->currentPage());
}

TEST_F(ShellWindowTest, SessionStoreClosesTheOpenPage) {
    GlobalMenuState::shared().openSubtitleEditorPage();
    emit GlobalAppState::shared().menuSelectionResetRequested();
    EXPECT_FALSE(GlobalMenuState::shared().selectedMenuItem());
}

TEST_F(ShellWindowTest, LanguageChangeRebuildsTheContentAndKeepsTheOpenPage) {
    GlobalMenuState::shared().setSelectedMenuItem(
        MenuSelection{MenuGroupName::None, GlobalMenuState::menuGroups()[0].items[0]});
    QPointer<RootView> before = app->rootView();
    QPointer<QWidget> page = menu()->currentPage();
    // Only the transcription language: the same content.
    GeneralState::shared().setSelectedDefaultLanguage("fr");
    QApplication::processEvents();
    EXPECT_EQ(app->rootView(), before.data());

    auto* general = qobject_cast<GeneralView*>(menu()->currentPage());
    ASSERT_TRUE(general);
    general->languageBox()->setCurrentIndex(general->languageBox()->findData("en"));
    emit general->languageBox()->activated(general->languageBox()->currentIndex());
    EXPECT_EQ(GeneralState::shared().appLanguage(), AppLanguagePreference::en);
    ASSERT_TRUE(waitFor([&] { return app->rootView() != before.data(); })) << "the content was not rebuilt";
    ASSERT_TRUE(waitFor([&] { return before.isNull(); })) << "the old content stays";
    EXPECT_EQ(app->identity(), "en-system");
    EXPECT_EQ(QLocale().language(), QLocale::English);
    ASSERT_TRUE(GlobalMenuState::shared().selectedMenuItem());
    EXPECT_TRUE(qobject_cast<GeneralView*>(menu()->currentPage()));
    // The rebuilt content works on the same backend: a cancel still reaches the running import.
    emit backend->cancelImportRequested();
    EXPECT_EQ(backend->calls, QStringList({"cancelImport"}));
}

TEST_F(ShellWindowTest, AppearanceChangeAppliesAtOnceAndRebuilds) {
    QPointer<RootView> before = app->rootView();
    GeneralState::shared().setAppAppearance(AppAppearancePreference::dark);
    EXPECT_EQ(AppTheme::appearance(), Appearance::dark);
    ASSERT_TRUE(waitFor([&] { return before.isNull(); })) << "the old content stays";
    EXPECT_EQ(app->identity(), "system-dark");
    GeneralState::shared().setAppAppearance(AppAppearancePreference::light);
    EXPECT_EQ(AppTheme::appearance(), Appearance::light);
}

TEST_F(ShellWindowTest, ExportSheetStaysUpWhileTheExportRuns) {
    ExportProgressDialog* sheet = app->rootView()->exportSheet();
    EXPECT_FALSE(sheet->isVisible());
    backend->exporting = true;
    backend->progress = 0.999;
    backend->label = "Exportando vídeo...";
    backend->update();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->percentLabel()->text(), "99%");
    EXPECT_EQ(sheet->captionLabel()->text(), "Exportando vídeo...");
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(backend->isExporting());
    backend->exporting = false;
    backend->update();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ShellWindowTest, GeneralPageShowsAndStoresTheSettings) {
    QSettings().setValue(GeneralState::kSelectedDefaultLanguageKey, "xx");
    GeneralState::shared().reload();
    GeneralView view(GeneralState::shared());
    EXPECT_EQ(view.defaultLanguageBox()->currentIndex(), -1); // no option matches
    EXPECT_EQ(view.defaultLanguageBox()->itemData(0).toString(), "auto");
    EXPECT_EQ(view.defaultLanguageBox()->count(), 6);
    EXPECT_EQ(view.appearanceBox()->currentData().toString(), "system");
    view.defaultLanguageBox()->setCurrentIndex(view.defaultLanguageBox()->findData("de"));
    emit view.defaultLanguageBox()->activated(view.defaultLanguageBox()->currentIndex());
    EXPECT_EQ(QSettings().value(GeneralState::kSelectedDefaultLanguageKey).toString(), "de");
    EXPECT_EQ(GeneralState::shared().selectedDefaultLanguage(), "de");
}

TEST_F(ShellWindowTest, AboutPageFollowsTheUpdater) {
    AboutState state(*updater);
    AboutView view(state);
    EXPECT_FALSE(view.checkButton()->isEnabled()); // no feed in this build
    EXPECT_FALSE(view.automaticDownloadsSwitch()->isEnabled());
    EXPECT_EQ(view.automaticDownloadsLabel()->palette().color(QPalette::WindowText), AppTheme::textTertiary());
    EXPECT_EQ(view.versionLabel()->text(), AppInfo::version());
    view.automaticChecksSwitch()->click();
    EXPECT_EQ(view.automaticChecksSwitch()->isChecked(), state.automaticallyCheckUpdates());
    EXPECT_EQ(updater->automaticallyChecksForUpdates(), state.automaticallyCheckUpdates());
    // With no feed the page says where updates come from and hides controls that could never work.
    EXPECT_TRUE(view.systemUpdatesNote()->isVisibleTo(&view));
    EXPECT_FALSE(view.checkButton()->isVisibleTo(&view));
    EXPECT_FALSE(view.automaticChecksSwitch()->isVisibleTo(&view));
    EXPECT_FALSE(view.automaticDownloadsSwitch()->isVisibleTo(&view));
    // Only the update controls hide: the version stays on the page.
    EXPECT_TRUE(view.versionLabel()->isVisibleTo(&view)) << "the version hides with the check button";
    EXPECT_EQ(view.versionLabel()->text(), AppInfo::version());
    view.resize(360, 300);
    view.show();
    QApplication::processEvents();
    EXPECT_GT(view.versionLabel()->width(), 0);
    EXPECT_GE(view.versionLabel()->width(), view.versionLabel()->sizeHint().width()) << "the version is cut";
}

TEST_F(ShellWindowTest, AboutPageWithAFeedShowsTheUpdateControls) {
    UpdaterConfig config;
    config.currentVersion = "0.1.0";
    config.feedUrl = QUrl("https://updates.invalid/feed.json");
    config.publicKey = "MCowBQYDK2VwAyEA";
    config.executablePath = "/opt/norvelin/norvelin";
    Updater configured(config);
    AboutState state(configured);
    AboutView view(state);
    EXPECT_FALSE(view.systemUpdatesNote()->isVisibleTo(&view));
    EXPECT_TRUE(view.checkButton()->isVisibleTo(&view));
    EXPECT_TRUE(view.checkButton()->isEnabled());
    EXPECT_TRUE(view.automaticChecksSwitch()->isVisibleTo(&view));
    EXPECT_TRUE(view.versionLabel()->isVisibleTo(&view));
    EXPECT_EQ(view.versionLabel()->text(), AppInfo::version());
}

// The About page opened from the menu works on the app's own updater, as given at start-up.
TEST_F(ShellWindowTest, TheAboutPageFromTheMenuUsesTheAppsUpdater) {
    app.reset();
    QSettings().setValue(Updater::kAutomaticChecksKey, false); // no check of the made-up feed
    UpdaterConfig config;
    config.currentVersion = "0.1.0";
    config.feedUrl = QUrl("https://updates.invalid/feed.json");
    config.publicKey = "MCowBQYDK2VwAyEA";
    config.executablePath = "/opt/norvelin/norvelin";
    updater = std::make_unique<Updater>(config);
    auto fake = std::make_unique<FakeBackend>();
    backend = fake.get();
    app = std::make_unique<NorvelinApp>(NorvelinApp::Parts{std::move(fake), std::make_unique<ScriptedDialogs>(),
                                                           std::make_unique<RecordingRevealer>(), updater.get()});
    app->showWindow();
    MenuRow* about = row(MenuItemName::About);
    ASSERT_TRUE(about);
    QTest::mouseClick(about, Qt::LeftButton, Qt::NoModifier, about->rect().center());
    auto* page = qobject_cast<AboutView*>(menu()->currentPage());
    ASSERT_TRUE(page);
    // This build has no feed: the build's updater would show the note instead of the controls.
    EXPECT_TRUE(page->checkButton()->isVisibleTo(page));
    EXPECT_TRUE(page->checkButton()->isEnabled());
    EXPECT_FALSE(page->systemUpdatesNote()->isVisibleTo(page));
}

} // namespace

namespace {

double luminance(QColor c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How a picture of a button differs from its picture at rest, off the icon in its middle: the colour most
// of the changed pixels take (the indicator's own colour, not its antialiased edge) and its contrast
// against the bar's ground.
double indicatorContrast(const QImage& rest, const QImage& other, QColor ground) {
    QHash<QRgb, int> counts;
    const int w = std::min(rest.width(), other.width()), h = std::min(rest.height(), other.height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (std::abs(x - w / 2) < 10 && std::abs(y - h / 2) < 10) continue;
            if (rest.pixel(x, y) != other.pixel(x, y)) ++counts[other.pixel(x, y)];
        }
    QRgb common = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    return most == 0 ? 1.0 : contrast(QColor(common), ground);
}

} // namespace

// The three buttons on the right look alike at rest, also after their menus closed, and keyboard focus
// shows as clearly as on the menu rows (at least 3:1 against the bar), in light and dark.
TEST_F(ShellWindowTest, ToolbarButtonsLookAlikeAtRestAndShowFocusClearly) {
    backend->video = backend->importSupported = backend->exportSupported = true;
    backend->update();
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        const auto look = appearance == Appearance::dark ? AppAppearancePreference::dark : AppAppearancePreference::light;
        GeneralState::shared().setAppAppearance(look);
        // The bar is built anew for the new look: wait until it is, laid out across the window.
        ASSERT_TRUE(waitFor([&] { return app->identity() == contentIdentity(AppLanguagePreference::system, look)
                                         && app->toolbar()->width() == app->window()->width(); },
                            [&] { return app->identity() + QStringLiteral(", bar %1 wide").arg(app->toolbar()->width()); }));
        ShellToolbar* bar = app->toolbar();
        QList<QToolButton*> buttons{bar->replaceButton(), bar->exportButton(),
                                    bar->findChild<QToolButton*>(QStringLiteral("optionsMenuButton"))};
        ASSERT_TRUE(buttons.last());
        QList<QImage> rest;
        for (QToolButton* b : buttons) rest << b->grab().toImage();
        const QColor ground = rest[0].pixelColor(1, 1); // the bar's ground, as drawn
        for (int i = 1; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->width(), buttons[0]->width()) << buttons[i]->objectName().toStdString();
            EXPECT_EQ(buttons[i]->height(), buttons[0]->height()) << buttons[i]->objectName().toStdString();
            EXPECT_EQ(rest[i].pixelColor(buttons[i]->width() - 3, buttons[i]->height() - 3), ground)
                << buttons[i]->objectName().toStdString() << " has a mark the import button lacks";
        }

        // Each menu opened with a click and closed with Escape, then the pointer moves away over the window.
        const QPoint away = app->window()->mapToGlobal(app->window()->rect().center());
        for (QToolButton* b : {buttons[1], buttons[2]}) {
            QCursor::setPos(b->mapToGlobal(b->rect().center()));
            EXPECT_TRUE(waitFor([&] { return b->underMouse(); })) << b->objectName().toStdString() << " never had the pointer";
            // Once the menu shows, the pointer goes down onto it, as when reaching for an item, and the menu
            // closes there.
            QTimer reach;
            reach.setInterval(20);
            QObject::connect(&reach, &QTimer::timeout, [&reach] {
                QWidget* popup = QApplication::activePopupWidget();
                if (!popup) return;
                reach.stop();
                QCursor::setPos(popup->mapToGlobal(popup->rect().center()));
                if (!waitFor([&] { return popup->underMouse(); })) ADD_FAILURE() << "the pointer never reached the menu";
                if ((popup = QApplication::activePopupWidget())) QTest::keyClick(popup, Qt::Key_Escape);
            });
            reach.start();
            QTest::mouseClick(b, Qt::LeftButton);
            QApplication::processEvents();
            ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
            QCursor::setPos(away);
            EXPECT_TRUE(waitFor([&] { return !b->underMouse(); })) << "the pointer stays on " << b->objectName().toStdString();
        }
        for (QToolButton* b : {buttons[1], buttons[2]}) {
            // Drawn at rest again once the pointer left; one still raised after a while is the fault.
            waitFor([&] { return b->grab().toImage() == rest[buttons.indexOf(b)]; });
            const QImage after = b->grab().toImage();
            EXPECT_EQ(after, rest[buttons.indexOf(b)])
                << b->objectName().toStdString() << " stays drawn raised after its menu closed (contrast "
                << indicatorContrast(rest[buttons.indexOf(b)], after, ground) << ")";
        }

        // Keyboard focus, reached with Tab as a person does.
        QToolButton* focused = nullptr;
        for (int i = 0; i < 40 && !focused; ++i) {
            QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : app->window();
            QTest::keyClick(at, Qt::Key_Tab);
            for (QToolButton* b : buttons)
                if (b->hasFocus()) focused = b;
        }
        ASSERT_NE(focused, nullptr) << "Tab never reaches the toolbar's buttons";
        const int index = buttons.indexOf(focused);
        EXPECT_GE(indicatorContrast(rest[index], focused->grab().toImage(), ground), 3.0)
            << focused->objectName().toStdString() << "'s focus is too faint";
        if (const QString folder = qEnvironmentVariable("NORVELIN_ARTIFACTS_DIR"); !folder.isEmpty())
            bar->grab().save(QStringLiteral("%1/toolbar-focus-%2.png")
                                 .arg(folder, appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light")));
        focused->clearFocus();
    }
    GeneralState::shared().setAppAppearance(AppAppearancePreference::system);
}

namespace {
QStringList g_iconWarnings;
QtMessageHandler g_previousHandler = nullptr;
void recordIconWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("Icons:"))) g_iconWarnings << message;
    else if (g_previousHandler) g_previousHandler(type, context, message);
}
} // namespace

// A symbol the icon table lacks is a failure here, not an empty tile in the window.
TEST_F(ShellWindowTest, EverySymbolTheShellDrawsHasAnIcon) {
    g_iconWarnings.clear();
    g_previousHandler = qInstallMessageHandler(recordIconWarnings);
    backend->video = true;
    backend->pagesProvided = true;
    backend->update();
    for (const MenuGroupType& group : GlobalMenuState::menuGroups())
        for (const MenuItemType& item : group.items) {
            menu()->toggleMenuItem(group.name, item);
            QApplication::processEvents();
            app->window()->grab();
            menu()->closePage();
            QApplication::processEvents();
        }
    app->window()->grab(); // the menu list's tiles
    for (QMenu* popup : app->toolbar()->findChildren<QMenu*>()) popup->grab();
    qInstallMessageHandler(g_previousHandler);
    EXPECT_TRUE(g_iconWarnings.isEmpty()) << g_iconWarnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ShellWindowTest, LeftColumnKeepsOneWidthOnEveryPage) {
    app->window()->resize(900, 600);
    QApplication::processEvents();
    const int listWidth = menu()->leftColumn()->width();
    for (const MenuGroupType& group : GlobalMenuState::menuGroups())
        for (const MenuItemType& item : group.items) {
            if (item.name == MenuItemName::Audio || item.name == MenuItemName::Subtitle) continue;
            menu()->toggleMenuItem(group.name, item);
            QApplication::processEvents();
            EXPECT_EQ(menu()->leftColumn()->width(), listWidth) << rawValue(item.name).toStdString();
            menu()->closePage();
            QApplication::processEvents();
        }
}

TEST_F(ShellWindowTest, OptionsMenuIsWideEnoughForItsFolderHeader) {
    backend->size = 123456789012;
    QMenu* options = app->toolbar()->optionsMenu();
    emit options->aboutToShow();
    QString header;
    for (QAction* action : options->actions())
        if (action->isSeparator() && !action->text().isEmpty()) header = action->text();
    ASSERT_FALSE(header.isEmpty());
    QFont bold = options->font();
    bold.setBold(true);
    EXPECT_GT(options->sizeHint().width(), QFontMetrics(bold).horizontalAdvance(header));
}

// The header is measured only when the menu opens (not while the window starts): opened with a click,
// right after start-up, the shown menu is wide enough for its bold header, and so is it after the folder grew.
TEST_F(ShellWindowTest, OptionsMenuOpenedByAClickFitsItsFolderHeader) {
    QWidget* window = app->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatientMs));
    auto* button = app->toolbar()->findChild<QToolButton*>(QStringLiteral("optionsMenuButton"));
    ASSERT_TRUE(button);
    QMenu* options = app->toolbar()->optionsMenu();
    for (const qint64 size : {qint64(0), qint64(123456789012)}) {
        backend->size = size;
        int shownWidth = -1, reservedWidth = -1, headerWidth = -1;
        QTimer::singleShot(0, options, [&] {
            QString header;
            for (QAction* action : options->actions())
                if (action->isSeparator() && !action->text().isEmpty()) header = action->text();
            QFont bold = options->font();
            bold.setBold(true);
            shownWidth = options->isVisible() ? options->width() : -1;
            // What the menu keeps for the header, however short its items may be in another language.
            reservedWidth = options->minimumWidth();
            headerWidth = QFontMetrics(bold).horizontalAdvance(header);
            options->close();
        });
        QTest::mouseClick(button, Qt::LeftButton); // an instant popup: returns once the menu closed
        EXPECT_GT(shownWidth, headerWidth) << size;
        EXPECT_GT(reservedWidth, headerWidth) << size;
    }
}

// The app's title sits at the window's centre whether the video buttons show or not.
TEST_F(ShellWindowTest, ToolbarTitleIsCentredInTheWindow) {
    for (const bool video : {false, true}) {
        backend->video = video;
        backend->update();
        QApplication::processEvents();
        QToolButton* home = app->toolbar()->homeButton();
        const int centre = home->mapTo(app->window(), home->rect().center()).x();
        EXPECT_NEAR(centre, app->window()->width() / 2, 4) << (video ? "with video" : "without video");
    }
}

// The bar paints a strip of its ground and repeats it across: what it shows must be exactly what the style
// paints across the whole bar, in either appearance, at any width of the window.
TEST_F(ShellWindowTest, TheToolbarShowsTheGroundTheStylePaintsAcrossIt) {
    struct OptionOf : QToolBar {
        static QStyleOptionToolBar of(const QToolBar* bar) {
            QStyleOptionToolBar option;
            (bar->*(&OptionOf::initStyleOption))(&option);
            return option;
        }
    };
    ShellToolbar* bar = app->toolbar();
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        GeneralState::shared().setAppAppearance(appearance == Appearance::dark ? AppAppearancePreference::dark
                                                                                : AppAppearancePreference::light);
        for (const int width : {700, 1013, 1600}) {
            SCOPED_TRACE((appearance == Appearance::dark ? "dark, " : "light, ") + std::to_string(width));
            app->window()->resize(width, 500);
            // A change of appearance builds the bar anew: wait for it to be laid out across the window.
            ASSERT_TRUE(waitFor([&] {
                bar = app->toolbar();
                return bar->width() == app->window()->width();
            }));
            const auto* overflow = bar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
            EXPECT_TRUE(!overflow || !overflow->isVisible()) << "every button fits: the strip is what shows";
            const QStyleOptionToolBar option = OptionOf::of(bar);
            QImage expected(bar->size(), QImage::Format_ARGB32_Premultiplied);
            expected.fill(bar->palette().color(bar->backgroundRole()));
            {
                QPainter p(&expected);
                bar->style()->drawControl(QStyle::CE_ToolBar, &option, &p, bar);
            }
            QImage shown(bar->size(), QImage::Format_ARGB32_Premultiplied);
            shown.fill(Qt::transparent);
            bar->render(&shown, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            int differing = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != expected.pixel(x, y);
            EXPECT_EQ(differing, 0);
        }
    }
    GeneralState::shared().setAppAppearance(AppAppearancePreference::system);
}

// The content paints the window's ground, the backdrop and its own light tint as one opaque fill, so the
// window and the backdrop skip the pixels it covers: what reaches the screen must be those layers blended
// one over another, in either appearance.
TEST_F(ShellWindowTest, ContentGroundIsTheLayersUnderItBlendedInOneFill) {
    QMainWindow* window = app->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatientMs));
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        const auto look = appearance == Appearance::dark ? AppAppearancePreference::dark : AppAppearancePreference::light;
        PaintWatch paints;
        GeneralState::shared().setAppAppearance(look);
        // The content is built anew for the new look: the screen shows it once the new content has painted.
        ASSERT_TRUE(waitFor([&] { return app->identity() == contentIdentity(AppLanguagePreference::system, look)
                                         && paints.painted(app->rootView()); },
                            [&] { return app->identity(); }));
        RootView* root = app->rootView();
        EXPECT_TRUE(root->testAttribute(Qt::WA_OpaquePaintEvent));
        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        ASSERT_FALSE(shot.isNull());
        // The bottom-right corner of the content: nothing but the ground is drawn there.
        const QPoint corner = root->mapTo(window, QPoint(root->width() - 2, root->height() - 2));

        QImage layers(8, 8, shot.format() == QImage::Format_ARGB32_Premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                                                  : QImage::Format_RGB32);
        {
            QPainter p(&layers);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(layers.rect(), window->palette().brush(QPalette::Window));
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.fillRect(layers.rect(), AppTheme::glassFill().current());
            if (appearance == Appearance::light) {
                QColor tint = AppTheme::windowBackdrop().current();
                tint.setAlphaF(tint.alphaF() * 0.78);
                p.fillRect(layers.rect(), tint);
            }
        }
        EXPECT_EQ(QColor(shot.pixel(corner)).name().toStdString(), QColor(layers.pixel(4, 4)).name().toStdString());
    }
    GeneralState::shared().setAppAppearance(AppAppearancePreference::system);
}
