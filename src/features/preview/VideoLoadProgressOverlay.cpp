/*
 * The loading panel stacks a row of icon, eliding label, percentage and cancel button above a thin
 * bar, all built once in the constructor and then driven through setLabel, setProgress and
 * setOnCancel. Progress moves the bar over 200 ms toward a target measured in kBarSteps, and
 * paintEvent draws only the glass background behind the children.
 */
#include "features/preview/VideoLoadProgressOverlay.h"

#include "caption/PercentText.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "ui/GlassSurface.h"
#include "ui/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace norvelin {

namespace {

// A one-line label that ends in "…" when its text does not fit, instead of being cut mid-word; the whole
// text stays its text() and its tool tip.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Elided to the current contents width, so the same text can be shown whole at one width and
    // cut with "…" at a narrower one.
    QString shownText() const { return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()); }
    QSize minimumSizeHint() const override {
        const QSize hint = QLabel::minimumSizeHint();
        // The label's minimum width is that of "M…", so the layout may shrink it that far instead
        // of keeping room for its whole text.
        return {fontMetrics().horizontalAdvance(QStringLiteral("M…")), hint.height()};
    }

protected:
    // The elided text is drawn here in place of QLabel's own painting, so text() keeps the full
    // label.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(foregroundRole()));
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
    }
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Whether the text fits changes with the width, so the tool tip is set or cleared again on
        // each resize.
        setToolTip(shownText() == text() ? QString() : text());
    }
};

} // namespace

VideoLoadProgressOverlay::VideoLoadProgressOverlay(QString label, std::optional<double> progress,
                                                   std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("videoLoadProgressOverlay"));
    m_icon = new QLabel(this);
    m_icon->setPixmap(Icons::pixmap(QStringLiteral("arrow.down.circle"), QSize(14, 14), AppTheme::accent(),
                                    devicePixelRatioF()));
    m_label = new ElidingLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(AppTheme::captionFont());
    m_percent = new QLabel(this);
    m_percent->setFont(AppTheme::captionFont());
    m_cancel = new QPushButton(localized(QStringLiteral("Cancelar")), this);
    m_cancel->setObjectName(QStringLiteral("cancelImportButton"));
    m_cancel->setFont(AppTheme::captionFont());
    // setOnCancel may later store an empty function, so the callback is checked at click time too.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel) m_onCancel();
    });
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, kBarSteps);
    m_bar->setTextVisible(false);
    m_bar->setValue(0);
    m_bar->setFixedHeight(6);
    m_animation = new QPropertyAnimation(m_bar, "value", this);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::Linear);

    // One palette copy serves both labels: it is applied to the label, then recoloured for the
    // percentage.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, AppTheme::textPrimary());
    m_label->setPalette(pal);
    pal.setColor(QPalette::WindowText, AppTheme::textSecondary());
    m_percent->setPalette(pal);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(m_icon);
    row->addWidget(m_label, 1);
    row->addWidget(m_percent);
    row->addWidget(m_cancel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(4);
    column->addLayout(row);
    column->addWidget(m_bar);

    // These setters use m_label, m_cancel, m_bar and m_animation, so they must run after all of
    // them exist.
    setLabel(label);
    setOnCancel(std::move(onCancel));
    setProgress(progress);
}

void VideoLoadProgressOverlay::setLabel(const QString& label) {
    m_label->setText(label);
    // Applies the same tool-tip rule as resizeEvent, because a new text can change fit without any
    // resize.
    m_label->setToolTip(shownLabelText() == label ? QString() : label);
}

QString VideoLoadProgressOverlay::shownLabelText() const { return static_cast<ElidingLabel*>(m_label)->shownText(); }

void VideoLoadProgressOverlay::setOnCancel(std::function<void()> onCancel) {
    m_onCancel = std::move(onCancel);
    m_cancel->setVisible(bool(m_onCancel));
}

QString VideoLoadProgressOverlay::percentText(double fraction, const QLocale& locale) {
    return norvelin::percentText(fraction, locale);
}

void VideoLoadProgressOverlay::setProgress(std::optional<double> progress) {
    // NaN or infinity counts as unknown: the percentage is hidden and the bar heads for 0.
    if (progress && !std::isfinite(*progress)) progress.reset();
    m_percent->setVisible(progress.has_value());
    if (progress) m_percent->setText(percentText(*progress, QLocale()));
    // Example: 0.4237 gives lround(423.7) = 424 of 1000 steps; the bar clamps to 0..1, but the
    // percentage text gets the unclamped value.
    const int target = progress ? int(std::lround(std::clamp(*progress, 0.0, 1.0) * kBarSteps)) : 0;
    // A running animation toward another value is still stopped and replaced, even when the bar
    // already shows the target.
    if (target == m_bar->value() && m_animation->state() != QAbstractAnimation::Running) return;
    m_animation->stop();
    // Starting from the value shown now lets an interrupted animation carry on without a jump.
    m_animation->setStartValue(m_bar->value());
    m_animation->setEndValue(target);
    m_animation->start();
}

void VideoLoadProgressOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased outline inside the widget's rectangle.
    GlassBackgroundModifier::paint(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12);
}

} // namespace norvelin
