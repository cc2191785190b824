/*
 * Tests the settings that GeneralState and GlobalMenuState keep in QSettings: the defaults on a
 * first start, strict parsing of stored values by type and exact text, storing and notifying on
 * each set, and the fixed menu table. Both are process-wide singletons that keep what they read.
 * The fixture therefore clears QSettings before and after each test and reloads both singletons
 * afterwards, so that neither stored values nor cached state reach the next test.
 */
#include "app/GlobalMenuState.h"
#include "foundation/GeneralState.h"
#include "foundation/Localization.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>

using namespace norvelin;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override {
        QSettings().clear();
        GeneralState::shared().reload();
        GlobalMenuState::shared().reload();
    }
};

TEST_F(SettingsTest, GeneralStateFirstStartGivesDefaultsAndWritesNothing) {
    GeneralState& state = GeneralState::shared();
    state.reload();
    EXPECT_EQ(state.selectedDefaultLanguage(), "auto");
    EXPECT_EQ(state.appLanguage(), AppLanguagePreference::system);
    EXPECT_EQ(state.appAppearance(), AppAppearancePreference::system);
    EXPECT_TRUE(QSettings().allKeys().isEmpty());
}

// A stored triple of values, and what reload must read from it.
struct StoredCase {
    const char* name;
    QVariant defaultLanguage, language, appearance;
    QString expectedDefaultLanguage;
    AppLanguagePreference expectedLanguage;
    AppAppearancePreference expectedAppearance;
};

// Texts must match exactly: "pt-br" and "Dark" fall back to system. An empty default language is
// still a text, so it is kept as "". Values of the wrong type fall back to "auto" and system.
TEST_F(SettingsTest, GeneralStateReadsStoredValuesAndFallsBackOnWrongOnes) {
    const StoredCase cases[] = {
        {"valid", QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("dark"), "fr", AppLanguagePreference::en,
         AppAppearancePreference::dark},
        {"pt-BR", QStringLiteral("pt"), QStringLiteral("pt-BR"), QStringLiteral("light"), "pt",
         AppLanguagePreference::ptBR, AppAppearancePreference::light},
        {"lower-case and unknown texts", QStringLiteral(""), QStringLiteral("pt-br"), QStringLiteral("Dark"), "",
         AppLanguagePreference::system, AppAppearancePreference::system},
        {"wrong types", 42, 7, true, "auto", AppLanguagePreference::system, AppAppearancePreference::system},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings settings;
        settings.clear();
        settings.setValue(GeneralState::kSelectedDefaultLanguageKey, c.defaultLanguage);
        settings.setValue(GeneralState::kAppLanguageKey, c.language);
        settings.setValue(GeneralState::kAppAppearanceKey, c.appearance);
        GeneralState::shared().reload();
        EXPECT_EQ(GeneralState::shared().selectedDefaultLanguage(), c.expectedDefaultLanguage);
        EXPECT_EQ(GeneralState::shared().appLanguage(), c.expectedLanguage);
        EXPECT_EQ(GeneralState::shared().appAppearance(), c.expectedAppearance);
        // A wrong stored text stays until the setting is set again.
        EXPECT_EQ(QSettings().value(GeneralState::kAppLanguageKey), c.language);
    }
}

// Each set notifies changed once. That gives two appearance sets plus one language set plus one
// default-language set, four in all.
TEST_F(SettingsTest, GeneralStateStoresEverySetAndNotifies) {
    GeneralState& state = GeneralState::shared();
    state.reload();
    QSignalSpy appearance(&state, &GeneralState::appAppearanceChanged);
    QSignalSpy any(&state, &GeneralState::changed);
    state.setAppAppearance(AppAppearancePreference::dark);
    EXPECT_EQ(QSettings().value(GeneralState::kAppAppearanceKey).toString(), "dark");
    // Setting the same value again still stores and notifies.
    QSettings().remove(GeneralState::kAppAppearanceKey);
    state.setAppAppearance(AppAppearancePreference::dark);
    EXPECT_EQ(QSettings().value(GeneralState::kAppAppearanceKey).toString(), "dark");
    EXPECT_EQ(appearance.count(), 2);
    state.setAppLanguage(AppLanguagePreference::en);
    state.setSelectedDefaultLanguage(QStringLiteral("es"));
    EXPECT_EQ(any.count(), 4);

    // What was stored is what the next start reads, through the INI file as well.
    QSettings().sync();
    state.reload();
    EXPECT_EQ(state.appAppearance(), AppAppearancePreference::dark);
    EXPECT_EQ(state.appLanguage(), AppLanguagePreference::en);
    EXPECT_EQ(state.selectedDefaultLanguage(), "es");
}

// Each raw value parses back to its own preference. Parsing is case- and whitespace-sensitive, so
// "PT-BR" and " dark" are rejected.
TEST(GeneralStateEnums, RawValuesAndParsingAreExact) {
    EXPECT_EQ(allAppLanguagePreferences().size(), 3);
    for (auto v : allAppLanguagePreferences()) EXPECT_EQ(appLanguagePreferenceFromRaw(rawValue(v)), v);
    for (auto v : allAppAppearancePreferences()) EXPECT_EQ(appAppearancePreferenceFromRaw(rawValue(v)), v);
    EXPECT_EQ(rawValue(AppLanguagePreference::ptBR), "pt-BR");
    EXPECT_FALSE(appLanguagePreferenceFromRaw("PT-BR"));
    EXPECT_FALSE(appAppearancePreferenceFromRaw(" dark"));
    EXPECT_EQ(localizedTitle(AppAppearancePreference::light).isEmpty(), false);
}

