#pragma once
#include <QWidget>

class QLabel;

namespace norvelin {

// A row drawn on the theme's subtle fill, clipped to a rounded rectangle.
class FilledRow : public QWidget {
    Q_OBJECT
public:
    explicit FilledRow(qreal cornerRadius = 8, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_cornerRadius;
};

// A label in a font and a colour of the theme.
QLabel* themedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// Gives a label made elsewhere the same font and colour; returns it.
QLabel* themed(QLabel* label, const QFont& font, const QColor& color);

} // namespace norvelin
