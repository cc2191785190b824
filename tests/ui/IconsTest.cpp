#include "ui/Icons.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

using namespace norvelin;

TEST(Icons, EverySymbolOfTheTableIsCompiledInAndDraws) {
    const QStringList symbols = Icons::symbols();
    ASSERT_GE(symbols.size(), 30);
    for (const QString& s : symbols) {
        SCOPED_TRACE(s.toStdString());
        const QImage img = Icons::pixmap(s, QSize(24, 24), Qt::red).toImage();
        ASSERT_FALSE(img.isNull());
        int painted = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.alpha() > 0) {
                    ++painted;
                    // Tinted: every drawn pixel carries the tint, whatever colour the SVG strokes with.
                    EXPECT_EQ(c.red(), 255);
                    EXPECT_EQ(c.green(), 0);
                }
            }
        EXPECT_GT(painted, 10);
    }
}

TEST(Icons, SymbolsTheViewsNameAreThere) {
    for (const char* s : {"plus", "trash", "play.fill", "pause.fill", "return", "command", "xmark.circle.fill",
                          "speaker.wave.2.fill", "arrow.up.left.and.arrow.down.right", "sidebar.left"})
        EXPECT_TRUE(Icons::has(QString::fromLatin1(s))) << s;
    EXPECT_FALSE(Icons::has(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(Icons::pixmap(QStringLiteral("no.such.symbol"), QSize(10, 10), Qt::black).isNull());
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/LICENSE")));
}
