// Every built-in template is offered once the fonts the application ships are registered, and the
// font the caption is drawn with is the file an export attaches.
#include "features/templates/TemplatesInspectorModel.h"
#include "foundation/FontLoader.h"
#include "media/SubtitlesService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>

namespace norvelin::test {
namespace {

TEST(TemplateFonts, EveryBuiltInTemplateIsOfferedAndDrawsWithTheAttachedFile) {
#ifndef NORVELIN_APP_FONTS_DIR
    GTEST_SKIP() << "the application's fonts are not part of this build";
#else
    const QString folder = QStringLiteral(NORVELIN_APP_FONTS_DIR);
    if (!QFileInfo(folder).isDir()) GTEST_SKIP() << "no shipped fonts in " << folder.toStdString();
    ASSERT_TRUE(FontLoader::loadFonts(folder));
    const QList<SubtitleTemplate> offered = TemplatesInspectorModel::availableTemplates();
    EXPECT_EQ(offered.size(), SubtitleTemplate::builtInTemplates().size());
    for (const SubtitleTemplate& t : SubtitleTemplate::builtInTemplates()) {
        SCOPED_TRACE(t.name.toStdString());
        const QString family = FontLoader::resolveFontName(t.appearance.fontFamily);
        const auto file = FontLoader::fontFileURL(t.appearance.fontFamily);
        ASSERT_TRUE(file.has_value());
        // The family Qt draws with is one that this very file provides.
        const QFontInfo drawn(QFont(family, 20));
        const int id = QFontDatabase::addApplicationFont(*file);
        ASSERT_GE(id, 0);
        EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(drawn.family())) << drawn.family().toStdString();
    }
#endif
}

// Whether a family can be drawn is remembered between asks (the editor and the inspector ask on
// every change), but a font added or removed afterwards counts at once.
TEST(TemplateFonts, AFontAddedOrRemovedCountsAtOnce) {
#ifndef NORVELIN_APP_FONTS_DIR
    GTEST_SKIP() << "the application's fonts are not part of this build";
#else
    // A shipped font under a family name of its own, which no machine has: the name's first letter
    // is changed where the file spells it (as Latin-1 and as UTF-16).
    const QDir folder(QStringLiteral(NORVELIN_APP_FONTS_DIR));
    QByteArray data;
    QString family;
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.ttf")}, QDir::Files)) {
        QFile f(file.filePath());
        if (!f.open(QIODevice::ReadOnly)) continue;
        QByteArray bytes = f.readAll();
        const QString name = QRawFont(bytes, 12).familyName(); // read without registering it
        if (name.size() < 4) continue;
        const QString renamed = QStringLiteral("Zq") + name.mid(2);
        bytes.replace(name.toLatin1(), renamed.toLatin1());
        QByteArray wide, renamedWide;
        for (const QChar c : name) wide.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        for (const QChar c : renamed) renamedWide.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        bytes.replace(wide, renamedWide);
        if (QRawFont(bytes, 12).familyName() != renamed || QFontDatabase::hasFamily(renamed)) continue;
        data = bytes;
        family = renamed;
        break;
    }
    if (family.isEmpty()) GTEST_SKIP() << "no shipped font could be renamed";
    EXPECT_FALSE(SubtitlesService::isFontAvailable(family));
    EXPECT_FALSE(SubtitlesService::isFontAvailable(family));
    const int id = QFontDatabase::addApplicationFontFromData(data);
    ASSERT_GE(id, 0);
    EXPECT_TRUE(SubtitlesService::isFontAvailable(family));
    ASSERT_TRUE(QFontDatabase::removeApplicationFont(id));
    EXPECT_FALSE(SubtitlesService::isFontAvailable(family));
#endif
}

} // namespace
} // namespace norvelin::test
