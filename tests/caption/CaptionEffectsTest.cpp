// The caption effects (outline and shadow) against a plain, whole-image transcription of the same look:
// every pass over the full plane, reading zeros outside the image. The fast version works on parts of
// the image and in vector loops; whatever it skips or reorders must not change the picture.
#include "caption/CaptionEffects.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace norvelin::test {
namespace {

// Row-major plane of coverage values from 0 to 1, one per pixel. operator() writes only inside the
// plane and does no bounds check. at() returns 0 for any point outside the plane, which gives
// every pass here its zero padding.
struct Coverage {
    int w = 0, h = 0;
    std::vector<float> v;
    Coverage(int width, int height) : w(width), h(height), v(size_t(width) * size_t(height), 0.f) {}
    float& operator()(int x, int y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
    float at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0.f : v[size_t(y) * size_t(w) + size_t(x)]; }
};

// `from` moved by (dx, dy) and times alpha, composed under `to`.
Coverage under(const Coverage& to, const Coverage& from, int dx, int dy, float alpha) {
    // Starts as a copy of `to`, and all reads come from the unchanged `to` and `from`. This holds
    // even in under(after, after, ...), where a shift cannot feed on its own output. The sum is a
    // plain "over": to=0.5, from=1, alpha=1 gives 0.5+0.5=1, and to=0, from=0.4, alpha=0.5 gives
    // 0.2.
    Coverage out = to;
    for (int y = 0; y < to.h; ++y)
        for (int x = 0; x < to.w; ++x) out(x, y) = to.at(x, y) + from.at(x - dx, y - dy) * alpha * (1.f - to.at(x, y));
    return out;
}

// Small radii: the three box blurs as one kernel over the zero-padded plane.
Coverage tripleBoxKernelBlur(const Coverage& in, int r) {
    // Convolves a box of width 2r+1 with itself three times. Each pass widens the kernel by 2r, so
    // it ends 6r+1 long. For r=1: [1,1,1]/3, then [1,2,3,2,1]/9, then [1,3,6,7,6,3,1]/27.
    std::vector<float> kernel{1.f};
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<float> next(kernel.size() + size_t(2 * r), 0.f);
        for (size_t i = 0; i < kernel.size(); ++i)
            for (int k = 0; k <= 2 * r; ++k) next[i + size_t(k)] += kernel[i] / float(2 * r + 1);
        kernel = next;
    }
    // The kernel's centre tap sits at index 3r, so tap j reads the pixel j-3r away.
    const int half = 3 * r;
    // The blur is separable: rows first into `rows`, then columns of `rows` into `out`. Both read
    // through at(), so the padding is zero in both directions.
    Coverage rows(in.w, in.h), out(in.w, in.h);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
            for (int j = 0; j < int(kernel.size()); ++j) rows(x, y) += kernel[size_t(j)] * in.at(x + j - half, y);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
            for (int j = 0; j < int(kernel.size()); ++j) out(x, y) += kernel[size_t(j)] * rows.at(x, y + j - half);
    return out;
}

// Larger radii: three box blurs in turn, each along rows then columns, each kept to the image.
Coverage boxBlursInTurn(Coverage c, int r) {
    // Each of the three passes blurs rows, then columns, averaging 2r+1 neighbours in double.
    // Points outside the image count as zero but still divide, so edges darken exactly as in the
    // kernel version.
    for (int pass = 0; pass < 3; ++pass) {
        Coverage rows(c.w, c.h), cols(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                double sum = 0;
                for (int k = -r; k <= r; ++k) sum += c.at(x + k, y);
                rows(x, y) = float(sum / (2 * r + 1));
            }
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                double sum = 0;
                for (int k = -r; k <= r; ++k) sum += rows.at(x, y + k);
                cols(x, y) = float(sum / (2 * r + 1));
            }
        // The pass result becomes the input of the next pass.
        c = cols;
    }
    return c;
}

// The look's parameters are in logical units; the reference multiplies widths, radii and offsets
// by the image's device pixel ratio.
struct Look {
    QColor outline;
    double outlineWidth;
    std::optional<QColor> shadow;
    double shadowRadius;
    QPointF shadowOffset;
};

