/*
 * Turns a caption's text and look into a premultiplied image laid out the way libass draws the
 * exported subtitle. The font is sized so that its Windows or hhea line equals the style size. The
 * text is broken greedily and then balanced, and laid out at 72 dpi, where a point is a pixel.
 * render sanitizes the look, builds the font and its `fit` factor, breaks and places the lines,
 * sizes an image with margins for outline and shadow, paints the background and text, and then
 * passes the pixels to drawCaptionEffects. cachedRender keeps the last inputs and image in the
 * instance, and the static box helpers place a finished label over a video rectangle.
 */
#include "caption/CaptionRenderer.h"
#include "caption/CaptionEffects.h"

#include "foundation/FontLoader.h"
#include "foundation/Theme.h"

#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace norvelin {

namespace {

// captionFontSize never goes below this floor, even when the reference height is not finite. The
// pads apply on each side only when the look has a background, and the wrap limit shrinks by twice
// kBackgroundPadX.
constexpr double kMinimumFontSize = 8;
constexpr double kBackgroundPadX = 6;
constexpr double kBackgroundPadY = 3;
// The resolution the caption images are laid out at: 72 dots per inch, so a point is a pixel.
constexpr int kDotsPerMeter = 2835;

// The point size set here is only a starting point: captionFontAtSize replaces it with a whole
// pixel size.
QFont captionFont(const QString& family, double pointSize) {
    QFont font(FontLoader::resolveFontName(family));
    font.setPointSizeF(pointSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    // Unhinted, as libass lays glyphs out, so a line is as wide here as in the exported video.
    font.setHintingPreference(QFont::PreferNoHinting);
    // libass kerns only when the script asks for it (our scripts do not).
    font.setKerning(false);
    return font;
}

// Reads a big-endian unsigned 16-bit value at a byte offset, e.g. bytes 0x03 0xE8 give 1000. An
// offset out of range reads as 0, so a short or missing table fails the nonzero checks in
// captionLineMetrics.
int u16(const QByteArray& table, qsizetype at) {
    if (at < 0 || at + 2 > table.size()) return 0;
    return (uchar(table[at]) << 8) | uchar(table[at + 1]);
}
// Reinterprets the same bytes as signed, so 0xFF38 gives -200.
int s16(const QByteArray& table, qsizetype at) { return qint16(quint16(u16(table, at))); }

} // namespace

// Falls back to the defaults (1 and 0.8) when the font has no raw form, when head's unitsPerEm
// (offset 18) is zero, or when the chosen line height is not positive. Example: unitsPerEm 2048,
// win ascent 1900, win descent 500 give height 2400, emPerLine ≈ 0.853 and ascentPerLine ≈ 0.792.
CaptionLineMetrics captionLineMetrics(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid()) return {};
    const QByteArray head = raw.fontTable("head"), hhea = raw.fontTable("hhea"), os2 = raw.fontTable("OS/2");
    const int unitsPerEm = u16(head, 18);
    if (unitsPerEm <= 0) return {};
    // libass takes the Windows ascent and descent like GDI (read as signed), else the font's own line.
    int ascent = 0, descent = 0;
    // OS/2 offsets 74 and 76 hold usWinAscent and usWinDescent, and the descent counts downward,
    // so it is negated. hhea offsets 4 and 6 and OS/2 offsets 68 and 70 already store the
    // descender as a negative value.
    if (os2.size() >= 78 && s16(os2, 74) + s16(os2, 76) != 0) {
        ascent = s16(os2, 74);
        descent = -s16(os2, 76);
    } else if (hhea.size() >= 8 && s16(hhea, 4) - s16(hhea, 6) != 0) {
        ascent = s16(hhea, 4);
        descent = s16(hhea, 6);
    } else if (os2.size() >= 72 && s16(os2, 68) - s16(os2, 70) != 0) {
        ascent = s16(os2, 68);
        descent = s16(os2, 70);
    }
    // descent is negative here, so the height is the sum of both extents in font units.
    const int height = ascent - descent;
    if (height <= 0) return {};
    return CaptionLineMetrics{double(unitsPerEm) / height, double(ascent) / height};
}

namespace {

// The caption's font at a style size, scaled as libass scales it so that the font's line is `size` tall.
// Qt lays a font out at whole pixel sizes: the font comes at the nearest one, and `fit` scales that to
// the exact em.
QFont captionFontAtSize(const QString& family, double size, CaptionLineMetrics* metrics, double* fit) {
    QFont font = captionFont(family, size);
    *metrics = captionLineMetrics(font);
    // Example: size 40 with emPerLine 0.853 gives em 34.13, whole 34 and fit ≈ 1.0039. Tiny sizes
    // still get at least 1 pixel.
    const double em = size * metrics->emPerLine;
    const int whole = std::max(1, int(std::lround(em)));
    font.setPixelSize(whole);
    *fit = em / whole;
    return font;
}

// The greedy pass, the width measurements and the final layout all share this option, so they
// break and measure the same way. AlignAbsolute keeps left from flipping for right-to-left text.
QTextOption captionTextOption() {
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::WordWrap);
    option.setUseDesignMetrics(true); // fractional advances, as libass places glyphs
    return option;
}

