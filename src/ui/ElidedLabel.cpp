/*
 * Draws a one-line plain-text label cut in the middle to its current width, while text() keeps the
 * whole string. shownText derives the cut text from the contents rect. paintEvent draws that text,
 * and event compares it with text() to decide whether a tooltip shows the whole text.
 */
#include "ui/ElidedLabel.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

namespace norvelin {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // An ignored horizontal policy keeps a long text's size hint from widening the layout.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    // Room for a few characters and the ellipsis.
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("M…M")) + margins.left() + margins.right();
    // Never asks for more than the text itself needs: a two-letter text stays at its own width.
    return {std::min(width, QLabel::sizeHint().width()), QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shownText() const {
    // Clamped at zero for when the margins are wider than the label.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(contentsRect().width(), 0));
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shownText(), foregroundRole());
}

bool ElidedLabel::event(QEvent* event) {
    // The whole text, only while it is cut.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (shownText() != text()) QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

} // namespace norvelin
