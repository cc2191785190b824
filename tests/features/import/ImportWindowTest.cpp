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
#include "foundation/GeneralState.h"
#include "foundation/ToastManager.h"
#include "state/GlobalAppState.h"
#include "state/SessionKey.h"
#include "support/TestEnvironment.h"
#include "ui/AppButton.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// The reveal override does nothing, so no path is handed on while the tests drive the window.
class NoRevealer : public FileRevealer {
public:
    void reveal(const QString&) override {}
};

} // namespace

TEST(ImportWindowTest, PickingAVideoOnTheStartScreenShowsThePreviewAndSavesTheSession) {
    // Ownership of the dialogs moves into parts, so the raw pointer is kept to queue answers; each
    // path pushed to openAnswers answers the next file pick.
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
    // Captures the installed feature so the test can reach its flows; the ASSERT after showWindow
    // checks that installation ran by then.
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
    // The cancel button is found by its object name inside the sheet.
    feature->flows().openProjectSheet()->findChild<AppButton*>(QStringLiteral("cancelButton"))->click();
    // The sheet may not close synchronously, so the test polls until the flows hold no sheet.
    ASSERT_TRUE(waitFor([&] { return !feature->flows().openProjectSheet(); }));

    // The fixture is copied under a distinct name so the saved archive can be searched for it
    // later.
    const QString source = copyTo(mediaFixture(QStringLiteral("short.mp4")),
                                  QDir(scratchFolder(QStringLiteral("window"))).filePath(QStringLiteral("Trip.mp4")));
    script->openAnswers.push_back(source);
    screen->selectButton()->click();
    // The preview appears on the working video, and the complete video can arrive later, so each
    // has its own wait.
    ASSERT_TRUE(waitFor([&] { return app.rootView()->showsPreview(); })) << "the working video opens the preview";
    ASSERT_TRUE(waitFor([&] { return ImporterState::shared().hasCompleteVideo(); }));
    GlobalAppState& store = GlobalAppState::shared();
    ASSERT_TRUE(store.importedVideo());
    // The store's current key must be the one derived from the imported video itself.
    EXPECT_EQ(store.currentVideoKey(), std::optional<QString>(sessionKey(*store.importedVideo())));

    // Home: the start screen lists the video as the newest recent project.
    app.actions().goHome();
    ASSERT_TRUE(waitFor([&] { return !app.rootView()->showsPreview(); }));
    auto* home = qobject_cast<ImporterView*>(app.rootView()->currentScreen());
    ASSERT_TRUE(home);
    // One resume button stands for the single recent project this import created.
    ASSERT_EQ(home->resumeButtons().size(), 1);
    // Forces the pending save to disk before the archive file is read.
    store.flushPendingSave();
    const QByteArray archive = readAll(QDir(dataFolder()).filePath(QStringLiteral("project-sessions.json")));
    EXPECT_TRUE(archive.contains("Trip.mp4"));
}

TEST(ImportWindowTest, WithoutFfprobeTheWindowOpensSaysWhatToInstallAndImportsFailWithIt) {
    const QString source = copyTo(mediaFixture(QStringLiteral("short.mp4")),
                                  QDir(scratchFolder(QStringLiteral("notools"))).filePath(QStringLiteral("Lost.mp4")));
    // Flushing first keeps a save pending from an earlier test from landing during this one and
    // spoiling the byte comparison at the end.
    GlobalAppState::shared().flushPendingSave();
    const QString archivePath = QDir(dataFolder()).filePath(QStringLiteral("project-sessions.json"));
    const QByteArray savedBefore = readAll(archivePath);
    // Set before the app is built: ffprobe points at a path in a scratch folder where the test
    // writes no executable.
    ToolOverride gone(MediaTool::ffprobe, scratchFolder(QStringLiteral("notools-bin")) + QStringLiteral("/ffprobe"));

    auto dialogs = std::make_unique<QueuedDialogs>();
    QueuedDialogs* script = dialogs.get();
    UpdaterConfig none;
    none.currentVersion = QStringLiteral("0.1.0");
    Updater updater(none);
    NorvelinApp::Parts parts;
    parts.dialogs = std::move(dialogs);
    parts.revealer = std::make_unique<NoRevealer>();
    parts.updater = &updater;
    parts.installFeatures = [&](FeatureContext& context) { installImportFeature(context); };
    // The app starts in Brazilian Portuguese, the language of the first case.
    GeneralState::shared().setAppLanguage(AppLanguagePreference::ptBR);
    NorvelinApp app(std::move(parts));
    app.showWindow();

    struct Case {
        AppLanguagePreference language;
        const char* expected;
    };
    // Each case switches the language on the open window, then expects the notice and the failure
    // toast in that language.
    for (const Case& c :
         {Case{AppLanguagePreference::ptBR, "O ffprobe não está instalado, e o Norvelin precisa dele para abrir e "
                                            "exportar vídeos. Instale-o com: sudo apt install ffmpeg"},
          Case{AppLanguagePreference::en, "ffprobe is not installed, and Norvelin needs it to open and export "
                                          "videos. Install it with: sudo apt install ffmpeg"}}) {
        SCOPED_TRACE(rawValue(c.language).toStdString());
        GeneralState::shared().setAppLanguage(c.language);
        ImporterView* screen = nullptr;
        // The screen may be rebuilt after a language change, so the test waits until the current
        // screen is an ImporterView and the app identity starts with the language's raw value.
        ASSERT_TRUE(waitFor([&] {
            screen = qobject_cast<ImporterView*>(app.rootView()->currentScreen());
            return screen && app.identity().startsWith(rawValue(c.language));
        }));
        auto* notice = screen->findChild<QLabel*>(QStringLiteral("missingToolNotice"));
        ASSERT_TRUE(notice) << "the start screen says what is missing";
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->text(), QString::fromUtf8(c.expected));
        // A label shorter than heightForWidth at its current width would cut off wrapped lines.
        EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << "every wrapped line shows";

        // Picking a video fails with the same words; the window stays on the start screen.
        ToastManager::shared().show({}, {}, ToastStyle::info);
        script->openAnswers.push_back(source);
        // A real mouse click, so the pick goes through the button's event handling.
        QTest::mouseClick(screen->selectButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] {
            const auto& toast = ToastManager::shared().toast();
            return toast && toast->style == ToastStyle::error;
        })) << "no error toast";
        EXPECT_EQ(ToastManager::shared().toast()->message, QString::fromUtf8(c.expected));
        EXPECT_FALSE(GlobalAppState::shared().importedVideo());
        EXPECT_FALSE(app.rootView()->showsPreview());
    }
    // Restores the shared language so later tests do not inherit this test's choice.
    GeneralState::shared().setAppLanguage(AppLanguagePreference::system);
    // Nothing saved was touched.
    GlobalAppState::shared().flushPendingSave();
    // Byte equality with the snapshot shows that the failed imports saved nothing.
    EXPECT_EQ(readAll(archivePath), savedBefore);
}
