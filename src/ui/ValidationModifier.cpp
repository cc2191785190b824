/*
 * Stacks a content widget above a plain-text error label in a zero-margin vertical layout. The
 * label is hidden when there is no message, and it fades in through an opacity animation each time
 * a new message is set. Its colour follows the theme's danger colour and is reapplied whenever the
 * appearance changes.
 */
#include "ui/ValidationModifier.h"

#include "foundation/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace norvelin {

ValidationModifier::ValidationModifier(QWidget* content, std::optional<QString> errorMessage, QWidget* parent)
    : QWidget(parent), m_content(content), m_label(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Qt leaves no spacing around a hidden widget, so no message means no gap.
    layout->setSpacing(kSpacing);
    // A null content is skipped, so the label alone fills the layout.
    if (content) layout->addWidget(content);
    layout->addWidget(m_label);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(AppTheme::captionFont());
    // The effect starts fully opaque because the constructor never runs the animation, so an
    // initial message shows at once instead of being left at the animation's 0 start value.
    auto* effect = new QGraphicsOpacityEffect(m_label);
    effect->setOpacity(1.0);
    m_label->setGraphicsEffect(effect);
    m_animation = new QPropertyAnimation(effect, "opacity", this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    applyColors();
    connect(&AppTheme::shared(), &AppTheme::appearanceChanged, this, &ValidationModifier::applyColors);
    m_errorMessage = std::move(errorMessage);
    m_label->setVisible(m_errorMessage.has_value());
    if (m_errorMessage) m_label->setText(*m_errorMessage);
}

void ValidationModifier::applyColors() {
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, AppTheme::danger());
    m_label->setPalette(pal);
}

void ValidationModifier::setErrorMessage(std::optional<QString> message) {
    // An equal message, including two empty ones, returns early, so the fade does not restart for
    // the same text.
    if (message == m_errorMessage) return;
    m_errorMessage = std::move(message);
    if (m_errorMessage) {
        m_label->setText(*m_errorMessage);
        m_label->setVisible(true);
        // Stopping before starting rewinds a fade that is still running, so each new message fades
        // in again from 0.
        m_animation->stop();
        m_animation->start();
    } else {
        // The fade is stopped before hiding so it cannot keep changing the opacity of a hidden
        // label.
        m_animation->stop();
        m_label->setVisible(false);
        m_label->clear();
    }
}

} // namespace norvelin