// Missing keys give true. Booleans count, and so do the texts "false" and "true", as an INI file
// gives them back. Other texts and numbers fall back to true. A selected menu item is never read
// back.
TEST_F(SettingsTest, MenuFlagsDefaultToTrueAndOnlyBooleansCount) {
    struct Case {
        QVariant left, right;
        bool expectedLeft, expectedRight;
    };
    const Case cases[] = {
        {QVariant(), QVariant(), true, true},
        {false, false, false, false},
        {QStringLiteral("false"), QStringLiteral("true"), false, true}, // as an INI file gives them back
        {QStringLiteral("abc"), 3, true, true},
    };
    for (const Case& c : cases) {
        QSettings settings;
        settings.clear();
        if (c.left.isValid()) settings.setValue(GlobalMenuState::kLeftBarKey, c.left);
        if (c.right.isValid()) settings.setValue(GlobalMenuState::kRightBarKey, c.right);
        const QStringList keysBefore = settings.allKeys();
        GlobalMenuState::shared().reload();
        EXPECT_EQ(GlobalMenuState::shared().isOpenLeftBar(), c.expectedLeft);
        EXPECT_EQ(GlobalMenuState::shared().isOpenRightBar(), c.expectedRight);
        EXPECT_FALSE(GlobalMenuState::shared().selectedMenuItem().has_value());
        EXPECT_EQ(QSettings().allKeys(), keysBefore); // reading writes nothing
    }
}

// After the fixture's clear, the left bar is already open by default. Setting true again still
// notifies and stores it.
TEST_F(SettingsTest, MenuFlagAssignmentAlwaysStores) {
    GlobalMenuState& menu = GlobalMenuState::shared();
    menu.reload();
    QSignalSpy spy(&menu, &GlobalMenuState::isOpenLeftBarChanged);
    menu.setIsOpenLeftBar(true);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(QSettings().value(GlobalMenuState::kLeftBarKey).toBool(), true);
    menu.setIsOpenRightBar(false);
    QSettings().sync();
    menu.reload();
    EXPECT_FALSE(menu.isOpenRightBar());
    EXPECT_TRUE(menu.isOpenLeftBar());
}

// Each row gives an item's expected place, look and keys. In these rows, the page key is the
// group's name followed by the item's. found counts the items matched, so a missing item shows up
// as fewer than 4.
TEST(MenuTable, GroupsItemsAndPageKeys) {
    const auto& groups = GlobalMenuState::menuGroups();
    ASSERT_EQ(groups.size(), 3);
    struct Row {
        MenuGroupName group;
        int groupPosition;
        MenuItemName item;
        const char* icon;
        const char* color;
        int position;
        const char* pageKey;
        const char* titleKey;
    };
    const Row rows[] = {
        {MenuGroupName::None, 0, MenuItemName::General, "gearshape.fill", "#8b8c89", 0, "NoneGeneral", "menu.item.general"},
        {MenuGroupName::Resources, 1, MenuItemName::Audio, "waveform", "#1f7a8c", 0, "ResourcesAudio", "menu.item.audio"},
        {MenuGroupName::Resources, 1, MenuItemName::Subtitle, "textformat", "#fca311", 1, "ResourcesSubtitle",
         "menu.item.subtitles"},
        {MenuGroupName::AppName, 2, MenuItemName::About, "info.circle.fill", "#8b8c89", 1, "AppNameAbout", "menu.item.about"},
    };
    qsizetype found = 0;
    for (const Row& row : rows) {
        for (const MenuGroupType& group : groups) {
            if (group.name != row.group) continue;
            EXPECT_EQ(group.position, row.groupPosition);
            for (const MenuItemType& item : group.items) {
                if (item.name != row.item) continue;
                ++found;
                EXPECT_EQ(item.icon, row.icon);
                EXPECT_EQ(item.backgroundIconColor.name(), row.color);
                EXPECT_EQ(item.backgroundIconColor.alpha(), 255);
                EXPECT_EQ(item.position, row.position);
                EXPECT_EQ(pageKey(MenuSelection{group.name, item}), row.pageKey);
                EXPECT_EQ(localizedTitle(item.name), localized(QString::fromLatin1(row.titleKey)));
            }
        }
    }
    EXPECT_EQ(found, 4);
    EXPECT_EQ(menuItemNameFromRaw("Subtitle"), MenuItemName::Subtitle);
    // Item names parse case-sensitively. No selection gives an empty page key.
    EXPECT_FALSE(menuItemNameFromRaw("subtitle"));
    EXPECT_EQ(pageKey(std::optional<MenuSelection>()), "");
}

// This is no fixture test, so nothing clears the shared state. It sets the selection back to
// nullopt so that later tests do not start on this page. Group 1 is Resources, and its item 1 is
// Subtitle.
TEST(MenuTable, SubtitleEditorPageIsTheTablesSubtitleItem) {
    GlobalMenuState& menu = GlobalMenuState::shared();
    menu.openSubtitleEditorPage();
    ASSERT_TRUE(menu.selectedMenuItem());
    EXPECT_EQ(pageKey(menu.selectedMenuItem()), "ResourcesSubtitle");
    EXPECT_EQ(menu.selectedMenuItem()->item, GlobalMenuState::menuGroups()[1].items[1]);
    menu.setSelectedMenuItem(std::nullopt);
}

} // namespace
