#include "ui/Icons.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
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
    return QPixmap::fromImage(std::move(image));
}

QIcon Icons::icon(const QString& symbol, const QColor& tint, QSize size) {
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        const QPixmap pm = pixmap(symbol, size, tint, dpr);
        if (!pm.isNull()) icon.addPixmap(pm);
    }
    return icon;
}

void Icons::paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& tint) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = pixmap(symbol, rect.size().toSize(), tint, dpr);
    if (!pm.isNull()) painter.drawPixmap(rect, pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
}

} // namespace norvelin
