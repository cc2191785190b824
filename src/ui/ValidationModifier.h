#pragma once
#include <QWidget>

#include <optional>

class QLabel;
class QPropertyAnimation;

namespace norvelin {

// A form field with its error message right below it, in the danger colour; nothing (and no gap)
// when there is no error. The message is shown unchanged: callers look it up with localized() first.
class ValidationModifier : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 8;
    static constexpr int kAnimationMs = 300;

    explicit ValidationModifier(QWidget* content, std::optional<QString> errorMessage = std::nullopt,
                                QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    QLabel* messageLabel() const { return m_label; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);
    // The animation of the last change (ease in-out, 0.3 s), for observers and tests.
    QPropertyAnimation* animation() const { return m_animation; }

private:
    void applyColors();

    QWidget* m_content;
    QLabel* m_label;
    QPropertyAnimation* m_animation;
    std::optional<QString> m_errorMessage;
};

} // namespace norvelin
