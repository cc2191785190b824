#pragma once
#include "foundation/ToastManager.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QParallelAnimationGroup;

namespace norvelin {

class GlassBackgroundModifier;

// Lays the current toast over its parent widget: a glass card at the bottom with a coloured dot, the title
// and the message. Not part of any layout, so with no toast it draws nothing and takes no space.
class ToastOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 16;
    static constexpr int kDotSize = 8;
    static constexpr qreal kCornerRadius = 12;

    explicit ToastOverlay(ToastManager& toastManager, QWidget* parent);

    ToastManager& toastManager() const { return *m_manager; }
    // The card and its parts, for observers and tests.
    GlassBackgroundModifier* card() const { return m_card; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QColor dotColor() const;
    static QColor colorFor(ToastStyle style);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void placeCard(int yOffset);
    QRect cardRest() const;
    void applyColors();

    QPointer<ToastManager> m_manager;
    GlassBackgroundModifier* m_card;
    QWidget* m_dot;
    QLabel* m_title;
    QLabel* m_message;
    QParallelAnimationGroup* m_animation = nullptr;
    bool m_showing = false;
};

} // namespace norvelin
