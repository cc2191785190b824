#include "EditorFixture.h"
#include "app/Dialogs.h"
#include "app/FileRevealer.h"
#include "app/GlobalMenuState.h"
#include "app/ShellBackend.h"
#include "app/MenuView.h"
#include "app/NorvelinApp.h"
#include "app/RootView.h"
#include "app/Updater.h"
#include "features/editor/EditorFeature.h"
#include "features/editor/EventListModel.h"
#include "features/editor/SubtitlesView.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QSettings>

namespace norvelin::test {
namespace {

// The Subtitle row of the menu opens the editor page in the window's left column.
TEST(EditorInTheShell, TheSubtitleRowOpensThePage) {
    QSettings().clear();
    GlobalMenuState::shared().reload();
    GlobalAppState& store = GlobalAppState::shared();
    store.setImportedVideo(makeVideo(sandboxRoot() + "/aula.mp4", {}, 60));
    store.addSubtitleGroup(makeGroup("Aula", SubtitleGroupOrigin::manual(), {"Bom dia", "Boa tarde", "Boa noite"}));

    UpdaterConfig none;
    none.currentVersion = "0.1.0";
    Updater updater(none);
    NorvelinApp::Parts parts;
    parts.updater = &updater;
    parts.installFeatures = [](FeatureContext& context) { installEditorFeature(context); };
    NorvelinApp app(std::move(parts));
    app.showWindow();
    app.window()->resize(1100, 700);
    QApplication::processEvents();

    app.rootView()->menuView()->toggleMenuItem(MenuGroupName::Resources, GlobalMenuState::menuGroups()[1].items[1]);
    ASSERT_TRUE(waitFor([&] { return app.window()->findChild<SubtitlesView*>() != nullptr; }));
    auto* page = app.window()->findChild<SubtitlesView*>();
    ASSERT_TRUE(waitFor([&] { return page->isVisible(); }));
    EXPECT_EQ(page->listModel().rowCount(), 3);
    // The page fills the column: the list gets the height the panels leave, not a fixed few rows.
    EXPECT_GT(page->height(), app.window()->height() / 2);
    EXPECT_EQ(page->viewModel().pickerSelection(), SubtitlesViewModel::userPickerId(store.activeSubtitleGroup()->id));
    QApplication::processEvents();
    QDir().mkpath(binaryPath("artifacts"));
    EXPECT_TRUE(app.window()->grab().save(binaryPath("artifacts/editor-in-shell.png")));

    store.closeCurrentVideo();
    QSettings().clear();
    GlobalMenuState::shared().reload();
}

} // namespace
} // namespace norvelin::test
