/*
 * Tests how interface texts are found and filled in. Candidate identifiers are derived from a
 * language code, and the first existing bundle folder is picked under a root or in the embedded
 * ":/i18n" resources. A key is translated through every compiled table in that folder, falling
 * back to the key itself, and printf-style placeholders are filled in a locale's number style.
 * Unless a locale is passed, the shared language setting decides which bundle localized and
 * localizedFormat use on each call, so the fixture saves and restores it around each test.
 */
#include "foundation/GeneralState.h"
#include "foundation/Localization.h"
#include "support/PatientWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <limits>

using namespace norvelin;

namespace {

// Restores the application language after each test.
class LocalizationTest : public ::testing::Test {
protected:
    // The setting lives in a shared object that outlives the test, so it is saved here and written
    // back in TearDown.
    void SetUp() override { saved = GeneralState::shared().appLanguage(); }
    void TearDown() override { GeneralState::shared().setAppLanguage(saved); }
    AppLanguagePreference saved = AppLanguagePreference::system;
};

struct CandidateCase {
    const char* identifier;
    QStringList expected;
};

} // namespace

// Each list starts with the identifier as given and then its form with underscores turned into
// hyphens. Repeats are kept, so "en" gives four equal entries, and a leading separator is skipped
// when the language part is taken, so "_pt_BR" gives "pt".
TEST(LocalizationCandidates, FollowTheOrderWithRepeats) {
    const CandidateCase cases[] = {
        {"pt-BR", {"pt-BR", "pt-BR", "pt-BR", "pt"}},
        {"pt_BR", {"pt_BR", "pt-BR", "pt", "pt_BR"}},
        {"en_US", {"en_US", "en-US", "en", "en_US"}},
        {"en", {"en", "en", "en", "en"}},
        {"", {"", ""}},
        {"_", {"_", "-", "_"}},
        {"-", {"-", "-", "-"}},
        {"_pt_BR", {"_pt_BR", "-pt-BR", "pt", "_pt_BR"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localizationCandidates(QString::fromUtf8(c.identifier)), c.expected) << c.identifier;
}

// Only the pt, en and en_US folders exist. An identifier without a folder of its own falls to a
// later candidate, and one matching nothing gets the main bundle.
TEST(LocalizationBundleLookup, FirstExistingFolderWins) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char* folder : {"pt", "en", "en_US"}) ASSERT_TRUE(QDir(root.path()).mkdir(QString::fromLatin1(folder)));

    struct Case {
        const char* identifier;
        const char* folder; // nullptr: the main bundle
    } const cases[] = {
        {"pt-BR", "pt"},    // no pt-BR folder: the language alone
        {"pt_PT", "pt"},
        {"en_US", "en_US"}, // the identifier itself comes first
        {"en-US", "en"},
        {"en", "en"},
        {"fr", nullptr},
        {"", nullptr},
        {"../en", nullptr}, // never leaves the root
    };
    for (const auto& c : cases) {
        const LocalizationBundle bundle = localizationBundle(QString::fromUtf8(c.identifier), root.path());
        if (c.folder) EXPECT_EQ(bundle.path, root.path() + "/" + c.folder) << c.identifier;
        else EXPECT_TRUE(bundle.isMain()) << c.identifier << " gave " << bundle.path.toStdString();
    }
}

// Without a root the embedded tables are searched, and en_GB, having no folder of its own, lands
// on en.
TEST(LocalizationBundleLookup, EmbeddedTablesExistForBothLanguages) {
    EXPECT_EQ(localizationBundle("pt-BR").path, ":/i18n/pt-BR");
    EXPECT_EQ(localizationBundle("en_GB").path, ":/i18n/en");
    EXPECT_TRUE(QFile::exists(":/i18n/en/foundation.qm"));
    EXPECT_TRUE(QFile::exists(":/i18n/pt-BR/foundation.qm"));
}

