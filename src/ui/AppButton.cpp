/*
 * Paints a QAbstractButton entirely by hand from a variant and a size. metrics gives each size its
 * minimum label height, paddings and font. Every setter that affects geometry calls relayout,
 * which applies the font and size policy and asks layouts to recompute sizeHint, built as
 * labelSize plus paddings. paintEvent draws a rounded bezel filled and stroked by variant, changes
 * the fill while pressed, and adds a focus ring. It then centres the icon and title inside the
 * padding, eliding the title when space is short. Clicks run the stored action, and theme
 * appearance changes repaint.
 */
#include "ui/AppButton.h"

#include "foundation/Theme.h"
#include "ui/Icons.h"

#include <QEvent>
#include <QFontMetrics>

#include <cmath>
#include <QPainter>
#include <QPainterPath>

namespace norvelin {

AppButton::Metrics AppButton::metrics(AppButtonSize size) {
    switch (size) {
    case AppButtonSize::compact: return {22, 8, 2, AppTheme::bodyFont()};
    case AppButtonSize::regular: return {32, 12, 4, AppTheme::bodyFont()};
    case AppButtonSize::large: return {40, 16, 8, AppTheme::buttonFont()};
    }
    // Reached only for a value outside the three enumerators, which falls back to the regular
    // metrics.
    return {32, 12, 4, AppTheme::bodyFont()};
}

AppButton::AppButton(const QString& title, std::optional<QString> icon, AppButtonVariant variant, AppButtonSize size,
                     bool isFullWidth, bool isDisabled, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_icon(std::move(icon)), m_variant(variant), m_size(size),
      m_isFullWidth(isFullWidth), m_isDisabled(isDisabled), m_action(std::move(action)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setText(m_title);
    // The lambda reads m_action at click time, so setAction replaces the handler without
    // reconnecting.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) m_action();
    });
    connect(&AppTheme::shared(), &AppTheme::appearanceChanged, this, qOverload<>(&QWidget::update));
    // m_isDisabled and the widget's enabled state are set together here and in setDisabledFlag.
    // Calling setEnabled directly does not update the flag.
    setDisabled(m_isDisabled);
    relayout();
}

void AppButton::setTitle(const QString& title) {
    m_title = title;
    setText(title);
    relayout();
}
void AppButton::setIcon(std::optional<QString> icon) {
    m_icon = std::move(icon);
    relayout();
}
// The variant only changes colours, so a repaint is enough and no relayout is needed.
void AppButton::setVariant(AppButtonVariant variant) {
    m_variant = variant;
    update();
}
void AppButton::setButtonSize(AppButtonSize size) {
    m_size = size;
    relayout();
}
void AppButton::setFullWidth(bool isFullWidth) {
    m_isFullWidth = isFullWidth;
    relayout();
}
void AppButton::setDisabledFlag(bool isDisabled) {
    m_isDisabled = isDisabled;
    setDisabled(isDisabled);
    update();
}

