#pragma once
#include <QLabel>

namespace norvelin {

// A word-wrapped label that asks for its text on one line and wraps only when given less: QLabel's own
// hint for wrapped text is a squeezed two-line box, which a row with a stretch would keep even where
// one line fits. Its least width is its longest word's, so it never widens its column.
class OneLineWrappedLabel : public QLabel {
public:
    explicit OneLineWrappedLabel(const QString& text = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

} // namespace norvelin
