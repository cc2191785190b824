#pragma once
#include <QEasingCurve>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QParallelAnimationGroup;

namespace norvelin {

// The column of every page in the menu shell's side panels: content stacked 8 apart from the top.
class MenuPanelStack : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 8;
    explicit MenuPanelStack(QWidget* parent = nullptr);
    void addWidget(QWidget* widget, int stretch = 0);
    QBoxLayout* contentLayout() const { return m_layout; }

private:
    QBoxLayout* m_layout;
};

// The frame of a form page: one row of content, padded 8 at the sides and 4 above and below.
class BaseFormView : public QWidget {
    Q_OBJECT
public:
    explicit BaseFormView(QWidget* parent = nullptr);
    void addWidget(QWidget* widget, int stretch = 0);
    QBoxLayout* rowLayout() const { return m_row; }

private:
    QBoxLayout* m_row;
};

// Slides a view in from the leading edge while fading it in, and out again. Without animation the view
// appears or disappears at once. The caller's duration and curve set the timing.
class MoveInOutLeftTransition {
public:
    static void insert(QWidget* view, bool animated, int durationMs = 250,
                       QEasingCurve curve = QEasingCurve::InOutQuad);
    // done runs once the view is hidden.
    static void remove(QWidget* view, bool animated, std::function<void()> done = {}, int durationMs = 250,
                       QEasingCurve curve = QEasingCurve::InOutQuad);
};

// The centred two-line placeholder of an empty list or panel. Texts are shown unchanged.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString& title, const QString& description, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }

private:
    void applyColors();
    QLabel* m_title;
    QLabel* m_description;
};

} // namespace norvelin
