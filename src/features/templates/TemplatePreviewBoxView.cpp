/*
 * A template card: an inner PreviewBox paints the dark rounded background and the accent outline,
 * reading the card's selection through a pointer back to the card, while the card keeps the
 * selected flag, the select callback and the name label. The box tracks hovering itself; the card
 * takes left presses and calls onSelect on a left release inside its bounds. setSelected repaints
 * only the box, the one part whose look depends on it.
 */
#include "features/templates/TemplatePreviewBoxView.h"

#include "foundation/Theme.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace norvelin {

namespace {

// The dark box behind the preview; draws the accent outline while hovered or selected.
class PreviewBox : public QWidget {
public:
    explicit PreviewBox(TemplatePreviewBoxView* card, QWidget* parent) : QWidget(parent), m_card(card) {
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
    }
    // Read by the card's isHovered through a static_cast, which holds because m_box is always
    // built as a PreviewBox.
    bool hovered = false;

protected:
    void enterEvent(QEnterEvent*) override {
        hovered = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        hovered = false;
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        p.setClipPath(clip);
        // Black at 0.82 opacity: int(0.82 * 255) gives alpha 209.
        p.fillRect(rect(), QColor(0, 0, 0, int(0.82 * 255)));
        if (hovered || m_card->isSelected()) {
            // Stroked on the edge and clipped: the inner half (1 point) shows.
            p.setPen(QPen(AppTheme::accent(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
    }

private:
    TemplatePreviewBoxView* m_card;
};

} // namespace

TemplatePreviewBoxView::TemplatePreviewBoxView(const QString& name, bool isSelected, std::function<void()> onSelect,
                                               QWidget* content, QWidget* parent)
    : QWidget(parent), m_selected(isSelected), m_onSelect(std::move(onSelect)) {
    setObjectName(QStringLiteral("templateCard"));
    setMinimumHeight(kMinimumHeight);
    setCursor(Qt::PointingHandCursor);
    // The card is both the box's owner and the card it reads the selection from.
    m_box = new PreviewBox(this, this);
    auto* boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    boxLayout->addWidget(content, 1, Qt::AlignCenter);
    // The preview lets mouse events pass through, so a press on it reaches the card like any other
    // part.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_name = new QLabel(name, this);
    // Plain text, so a name containing markup shows as typed.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(AppTheme::bodyFont());
    m_name->setAlignment(Qt::AlignHCenter);
    QPalette pal = m_name->palette();
    pal.setColor(QPalette::WindowText, AppTheme::textPrimary());
    m_name->setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_box, 1);
    layout->addWidget(m_name);
}

void TemplatePreviewBoxView::setSelected(bool selected) {
    // An unchanged value causes no repaint.
    if (selected == m_selected) return;
    m_selected = selected;
    m_box->update();
}

bool TemplatePreviewBoxView::isHovered() const { return static_cast<PreviewBox*>(m_box)->hovered; }

bool TemplatePreviewBoxView::isOutlined() const { return isHovered() || m_selected; }

void TemplatePreviewBoxView::mousePressEvent(QMouseEvent* event) {
    // Taken here so the release comes back to the card, whichever part was pressed.
    if (event->button() == Qt::LeftButton) event->accept();
    else QWidget::mousePressEvent(event);
}

void TemplatePreviewBoxView::mouseReleaseEvent(QMouseEvent* event) {
    // A release after the pointer was dragged off the card selects nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onSelect) m_onSelect();
    QWidget::mouseReleaseEvent(event);
}

} // namespace norvelin