QImage reference(QImage image, const Look& look) {
    const double dpr = image.devicePixelRatio();
    // Outline width in whole pixels: 1.5 at dpr 2 gives 3, and 0.4 at dpr 1 rounds to 0, which
    // skips the outline.
    const int w = int(std::lround(look.outlineWidth * dpr));
    Coverage before(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) before(x, y) = float(qAlpha(image.pixel(x, y))) / 255.f;
    Coverage after = before;
    // Four shifts by ±w along x, then along y. Each composes the current coverage under itself at
    // the outline's alpha. The vertical shifts spread the already widened shape, so the corners
    // fill out square.
    if (look.outline.alpha() > 0 && w > 0)
        for (const auto& [dx, dy] : {std::pair{w, 0}, std::pair{-w, 0}, std::pair{0, w}, std::pair{0, -w}})
            after = under(after, after, dx, dy, float(look.outline.alphaF()));
    Coverage shadowed = after;
    if (look.shadow && look.shadow->alpha() > 0) {
        // The shadow is the outlined shape, not the bare ink, scaled by the shadow's alpha before
        // any blur.
        Coverage silhouette = after;
        for (float& a : silhouette.v) a *= float(look.shadow->alphaF());
        // Half the radius, in pixels, is the blur's sigma. Below 0.5 there is no blur, so radius
        // 0.8 at dpr 1 (sigma 0.4) gives a sharp shadow.
        const double sigma = look.shadowRadius * 0.5 * dpr;
        if (sigma >= 0.5) {
            // Box half-width for the sigma, at least 1. Radius 3 gives sigma 1.5, sqrt(10)≈3.16
            // and r=1. Radius 5 gives r=2. Radius 7 gives sigma 3.5 and r=3. Radius 3 at dpr 2
            // gives sigma 3 and r=3. So r of 1 or 2 uses the single kernel, and larger r uses the
            // passes in turn.
            const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
            silhouette = r <= 2 ? tripleBoxKernelBlur(silhouette, r) : boxBlursInTurn(silhouette, r);
        }
        // Alpha 1 here, since the shadow's alpha is already in the silhouette. The offset is
        // rounded to whole pixels after scaling by dpr.
        shadowed = under(after, silhouette, int(std::lround(look.shadowOffset.x() * dpr)),
                         int(std::lround(look.shadowOffset.y() * dpr)), 1.f);
    }
    // Without a shadow, shadowed equals after, so s2 is always 0 and this colour adds nothing.
    const QColor c2 = look.shadow.value_or(QColor(Qt::transparent));
    // Coverage gained, as a 0–255 amount rounded to nearest. Clamped at 0 so float noise cannot
    // subtract.
    const auto step = [](float grown) { return std::max(0, int(grown * 255.f + 0.5f)); };
    // Colour scaled by an amount: 255 at 128 gives 128.
    const auto part = [](int colour, int amount) { return int(std::lround(colour * amount / 255.0)); };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // s1 is the alpha the outline added over the ink, and s2 the alpha the shadow added
            // under both.
            const int s1 = step(after(x, y) - before(x, y)), s2 = step(shadowed(x, y) - after(x, y));
            const QRgb p = image.pixel(x, y);
            const auto channel = [&](int value, int colour1, int colour2) {
                // Each effect adds its colour in proportion to the alpha it added, on top of the
                // stored channel, capped at 255. The alpha channel gains s1+s2 in the same way.
                return std::min(255, value + part(colour1, s1) + part(colour2, s2));
            };
            image.setPixel(x, y, qRgba(channel(qRed(p), look.outline.red(), c2.red()),
                                       channel(qGreen(p), look.outline.green(), c2.green()),
                                       channel(qBlue(p), look.outline.blue(), c2.blue()), std::min(255, qAlpha(p) + s1 + s2)));
        }
    return image;
}

// Text, soft and sharp shapes, and (unless `margin`) ink touching the edges and corners of the image;
// with a margin (in pixels) nothing is drawn that close to the edges, as in a caption's image.
QImage drawing(QSize size, double dpr, int margin = 0) {
    // A premultiplied image with a device pixel ratio, so the painter below works in logical
    // units.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Logical size. Every shape is placed as a fraction of it, so both dpr cases draw the same
    // picture.
    const double w = size.width() / dpr, h = size.height() / dpr;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(1, int(h * 0.4)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0.2 * w, 0.15 * h, 0.6 * w, 0.6 * h), Qt::AlignCenter, QStringLiteral("Olá, gy!"));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 200, 0, 140));
    p.drawEllipse(QPointF(0.75 * w, 0.6 * h), 0.15 * w, 0.3 * h);
    // With a margin, the painter is ended before pixels are written directly. Every pixel outside
    // the inset rectangle is then cleared, including any text or ellipse ink there.
    if (margin > 0) {
        p.end();
        const QRect inside = image.rect().adjusted(margin, margin, -margin, -margin);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!inside.contains(x, y)) image.setPixel(x, y, 0);
        return image;
    }
    p.setBrush(QColor(0, 0, 255));
    // Opaque and dark rectangles touching the top-left and bottom-right corners, plus one faint
    // pixel at the bottom-left. Ink on every kind of edge exercises the zero padding.
    p.drawRect(QRectF(0, 0, 0.1 * w, 0.2 * h));
    p.setBrush(QColor(40, 40, 40, 255));
    p.drawRect(QRectF(w - 2, h - 1.5, 2, 1.5));
    p.end();
    image.setPixel(0, image.height() - 1, qRgba(9, 0, 0, 9));
    return image;
}

