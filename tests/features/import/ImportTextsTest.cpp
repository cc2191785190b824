/*
 * Scans each .cpp file of the import feature's sources for localized(...) and localizedFormat(...)
 * calls with a literal key. It expects each key to resolve to an English text that differs from
 * the key, since getting the key back means its translation is missing.
 */
#include "foundation/GeneralState.h"
#include "foundation/Localization.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

using namespace norvelin;

// Every text the feature looks up has an English translation.
TEST(ImportTextsTest, EveryLookedUpTextIsTranslated) {
    GeneralState::shared().setAppLanguage(AppLanguagePreference::en);
    const QDir folder(test::sourcePath(QStringLiteral("src/features/import")));
    // Group 1 captures the literal's body, escaped characters included; keys built at run time are
    // not matched.
    const QRegularExpression lookup(QStringLiteral(R"re(localized(?:Format)?\(QStringLiteral\("((?:[^"\\]|\\.)*)"\))re"));
    int found = 0;
    for (const QString& name : folder.entryList({QStringLiteral("*.cpp")}, QDir::Files)) {
        const QString code = QString::fromUtf8(test::readAll(folder.filePath(name)));
        for (auto it = lookup.globalMatch(code); it.hasNext();) {
            QString key = it.next().captured(1);
            // Only the escaped quote is unescaped, so a key holding another escape is looked up as
            // it is written.
            key.replace(QStringLiteral("\\\""), QStringLiteral("\""));
            ++found;
            EXPECT_NE(localizedString(key, localizationBundle(QStringLiteral("en"))), key) << name.toStdString() << ": "
                                                                                            << key.toStdString();
        }
    }
    // Keeps a regex that matches nothing from passing the loop vacuously.
    EXPECT_GT(found, 20);
    GeneralState::shared().setAppLanguage(AppLanguagePreference::system);
}
