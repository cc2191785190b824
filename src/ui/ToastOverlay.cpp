/*
 * Shows the ToastManager's current toast as a card near the bottom of the parent widget, in an
 * overlay that covers the whole parent. The constructor builds the card and filters the parent's
 * events so the overlay keeps the parent's size and stays on top. sync runs on each toastChanged
 * signal. It swaps the text in place when a card is already up, slides and fades the card in when
 * one appears, and slides it out before hiding when the toast is cleared. m_showing tells whether
 * a card is shown or coming in. m_animation holds the single running animation group, which is
 * stopped and deleted before the next one starts.
 */
#include "ui/ToastOverlay.h"

#include "foundation/Theme.h"
#include "ui/GlassSurface.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace norvelin {

namespace {

// The coloured dot: a filled circle in `color`, which the overlay sets and then repaints.
class ToastDot : public QWidget {
public:
    explicit ToastDot(QWidget* parent) : QWidget(parent) { setFixedSize(ToastOverlay::kDotSize, ToastOverlay::kDotSize); }
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The circle fills the fixed kDotSize square, so it is 8 pixels across.
        p.drawEllipse(QRectF(rect()));
    }
};

} // namespace

QColor ToastOverlay::colorFor(ToastStyle style) {
    switch (style) {
    case ToastStyle::error: return AppTheme::danger();
    case ToastStyle::success: return AppTheme::success();
    case ToastStyle::info: return AppTheme::accent();
    }
    // Reached only for a value outside the three listed styles.
    return AppTheme::accent();
}

ToastOverlay::ToastOverlay(ToastManager& toastManager, QWidget* parent)
    : QWidget(parent), m_manager(&toastManager), m_card(new GlassBackgroundModifier(kCornerRadius, this)),
      m_dot(new ToastDot(m_card)), m_title(new QLabel(m_card)), m_message(new QLabel(m_card)) {
    // There is nothing to press on a toast: clicks go to the content underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    auto* row = new QHBoxLayout(m_card);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(8);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    // Plain text keeps toast text from being read as rich text, and word wrap lets a long message
    // make the card taller rather than wider.
    for (QLabel* l : {m_title, m_message}) {
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        texts->addWidget(l);
    }
    m_title->setFont(AppTheme::bodyFont());
    m_message->setFont(AppTheme::captionFont());
    row->addLayout(texts, 1);
    // sync, eventFilter and placeCard cast the card's graphicsEffect back to
    // QGraphicsOpacityEffect, so the card must keep this effect.
    auto* effect = new QGraphicsOpacityEffect(m_card);
    m_card->setGraphicsEffect(effect);

    applyColors();
    connect(&AppTheme::shared(), &AppTheme::appearanceChanged, this, &ToastOverlay::applyColors);
    connect(m_manager, &ToastManager::toastChanged, this, &ToastOverlay::sync);
    // With no parent, no filter is installed and the overlay has no size from the parent.
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // The overlay starts hidden; sync shows it only if a toast is already pending.
    hide();
    sync();
}

QColor ToastOverlay::dotColor() const { return static_cast<ToastDot*>(m_dot)->color; }

