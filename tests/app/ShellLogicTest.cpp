/*
 * Table-driven checks of pure functions behind the shell: toolbar busy state and button
 * enablement, byte-count text, export percent text, default language order, and the identity and
 * locale of the window's content. Each loop either runs under SCOPED_TRACE or streams its input,
 * so a failure names the failing case.
 */
#include "app/ByteCountFormat.h"
#include "app/ExportProgressDialog.h"
#include "app/GeneralView.h"
#include "app/NorvelinApp.h"
#include "app/ToolbarLogic.h"

#include "foundation/Localization.h"

#include <gtest/gtest.h>

using namespace norvelin;

namespace {

// Every case except "no video" starts from idle and changes only the fields its lambda sets. The
// table pins that busy always disables Home and Clear. Replace and Export stay enabled through a
// plain session job, an import or a background copy; they switch off for transcription or export.
// Missing workflows switch off Replace and Export without making the shell busy.
TEST(ToolbarLogic, BusyAndEnablementTable) {
    struct Case {
        const char* name;
        ToolbarInputs in;
        bool busy, home, replace, exportVideo, clear;
    };
    ToolbarInputs idle{.hasVideo = true, .importAvailable = true, .exportAvailable = true};
    // Captures idle by value and copies it again per call, so no case's change leaks into another.
    auto with = [idle](auto change) {
        ToolbarInputs in = idle;
        change(in);
        return in;
    };
    const Case cases[] = {
        {"no video", ToolbarInputs{.importAvailable = true, .exportAvailable = true}, false, false, false, false, true},
        {"idle with video", idle, false, true, true, true, true},
        {"transcribing", with([](ToolbarInputs& in) { in.sessionBusy = in.transcribing = true; }), true, false, false, false,
         false},
        {"exporting", with([](ToolbarInputs& in) { in.sessionBusy = in.exporting = true; }), true, false, false, false, false},
        {"encoding job", with([](ToolbarInputs& in) { in.sessionBusy = true; }), true, false, true, true, false},
        {"foreground import", with([](ToolbarInputs& in) { in.importing = true; }), true, false, true, true, false},
        {"background copy", with([](ToolbarInputs& in) { in.backgroundWorking = true; }), true, false, true, true, false},
        {"workflows not built", with([](ToolbarInputs& in) { in.importAvailable = in.exportAvailable = false; }), false, true,
         false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isBusy(c.in), c.busy);
        EXPECT_EQ(isHomeEnabled(c.in), c.home);
        EXPECT_EQ(isReplaceVideoEnabled(c.in), c.replace);
        EXPECT_EQ(isExportVideoEnabled(c.in), c.exportVideo);
        EXPECT_EQ(isClearStorageEnabled(c.in), c.clear);
    }
}

TEST(ByteCountFormat, DecimalUnitsWithAdaptivePrecision) {
    const QLocale c(QLocale::English, QLocale::UnitedStates);
    const QLocale pt(QLocale::Portuguese, QLocale::Brazil);
    struct Case {
        qint64 bytes;
        const char* english;
    };
    // Decimal units with one to two decimals: 999'500 reaches 1000 KB and shows as "1 MB",
    // 1'250'000 gives "1.3 MB", and 12'345'678'901 gives "12.35 GB". 1 uses the singular "1 byte",
    // and a negative count reads as "0 bytes".
    const Case cases[] = {{0, "0 bytes"},          {1, "1 byte"},          {999, "999 bytes"},    {1000, "1 KB"},
                          {1499, "1 KB"},          {999'499, "999 KB"},    {999'500, "1 MB"}, {1'000'000, "1 MB"},
                          {1'250'000, "1.3 MB"},   {999'960'000, "1 GB"},  {1'500'000'000, "1.5 GB"},
                          {12'345'678'901, "12.35 GB"}, {-5, "0 bytes"}};
    for (const Case& k : cases) EXPECT_EQ(formatByteCount(k.bytes, c), k.english) << k.bytes;
    // The same count in Brazilian Portuguese takes the locale's comma as decimal separator.
    EXPECT_EQ(formatByteCount(1'250'000, pt), "1,3 MB");
}

TEST(ExportProgress, PercentIsTruncated) {
    struct Case {
        double progress;
        const char* text;
    };
    // Truncated, not rounded: 0.999 gives 99%. 0.29 times 100 is just below 29 in double
    // arithmetic, yet it must still show 29%. Values outside 0 to 1 are clamped, so 1.7 gives 100%
    // and -1 gives 0%.
    const Case cases[] = {{0, "0%"}, {0.5, "50%"}, {0.999, "99%"}, {1.0, "100%"}, {0.29, "29%"}, {1.7, "100%"}, {-1, "0%"}};
    for (const Case& c : cases) EXPECT_EQ(exportPercentText(c.progress), c.text) << c.progress;
}

TEST(GeneralPage, DefaultLanguageOrderPutsTheSystemLanguageFirst) {
    // A language the app supports moves to the front, and the rest keep the order pt, en, es, fr,
    // de. An unsupported one such as "ja" leaves that base order unchanged.
    EXPECT_EQ(defaultLanguageCodes("es"), QStringList({"es", "pt", "en", "fr", "de"}));
    EXPECT_EQ(defaultLanguageCodes("ja"), QStringList({"pt", "en", "es", "fr", "de"}));
    EXPECT_EQ(defaultLanguageCodes("de"), QStringList({"de", "pt", "en", "es", "fr"}));
    EXPECT_EQ(defaultLanguageCodes("pt"), QStringList({"pt", "en", "es", "fr", "de"}));
}

TEST(WindowContent, IdentityAndLocale) {
    // Language and appearance are joined by a hyphen, e.g. ptBR with dark gives "pt-BR-dark".
    EXPECT_EQ(contentIdentity(AppLanguagePreference::system, AppAppearancePreference::system), "system-system");
    EXPECT_EQ(contentIdentity(AppLanguagePreference::ptBR, AppAppearancePreference::dark), "pt-BR-dark");
    EXPECT_EQ(contentIdentity(AppLanguagePreference::en, AppAppearancePreference::light), "en-light");
    // The locale name uses an underscore ("pt_BR"), unlike the hyphen in the identity string.
    EXPECT_EQ(contentLocale(AppLanguagePreference::ptBR).name(), "pt_BR");
    EXPECT_EQ(contentLocale(AppLanguagePreference::en).language(), QLocale::English);
    // "Sistema" shows the content in the language its texts are in, which is the system's only when
    // the app has texts in it (never German or the C locale's English).
    EXPECT_EQ(contentLocale(AppLanguagePreference::system), interfaceLocale(AppLanguagePreference::system));
    EXPECT_TRUE(contentLocale(AppLanguagePreference::system).language() == QLocale::Portuguese ||
                contentLocale(AppLanguagePreference::system).language() == QLocale::English);
}

} // namespace
