#include "ui/GlassSurface.h"

#include "foundation/Theme.h"
#include "ui/ElidedLabel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace norvelin {

GlassBackgroundModifier::GlassBackgroundModifier(qreal cornerRadius, QWidget* parent)
    : QWidget(parent), m_cornerRadius(cornerRadius) {
    connect(&AppTheme::shared(), &AppTheme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void GlassBackgroundModifier::setCornerRadius(qreal radius) {
    m_cornerRadius = radius;
    update();
}

void GlassBackgroundModifier::paint(QPainter& painter, const QRectF& rect, qreal cornerRadius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // The stroke sits on the edge; inset by half its width so it is not clipped.
    const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(r, cornerRadius, cornerRadius);
    QPen pen(AppTheme::glassStroke().current(), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.fillPath(path, AppTheme::glassFill().current());
    // Qt's raster engine hands a blend of 96 spans or more to its thread pool and waits for it. The
    // outline has two or three spans a row, so it is stroked in bands of rows that stay under that: the same
    // pixels, without a round trip through the pool for every few rows (most of a tall panel's cost on the
    // first frame). The fill is not banded: each band would rasterise the whole shape again, which costs
    // more than the pool's round trips. The bands are whole rows of the device at any scale, so none is
    // stroked twice or left out.
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    constexpr int kBandRows = 24;
    const QTransform world = painter.worldTransform();
    const QTransform toDevice = painter.deviceTransform();
    const QRect area = toDevice.mapRect(rect).toAlignedRect();
    for (int top = area.top(); top <= area.bottom(); top += kBandRows) {
        painter.save();
        painter.setWorldTransform(toDevice.inverted() * world); // device coordinates, for the clip only
        painter.setClipRect(QRect(area.left(), top, area.width(), kBandRows), Qt::IntersectClip);
        painter.setWorldTransform(world);
        painter.drawPath(path);
        painter.restore();
    }
    painter.restore();
}

void GlassBackgroundModifier::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), m_cornerRadius);
}

GlassDivider::GlassDivider(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Plain);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, AppTheme::glassStroke().current());
    setPalette(pal);
}

void GlassDivider::paintEvent(QPaintEvent* event) {
    if (frameShape() != QFrame::HLine || frameShadow() != QFrame::Plain || lineWidth() != 1) {
        QFrame::paintEvent(event);
        return;
    }
    // QFrame's plain line: one pixel high, across the frame rect, at its middle row.
    const QRect r = frameRect();
    QPainter p(this);
    p.fillRect(QRect(r.x(), r.y() + r.height() / 2, r.width(), 1), palette().brush(foregroundRole()));
}

GlassSurface::GlassSurface(std::optional<QString> title, BackgroundLayout layout, qreal cornerRadius, QWidget* parent)
    : QWidget(parent), m_layout(layout), m_body(new GlassBackgroundModifier(cornerRadius, this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kOuterPadding, kOuterPadding, kOuterPadding, kOuterPadding);
    outer->setSpacing(style()->layoutSpacing(QSizePolicy::Label, QSizePolicy::Frame, Qt::Vertical));
    if (outer->spacing() < 0) outer->setSpacing(6);
    if (title && !title->isEmpty()) {
        // A title may be a file name of any length: it is cut, never widens the panel.
        m_title = new ElidedLabel(*title, this);
        m_title->setFont(AppTheme::bodyFont());
        m_title->setContentsMargins(4, 0, 4, 0);
        QPalette pal = m_title->palette();
        pal.setColor(QPalette::WindowText, AppTheme::textSecondary());
        m_title->setPalette(pal);
        connect(&AppTheme::shared(), &AppTheme::appearanceChanged, m_title, [label = m_title] {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, AppTheme::textSecondary());
            label->setPalette(p);
        });
        outer->addWidget(m_title);
    }
    // A taller place than the content needs goes to the glass, not to a gap under the title.
    outer->addWidget(m_body, 1);
    if (layout == BackgroundLayout::horizontal) {
        m_content = new QHBoxLayout(m_body);
        m_content->setSpacing(0);
        m_content->setAlignment(Qt::AlignVCenter);
    } else {
        m_content = new QVBoxLayout(m_body);
        m_content->setSpacing(kVerticalSpacing);
        m_content->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    m_content->setContentsMargins(kBodyPadding, kBodyPadding, kBodyPadding, kBodyPadding);
    // The full width offered; the height of the content.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void GlassSurface::addWidget(QWidget* widget, int stretch) {
    // Vertical: no alignment, so flexible content takes the width and fixed-width content sits at the leading edge.
    if (m_layout == BackgroundLayout::vertical) m_content->addWidget(widget, stretch);
    else m_content->addWidget(widget, stretch, Qt::AlignVCenter);
}

GlassSidebar::GlassSidebar(qreal maxWidth, QWidget* content, QWidget* parent)
    : GlassBackgroundModifier(kCornerRadius, parent), m_maxWidth(maxWidth), m_content(new QVBoxLayout(this)) {
    m_content->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_content->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    if (content) m_content->addWidget(content, 0, Qt::AlignHCenter);
    setMaximumWidth(int(maxWidth) + 2 * kPadding); // the column, then its padding inside the glass
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

} // namespace norvelin
