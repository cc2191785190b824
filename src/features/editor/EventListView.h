#pragma once
#include <QListView>
#include <QUuid>

#include <functional>
#include <optional>

namespace norvelin {

class EventCardDelegate;
class EventListModel;

// The list of event cards. Clicks, double clicks, the options button and the context menu are turned
// into the page's actions with the modifiers of the mouse event itself.
class EventListView : public QListView {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(int row, Qt::KeyboardModifiers)> select;
        std::function<void(int row)> beginEditing;
        std::function<void(int row, const QPoint& globalPos)> openOptions;
        std::function<void(int row, const QPoint& globalPos)> openContextMenu;
    };

    EventListView(EventListModel& model, EventCardDelegate& delegate, QWidget* parent = nullptr);
    void setActions(Actions actions) { m_actions = std::move(actions); }
    void setCanEdit(bool canEdit) { m_canEdit = canEdit; }

    // The rectangle of a row in viewport coordinates.
    QRect rowRect(int row) const;

    void doItemsLayout() override;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {}) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    std::optional<int> rowAt(const QPoint& pos) const;
    void setHovered(std::optional<int> row);
    // The hovered row becomes the one under the pointer (none when the list is not under it): rows
    // that move or a menu that closes leave the pointer over another row without a mouse move.
    void followPointer();
    // The row under the first press of a click or double click.
    std::optional<int> pressedRow() const;
    // Whether a press or double click comes within the double-click time of the first press.
    bool isSecondPress(const QMouseEvent& event) const;

    struct Press {
        QUuid id;
        quint64 timestamp = 0;
        QPoint pos;
    };

    EventListModel& m_model;
    EventCardDelegate& m_delegate;
    Actions m_actions;
    bool m_canEdit = false;
    std::optional<int> m_hovered;
    std::optional<Press> m_firstPress;
};

} // namespace norvelin
