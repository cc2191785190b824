/*
 * Tests the Icons symbol table. Every listed symbol must render a pixmap in the asked tint, and
 * the names the views use must exist. Unknown names give a null pixmap. Each requested tint, size
 * and scale must get its own pixmap, even when pixmaps are kept between requests. Shapes prepared
 * on another thread must give the same pixels as shapes drawn on the spot. QPixmapCache is cleared
 * between phases so a kept pixmap cannot hide a difference.
 */
#include "ui/Icons.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPixmapCache>

#include <thread>

using namespace norvelin;

TEST(Icons, EverySymbolOfTheTableIsCompiledInAndDraws) {
    const QStringList symbols = Icons::symbols();
    // A floor on the table's size, so an empty or mostly missing table fails here instead of
    // passing the loop vacuously.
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
        // More than 10 drawn pixels out of 576, so a blank or nearly blank image fails.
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

// Pixmaps are kept between paints: each asked-for tint, size and scale still gets its own.
TEST(Icons, KeptPixmapsFollowTintSizeAndScale) {
    // The colour of the most opaque pixel.
    const auto tintOf = [](const QImage& img) {
        // Picks the most opaque pixel, then forces alpha to 255 so the result compares against the
        // tint's rgb(), which drops alpha.
        QColor best(Qt::transparent);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y).alpha() > best.alpha()) best = img.pixelColor(x, y);
        best.setAlpha(255);
        return best.rgb();
    };
    const QString symbol = QStringLiteral("plus");
    const struct {
        QSize size;
        QColor tint;
        qreal scale;
    } asks[] = {
        {QSize(24, 24), Qt::red, 1.0}, {QSize(24, 24), Qt::blue, 1.0}, {QSize(24, 24), Qt::red, 1.0},
        {QSize(16, 16), Qt::blue, 1.0}, {QSize(16, 16), Qt::blue, 2.0}, {QSize(24, 24), Qt::green, 1.0},
    };
    // The second round repeats every request, so any pixmap kept from the first round must still
    // match its own tint, size and scale.
    for (int round = 0; round < 2; ++round)
        for (const auto& ask : asks) {
            SCOPED_TRACE(ask.tint.name().toStdString() + " " + std::to_string(ask.size.width()) + " @" + std::to_string(ask.scale));
            const QPixmap pm = Icons::pixmap(symbol, ask.size, ask.tint, ask.scale);
            // Pixel size is the logical size times the scale: for example, 16x16 at 2.0 must be
            // 32x32.
            EXPECT_EQ(pm.size(), ask.size * ask.scale);
            EXPECT_EQ(pm.devicePixelRatio(), ask.scale);
            EXPECT_EQ(tintOf(pm.toImage()), ask.tint.rgb());
        }
}

// Shapes drawn ahead on another thread give the very pixels of a shape drawn when asked, in any tint and scale.
TEST(Icons, ShapesPreparedOnAnotherThreadTintAsIfDrawnHere) {
    const QString symbol = QStringLiteral("lightbulb.max");
    const struct {
        QSize size;
        QColor tint;
        qreal scale;
    } asks[] = {{QSize(18, 18), Qt::red, 1.0}, {QSize(18, 18), QColor(20, 90, 200, 150), 1.0}, {QSize(18, 18), Qt::red, 2.0}};
    QList<QImage> drawnHere;
    // Cleared so the reference images are all drawn fresh on this thread.
    QPixmapCache::clear();
    for (const auto& ask : asks) drawnHere << Icons::pixmap(symbol, ask.size, ask.tint, ask.scale).toImage();
    // Prepares 18 px and 36 px shapes (the 36 px ones matching 18 px at scale 2) plus an unknown
    // name; join() makes the work finish before anything is compared.
    std::thread([&] { Icons::prepareShapes({{symbol, QSize(18, 18)}, {symbol, QSize(36, 36)}, {QStringLiteral("no.such.symbol"), QSize(18, 18)}}); }).join();
    // Cleared again so the requests below cannot be answered by the pixmaps drawn for the
    // reference images.
    QPixmapCache::clear();
    for (int i = 0; i < int(std::size(asks)); ++i) {
        SCOPED_TRACE(i);
        const QPixmap prepared = Icons::pixmap(symbol, asks[i].size, asks[i].tint, asks[i].scale);
        EXPECT_EQ(prepared.devicePixelRatio(), asks[i].scale);
        EXPECT_EQ(prepared.toImage(), drawnHere[i]);
    }
    // A tinted pixmap leaves the prepared shape as it was for the next tint.
    QPixmapCache::clear();
    EXPECT_EQ(Icons::pixmap(symbol, QSize(18, 18), Qt::red).toImage(), drawnHere[0]);
    // Preparing an unknown name does not make it drawable: it still gives a null pixmap.
    EXPECT_TRUE(Icons::pixmap(QStringLiteral("no.such.symbol"), QSize(18, 18), Qt::red).isNull());
}
