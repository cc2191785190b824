/*
 * Paints a widget's background as a rounded rectangle in the theme's current subtle fill, and
 * gives labels a theme font and text colour through their palette.
 */
#include "features/import/FilledRow.h"

#include "foundation/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace norvelin {

FilledRow::FilledRow(qreal cornerRadius, QWidget* parent) : QWidget(parent), m_cornerRadius(cornerRadius) {}

void FilledRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, AppTheme::subtleFill().current());
}

QLabel* themedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    return themed(new QLabel(text, parent), font, color);
}

// Only WindowText of a copy of the label's palette changes, so its other roles stay as they were.
QLabel* themed(QLabel* label, const QFont& font, const QColor& color) {
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace norvelin
