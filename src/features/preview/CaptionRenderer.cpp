#include "features/preview/CaptionRenderer.h"

#include "foundation/FontLoader.h"
#include "foundation/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace norvelin {

namespace {

constexpr double kMinimumFontSize = 8;
constexpr double kBackgroundPadX = 6;
constexpr double kBackgroundPadY = 3;
// The resolution the caption images are laid out at: 72 dots per inch, so a point is a pixel.
constexpr int kDotsPerMeter = 2835;

// The effects work on the image's coverage as one plane of floats (0 to 1), so every pass touches one
// value per pixel instead of four channels, and the colour is added once at the end.
struct Plane {
    int w = 0, h = 0;
    std::vector<float> v;
    float at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0.f : v[size_t(y) * size_t(w) + size_t(x)]; }
};

// Scratch planes live as long as the thread, so drawing a caption allocates nothing after the first one.
struct Scratch {
    Plane before, after, silhouette, rows;
};
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

void resize(Plane& p, int w, int h) {
    p.w = w;
    p.h = h;
    p.v.resize(size_t(w) * size_t(h));
}

void coverageOf(const QImage& image, Plane& p) {
    resize(p, image.width(), image.height());
    for (int y = 0; y < p.h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        float* out = p.v.data() + size_t(y) * size_t(p.w);
        for (int x = 0; x < p.w; ++x) out[x] = float(qAlpha(row[x])) * (1.f / 255.f);
    }
}

// Drawing colour c under the image wherever the coverage grew from `before` to `after`: for copies of one
// colour drawn under each other this is exactly what the passes one by one would give.
void addUnder(QImage& image, const Plane& before, const Plane& after, const QColor& c) {
    const float r = float(c.redF()) * 255.f, g = float(c.greenF()) * 255.f, b = float(c.blueF()) * 255.f;
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const size_t base = size_t(y) * size_t(before.w);
        for (int x = 0; x < image.width(); ++x) {
            const float grown = after.v[base + size_t(x)] - before.v[base + size_t(x)];
            if (grown <= 0.f) continue;
            const QRgb p = row[x];
            const auto channel = [grown](int value, float add) { return std::min(255, int(float(value) + add * grown + 0.5f)); };
            row[x] = qRgba(channel(qRed(p), r), channel(qGreen(p), g), channel(qBlue(p), b), channel(qAlpha(p), 255.f));
        }
    }
}

// Draws `from`, times alpha and moved by (dx, dy) pixels, under `to` (coverage composed "over").
// `from` may be `to` itself: the walk goes against the shift, so every pixel reads an unmoved value.
void underlayShifted(Plane& to, const Plane& from, int dx, int dy, float alpha) {
    const int w = to.w, h = to.h;
    const int x0 = std::max(0, dx), x1 = std::min(w, w + dx), y0 = std::max(0, dy), y1 = std::min(h, h + dy);
    if (x0 >= x1 || y0 >= y1) return;
    for (int j = 0; j < y1 - y0; ++j) {
        const int y = dy > 0 ? y1 - 1 - j : y0 + j;
        float* row = to.v.data() + size_t(y) * size_t(w);
        const float* src = from.v.data() + size_t(y - dy) * size_t(w) - dx;
        if (dx > 0) {
            for (int x = x1 - 1; x >= x0; --x) row[x] += src[x] * alpha * (1.f - row[x]);
        } else {
            for (int x = x0; x < x1; ++x) row[x] += src[x] * alpha * (1.f - row[x]);
        }
    }
}

void boxBlurRows(Plane& p, int r) {
    std::vector<float> line(size_t(p.w));
    const float scale = 1.f / float(2 * r + 1);
    for (int y = 0; y < p.h; ++y) {
        float* row = p.v.data() + size_t(y) * size_t(p.w);
        std::copy(row, row + p.w, line.begin());
        float sum = 0;
        for (int i = 0; i <= r && i < p.w; ++i) sum += line[size_t(i)];
        for (int x = 0; x < p.w; ++x) {
            row[x] = sum * scale;
            if (x + r + 1 < p.w) sum += line[size_t(x + r + 1)];
            if (x - r >= 0) sum -= line[size_t(x - r)];
        }
    }
}

