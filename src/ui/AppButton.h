#pragma once
#include <QAbstractButton>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>

namespace norvelin {

enum class AppButtonVariant { primary, secondary, subtle, destructive };
enum class AppButtonSize { compact, regular, large };

// The common push button: its look is fixed by a variant (how prominent) and a size (how large).
// Texts are shown unchanged: callers look them up with localized() first.
class AppButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Metrics {
        int labelMinHeight;
        int horizontalPadding;
        int verticalPadding;
        QFont font;
    };
    static Metrics metrics(AppButtonSize size);
    static constexpr int kIconOnlyHorizontalPadding = 4;
    static constexpr int kLabelSpacing = 8;

    AppButton(const QString& title, std::optional<QString> icon, AppButtonVariant variant, AppButtonSize size,
              bool isFullWidth, bool isDisabled, std::function<void()> action, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    const std::optional<QString>& icon() const { return m_icon; }
    AppButtonVariant variant() const { return m_variant; }
    AppButtonSize buttonSize() const { return m_size; }
    bool isFullWidth() const { return m_isFullWidth; }
    bool isDisabled() const { return m_isDisabled; }
    bool isIconOnly() const { return m_icon.has_value() && m_title.isEmpty(); }

    void setTitle(const QString& title);
    void setIcon(std::optional<QString> icon);
    void setVariant(AppButtonVariant variant);
    void setButtonSize(AppButtonSize size);
    void setFullWidth(bool isFullWidth);
    void setDisabledFlag(bool isDisabled);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    // The label (icon and title) before padding, and the paddings around it.
    QSize labelSize() const;
    QMargins paddings() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    int iconExtent() const;
    int textWidth() const;

    QString m_title;
    std::optional<QString> m_icon;
    AppButtonVariant m_variant;
    AppButtonSize m_size;
    bool m_isFullWidth;
    bool m_isDisabled;
    std::function<void()> m_action;
};

} // namespace norvelin
