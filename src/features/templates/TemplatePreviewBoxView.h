#pragma once
#include <QWidget>

#include <functional>

class QLabel;

namespace norvelin {

// A template card: a preview on a dark rounded box, outlined in the accent colour while hovered or
// selected, with the name below. A click anywhere on the card selects it; only the box tracks the pointer.
class TemplatePreviewBoxView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumHeight = 88;

    // content: the preview, owned by the card from now on.
    TemplatePreviewBoxView(const QString& name, bool isSelected, std::function<void()> onSelect, QWidget* content,
                           QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const;
    // Whether the accent outline shows.
    bool isOutlined() const;
    QWidget* previewBox() const { return m_box; }
    QLabel* nameLabel() const { return m_name; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* m_box;
    QLabel* m_name;
    bool m_selected;
    std::function<void()> m_onSelect;
};

} // namespace norvelin
