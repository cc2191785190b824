#pragma once
#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <utility>

class QPainter;

namespace norvelin {

// The icons the views name by symbol ("plus", "trash", "play.fill"...): SVGs of a free icon set compiled
// into the resources (table: resources/icons/symbols.tsv), drawn tinted with a theme colour.
class Icons {
public:
    static QString resourcePath(const QString& symbol);
    static bool has(const QString& symbol);
    static QStringList symbols();

    // The icon rendered into size (device-independent pixels) in one colour. Empty for an unknown symbol.
    static QPixmap pixmap(const QString& symbol, QSize size, const QColor& tint, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString& symbol, const QColor& tint, QSize size = QSize(16, 16));
    // Draws the symbols' shapes at these sizes in device pixels on the calling thread, which may be any
    // thread: pixmap() then only tints them. For the icons of a first screen, drawn ahead on a worker.
    static void prepareShapes(const QList<std::pair<QString, QSize>>& shapes);
    // Stretches the icon over rect (not fitted).
    static void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& tint);
};

} // namespace norvelin
