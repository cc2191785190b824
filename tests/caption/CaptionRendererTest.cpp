// The caption drawing on offscreen images: text cleaning, size, colours, box, outline, shadow,
// alignment and the place of the caption over the picture.
#include "caption/CaptionRenderer.h"
#include "foundation/Theme.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace norvelin::test {
namespace {

// The default look with a fixed family, white text and no box, shadow or outline. Each test then
// changes only what it checks.
CaptionAppearance plainLook() {
    CaptionAppearance look = CaptionAppearance::defaultAppearance();
    look.fontFamily = QStringLiteral("DejaVu Sans");
    look.textColor = CaptionColor::fromHex(QStringLiteral("#FFFFFF"));
    look.backgroundColor = CaptionColor::none();
    look.shadow.reset();
    look.outline.reset();
    return look;
}

// Converted to non-premultiplied ARGB32 so pixels compare directly with plain colours. The ratio
// is reset to 1 so coordinates are in pixels.
QImage pixelsOf(const CaptionImage& caption) {
    QImage image = caption.image.convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(1);
    return image;
}

// The bounding box of the pixels whose alpha passes the threshold (in pixels).
QRect inkBox(const QImage& image, int alpha = 128, QRect within = {}) {
    if (within.isNull()) within = image.rect();
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (qAlpha(image.pixel(x, y)) >= alpha) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Coordinates are truncated to the pixel that contains the point.
QColor at(const QImage& image, QPointF p) { return QColor::fromRgba(image.pixel(int(p.x()), int(p.y()))); }

TEST(CaptionRenderer, CleansOverrideBlocksAndKeepsEverythingElse) {
    // Brace blocks with content are removed, even several in a row. Empty or unclosed braces stay.
    // Only \N becomes a newline, while \n and \h are kept literally.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("{\\an8}Olá"), QStringLiteral("Olá")},
        {QStringLiteral("uma\\Nduas"), QStringLiteral("uma\nduas")},
        {QStringLiteral("a{}b"), QStringLiteral("a{}b")},
        {QStringLiteral("a{b"), QStringLiteral("a{b")},
        {QStringLiteral("a\\nb"), QStringLiteral("a\\nb")},
        {QStringLiteral("a\\hb"), QStringLiteral("a\\hb")},
        {QStringLiteral("{\\b1}x{\\b0}y"), QStringLiteral("xy")},
        {QStringLiteral("{a}{b}c"), QStringLiteral("c")},
    };
    for (const auto& [input, shown] : cases) EXPECT_EQ(captionDisplayText(input), shown) << input.toStdString();
}

TEST(CaptionRenderer, FontSizeFollowsTheReferenceHeightWithAMinimum) {
    CaptionAppearance look = plainLook();
    look.fontScale = 0.03;
    // 0.03 × 100 = 3, raised to the minimum of 8. NaN also falls to 8, while 1080 and 900 give
    // 32.4 and 27.
    EXPECT_DOUBLE_EQ(captionFontSize(look, 100), 8);
    EXPECT_NEAR(captionFontSize(look, 1080), 32.4, 1e-9);
    EXPECT_NEAR(captionFontSize(look, 900), 27, 1e-9);
    EXPECT_DOUBLE_EQ(captionFontSize(look, std::nan("")), 8);

    // The drawn text grows with the height.
    const QRect small = inkBox(pixelsOf(CaptionRenderer::render(QStringLiteral("Hello"), look, 540)));
    const QRect large = inkBox(pixelsOf(CaptionRenderer::render(QStringLiteral("Hello"), look, 1080)));
    // Doubling the reference height should roughly double the ink in both directions.
    EXPECT_NEAR(double(large.height()) / small.height(), 2.0, 0.25);
    EXPECT_NEAR(double(large.width()) / small.width(), 2.0, 0.2);
}

TEST(CaptionRenderer, ColoursOfHexStrings) {
    // No colour is fully transparent. Three- and six-digit hex is case-insensitive, and an
    // eighth-digit pair is alpha, so #FF000080 has alpha near 128.
    EXPECT_EQ(captionColor(std::nullopt).alpha(), 0);
    for (const char* white : {"#FFFFFF", "ffffff", "#fff", "#FfF"})
        EXPECT_EQ(captionColor(QString::fromLatin1(white)), QColor(Qt::white)) << white;
    EXPECT_EQ(captionColor(QStringLiteral("#FFFFFFFF")), colorFromHex(QStringLiteral("#FFFFFFFF")));
    EXPECT_EQ(captionColor(QStringLiteral("#FFFFFFFF")).alpha(), 255);
    const QColor halfRed = captionColor(QStringLiteral("#FF000080"));
    EXPECT_EQ(halfRed.red(), 255);
    EXPECT_NEAR(halfRed.alpha(), 128, 1);
    EXPECT_EQ(captionColor(QStringLiteral(" #00FF00")), QColor(0, 255, 0)); // trimmed by colorFromHex
    EXPECT_EQ(captionColor(QStringLiteral("zz")), QColor(Qt::white));       // unreadable: white
}

TEST(CaptionRenderer, TextAndBoxTakeTheirColoursAndABackgroundAddsPadding) {
    CaptionAppearance look = plainLook();
    look.textColor = CaptionColor::fromHex(QStringLiteral("#FF0000"));
    const CaptionImage bare = CaptionRenderer::render(QStringLiteral("Teste"), look, 720);
    const QImage bareImage = pixelsOf(bare);
    // No box: nothing but the letters is drawn, and the letters are red.
    EXPECT_EQ(at(bareImage, bare.labelRect.topLeft() + QPointF(0.5, 0.5)).alpha(), 0);
    int red = 0;
    for (int y = 0; y < bareImage.height(); ++y)
        for (int x = 0; x < bareImage.width(); ++x) {
            const QColor c = QColor::fromRgba(bareImage.pixel(x, y));
            // Only fully opaque pixels are checked, since antialiased edges blend toward
            // transparent.
            if (c.alpha() == 255) {
                EXPECT_EQ(c, QColor(255, 0, 0));
                ++red;
            }
        }
    EXPECT_GT(red, 50);

    // A text colour of none draws white.
    look.textColor = CaptionColor::none();
    const QImage noneColour = pixelsOf(CaptionRenderer::render(QStringLiteral("Teste"), look, 720));
    // Threshold 255, so the box covers only solid letter pixels, one of which must be pure white.
    const QRect ink = inkBox(noneColour, 255);
    ASSERT_FALSE(ink.isNull());
    bool sawWhite = false;
    for (int x = ink.left(); x <= ink.right() && !sawWhite; ++x)
        for (int y = ink.top(); y <= ink.bottom() && !sawWhite; ++y)
            sawWhite = noneColour.pixel(x, y) == qRgba(255, 255, 255, 255);
    EXPECT_TRUE(sawWhite);

    // A box, even a fully transparent one, pads the text by 6 and 3 points.
    look.backgroundColor = CaptionColor::fromHex(QStringLiteral("#00000000"));
    const CaptionImage clearBox = CaptionRenderer::render(QStringLiteral("Teste"), look, 720);
    // 6 on each side across and 3 on each side down: +12 and +6.
    EXPECT_DOUBLE_EQ(clearBox.labelRect.width(), bare.labelRect.width() + 12);
    EXPECT_DOUBLE_EQ(clearBox.labelRect.height(), bare.labelRect.height() + 6);

    look.backgroundColor = CaptionColor::fromHex(QStringLiteral("#0000FF"));
    const CaptionImage blueBox = CaptionRenderer::render(QStringLiteral("Teste"), look, 720);
    const QImage blue = pixelsOf(blueBox);
    EXPECT_EQ(at(blue, blueBox.labelRect.topLeft() + QPointF(1, 1)), QColor(0, 0, 255));
    EXPECT_EQ(at(blue, blueBox.labelRect.bottomRight() - QPointF(1, 1)), QColor(0, 0, 255));
    // One pixel outside the box's top-left corner is empty, so the box has no outline and square
    // corners.
    EXPECT_EQ(at(blue, blueBox.labelRect.topLeft() - QPointF(1, 1)).alpha(), 0); // square box, no outline
}

TEST(CaptionRenderer, OutlineLinesThePaddedBoxAtEveryOffsetOfTheGrid) {
    CaptionAppearance look = plainLook();
    look.backgroundColor = CaptionColor::fromHex(QStringLiteral("#FFFFFF"));
    look.outline = CaptionOutline{CaptionColor::fromHex(QStringLiteral("#000000")), 2};
    const CaptionImage caption = CaptionRenderer::render(QStringLiteral("Caixa"), look, 720);
    const QImage image = pixelsOf(caption);
    const QRectF box = caption.labelRect;
    const QPointF mid = box.center();
    const QColor black(0, 0, 0);
    // The box keeps its colour; two points around it are black, the third is empty.
    EXPECT_EQ(at(image, box.topLeft() + QPointF(0.5, 0.5)), QColor(Qt::white));
    // With outline width 2, the pixels one and two away are black on every side and diagonally at
    // the corners, and three away is empty.
    for (const QPointF p : {QPointF(box.left() - 1, mid.y()), QPointF(box.left() - 2, mid.y()),
                            QPointF(box.right() + 1, mid.y()), QPointF(mid.x(), box.top() - 2),
                            QPointF(mid.x(), box.bottom() + 1), QPointF(box.left() - 2, box.top() - 2),
                            QPointF(box.right() + 1, box.bottom() + 1)})
        EXPECT_EQ(at(image, p), black) << p.x() << "," << p.y();
    EXPECT_EQ(at(image, QPointF(box.left() - 3, mid.y())).alpha(), 0);
    EXPECT_EQ(at(image, QPointF(box.left() - 3, box.top() - 3)).alpha(), 0);

    // Without an outline nothing lines the box.
    look.outline.reset();
    const CaptionImage clear = CaptionRenderer::render(QStringLiteral("Caixa"), look, 720);
    const QImage clearImage = pixelsOf(clear);
    EXPECT_EQ(at(clearImage, QPointF(clear.labelRect.left() - 1, clear.labelRect.center().y())).alpha(), 0);
}

TEST(CaptionRenderer, ShadowIsOffsetAndBlurredUnderTheLabel) {
    CaptionAppearance look = plainLook();
    look.backgroundColor = CaptionColor::fromHex(QStringLiteral("#FFFFFF"));
    look.shadow = CaptionShadow{CaptionColor::fromHex(QStringLiteral("#00FF00")), 0, 4, 6};
    // This first shadow is sharp, so its offset copy of the box is solid green beside the box. It
    // is drawn under the label and never over it.
    const CaptionImage sharp = CaptionRenderer::render(QStringLiteral("Sombra"), look, 720);
    const QImage image = pixelsOf(sharp);
    const QRectF box = sharp.labelRect;
    EXPECT_EQ(at(image, box.bottomRight() + QPointF(2, 3)), QColor(0, 255, 0));
    EXPECT_EQ(at(image, box.topLeft() - QPointF(1, 1)).alpha(), 0);
    EXPECT_EQ(at(image, box.topLeft() + QPointF(1, 1)), QColor(Qt::white)); // drawn under, never over

    // Radius 6 blurs the shadow: its edge turns partly transparent and reaches further out than
    // the sharp copy.
    look.shadow->radius = 6;
    const CaptionImage soft = CaptionRenderer::render(QStringLiteral("Sombra"), look, 720);
    const QImage softImage = pixelsOf(soft);
    // Blurred: partly transparent at the shadow's edge, and it spreads past the sharp shadow.
    const QColor edge = at(softImage, QPointF(soft.labelRect.right() + 4, soft.labelRect.center().y() + 6));
    EXPECT_GT(edge.alpha(), 20);
    EXPECT_LT(edge.alpha(), 235);
    EXPECT_GT(at(softImage, QPointF(soft.labelRect.right() + 6, soft.labelRect.center().y())).alpha(), 0);
}

TEST(CaptionRenderer, LinesAlignWithinTheTextAndLongTextWraps) {
    CaptionAppearance look = plainLook();
    const QString text = QStringLiteral("MMMMMMMMMM\nMM");
    // Splits the label at its middle row and returns the ink box of each half: the long first line
    // above, the short second line below.
    const auto lineInk = [&](CaptionAlignment alignment) {
        look.alignment = alignment;
        const CaptionImage caption = CaptionRenderer::render(text, look, 720);
        const QImage image = pixelsOf(caption);
        const int middle = int(caption.labelRect.center().y());
        return std::pair{inkBox(image, 128, QRect(0, 0, image.width(), middle)),
                         inkBox(image, 128, QRect(0, middle, image.width(), image.height() - middle))};
    };
    const auto [longLeading, shortLeading] = lineInk(CaptionAlignment::leading);
    EXPECT_NEAR(shortLeading.left(), longLeading.left(), 2);
    const auto [longTrailing, shortTrailing] = lineInk(CaptionAlignment::trailing);
    EXPECT_NEAR(shortTrailing.right(), longTrailing.right(), 2);
    const auto [longCentre, shortCentre] = lineInk(CaptionAlignment::center);
    EXPECT_NEAR(shortCentre.center().x(), longCentre.center().x(), 2);

    const QString longText = QStringLiteral("uma legenda bastante comprida que não cabe numa só linha");
    const CaptionImage oneLine = CaptionRenderer::render(longText, plainLook(), 720);
    // With a 200-pixel wrap width the label fits inside it. More than twice the one-line height
    // means the text broke into at least three lines.
    const CaptionImage wrapped = CaptionRenderer::render(longText, plainLook(), 720, 200.0);
    EXPECT_LE(wrapped.labelRect.width(), 200);
    EXPECT_GT(wrapped.labelRect.height(), oneLine.labelRect.height() * 2);
}

TEST(CaptionRenderer, TheCaptionBoxSitsAtTheLookPositionOverThePicture) {
    const CaptionAppearance look = CaptionAppearance::defaultAppearance();
    // A 16:9 picture 562.5 high, starting 218.75 down. The box is 850 wide (85%) and centred at
    // 95% of the picture's height: 218.75 + 534.375 = 753.125.
    const QRectF picture(0, 218.75, 1000, 562.5);
    const QRectF box = CaptionRenderer::captionBox(look, picture, 40);
    EXPECT_DOUBLE_EQ(box.width(), 850);
    EXPECT_DOUBLE_EQ(box.center().x(), 500);
    EXPECT_DOUBLE_EQ(box.center().y(), 753.125);
    EXPECT_DOUBLE_EQ(CaptionRenderer::labelWrapWidth(look, picture), 850);

    const QSizeF label(400, 40);
    // Within the box spanning 75..925, a 400-wide label sits at its left, at 500−200 for centre,
    // or ending at its right.
    EXPECT_DOUBLE_EQ(CaptionRenderer::labelRectIn(box, label, CaptionAlignment::leading).left(), 75);
    EXPECT_DOUBLE_EQ(CaptionRenderer::labelRectIn(box, label, CaptionAlignment::center).left(), 300);
    EXPECT_DOUBLE_EQ(CaptionRenderer::labelRectIn(box, label, CaptionAlignment::trailing).right(), 925);

    CaptionAppearance moved = look;
    moved.positionX = 0.25;
    moved.positionY = 0.1;
    // Position 0.25 and 0.1 of the picture: x 250, y 218.75 + 56.25. A zero-sized picture gives a
    // null box.
    const QRectF top = CaptionRenderer::captionBox(moved, picture, 40);
    EXPECT_DOUBLE_EQ(top.center().x(), 250);
    EXPECT_DOUBLE_EQ(top.center().y(), 218.75 + 56.25);
    EXPECT_TRUE(CaptionRenderer::captionBox(look, QRectF(0, 0, 0, 0), 40).isNull());
}

TEST(CaptionRenderer, KeepsItsLastCaptionUntilAnInputChanges) {
    CaptionRenderer renderer;
    CaptionAppearance look = plainLook();
    // A repeat with the same inputs renders once. Text, reference height, font scale and wrap
    // width each force a new render: 1 + 4 = 5.
    renderer.cachedRender(QStringLiteral("a"), look, 720, 500.0);
    renderer.cachedRender(QStringLiteral("a"), look, 720, 500.0);
    EXPECT_EQ(renderer.renderCount(), 1);
    renderer.cachedRender(QStringLiteral("b"), look, 720, 500.0);
    renderer.cachedRender(QStringLiteral("b"), look, 540, 500.0);
    look.fontScale = 0.05;
    renderer.cachedRender(QStringLiteral("b"), look, 540, 500.0);
    renderer.cachedRender(QStringLiteral("b"), look, 540, 400.0);
    EXPECT_EQ(renderer.renderCount(), 5);
}

TEST(CaptionRenderer, AnUnknownFontStillDrawsAndOutOfRangeValuesAreClamped) {
    CaptionAppearance look = plainLook();
    look.fontFamily = QStringLiteral("No Such Family 12345");
    // NaN scale falls to the minimum size, as in the font-size test. A huge outline must be
    // clamped so the image stays under 1000 px wide.
    look.fontScale = std::nan("");
    look.outline = CaptionOutline{CaptionColor::fromHex(QStringLiteral("#000000")), 1e9};
    const CaptionImage caption = CaptionRenderer::render(QStringLiteral("Olá"), look, 720);
    ASSERT_FALSE(caption.isNull());
    EXPECT_FALSE(inkBox(pixelsOf(caption)).isNull());
    EXPECT_LT(caption.image.width(), 1000); // the outline was clamped before drawing
}

} // namespace
} // namespace norvelin::test
