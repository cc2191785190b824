#include "ui/Icons.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace norvelin {

namespace {

// The SVGs stroke with currentColor; draw them black and tint afterwards.
QByteArray svgData(const QString& symbol) {
    static QHash<QString, QByteArray> cache;
    if (auto it = cache.constFind(symbol); it != cache.constEnd()) return *it;
    QFile file(Icons::resourcePath(symbol));
    QByteArray data;
    if (file.open(QIODevice::ReadOnly)) data = file.readAll().replace("currentColor", "#000000");
    // A view naming a symbol the table lacks draws nothing: say so, so tests catch the gap.
    else if (!symbol.isEmpty()) qWarning("Icons: no icon for the symbol \"%s\"", qPrintable(symbol));
    cache.insert(symbol, data);
    return data;
}

} // namespace

QString Icons::resourcePath(const QString& symbol) { return QStringLiteral(":/icons/%1.svg").arg(symbol); }

bool Icons::has(const QString& symbol) { return !symbol.isEmpty() && QFile::exists(resourcePath(symbol)); }

QStringList Icons::symbols() {
    QStringList out;
    for (const QString& name : QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        out << name.chopped(4);
    return out;
}

QPixmap Icons::pixmap(const QString& symbol, QSize size, const QColor& tint, qreal devicePixelRatio) {
    // Rows of long lists paint the same few symbols over and over: each is drawn from its SVG once
    // per size, tint and scale (the shared pixmap cache bounds the memory).
    const QString key = QStringLiteral("norvelin-icon/%1/%2x%3/%4/%5")
                            .arg(symbol)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(tint.rgba64().toArgb32(), 8, 16, QLatin1Char('0'))
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;
    const QByteArray data = svgData(symbol);
    if (data.isEmpty() || size.isEmpty()) return {};
    QSvgRenderer renderer(data);
    if (!renderer.isValid()) return {};
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(image.size())));
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), tint);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    QPixmap drawn = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, drawn);
    return drawn;
}

namespace {

// Draws the symbol only when a size is asked for: building a window with many icons renders none of
// the SVGs until they are painted.
class TintedSymbolEngine final : public QIconEngine {
public:
    TintedSymbolEngine(QString symbol, QColor tint) : m_symbol(std::move(symbol)), m_tint(std::move(tint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pm = scaledPixmap(rect.size(), mode, state, dpr);
        if (!pm.isNull()) painter->drawPixmap(rect, pm);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        const QString key = QStringLiteral("%1x%2@%3/%4").arg(size.width()).arg(size.height()).arg(scale).arg(int(mode));
        if (auto it = m_cache.constFind(key); it != m_cache.constEnd()) return *it;
        QColor tint = m_tint;
        // Disabled icons fade like disabled text.
        if (mode == QIcon::Disabled) tint.setAlphaF(tint.alphaF() * 0.4f);
        const QPixmap pm = Icons::pixmap(m_symbol, size, tint, scale);
        m_cache.insert(key, pm);
        return pm;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new TintedSymbolEngine(m_symbol, m_tint); }
    bool isNull() override { return !Icons::has(m_symbol); }

private:
    QString m_symbol;
    QColor m_tint;
    QHash<QString, QPixmap> m_cache;
};

} // namespace

QIcon Icons::icon(const QString& symbol, const QColor& tint, QSize) {
    return QIcon(new TintedSymbolEngine(symbol, tint));
}

void Icons::paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& tint) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = pixmap(symbol, rect.size().toSize(), tint, dpr);
    if (!pm.isNull()) painter.drawPixmap(rect, pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
}

} // namespace norvelin
