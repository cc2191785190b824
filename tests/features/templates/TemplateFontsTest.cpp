// Every built-in template is offered once the fonts the application ships are registered, and the
// font the caption is drawn with is the file an export attaches.
#include "features/templates/TemplatesInspectorModel.h"
#include "foundation/FontLoader.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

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

} // namespace
} // namespace norvelin::test