// How many pixels differ by more than a level in a channel (float sums in another order may round a level
// apart, never more); the first few are reported.
int pixelsApart(const QImage& expected, const QImage& actual) {
    // Counts every pixel apart by more than 1 in any channel, but reports only the first five.
    // Short-circuiting means off grows only for such pixels.
    int off = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb e = expected.pixel(x, y), a = actual.pixel(x, y);
            const int worst = std::max({std::abs(qRed(e) - qRed(a)), std::abs(qGreen(e) - qGreen(a)),
                                        std::abs(qBlue(e) - qBlue(a)), std::abs(qAlpha(e) - qAlpha(a))});
            if (worst > 1 && ++off <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": expected " << std::hex << e << ", drew " << a;
        }
    return off;
}

// Each case draws one source and runs it through the reference and through drawCaptionEffects.
// Offsets of 200 and -61 move the shadow wholly off a 120×60 image, and the 90×1 case has a single
// row. The margined cases keep the ink inside so the effects grow into empty rows and columns.
TEST(CaptionEffects, MatchTheWholeImageTranscriptionForEveryKindOfLook) {
    const QColor black(0, 0, 0), halfRed(255, 0, 0, 128), green(0, 255, 0), dimBlack(0, 0, 0, 0xAA);
    struct Case {
        const char* name;
        Look look;
        QSize size;
        double dpr;
        int margin = 0;
    };
    const Case cases[] = {
        {"outline alone", {black, 2, std::nullopt, 0, {}}, {120, 60}, 1},
        {"translucent outline, small shadow", {halfRed, 1, green, 3, {2, 3}}, {120, 60}, 1},
        {"shadow alone, up and left", {QColor(Qt::transparent), 2, dimBlack, 5, {-4, -1}}, {120, 60}, 1},
        {"the overlay's look", {black, 2, dimBlack, 3, {2, 3}}, {150, 48}, 1},
        {"wide blur as running sums", {black, 3, dimBlack, 10, {0, 0}}, {120, 60}, 1},
        {"blur of three box widths", {black, 2, green, 7, {1, -2}}, {120, 60}, 1},
        {"sharp shadow", {black, 1, green, 0.8, {5, 6}}, {120, 60}, 1},
        {"shadow moved off the image", {black, 1, green, 3, {200, 0}}, {120, 60}, 1},
        {"shadow moved far down", {black, 1, green, 3, {0, -61}}, {120, 60}, 1},
        {"outline wider than the image is tall", {black, 70, std::nullopt, 0, {}}, {120, 60}, 1},
        {"outline too thin to draw", {black, 0.4, green, 2, {1, 1}}, {120, 60}, 1},
        {"twice the pixels", {black, 1.5, dimBlack, 3, {2, 3}}, {240, 120}, 2},
        {"one row", {black, 1, green, 3, {1, 1}}, {90, 1}, 1},
        // Ink away from the edges: the effects reach past its rows and columns.
        {"inside: the overlay's look", {black, 2, dimBlack, 3, {2, 3}}, {150, 60}, 1, 12},
        {"inside: shadow up and left", {halfRed, 2, green, 5, {-4, -2}}, {150, 60}, 1, 16},
        {"inside: shadow far down", {black, 1, green, 3, {0, 30}}, {150, 60}, 1, 14},
        {"inside: sharp shadow far up", {black, 3, green, 0.5, {3, -25}}, {150, 60}, 1, 14},
        {"inside: wide blur", {black, 2, dimBlack, 10, {2, 3}}, {150, 80}, 1, 20},
        {"inside: thick outline", {QColor(10, 200, 30, 200), 6, std::nullopt, 0, {}}, {150, 60}, 1, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage source = drawing(c.size, c.dpr, c.margin);
        const QImage expected = reference(source, c.look);
        QImage actual = source;
        drawCaptionEffects(actual, c.look.outline, c.look.outlineWidth, c.look.shadow, c.look.shadowRadius,
                           c.look.shadowOffset);
        ASSERT_EQ(actual.size(), expected.size());
        // The effects must keep the premultiplied format they were given.
        EXPECT_EQ(actual.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(pixelsApart(expected, actual), 0);
    }
}

TEST(CaptionEffects, LeaveAnEmptyImageAndAnImageWithoutEffectsAlone) {
    // A fully clear image has no coverage, so neither an outline nor a shadow can add anything to
    // it.
    QImage empty(64, 32, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    QImage drawn = empty;
    drawCaptionEffects(drawn, Qt::black, 2, QColor(Qt::black), 3, {2, 3});
    EXPECT_EQ(drawn, empty);

    const QImage source = drawing({100, 40}, 1);
    QImage plain = source;
    // A transparent outline and no shadow must leave the drawing untouched.
    drawCaptionEffects(plain, QColor(Qt::transparent), 2, std::nullopt, 3, {2, 3});
    EXPECT_EQ(plain, source);
    // Here the black outline still draws while the clear shadow adds nothing, and the result must
    // match the reference pixel for pixel.
    drawCaptionEffects(plain, Qt::black, 2, QColor(0, 0, 0, 0), 3, {2, 3}); // a clear shadow draws nothing
    EXPECT_NE(plain, source);
    EXPECT_EQ(pixelsApart(reference(source, {Qt::black, 2, QColor(0, 0, 0, 0), 3, {2, 3}}), plain), 0);
}

} // namespace
} // namespace norvelin::test