// The pt folder holds the Brazilian table, so pt-BR, which finds no folder of its own, reads it
// through its language-only candidate.
TEST(LocalizationBundleLookup, PortugueseFindsALanguageOnlyFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkdir("pt"));
    ASSERT_TRUE(QFile::copy(":/i18n/pt-BR/foundation.qm", root.path() + "/pt/foundation.qm"));
    const LocalizationBundle bundle = localizationBundle("pt-BR", root.path());
    EXPECT_EQ(localizedString("menu.item.about", bundle, root.path()), "Sobre");
}

// An empty LocalizationBundle is the main bundle, and with only a pt-BR folder under the root its
// lookups are answered from that table.
TEST(LocalizationBundleLookup, MainBundleFallsBackToThePortugueseTables) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkdir("pt-BR"));
    ASSERT_TRUE(QFile::copy(":/i18n/pt-BR/foundation.qm", root.path() + "/pt-BR/foundation.qm"));
    // Whatever the system prefers, no other folder exists here.
    EXPECT_EQ(localizedString("menu.item.general", LocalizationBundle{}, root.path()), "Geral");
}

// When the root does not exist, no table is found and the key comes back unchanged.
TEST(LocalizationBundleLookup, AMissingRootGivesTheKey) {
    EXPECT_EQ(localizedString("menu.item.about", LocalizationBundle{}, "/nonexistent/norvelin-i18n"), "menu.item.about");
}

// The language setting is read on each call, so switching it between calls changes the answer at
// once. Keys are either dotted names or the Portuguese text itself, and the English table
// translates both.
TEST_F(LocalizationTest, LookupFollowsTheSettingOnEveryCall) {
    GeneralState::shared().setAppLanguage(AppLanguagePreference::en);
    EXPECT_EQ(localized("menu.item.about"), "About");
    EXPECT_EQ(localized("Erro desconhecido"), "Unknown error");
    EXPECT_EQ(localized("language.de"), "German");

    GeneralState::shared().setAppLanguage(AppLanguagePreference::ptBR);
    EXPECT_EQ(localized("menu.item.about"), "Sobre");
    EXPECT_EQ(localized("Erro desconhecido"), "Erro desconhecido"); // Portuguese keys need no entry
    EXPECT_EQ(localized("general.appearance.dark"), "Escuro");
}

// A key missing from the table comes back as is in either language, the empty key included.
TEST_F(LocalizationTest, MissingKeysGiveTheKey) {
    GeneralState::shared().setAppLanguage(AppLanguagePreference::en);
    EXPECT_EQ(localized("menu.item.nowhere"), "menu.item.nowhere");
    EXPECT_EQ(localized("Texto que não existe"), "Texto que não existe");
    EXPECT_EQ(localized(""), "");
    GeneralState::shared().setAppLanguage(AppLanguagePreference::ptBR);
    EXPECT_EQ(localized("menu.item.nowhere"), "menu.item.nowhere");
}

// An explicit locale chooses the bundle by itself and the setting is ignored.
TEST_F(LocalizationTest, AGivenLocaleWinsOverTheSetting) {
    GeneralState::shared().setAppLanguage(AppLanguagePreference::ptBR);
    EXPECT_EQ(localized("menu.item.subtitles", QLocale("en_US")), "Subtitles");
    GeneralState::shared().setAppLanguage(AppLanguagePreference::en);
    EXPECT_EQ(localized("menu.item.subtitles", QLocale("pt_BR")), "Legendas");
    // pt_PT → pt-PT → pt: no such folder, so the main bundle answers with the system's choice.
    EXPECT_EQ(localized("menu.item.subtitles", QLocale("pt_PT")), localizedString("menu.item.subtitles", {}));
}