// The text with its lines broken where libass breaks them (WrapStyle 0, as the exported scripts say):
// first each line as long as the width allows, then, for each break made that way, words move from the
// line above to the line below while that brings the two closer in width. Every break is a line separator
// in the answer. `limit` is in the font's own units.
QString brokenLikeLibass(const QString& text, const QFont& font, const QPaintDevice* device, double limit) {
    QTextLayout greedy(text, font, device);
    greedy.setTextOption(captionTextOption());
    struct Line {
        qsizetype start, end;
        bool soft; // begins at a break the width made, not at a typed one
    };
    QList<Line> lines;
    greedy.beginLayout();
    for (QTextLine line = greedy.createLine(); line.isValid(); line = greedy.createLine()) {
        line.setLineWidth(limit);
        const qsizetype start = line.textStart();
        // The first line is never soft. Any later line is soft unless a typed separator ends the
        // text before it.
        const bool soft = start > 0 && text[start - 1] != QChar::LineSeparator;
        lines.append({start, start + line.textLength(), soft});
    }
    greedy.endLayout();
    const bool anySoft = std::any_of(lines.cbegin(), lines.cend(), [](const Line& l) { return l.soft; });
    // With only typed breaks, the text comes back unchanged.
    if (!anySoft) return text;

    QTextLayout measure(QString(), font, device);
    measure.setTextOption(captionTextOption());
    // Measures a span on one unbounded line, with separators dropped and the ends trimmed. An
    // empty span measures 0.
    auto width = [&](qsizetype from, qsizetype to) {
        QString part = text.mid(from, to - from);
        part.remove(QChar::LineSeparator);
        measure.setText(part.trimmed());
        measure.beginLayout();
        QTextLine line = measure.createLine();
        double w = 0;
        if (line.isValid()) {
            line.setLineWidth(1e6);
            w = line.naturalTextWidth();
        }
        measure.endLayout();
        return w;
    };
    auto isSpace = [&](qsizetype i) { return text[i] == QLatin1Char(' '); };
    for (bool moved = true; moved;) {
        moved = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (!lines[i].soft) continue;
            const qsizetype above = lines[i - 1].start, split = lines[i].start, below = lines[i].end;
            qsizetype end = split;
            while (end > above && (isSpace(end - 1) || text[end - 1] == QChar::LineSeparator)) --end;
            qsizetype word = end;
            while (word > above && !isSpace(word - 1)) --word;
            if (word <= above) continue; // one word: it stays
            qsizetype newEnd = word;
            while (newEnd > above && isSpace(newEnd - 1)) --newEnd;
            // Example: upper 100 wide and lower 30 wide give 70. If moving the last word makes
            // them 80 and 50, the gap falls to 30, so the word moves down.
            const double before = std::abs(width(above, end) - width(split, below));
            const double after = std::abs(width(above, newEnd) - width(word, below));
            if (after < before) {
                lines[i - 1].end = word;
                lines[i].start = word;
                moved = true;
            }
        }
    }
    // Each part loses its separators and trailing spaces, and the join puts exactly one separator
    // at every break, soft or typed.
    QStringList parts;
    for (const Line& line : lines) {
        QString part = text.mid(line.start, line.end - line.start);
        part.remove(QChar::LineSeparator);
        while (part.endsWith(QLatin1Char(' '))) part.chop(1);
        parts << part;
    }
    return parts.join(QChar::LineSeparator);
}

// room is the widest line's width minus this line's width. An enum value outside the cases centres
// the line.
double alignedOffset(CaptionAlignment alignment, double room) {
    switch (alignment) {
    case CaptionAlignment::leading: return 0;
    case CaptionAlignment::center: return room / 2;
    case CaptionAlignment::trailing: return room;
    }
    return room / 2;
}

} // namespace

// Because the pattern needs a character inside the braces, "{}" survives. Example:
// "{\b1}Hi\Nthere" becomes "Hi", a newline, "there". A lowercase "\n" is left as is.
QString captionDisplayText(const QString& plainText) {
    static const QRegularExpression overrideBlock(QStringLiteral("\\{[^}]+\\}"));
    QString text = plainText;
    text.remove(overrideBlock);
    text.replace(QStringLiteral("\\N"), QStringLiteral("\n"));
    return text;
}

