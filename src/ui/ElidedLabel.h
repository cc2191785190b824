#pragma once
#include <QLabel>

namespace norvelin {

// A one-line plain-text label that cuts its text in the middle to the width it is given, instead of
// asking for the width of the whole text: a long file name must never widen the window. text() stays
// the whole text; a tooltip shows it while it is cut.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as it is drawn at the present width.
    QString shownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace norvelin
