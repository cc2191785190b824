#include "AudioPanelFixture.h"

#include "app/Dialogs.h"
#include "app/FileRevealer.h"
#include "app/MenuView.h"
#include "app/NorvelinApp.h"
#include "app/RootView.h"
#include "app/Updater.h"
#include "features/transcription/AudioView.h"
#include "features/transcription/TranscriptionFeature.h"

#include <QSettings>

using namespace norvelin;
using namespace norvelin::test;

// The feature as the application installs it: the Audio row opens the page once a video is open,
// and closing the video ends the shown transcription status.
TEST(AudioShellTest, AudioRowOpensThePageOnceAVideoIsOpen) {
    QSettings().clear();
    GeneralState::shared().reload();
    GlobalMenuState::shared().reload();
    UpdaterConfig none;
    none.currentVersion = "0.1.0";
    Updater updater(none);
    FakeImport import;
    // Nothing here asks for a dialog or reveals a file: the build's own ones are never shown.
    NorvelinApp app(NorvelinApp::Parts{nullptr, nullptr, nullptr, &updater,
                                       [&](FeatureContext& context) {
                                           installTranscriptionFeature(context);
                                           context.backend.setImportWorkflow(&import);
                                       }});
    app.showWindow();
    MenuView* menu = app.rootView()->menuView();
    auto audioRow = [&]() -> MenuRow* {
        for (MenuRow* row : menu->rows())
            if (row->item().name == MenuItemName::Audio) return row;
        return nullptr;
    };
    ASSERT_TRUE(audioRow());
    EXPECT_FALSE(audioRow()->isEnabled());

    GlobalAppState& session = GlobalAppState::shared();
    session.setImportedVideo(videoRecord("/videos/a.mkv", {audioStream(1, "eng")}));
    ASSERT_TRUE(audioRow()->isEnabled());
    QTest::mouseClick(audioRow(), Qt::LeftButton);
    auto* page = qobject_cast<AudioView*>(menu->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(waitFor([&] { return page->viewModel().selectedStreamIndex() == 1; })); // chosen once it shows

    AudioState::shared().setIsTranscribing(true);
    AudioState::shared().setTranscribingLabel("Transcrevendo...");
    session.closeCurrentVideo();
    EXPECT_FALSE(AudioState::shared().isTranscribing());
    EXPECT_TRUE(AudioState::shared().transcribingLabel().isEmpty());
    EXPECT_FALSE(GlobalMenuState::shared().selectedMenuItem());
    EXPECT_TRUE(waitFor([&] { return !qobject_cast<AudioView*>(menu->currentPage()); })) << "the Audio page stays open";
    // The page's language detection may still be under way: the process then ends with its result
    // undelivered, after the window and its backend are gone, and must do so cleanly.
    QSettings().clear();
}