void AppButton::relayout() {
    // The widget font is set for painting and elision, while sizing reads the same font from
    // metrics directly.
    setFont(metrics(m_size).font);
    // Full-width buttons grow horizontally, and the height always stays fixed at the hint.
    setSizePolicy(m_isFullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

int AppButton::textWidth() const {
    // Rounded up, so a button at its natural width never elides its title.
    return int(std::ceil(QFontMetricsF(metrics(m_size).font).horizontalAdvance(m_title)));
}

// For example, a 13-pixel font gives a 17 by 17 icon box.
int AppButton::iconExtent() const {
    // A symbol image is about as tall as the text beside it.
    return metrics(m_size).font.pixelSize() + 4;
}

// For a regular icon-only button, width and height start at iconExtent and are raised to 32. The
// 4-pixel paddings on each side then give 40 by 40.
QSize AppButton::labelSize() const {
    const Metrics m = metrics(m_size);
    int width = 0;
    int height = 0;
    if (m_icon) {
        width += iconExtent();
        height = iconExtent();
    }
    if (!m_title.isEmpty()) {
        if (m_icon) width += kLabelSpacing;
        width += textWidth();
        height = std::max(height, QFontMetrics(m.font).height());
    }
    height = std::max(height, m.labelMinHeight);
    if (isIconOnly()) width = std::max(width, m.labelMinHeight);
    return {width, height};
}

QMargins AppButton::paddings() const {
    const Metrics m = metrics(m_size);
    const int h = isIconOnly() ? kIconOnlyHorizontalPadding : m.horizontalPadding;
    return {h, m.verticalPadding, h, m.verticalPadding};
}

QSize AppButton::sizeHint() const {
    const QSize label = labelSize();
    const QMargins pad = paddings();
    return {label.width() + pad.left() + pad.right(), label.height() + pad.top() + pad.bottom()};
}

// Equal to sizeHint so that layouts never squeeze a button below its natural size. The title is
// elided only when the button is made narrower by other means.
QSize AppButton::minimumSizeHint() const { return sizeHint(); }

void AppButton::changeEvent(QEvent* event) {
    // Enabled changes alter the opacity and the focus ring. The base handler still runs for its
    // own state.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) update();
    QAbstractButton::changeEvent(event);
}

void AppButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled button (or one inside a disabled container) is drawn at half opacity.
    p.setOpacity(isEnabled() ? 1.0 : 0.5);

    // Inset by half a pixel so the 1-pixel stroke lies on pixel centres inside the widget instead
    // of being cut at the edge.
    const QRectF bezel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = m_size == AppButtonSize::large ? 8.0 : 6.0;
    QPainterPath path;
    path.addRoundedRect(bezel, radius, radius);

    QColor fill = Qt::transparent;
    QColor stroke = Qt::transparent;
    QColor foreground = AppTheme::textPrimary();
    switch (m_variant) {
    case AppButtonVariant::primary:
        fill = AppTheme::accent();
        foreground = Qt::white;
        break;
    case AppButtonVariant::destructive:
        fill = AppTheme::danger();
        foreground = Qt::white;
        break;
    case AppButtonVariant::secondary:
        fill = AppTheme::subtleFill().current();
        stroke = AppTheme::glassStroke().current();
        break;
    case AppButtonVariant::subtle:
        break;
    }
    // While pressed, transparent and secondary fills switch to the hover fill, and the solid
    // primary and destructive fills are darkened with factor 115.
    if (isDown()) {
        if (fill.alpha() == 0 || m_variant == AppButtonVariant::secondary) fill = AppTheme::hoverFill().current();
        else fill = fill.darker(115);
    }
    if (fill.alpha() > 0) p.fillPath(path, fill);
    if (stroke.alpha() > 0) {
        p.setPen(QPen(stroke, 1.0));
        p.drawPath(path);
    }
    if (hasFocus() && isEnabled()) {
        QColor ring = AppTheme::accent();
        ring.setAlphaF(0.6f);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }

    // The label, centred in the padded area.
    const QMargins pad = paddings();
    const QRect inner = rect().marginsRemoved(pad);
    const QFontMetrics fm(font());
    int contentWidth = 0;
    if (m_icon) contentWidth += iconExtent();
    if (!m_title.isEmpty()) contentWidth += (m_icon ? kLabelSpacing : 0) + textWidth();
    // contentWidth is capped at the inner width, so the label never starts left of the padding.
    // For example, an inner width of 100 and content of 60 start it 20 pixels in.
    int x = inner.left() + (inner.width() - std::min(contentWidth, inner.width())) / 2;
    const qreal centreY = inner.top() + inner.height() / 2.0;
    if (m_icon) {
        const int e = iconExtent();
        Icons::paint(p, QRectF(x, centreY - e / 2.0, e, e), *m_icon, foreground);
        x += e + kLabelSpacing;
    }
    if (!m_title.isEmpty()) {
        p.setPen(foreground);
        p.setFont(font());
        // QRect::right() is left + width - 1, so the + 1 reaches the true right edge of the padded
        // area.
        const QRect textRect(x, inner.top(), inner.right() + 1 - x, inner.height());
        // The title is elided only when its rect is narrower than the rounded-up natural width.
        const QString shown = textRect.width() >= textWidth() ? m_title
                                                               : fm.elidedText(m_title, Qt::ElideRight, textRect.width());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

} // namespace norvelin
