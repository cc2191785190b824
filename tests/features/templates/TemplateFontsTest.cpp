// Every built-in template is offered once the fonts the application ships are registered, and the
// font the caption is drawn with is the file an export attaches.
#include "caption/CaptionRenderer.h"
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
#include <QPainter>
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
        const auto file = FontLoader::fontFilePath(t.appearance.fontFamily);
        ASSERT_TRUE(file.has_value());
        // The family Qt draws with is one that this very file provides.
        const QFontInfo drawn(QFont(family, 20));
        const int id = QFontDatabase::addApplicationFont(*file);
        ASSERT_GE(id, 0);
        EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(drawn.family())) << drawn.family().toStdString();
    }
#endif
}

TEST(TemplateFonts, EveryCardSampleIsSolidAndAsTallAsTheOthers) {
#ifndef NORVELIN_APP_FONTS_DIR
    GTEST_SKIP() << "the application's fonts are not part of this build";
#else
    const QString folder = QStringLiteral(NORVELIN_APP_FONTS_DIR);
    if (!QFileInfo(folder).isDir()) GTEST_SKIP() << "no shipped fonts in " << folder.toStdString();
    ASSERT_TRUE(FontLoader::loadFonts(folder));
    // "Aa" as the card lays it out (900 points high, the template's own look), over black.
    QMap<QString, QRect> inks;
    for (const SubtitleTemplate& t : SubtitleTemplate::builtInTemplates()) {
        SCOPED_TRACE(t.name.toStdString());
        const CaptionImage sample = CaptionRenderer::render(QStringLiteral("Aa"), t.appearance, 900);
        QImage picture(sample.image.size(), QImage::Format_RGB32);
        picture.fill(Qt::black);
        QPainter(&picture).drawImage(0, 0, sample.image);
        int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
        QList<bool> inked(picture.height(), false);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) >= 128) {
                    inked[y] = true;
                    top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
                }
        ASSERT_GE(bottom, top) << "nothing drawn";
        inks.insert(t.name, QRect(QPoint(left, top), QPoint(right, bottom)));
        // The letters are solid: no row of the sample between its top and bottom is left blank
        // (a font drawn as separate scan lines leaves every other row empty).
        for (int y = top; y <= bottom; ++y) EXPECT_TRUE(inked[y]) << "a blank row at " << y - top << " of " << bottom - top;
    }
    // No sample is much smaller than the default template's.
    const int reference = inks.value(SubtitleTemplate::defaultTemplate().name).height();
    for (auto it = inks.cbegin(); it != inks.cend(); ++it)
        EXPECT_GE(it.value().height(), 0.8 * reference) << it.key().toStdString() << " " << it.value().height() << " px against "
                                                        << reference;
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