void ToastOverlay::applyColors() {
    QPalette t = m_title->palette();
    t.setColor(QPalette::WindowText, AppTheme::textPrimary());
    m_title->setPalette(t);
    QPalette m = m_message->palette();
    m.setColor(QPalette::WindowText, AppTheme::textSecondary());
    m_message->setPalette(m);
    // The dot's colour is recomputed only while a toast exists; with none it keeps its last
    // colour.
    if (m_manager && m_manager->toast()) static_cast<ToastDot*>(m_dot)->color = colorFor(m_manager->toast()->style);
    update();
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event) {
    const bool placing = event->type() == QEvent::Resize || event->type() == QEvent::Show;
    // ChildAdded is watched because a child added to the parent later would stack above the
    // overlay; raise puts the overlay back on top.
    if (watched == parentWidget() && (placing || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        raise();
        // Only a resize or show moves the card, and only while a card is shown.
        if (placing && m_showing) {
            // A resize ends the entry at once: the card's resting place has moved.
            if (m_animation && m_animation->state() == QAbstractAnimation::Running) {
                m_animation->stop();
                static_cast<QGraphicsOpacityEffect*>(m_card->graphicsEffect())->setOpacity(1.0);
            }
            placeCard(0);
        }
    }
    return QWidget::eventFilter(watched, event);
}

QRect ToastOverlay::cardRest() const {
    // The card spans the parent less the padding on both sides: at width 400 it sits at x 16 with
    // width 368. Widths below 32 clamp to 0.
    const int w = std::max(0, width() - 2 * kPadding);
    // The labels wrap, so the height must come from the width when the layout supports
    // height-for-width.
    const int h = m_card->layout()->hasHeightForWidth() ? m_card->layout()->totalHeightForWidth(w)
                                                        : m_card->sizeHint().height();
    // The card rests 16 pixels above the bottom edge.
    return {kPadding, height() - kPadding - h, w, h};
}

void ToastOverlay::placeCard(int yOffset) {
    // A toast posted before the window was shown was measured with unpolished fonts: measure again.
    m_card->ensurePolished();
    for (QLabel* label : {m_title, m_message}) label->ensurePolished();
    // Invalidating first makes the layout measure the polished fonts again. activate then lays out
    // the labels at the card's new size.
    m_card->layout()->invalidate();
    m_card->setGeometry(cardRest().translated(0, yOffset));
    m_card->layout()->activate();
}

void ToastOverlay::sync() {
    // Without a manager, sync behaves as if there were no toast.
    const auto& toast = m_manager ? m_manager->toast() : std::optional<ToastMessage>{};
    auto* effect = static_cast<QGraphicsOpacityEffect*>(m_card->graphicsEffect());
    // Any running entry or exit is stopped where it is, so the new state starts from the card's
    // current position and opacity.
    if (m_animation) {
        m_animation->stop();
        delete m_animation;
        m_animation = nullptr;
    }
    // Only a card coming in or going out travels: with none shown nor asked for (as at start-up) nothing is
    // laid out.
    const int travel = toast.has_value() != m_showing ? cardRest().height() + kPadding : 0;
    if (toast) {
        m_title->setText(toast->title);
        m_message->setText(toast->message);
        static_cast<ToastDot*>(m_dot)->color = colorFor(toast->style);
        m_dot->update();
        if (parentWidget()) setGeometry(parentWidget()->rect());
        show();
        raise();
        placeCard(0);
        // A card that is already up only swaps its text; it does not enter again.
        if (m_showing) {
            // Replaced in place; an entry cut short by the replacement must not leave the card faded.
            effect->setOpacity(1.0);
            return;
        }
        m_showing = true;
        // Enters from the bottom edge while fading in, on the theme's spring.
        m_animation = new QParallelAnimationGroup(this);
        auto* move = new QPropertyAnimation(m_card, "pos", m_animation);
        move->setStartValue(cardRest().topLeft() + QPoint(0, travel));
        move->setEndValue(cardRest().topLeft());
        auto* fade = new QPropertyAnimation(effect, "opacity", m_animation);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        for (auto* a : {move, fade}) {
            a->setDuration(AppTheme::springDurationMs());
            a->setEasingCurve(AppTheme::springEasing());
            m_animation->addAnimation(a);
        }
        m_animation->start();
        return;
    }
    // Clearing when nothing is shown just keeps the overlay hidden.
    if (!m_showing) {
        hide();
        return;
    }
    m_showing = false;
    m_animation = new QParallelAnimationGroup(this);
    auto* move = new QPropertyAnimation(m_card, "pos", m_animation);
    // The exit starts from wherever the card is and from its current opacity, so an entry that is
    // cut short leaves smoothly.
    move->setStartValue(m_card->pos());
    move->setEndValue(cardRest().topLeft() + QPoint(0, travel));
    auto* fade = new QPropertyAnimation(effect, "opacity", m_animation);
    fade->setStartValue(effect->opacity());
    fade->setEndValue(0.0);
    for (auto* a : {move, fade}) {
        a->setDuration(AppTheme::springDurationMs());
        a->setEasingCurve(QEasingCurve::InOutQuad);
        m_animation->addAnimation(a);
    }
    connect(m_animation, &QAbstractAnimation::finished, this, [this] {
        // The overlay is hidden only if no new toast arrived while the card was leaving.
        if (!m_showing) hide();
    });
    m_animation->start();
}

} // namespace norvelin
