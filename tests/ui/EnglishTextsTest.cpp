/*
 * Checks that, with the app language set to English, Portuguese source strings come back in
 * English through localized() and in a shortcut cue's tooltip, and come back unchanged under ptBR.
 */
#include "foundation/GeneralState.h"
#include "foundation/Localization.h"
#include "ui/PlayerView.h"
#include "ui/ShortcutCue.h"

#include <gtest/gtest.h>

#include <memory>

using namespace norvelin;

TEST(EnglishTexts, UiKitTextsAreTranslated) {
    // The language is shared process-wide state, so it is saved here and set back at the end for
    // the tests that follow.
    const AppLanguagePreference before = GeneralState::shared().appLanguage();
    GeneralState::shared().setAppLanguage(AppLanguagePreference::en);
    EXPECT_EQ(localized(QStringLiteral("Reproduzir")), QStringLiteral("Play"));
    EXPECT_EQ(localized(QStringLiteral("Sair da tela cheia")), QStringLiteral("Exit full screen"));
    std::unique_ptr<ShortcutCue> cue(ShortcutCue::saveShortcut());
    EXPECT_EQ(cue->toolTip(), QStringLiteral("To save, press <Ctrl + Enter>"));
    GeneralState::shared().setAppLanguage(AppLanguagePreference::ptBR);
    EXPECT_EQ(localized(QStringLiteral("Reproduzir")), QStringLiteral("Reproduzir"));
    GeneralState::shared().setAppLanguage(before);
}