// With the system setting, texts come from the main bundle and numbers use
// interfaceLocale(system), so localizedFormat must equal formatLocalized with that locale.
TEST_F(LocalizationTest, SystemSettingUsesTheMainBundleAndTheShownLanguagesLocale) {
    GeneralState::shared().setAppLanguage(AppLanguagePreference::system);
    EXPECT_EQ(localized("menu.item.audio"), localizedString("menu.item.audio", {}));
    // Numbers follow the language the texts are shown in, which is the system's only when the app has it.
    const QLocale shown = interfaceLocale(AppLanguagePreference::system);
    EXPECT_EQ(localizedFormat("%lld de %lld", {123456, 7}), formatLocalized("%lld de %lld", {123456, 7}, shown));
    EXPECT_EQ(localized("menu.item.audio"), localized("menu.item.audio", shown));
}

// A missing entry would return the key, so inequality proves each dotted key has an entry in both
// embedded tables.
TEST_F(LocalizationTest, DottedKeysExistInBothTables) {
    const QStringList keys{"menu.item.general", "menu.item.audio", "menu.item.subtitles", "menu.item.about",
                           "menu.group.resources", "general.app_language", "general.app_language.system",
                           "general.app_language.pt_br", "general.app_language.en", "general.appearance",
                           "general.appearance.system", "general.appearance.light", "general.appearance.dark",
                           "language.pt", "language.en", "language.es", "language.fr", "language.de"};
    for (const QString& key : keys) {
        EXPECT_NE(localizedString(key, localizationBundle("en")), key) << key.toStdString();
        EXPECT_NE(localizedString(key, localizationBundle("pt-BR")), key) << key.toStdString();
    }
}

// These format texts have no table entry, yet numbers still take the setting's grouping: 1000
// becomes "1,000" in English and "1.000" in Portuguese. An explicit locale overrides the setting.
TEST_F(LocalizationTest, FormatUsesTheSettingsLocaleEvenWithoutATranslation) {
    GeneralState::shared().setAppLanguage(AppLanguagePreference::en);
    EXPECT_EQ(localizedFormat("Texto sem tradução (%@)", {"en"}), "Texto sem tradução (en)");
    EXPECT_EQ(localizedFormat("%lld de %lld sem tabela", {1000, 2}), "1,000 de 2 sem tabela");
    GeneralState::shared().setAppLanguage(AppLanguagePreference::ptBR);
    EXPECT_EQ(localizedFormat("%lld de %lld sem tabela", {1000, 2}), "1.000 de 2 sem tabela");
    EXPECT_EQ(localizedFormat("%lld de %lld sem tabela", {1000, 2}, QLocale("en")), "1,000 de 2 sem tabela");
}