// The white shortcuts compare the uppercased text, so "#fff" counts as white, while "FFF" without
// the hash goes to colorFromHex.
QColor captionColor(const std::optional<QString>& hex) {
    if (!hex) return QColor(Qt::transparent);
    const QString upper = hex->toUpper();
    if (upper == QLatin1String("#FFFFFF") || upper == QLatin1String("FFFFFF") || upper == QLatin1String("#FFF"))
        return QColor(Qt::white);
    return colorFromHex(*hex);
}

// Example: height 720 at scale 0.05 gives 36. A non-finite product gives the floor.
double captionFontSize(const CaptionAppearance& look, double referenceHeight) {
    const double size = referenceHeight * look.fontScale;
    return std::isfinite(size) ? std::max(size, kMinimumFontSize) : kMinimumFontSize;
}

// The image is shifted back by the label's offset inside it, so the outline and shadow margins
// fall around the label. A null image draws nothing.
void CaptionImage::draw(QPainter& painter, const QPointF& labelTopLeft) const {
    if (image.isNull()) return;
    painter.drawImage(labelTopLeft - labelRect.topLeft(), image);
}

CaptionImage CaptionRenderer::render(const QString& text, const CaptionAppearance& look, double referenceHeight,
                                     std::optional<double> wrapWidth, double devicePixelRatio) {
    const CaptionAppearance s = look.sanitized(CaptionAppearance::defaultAppearance());
    // The device pixel ratio is limited to (0, 8]; anything else, including NaN, becomes 1.
    const double dpr = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? std::min(devicePixelRatio, 8.0) : 1.0;
    const double lineHeight = captionFontSize(s, std::isfinite(referenceHeight) ? referenceHeight : 0);
    CaptionLineMetrics lineMetrics;
    double fit = 1;
    const QFont font = captionFontAtSize(s.fontFamily, lineHeight, &lineMetrics, &fit);

    // Laid out at the images' resolution (a point is a pixel there).
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.setDotsPerMeterX(kDotsPerMeter);
    probe.setDotsPerMeterY(kDotsPerMeter);

    const bool hasBackground = !s.backgroundColor.isNone();
    const double padX = hasBackground ? kBackgroundPadX : 0, padY = hasBackground ? kBackgroundPadY : 0;
    double textWidthLimit = 1e6;
    // Without a finite wrap width, the 1e6 limit means no wrapping. Otherwise both pads come off,
    // leaving at least 1 point.
    if (wrapWidth && std::isfinite(*wrapWidth)) textWidthLimit = std::max(1.0, *wrapWidth - 2 * padX);
    QString laidOut = text;
    // Typed newlines become line separators, so the layout keeps one paragraph and
    // brokenLikeLibass can tell typed breaks from soft ones.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // Layout units are `fit` points each, so the limit in points is divided by `fit`: 300 points
    // at fit 1.004 is about 298.8 units.
    laidOut = brokenLikeLibass(laidOut, font, &probe, textWidthLimit / fit);
    QTextLayout layout(laidOut, font, &probe);
    layout.setTextOption(captionTextOption());
    // The layout's own units are `fit` points each.
    double textWidth = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textWidthLimit / fit);
        textWidth = std::max(textWidth, line.naturalTextWidth());
    }
    layout.endLayout();
    // Lines follow each other at the style size, each aligned in the widest, as libass stacks them.
    const int lineCount = std::max(1, layout.lineCount());
    const double ascent = lineHeight * lineMetrics.ascentPerLine;
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        // glyphsAt is how far the ink starts from the line's position. Subtracting it places the
        // ink at the aligned x. The y value puts line i's baseline at i·lineHeight + ascent
        // points, e.g. 31.6 and 71.6 for a 40-point line with ascentPerLine 0.79, converted to
        // units, less Qt's own ascent.
        const double glyphsAt = line.naturalTextRect().left() - line.position().x();
        line.setPosition(QPointF(alignedOffset(s.alignment, textWidth - line.naturalTextWidth()) - glyphsAt,
                                 (i * lineHeight + ascent) / fit - line.ascent()));
    }
    // The height is exactly lineCount × lineHeight, whatever spacing Qt would use. The width is
    // rounded up to whole points.
    const QSizeF textSize(std::ceil(textWidth * fit), lineCount * lineHeight);
    const QSizeF labelSize(textSize.width() + 2 * padX, textSize.height() + 2 * padY);

    const double outlineWidth = s.outline ? s.outline->width : 0;
    const double shadowBlur = s.shadow ? s.shadow->radius : 0;
    const double shadowX = s.shadow ? s.shadow->offsetX : 0, shadowY = s.shadow ? s.shadow->offsetY : 0;
    // The margin covers the outline, 1.5 × the blur radius rounded up, and one extra point,
    // widened on the side the shadow points to. Example: outline 2, radius 4 and offset (3, 3)
    // give spread 9, so left and top are 9 and right and bottom are 12.
    const double spread = outlineWidth + std::ceil(shadowBlur * 1.5) + 1;
    const double left = std::ceil(spread + std::max(0.0, -shadowX)), right = std::ceil(spread + std::max(0.0, shadowX));
    const double top = std::ceil(spread + std::max(0.0, -shadowY)), bottom = std::ceil(spread + std::max(0.0, shadowY));

    CaptionImage out;
    out.labelRect = QRectF(QPointF(left, top), labelSize);
    const QSize pixels(int(std::ceil((left + labelSize.width() + right) * dpr)),
                       int(std::ceil((top + labelSize.height() + bottom) * dpr)));
    // An empty or oversized image leaves `out` with a null image but a set labelRect.
    if (pixels.isEmpty() || pixels.width() > 16384 || pixels.height() > 16384) return out;
    out.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    out.image.setDotsPerMeterX(kDotsPerMeter);
    out.image.setDotsPerMeterY(kDotsPerMeter);
    out.image.setDevicePixelRatio(dpr);
    // A new QImage's pixels are uninitialized, so it is cleared to transparent first.
    out.image.fill(Qt::transparent);
    {
        QPainter p(&out.image);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (hasBackground) p.fillRect(out.labelRect, captionColor(s.backgroundColor.hex));
        p.setPen(s.textColor.isNone() ? QColor(Qt::white) : captionColor(s.textColor.hex));
        // The painter works in points, since the image's device pixel ratio maps them to pixels.
        // Scaling by `fit` turns layout units into points.
        p.translate(left + padX, top + padY);
        p.scale(fit, fit);
        layout.draw(&p, QPointF(0, 0));
    }
    // The painter's scope closed above, so the painting is finished before the effects read the
    // pixels. A missing outline is a transparent colour at width 0, and a missing shadow is
    // nullopt.
    drawCaptionEffects(out.image, s.outline ? captionColor(s.outline->color.hex) : QColor(Qt::transparent), outlineWidth,
                s.shadow ? std::optional(captionColor(s.shadow->color.hex)) : std::nullopt, shadowBlur,
                QPointF(shadowX, shadowY));
    return out;
}

