/*
 * Small layout scaffolds and a slide-and-fade transition. MenuPanelStack keeps a trailing stretch
 * and inserts widgets before it. BaseFormView lays its widgets out in one padded horizontal row.
 * EmptyStateView shows a centred, wrapped title and description, recoloured whenever the theme's
 * appearance changes. MoveInOutLeftTransition shows or hides a view, optionally animated by
 * slideAndFade: the view slides from or to one width to its left while its opacity fades, then
 * returns to its place at full opacity.
 */
#include "ui/LayoutScaffolds.h"

#include "foundation/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace norvelin {

MenuPanelStack::MenuPanelStack(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(kSpacing);
    // Short content stays at the top.
    m_layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void MenuPanelStack::addWidget(QWidget* widget, int stretch) {
    // Inserting at count() - 1 keeps the stretch as the last item. Example: two widgets plus the
    // stretch give a count of 3, so the new widget goes to index 2, just above the stretch.
    m_layout->insertWidget(m_layout->count() - 1, widget, stretch);
}

BaseFormView::BaseFormView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The row sits inside its own widget, which the column holds.
    auto* row = new QWidget(this);
    m_row = new QHBoxLayout(row);
    m_row->setContentsMargins(8, 4, 8, 4);
    column->addWidget(row);
}

void BaseFormView::addWidget(QWidget* widget, int stretch) { m_row->addWidget(widget, stretch, Qt::AlignVCenter); }

namespace {

QParallelAnimationGroup* slideAndFade(QWidget* view, bool in, int durationMs, const QEasingCurve& curve) {
    // An existing opacity effect on the view is reused, so repeated transitions do not stack new
    // effects.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    const QPoint home = view->pos();
    // Example: a view at (10, 0) that is 200 wide slides to or from (-190, 0). The width is taken
    // as at least 1 so that a zero-width view still has a distinct start and end point.
    const QPoint away(home.x() - std::max(view->width(), 1), home.y());
    // Parented to the view, so the group dies with it. Callers start it with DeleteWhenStopped,
    // which frees it after it finishes.
    auto* group = new QParallelAnimationGroup(view);
    auto* move = new QPropertyAnimation(view, "pos", group);
    move->setDuration(durationMs);
    move->setEasingCurve(curve);
    move->setStartValue(in ? away : home);
    move->setEndValue(in ? home : away);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setDuration(durationMs);
    fade->setEasingCurve(curve);
    fade->setStartValue(in ? 0.0 : 1.0);
    fade->setEndValue(in ? 1.0 : 0.0);
    group->addAnimation(move);
    group->addAnimation(fade);
    // Whether sliding in or out, the view ends back at the place it had when the animation was
    // built, fully opaque. A view removed this way therefore shows normally when it is next shown.
    QObject::connect(group, &QAbstractAnimation::finished, view, [view, home, effect] {
        view->move(home);
        effect->setOpacity(1.0);
    });
    return group;
}

} // namespace

void MoveInOutLeftTransition::insert(QWidget* view, bool animated, int durationMs, QEasingCurve curve) {
    if (!view) return;
    // Shown before animating, so the view is visible while it slides in.
    view->show();
    if (!animated) return;
    slideAndFade(view, true, durationMs, curve)->start(QAbstractAnimation::DeleteWhenStopped);
}

void MoveInOutLeftTransition::remove(QWidget* view, bool animated, std::function<void()> done, int durationMs,
                                     QEasingCurve curve) {
    if (!view) return;
    if (!animated) {
        view->hide();
        // Without animation, done runs at once, before remove returns.
        if (done) done();
        return;
    }
    auto* group = slideAndFade(view, false, durationMs, curve);
    QPointer<QWidget> guard(view);
    // Connected after slideAndFade's own finish handler, so it runs second: the view is already
    // back home and opaque when it is hidden and done is called.
    QObject::connect(group, &QAbstractAnimation::finished, view, [guard, done] {
        if (guard) guard->hide();
        if (done) done();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

EmptyStateView::EmptyStateView(const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_description(new QLabel(description, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(4);
    for (QLabel* label : {m_title, m_description}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        layout->addWidget(label);
    }
    m_title->setFont(AppTheme::bodyFont());
    m_description->setFont(AppTheme::captionFont());
    // Applied once at construction, then again on every appearanceChanged.
    applyColors();
    connect(&AppTheme::shared(), &AppTheme::appearanceChanged, this, &EmptyStateView::applyColors);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void EmptyStateView::applyColors() {
    QPalette t = m_title->palette();
    t.setColor(QPalette::WindowText, AppTheme::textPrimary());
    m_title->setPalette(t);
    QPalette d = m_description->palette();
    d.setColor(QPalette::WindowText, AppTheme::textSecondary());
    m_description->setPalette(d);
}

} // namespace norvelin