// Integer placeholders get the locale's grouping, %@ takes any value as text, %n$ picks an
// argument by position and may repeat it, and %% is a literal percent sign. A placeholder without
// a matching argument, an unknown conversion or a trailing % is left as written. A non-number
// under a numeric placeholder is inserted as text, and a null value gives an empty result.
TEST(FormatLocalized, FillsPlaceholdersSafely) {
    const QLocale en("en"), pt("pt_BR");
    struct Case {
        const char* format;
        QVariantList arguments;
        QLocale locale;
        const char* expected;
    } const cases[] = {
        {"Transcrição — Faixa %lld (%@)", {2, "Português"}, pt, "Transcrição — Faixa 2 (Português)"},
        {"%lld legendas", {1234}, pt, "1.234 legendas"},
        {"%lld legendas", {1234}, en, "1,234 legendas"},
        {"%d/%ld/%i", {1, 2, 3}, en, "1/2/3"},
        {"%2$@ before %1$@", {"a", "b"}, en, "b before a"},
        {"%2$lld of %1$lld", {10, 3}, en, "3 of 10"},
        {"%1$@ and %1$@", {"x"}, en, "x and x"},
        {"100%%", {}, en, "100%"},
        {"%lld%%", {50}, pt, "50%"},
        {"%.2f", {2.5}, pt, "2,50"},
        {"%03d", {7}, en, "007"},
        {"%@", {42}, pt, "42"},
        // mismatches never read past the arguments nor crash
        {"%@ e %@", {"a"}, pt, "a e %@"},
        {"%@", {}, pt, "%@"},
        {"%5$@ %1$@", {"a"}, pt, "%5$@ a"},
        {"%99999999$@", {"a"}, pt, "%99999999$@"},
        {"%lld items", {"abc"}, en, "abc items"},
        {"%d", {QVariant()}, en, ""},
        {"%f", {"x"}, en, "x"},
        {"only text", {1, 2}, en, "only text"},
        {"ends with %", {1}, en, "ends with %"},
        {"%q and %l", {1}, en, "%q and %l"},
        {"%lld", {std::numeric_limits<qint64>::max()}, en, "9,223,372,036,854,775,807"},
        {"%lld", {std::numeric_limits<qint64>::min()}, en, "-9,223,372,036,854,775,808"},
        {"%d", {1e300}, en, "1e+300"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatLocalized(QString::fromUtf8(c.format), c.arguments, c.locale), QString::fromUtf8(c.expected))
            << c.format;
}

// Two tables are compiled with lrelease into the same en folder, showing that lookups read every
// .qm file of a language and match accented source texts exactly.
TEST(LocalizationTables, PortugueseKeysWithAccentsAndSeveralFilesPerLanguage) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath("en"));
    // Writes a minimal .ts file with one context holding the given pairs, escaped for XML, then
    // compiles it to en/<name>.qm.
    auto compile = [&](const QString& name, const QList<QPair<QString, QString>>& entries) {
        QString ts = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"en\">\n"
                     "<context>\n<name>Norvelin</name>\n";
        for (const auto& [source, translation] : entries)
            ts += "<message><source>" + source.toHtmlEscaped() + "</source><translation>" + translation.toHtmlEscaped() +
                  "</translation></message>\n";
        ts += "</context>\n</TS>\n";
        const QString tsPath = root.filePath(name + ".ts");
        QFile file(tsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ts.toUtf8());
        file.close();
        QProcess lrelease;
        // The lrelease path comes from the build; -silent quiets its output and -qm names the
        // compiled file.
        lrelease.start(NORVELIN_TEST_LRELEASE, {"-silent", tsPath, "-qm", root.filePath("en/" + name + ".qm")});
        ASSERT_TRUE(lrelease.waitForFinished(test::kPatientMs)) << "lrelease never ended";
        ASSERT_EQ(lrelease.exitCode(), 0) << lrelease.readAllStandardError().toStdString();
    };
    compile("media", {{"Transcrição — Faixa %lld (%@)", "Transcription — Track %lld (%@)"}});
    compile("storage", {{"Não foi possível salvar", "Could not save"}, {"%lld de %lld legendas", "%2$lld subtitles, %1$lld done"}});

    const LocalizationBundle bundle = localizationBundle("en", root.path());
    EXPECT_EQ(localizedString("Transcrição — Faixa %lld (%@)", bundle, root.path()), "Transcription — Track %lld (%@)");
    EXPECT_EQ(localizedString("Não foi possível salvar", bundle, root.path()), "Could not save");
    // Without its accents the text is a different key, which has no entry and so comes back
    // unchanged.
    EXPECT_EQ(localizedString("Nao foi possivel salvar", bundle, root.path()), "Nao foi possivel salvar");
    const QString format = localizedString("%lld de %lld legendas", bundle, root.path());
    // The translation reorders positional arguments: with {3, 1200}, %2$ takes 1200 and %1$ takes
    // 3.
    EXPECT_EQ(formatLocalized(format, {3, 1200}, QLocale("en")), "1,200 subtitles, 3 done");
}

// Qt's own texts (dialog buttons, file dialogs) follow the interface language and switch with it.
TEST(Localization, QtOwnTextsFollowTheLanguage) {
    // Qt's catalogs are keyed by Qt's own context names, so the checks go through
    // QCoreApplication::translate directly.
    ASSERT_TRUE(installQtTranslation(QLocale(QLocale::Portuguese, QLocale::Brazil)));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("&Nome do arquivo:"));
    // After switching to English, Qt's source text comes back untranslated.
    installQtTranslation(QLocale(QLocale::English));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}