const CaptionImage& CaptionRenderer::cachedRender(const QString& text, const CaptionAppearance& look,
                                                  double referenceHeight, std::optional<double> wrapWidth,
                                                  double devicePixelRatio) {
    // All five inputs must match for a hit. The returned reference points at m_last, which the
    // next miss overwrites. m_renders counts only real renders.
    Key key{text, look, referenceHeight, wrapWidth, devicePixelRatio};
    if (m_key && *m_key == key) return m_last;
    m_last = render(text, look, referenceHeight, wrapWidth, devicePixelRatio);
    m_key = std::move(key);
    ++m_renders;
    return m_last;
}

QRectF CaptionRenderer::captionBox(const CaptionAppearance& look, const QRectF& videoRect, double labelHeight) {
    // The negated comparisons also reject NaN sizes. Example: a 1920×1080 video at the origin with
    // maxWidth 0.8, position (0.5, 0.9) and labelHeight 50 gives the box (192, 947, 1536, 50).
    if (!(videoRect.width() > 0) || !(videoRect.height() > 0)) return {};
    const CaptionAppearance s = look.sanitized(CaptionAppearance::defaultAppearance());
    const double width = videoRect.width() * s.maxWidth;
    const QPointF centre(videoRect.left() + videoRect.width() * s.positionX,
                         videoRect.top() + videoRect.height() * s.positionY);
    return QRectF(centre.x() - width / 2, centre.y() - labelHeight / 2, width, labelHeight);
}

QRectF CaptionRenderer::labelRectIn(const QRectF& box, const QSizeF& labelSize, CaptionAlignment alignment) {
    // The width is clipped to the box, but the height is not. The label is centred vertically on
    // the box, and leading alignment keeps the box's left edge.
    const double w = std::min(labelSize.width(), box.width());
    double x = box.left();
    if (alignment == CaptionAlignment::center) x = box.center().x() - w / 2;
    else if (alignment == CaptionAlignment::trailing) x = box.right() - w;
    return QRectF(x, box.center().y() - labelSize.height() / 2, w, labelSize.height());
}

double CaptionRenderer::labelWrapWidth(const CaptionAppearance& look, const QRectF& videoRect) {
    const CaptionAppearance s = look.sanitized(CaptionAppearance::defaultAppearance());
    // A negative video width gives 0.
    return std::max(0.0, videoRect.width() * s.maxWidth);
}

} // namespace norvelin
