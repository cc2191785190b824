/*
 * Turns caption text and its appearance into a transparent image with room for an outline and a
 * shadow, and works out where the caption sits over the video. render lays out the text at 72 dpi,
 * so a point is a pixel. It then paints the background and text and hands the image to
 * drawCaptionEffects. cachedRender keeps only the most recent render, keyed by every input.
 * captionBox, labelRectIn and labelWrapWidth size and place the label from the sanitized
 * appearance and the video rectangle.
 */
#include "features/preview/CaptionRenderer.h"
#include "features/preview/CaptionEffects.h"

#include "foundation/FontLoader.h"
#include "foundation/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace norvelin {

namespace {

// The smallest font size allowed, also used when the computed size is not finite.
constexpr double kMinimumFontSize = 8;
// These paddings around the text are applied only when a background is drawn.
constexpr double kBackgroundPadX = 6;
constexpr double kBackgroundPadY = 3;
// The resolution the caption images are laid out at: 72 dots per inch, so a point is a pixel.
constexpr int kDotsPerMeter = 2835;

QFont captionFont(const QString& family, double pointSize) {
    QFont font(FontLoader::resolveFontName(family));
    font.setPointSizeF(pointSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

int alignmentFlag(CaptionAlignment alignment) {
    switch (alignment) {
    case CaptionAlignment::leading: return Qt::AlignLeft;
    case CaptionAlignment::center: return Qt::AlignHCenter;
    case CaptionAlignment::trailing: return Qt::AlignRight;
    }
    return Qt::AlignHCenter;
}

} // namespace

// Removes brace blocks such as "{\b1}" and turns a literal "\N" into a line break. A block needs
// at least one character, so "{}" stays in the text.
QString captionDisplayText(const QString& plainText) {
    static const QRegularExpression overrideBlock(QStringLiteral("\\{[^}]+\\}"));
    QString text = plainText;
    text.remove(overrideBlock);
    text.replace(QStringLiteral("\\N"), QStringLiteral("\n"));
    return text;
}

// No colour gives transparent. Three spellings of white are mapped directly, and everything else
// goes through colorFromHex.
QColor captionColor(const std::optional<QString>& hex) {
    if (!hex) return QColor(Qt::transparent);
    const QString upper = hex->toUpper();
    if (upper == QLatin1String("#FFFFFF") || upper == QLatin1String("FFFFFF") || upper == QLatin1String("#FFF"))
        return QColor(Qt::white);
    return colorFromHex(*hex);
}

// For example, a height of 1080 with fontScale 0.05 gives 54. A height of 100 gives 5, which is
// raised to 8.
double captionFontSize(const CaptionAppearance& look, double referenceHeight) {
    const double size = referenceHeight * look.fontScale;
    return std::isfinite(size) ? std::max(size, kMinimumFontSize) : kMinimumFontSize;
}

// labelRect.topLeft is subtracted so that the label, not the image's outer margin, lands at
// labelTopLeft.
void CaptionImage::draw(QPainter& painter, const QPointF& labelTopLeft) const {
    if (image.isNull()) return;
    painter.drawImage(labelTopLeft - labelRect.topLeft(), image);
}

CaptionImage CaptionRenderer::render(const QString& text, const CaptionAppearance& look, double referenceHeight,
                                     std::optional<double> wrapWidth, double devicePixelRatio) {
    const CaptionAppearance s = look.sanitized(CaptionAppearance::defaultAppearance());
    // The scale is clamped to at most 8, and a non-finite or non-positive scale becomes 1.
    const double dpr = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? std::min(devicePixelRatio, 8.0) : 1.0;
    const QFont font = captionFont(s.fontFamily, captionFontSize(s, std::isfinite(referenceHeight) ? referenceHeight : 0));

    // Metrics at the images' resolution (a point is a pixel there).
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.setDotsPerMeterX(kDotsPerMeter);
    probe.setDotsPerMeterY(kDotsPerMeter);
    const QFontMetricsF metrics(font, &probe);

    const bool hasBackground = !s.backgroundColor.isNone();
    const double padX = hasBackground ? kBackgroundPadX : 0, padY = hasBackground ? kBackgroundPadY : 0;
    const int flags = alignmentFlag(s.alignment) | Qt::AlignVCenter | Qt::TextWordWrap;
    double textWidthLimit = 1e6;
    // Without a wrap width the limit of 1e6 means no wrapping. With one, both paddings are
    // subtracted, leaving at least 1.
    if (wrapWidth && std::isfinite(*wrapWidth)) textWidthLimit = std::max(1.0, *wrapWidth - 2 * padX);
    const QRectF textBounds = metrics.boundingRect(QRectF(0, 0, textWidthLimit, 1e6), flags & ~Qt::AlignVCenter, text);
    // The height is at least one line, so empty text still gets a label one line high.
    const QSizeF textSize(std::ceil(textBounds.width()), std::ceil(std::max(textBounds.height(), metrics.height())));
    const QSizeF labelSize(textSize.width() + 2 * padX, textSize.height() + 2 * padY);

    const double outlineWidth = s.outline ? s.outline->width : 0;
    const double shadowBlur = s.shadow ? s.shadow->radius : 0;
    const double shadowX = s.shadow ? s.shadow->offsetX : 0, shadowY = s.shadow ? s.shadow->offsetY : 0;
    // The margin leaves room for the outline and for the blur, plus one pixel. The shadow offset
    // widens only the side it points to. For example, outline 2, blur 4 and offset (3, 3) give a
    // spread of 2 + 6 + 1 = 9, so left and top are 9 and right and bottom are 12.
    const double spread = outlineWidth + std::ceil(shadowBlur * 1.5) + 1;
    const double left = std::ceil(spread + std::max(0.0, -shadowX)), right = std::ceil(spread + std::max(0.0, shadowX));
    const double top = std::ceil(spread + std::max(0.0, -shadowY)), bottom = std::ceil(spread + std::max(0.0, shadowY));

    CaptionImage out;
    out.labelRect = QRectF(QPointF(left, top), labelSize);
    const QSize pixels(int(std::ceil((left + labelSize.width() + right) * dpr)),
                       int(std::ceil((top + labelSize.height() + bottom) * dpr)));
    // When the size is empty or larger than 16384 px on a side, only labelRect is returned. The
    // image stays null, so draw does nothing.
    if (pixels.isEmpty() || pixels.width() > 16384 || pixels.height() > 16384) return out;
    out.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    out.image.setDotsPerMeterX(kDotsPerMeter);
    out.image.setDotsPerMeterY(kDotsPerMeter);
    out.image.setDevicePixelRatio(dpr);
    // A new QImage's pixels are not set, so it must be cleared before painting.
    out.image.fill(Qt::transparent);
    {
        // The painter is scoped so it finishes before drawCaptionEffects reads and writes the
        // pixels.
        QPainter p(&out.image);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (hasBackground) p.fillRect(out.labelRect, captionColor(s.backgroundColor.hex));
        p.setFont(font);
        p.setPen(s.textColor.isNone() ? QColor(Qt::white) : captionColor(s.textColor.hex));
        p.drawText(QRectF(QPointF(left + padX, top + padY), textSize), flags, text);
    }
    // The effects are added under what was painted. A missing outline passes transparent, which
    // drawCaptionEffects skips.
    drawCaptionEffects(out.image, s.outline ? captionColor(s.outline->color.hex) : QColor(Qt::transparent), outlineWidth,
                s.shadow ? std::optional(captionColor(s.shadow->color.hex)) : std::nullopt, shadowBlur,
                QPointF(shadowX, shadowY));
    return out;
}

const CaptionImage& CaptionRenderer::cachedRender(const QString& text, const CaptionAppearance& look,
                                                  double referenceHeight, std::optional<double> wrapWidth,
                                                  double devicePixelRatio) {
    Key key{text, look, referenceHeight, wrapWidth, devicePixelRatio};
    // A hit returns m_last without rendering. The reference stays valid only until a call with
    // different inputs overwrites it, and m_renders counts only real renders.
    if (m_key && *m_key == key) return m_last;
    m_last = render(text, look, referenceHeight, wrapWidth, devicePixelRatio);
    m_key = std::move(key);
    ++m_renders;
    return m_last;
}

QRectF CaptionRenderer::captionBox(const CaptionAppearance& look, const QRectF& videoRect, double labelHeight) {
    // The negated tests also reject NaN sizes, giving an empty rect.
    if (!(videoRect.width() > 0) || !(videoRect.height() > 0)) return {};
    const CaptionAppearance s = look.sanitized(CaptionAppearance::defaultAppearance());
    // For example, a video 1920 wide with maxWidth 0.8 gives a 1536-wide box, centred at the
    // fractional position.
    const double width = videoRect.width() * s.maxWidth;
    const QPointF centre(videoRect.left() + videoRect.width() * s.positionX,
                         videoRect.top() + videoRect.height() * s.positionY);
    return QRectF(centre.x() - width / 2, centre.y() - labelHeight / 2, width, labelHeight);
}

QRectF CaptionRenderer::labelRectIn(const QRectF& box, const QSizeF& labelSize, CaptionAlignment alignment) {
    // A label wider than the box is cut to the box width, and it is always centred vertically on
    // the box.
    const double w = std::min(labelSize.width(), box.width());
    double x = box.left();
    if (alignment == CaptionAlignment::center) x = box.center().x() - w / 2;
    else if (alignment == CaptionAlignment::trailing) x = box.right() - w;
    return QRectF(x, box.center().y() - labelSize.height() / 2, w, labelSize.height());
}

double CaptionRenderer::labelWrapWidth(const CaptionAppearance& look, const QRectF& videoRect) {
    const CaptionAppearance s = look.sanitized(CaptionAppearance::defaultAppearance());
    return std::max(0.0, videoRect.width() * s.maxWidth);
}

} // namespace norvelin
