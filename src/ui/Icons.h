#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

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
    // Stretches the icon over rect (not fitted).
    static void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& tint);
};

} // namespace norvelin
