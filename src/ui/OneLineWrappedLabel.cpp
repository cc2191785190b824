/*
 * Prefers the whole text on one line: width from its advance plus margins, height from QLabel's
 * wrapping at that width.
 */
#include "ui/OneLineWrappedLabel.h"

namespace norvelin {

OneLineWrappedLabel::OneLineWrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
}

QSize OneLineWrappedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 1;
    return {width, heightForWidth(width)};
}

} // namespace norvelin