void boxBlurColumns(Plane& p, int r) {
    Plane& source = scratch().rows;
    source = p;
    std::vector<float> sum(size_t(p.w), 0.f);
    const float scale = 1.f / float(2 * r + 1);
    const auto addRow = [&](int y, float sign) {
        if (y < 0 || y >= p.h) return;
        const float* row = source.v.data() + size_t(y) * size_t(p.w);
        for (int x = 0; x < p.w; ++x) sum[size_t(x)] += sign * row[x];
    };
    for (int y = 0; y <= r; ++y) addRow(y, 1.f);
    for (int y = 0; y < p.h; ++y) {
        float* out = p.v.data() + size_t(y) * size_t(p.w);
        for (int x = 0; x < p.w; ++x) out[x] = std::max(0.f, sum[size_t(x)] * scale);
        addRow(y + r + 1, 1.f);
        addRow(y - r, -1.f);
    }
}

// Three box blurs approximate a Gaussian of the given standard deviation (in pixels).
void gaussianBlur(Plane& p, double sigma) {
    if (sigma < 0.5) return;
    const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurRows(p, r);
        boxBlurColumns(p, r);
    }
}

// The outline: four copies of the drawing so far, each under it, moved by (w, 0), (-w, 0), (0, w) and
// (0, -w), which together cover the 3 x 3 grid of offsets.
void drawOutline(QImage& image, const QColor& color, double width) {
    const int w = int(std::lround(width * image.devicePixelRatio()));
    if (color.alpha() == 0 || w <= 0) return;
    Plane& before = scratch().before;
    Plane& after = scratch().after;
    coverageOf(image, before);
    after = before;
    const float alpha = float(color.alphaF());
    for (const auto& [dx, dy] : {std::pair{w, 0}, std::pair{-w, 0}, std::pair{0, w}, std::pair{0, -w}})
        underlayShifted(after, after, dx, dy, alpha);
    addUnder(image, before, after, color);
}

// The drop shadow: the drawing's silhouette in a colour, blurred, moved, under everything.
void drawShadow(QImage& image, const QColor& color, double radius, QPointF offset) {
    if (color.alpha() == 0) return;
    const double dpr = image.devicePixelRatio();
    Plane& before = scratch().before;
    Plane& silhouette = scratch().silhouette;
    Plane& after = scratch().after;
    coverageOf(image, before);
    silhouette = before;
    const float alpha = float(color.alphaF());
    for (float& v : silhouette.v) v *= alpha;
    // A shadow's radius reads as twice the deviation of its blur.
    gaussianBlur(silhouette, radius * 0.5 * dpr);
    const int dx = int(std::lround(offset.x() * dpr)), dy = int(std::lround(offset.y() * dpr));
    after = before;
    underlayShifted(after, silhouette, dx, dy, 1.f);
    addUnder(image, before, after, color);
}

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

QString captionDisplayText(const QString& plainText) {
    static const QRegularExpression overrideBlock(QStringLiteral("\\{[^}]+\\}"));
    QString text = plainText;
    text.remove(overrideBlock);
    text.replace(QStringLiteral("\\N"), QStringLiteral("\n"));
    return text;
}

QColor captionColor(const std::optional<QString>& hex) {
    if (!hex) return QColor(Qt::transparent);
    const QString upper = hex->toUpper();
    if (upper == QLatin1String("#FFFFFF") || upper == QLatin1String("FFFFFF") || upper == QLatin1String("#FFF"))
        return QColor(Qt::white);
    return colorFromHex(*hex);
}

double captionFontSize(const CaptionAppearance& look, double referenceHeight) {
    const double size = referenceHeight * look.fontScale;
    return std::isfinite(size) ? std::max(size, kMinimumFontSize) : kMinimumFontSize;
}

void CaptionImage::draw(QPainter& painter, const QPointF& labelTopLeft) const {
    if (image.isNull()) return;
    painter.drawImage(labelTopLeft - labelRect.topLeft(), image);
}

