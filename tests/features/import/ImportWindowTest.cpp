// The import screen inside the application's window: the user's first steps, with real media.
#include "ImportFakes.h"
#include "media/MediaFixtures.h"
#include "app/FileRevealer.h"
#include "app/NorvelinApp.h"
#include "app/RootActions.h"
#include "app/RootView.h"
#include "app/ShellBackend.h"
#include "app/ShellWorkflows.h"
#include "app/Updater.h"
#include "features/import/ImportFeature.h"
#include "features/import/ImporterState.h"
#include "features/import/ImporterView.h"
#include "features/import/OpenProjectSheet.h"
#include "features/import/ImportFlows.h"
#include "state/GlobalAppState.h"
#include "state/SessionKey.h"
#include "support/TestEnvironment.h"
#include "ui/AppButton.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>

using namespace norvelin;
using namespace norvelin::test;

namespace {

class NoRevealer : public FileRevealer {
public:
    void reveal(const QString&) override {}
};

} // namespace

TEST(ImportWindowTest, PickingAVideoOnTheStartScreenShowsThePreviewAndSavesTheSession) {
    auto dialogs = std::make_unique<QueuedDialogs>();
    QueuedDialogs* script = dialogs.get();
    UpdaterConfig none;
    none.currentVersion = QStringLiteral("0.1.0");
    Updater updater(none);
    ImportFeature* feature = nullptr;
    NorvelinApp::Parts parts;
    parts.dialogs = std::move(dialogs);
    parts.revealer = std::make_unique<NoRevealer>();
    parts.updater = &updater;
    parts.installFeatures = [&](FeatureContext& context) { feature = &installImportFeature(context); };
    NorvelinApp app(std::move(parts));
    app.showWindow();
    ASSERT_TRUE(feature);

    auto* screen = qobject_cast<ImporterView*>(app.rootView()->currentScreen());
    ASSERT_TRUE(screen) << "the start screen shows while no video is open";
    EXPECT_TRUE(screen->openProjectLink());

    // "Abrir projeto…" brings up the sheet; "Cancelar" only closes it.
    screen->openProjectLink()->click();
    ASSERT_TRUE(feature->flows().openProjectSheet());
    feature->flows().openProjectSheet()->findChild<AppButton*>(QStringLiteral("cancelButton"))->click();
    ASSERT_TRUE(waitFor([&] { return !feature->flows().openProjectSheet(); }));

    const QString source = copyTo(mediaFixture(QStringLiteral("short.mp4")),
                                  QDir(scratchFolder(QStringLiteral("window"))).filePath(QStringLiteral("Trip.mp4")));
    script->openAnswers.push_back(source);
    screen->selectButton()->click();
    ASSERT_TRUE(waitFor([&] { return app.rootView()->showsPreview(); }, 120000)) << "the working video opens the preview";
    ASSERT_TRUE(waitFor([&] { return ImporterState::shared().hasCompleteVideo(); }, 120000));
    GlobalAppState& store = GlobalAppState::shared();
    ASSERT_TRUE(store.importedVideo());
    EXPECT_EQ(store.currentVideoKey(), std::optional<QString>(sessionKey(*store.importedVideo())));

    // Home: the start screen lists the video as the newest recent project.
    app.actions().goHome();
    ASSERT_TRUE(waitFor([&] { return !app.rootView()->showsPreview(); }));
    auto* home = qobject_cast<ImporterView*>(app.rootView()->currentScreen());
    ASSERT_TRUE(home);
    ASSERT_EQ(home->resumeButtons().size(), 1);
    store.flushPendingSave();
    const QByteArray archive = readAll(QDir(dataFolder()).filePath(QStringLiteral("project-sessions.json")));
    EXPECT_TRUE(archive.contains("Trip.mp4"));
}
