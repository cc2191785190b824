#include "ui/Icons.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace norvelin {

namespace {

QByteArray readSvg(const QString& symbol, bool* found = nullptr) {
    QFile file(Icons::resourcePath(symbol));
    const bool opened = file.open(QIODevice::ReadOnly);
    if (found) *found = opened;
    return opened ? file.readAll().replace("currentColor", "#000000") : QByteArray();
}

// The SVGs stroke with currentColor; draw them black and tint afterwards.
QByteArray svgData(const QString& symbol) {
    static QHash<QString, QByteArray> cache;
    if (auto it = cache.constFind(symbol); it != cache.constEnd()) return *it;
    bool found = false;
    const QByteArray data = readSvg(symbol, &found);
    // A view naming a symbol the table lacks draws nothing: say so, so tests catch the gap.
    if (!found && !symbol.isEmpty()) qWarning("Icons: no icon for the symbol \"%s\"", qPrintable(symbol));
    cache.insert(symbol, data);
    return data;
}

// The black shape of an SVG drawn into pixels, for a tint to be laid over; null when it is not an SVG.
QImage drawShape(const QByteArray& data, QSize pixels) {
    QSvgRenderer renderer(data);
    if (!renderer.isValid()) return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(image.size())));
    return image;
}

QString shapeKey(const QString& symbol, QSize pixels) {
    return symbol + QLatin1Char('/') + QString::number(pixels.width()) + QLatin1Char('x') + QString::number(pixels.height());
}

// Shapes drawn ahead on another thread (prepareShapes), by symbol and pixel size.
struct PreparedShapes {
    QMutex mutex;
    QHash<QString, QImage> shapes;
};

PreparedShapes& preparedShapes() {
    static PreparedShapes prepared;
    return prepared;
}

QImage preparedShape(const QString& symbol, QSize pixels) {
    PreparedShapes& prepared = preparedShapes();
    const QMutexLocker lock(&prepared.mutex);
    return prepared.shapes.value(shapeKey(symbol, pixels));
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

void Icons::prepareShapes(const QList<std::pair<QString, QSize>>& shapes) {
    for (const auto& [symbol, pixels] : shapes) {
        if (pixels.isEmpty() || !preparedShape(symbol, pixels).isNull()) continue;
        const QImage shape = drawShape(readSvg(symbol), pixels);
        if (shape.isNull()) continue;
        PreparedShapes& prepared = preparedShapes();
        const QMutexLocker lock(&prepared.mutex);
        prepared.shapes.insert(shapeKey(symbol, pixels), shape);
    }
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
    const QSize pixels = size * devicePixelRatio;
    QImage image = size.isEmpty() ? QImage() : preparedShape(symbol, pixels);
    if (image.isNull()) {
        const QByteArray data = svgData(symbol);
        if (data.isEmpty() || size.isEmpty()) return {};
        image = drawShape(data, pixels);
        if (image.isNull()) return {};
    }
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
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