CaptionImage CaptionRenderer::render(const QString& text, const CaptionAppearance& look, double referenceHeight,
                                     std::optional<double> wrapWidth, double devicePixelRatio) {
    const CaptionAppearance s = look.sanitized(CaptionAppearance::defaultAppearance());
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
    if (wrapWidth && std::isfinite(*wrapWidth)) textWidthLimit = std::max(1.0, *wrapWidth - 2 * padX);
    const QRectF textBounds = metrics.boundingRect(QRectF(0, 0, textWidthLimit, 1e6), flags & ~Qt::AlignVCenter, text);
    const QSizeF textSize(std::ceil(textBounds.width()), std::ceil(std::max(textBounds.height(), metrics.height())));
    const QSizeF labelSize(textSize.width() + 2 * padX, textSize.height() + 2 * padY);

    const double outlineWidth = s.outline ? s.outline->width : 0;
    const double shadowBlur = s.shadow ? s.shadow->radius : 0;
    const double shadowX = s.shadow ? s.shadow->offsetX : 0, shadowY = s.shadow ? s.shadow->offsetY : 0;
    const double spread = outlineWidth + std::ceil(shadowBlur * 1.5) + 1;
    const double left = std::ceil(spread + std::max(0.0, -shadowX)), right = std::ceil(spread + std::max(0.0, shadowX));
    const double top = std::ceil(spread + std::max(0.0, -shadowY)), bottom = std::ceil(spread + std::max(0.0, shadowY));

    CaptionImage out;
    out.labelRect = QRectF(QPointF(left, top), labelSize);
    const QSize pixels(int(std::ceil((left + labelSize.width() + right) * dpr)),
                       int(std::ceil((top + labelSize.height() + bottom) * dpr)));
    if (pixels.isEmpty() || pixels.width() > 16384 || pixels.height() > 16384) return out;
    out.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    out.image.setDotsPerMeterX(kDotsPerMeter);
    out.image.setDotsPerMeterY(kDotsPerMeter);
    out.image.setDevicePixelRatio(dpr);
    out.image.fill(Qt::transparent);
    {
        QPainter p(&out.image);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (hasBackground) p.fillRect(out.labelRect, captionColor(s.backgroundColor.hex));
        p.setFont(font);
        p.setPen(s.textColor.isNone() ? QColor(Qt::white) : captionColor(s.textColor.hex));
        p.drawText(QRectF(QPointF(left + padX, top + padY), textSize), flags, text);
    }
    if (s.outline) drawOutline(out.image, captionColor(s.outline->color.hex), outlineWidth);
    if (s.shadow) drawShadow(out.image, captionColor(s.shadow->color.hex), shadowBlur, QPointF(shadowX, shadowY));
    return out;
}

const CaptionImage& CaptionRenderer::cachedRender(const QString& text, const CaptionAppearance& look,
                                                  double referenceHeight, std::optional<double> wrapWidth,
                                                  double devicePixelRatio) {
    Key key{text, look, referenceHeight, wrapWidth, devicePixelRatio};
    if (m_key && *m_key == key) return m_last;
    m_last = render(text, look, referenceHeight, wrapWidth, devicePixelRatio);
    m_key = std::move(key);
    ++m_renders;
    return m_last;
}

QRectF CaptionRenderer::captionBox(const CaptionAppearance& look, const QRectF& videoRect, double labelHeight) {
    if (!(videoRect.width() > 0) || !(videoRect.height() > 0)) return {};
    const CaptionAppearance s = look.sanitized(CaptionAppearance::defaultAppearance());
    const double width = videoRect.width() * s.maxWidth;
    const QPointF centre(videoRect.left() + videoRect.width() * s.positionX,
                         videoRect.top() + videoRect.height() * s.positionY);
    return QRectF(centre.x() - width / 2, centre.y() - labelHeight / 2, width, labelHeight);
}

QRectF CaptionRenderer::labelRectIn(const QRectF& box, const QSizeF& labelSize, CaptionAlignment alignment) {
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
