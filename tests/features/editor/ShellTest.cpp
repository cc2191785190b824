#include "EditorFixture.h"
#include "app/Dialogs.h"
#include "app/FileRevealer.h"
#include "app/GlobalMenuState.h"
#include "app/ShellBackend.h"
#include "app/MenuView.h"
#include "app/NorvelinApp.h"
#include "app/RootActions.h"
#include "app/SessionShellBackend.h"
#include "app/ShellFakes.h"
#include "app/ShellWorkflows.h"
#include "app/RootView.h"
#include "app/Updater.h"
#include "features/editor/EditorFeature.h"
#include "features/editor/EventListModel.h"
#include "features/editor/SubtitlesView.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QSettings>
#include <QVBoxLayout>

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

// An import whose playback copy finishes when the test says so.
class CopyingImport : public ImportWorkflow {
public:
    bool complete = false;
    bool isImporting() const override { return false; }
    bool isBackgroundWorking() const override { return !complete; }
    bool hasCompleteVideo() const override { return complete; }
    void importVideo(QWidget*) override {}
    void cancelImport() override {}
};

class EditorPlaceTest : public EditorTest {
protected:
    SessionShellBackend backend{state};
    CopyingImport import;
    ScriptedDialogs dialogs;
    RecordingRevealer revealer;
    RootActions actions{backend, dialogs, revealer};

    void SetUp() override {
        backend.setImportWorkflow(&import);
        FeatureContext context{backend, dialogs, actions, revealer};
        installEditorFeature(context);
    }
    void TearDown() override { backend.setImportWorkflow(nullptr); }
    // The picker's entries after "Selecione uma opção", comma separated.
    static std::string pickerEntries(QWidget* page) {
        auto* picker = page->findChild<QComboBox*>(QStringLiteral("groupPicker"));
        QStringList entries;
        for (int i = 1; picker && i < picker->count(); ++i) entries << picker->itemData(i).toString();
        return entries.join(QStringLiteral(", ")).toStdString();
    }
};

// The picker offers the video's streams as soon as the playback copy is in place, with a user group
// active all along.
TEST_F(EditorPlaceTest, EmbeddedStreamsAreOfferedOnceTheImportCompletes) {
    open({makeStream(2, SubtitleCodec::srt, "Legenda", "por")});
    const SubtitleGroup mine = add(makeGroup("Minha", SubtitleGroupOrigin::manual(), {"um"}));
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    QWidget* page = backend.createPlace(ShellPlace::subtitlesPage, &window);
    ASSERT_NE(page, nullptr);
    column->addWidget(page);
    window.resize(420, 700);
    window.show();
    QApplication::processEvents();
    const QString user = SubtitlesViewModel::userPickerId(mine.id);
    EXPECT_EQ(pickerEntries(page), user.toStdString());

    import.complete = true;
    emit backend.changed(); // what the import workflow reports when the copy is done
    QApplication::processEvents();
    EXPECT_EQ(pickerEntries(page), (SubtitlesViewModel::embeddedPickerId(2) + QStringLiteral(", ") + user).toStdString());
    // The user's group stays the active one.
    EXPECT_EQ(page->findChild<QComboBox*>(QStringLiteral("groupPicker"))->currentData().toString(), user);
    EXPECT_EQ(state.activeSubtitleGroup()->id, mine.id);
}

} // namespace
} // namespace norvelin::test
