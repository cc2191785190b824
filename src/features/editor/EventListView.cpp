#include "features/editor/EventListView.h"

#include "features/editor/EventCardDelegate.h"
#include "features/editor/EventListModel.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStyleHints>

namespace norvelin {

EventListView::EventListView(EventListModel& model, EventCardDelegate& delegate, QWidget* parent)
    : QListView(parent), m_model(model), m_delegate(delegate) {
    // Rows are all one height until a card opens (the page turns this off for as long as one is open).
    // Set before the model: a change of scroll mode lays the rows out, which would measure each row.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setModel(&model);
    setItemDelegate(&delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { setHovered(std::nullopt); });
    // Rows that come, go or move are laid out again later (doItemsLayout follows the pointer then too).
    connect(&model, &QAbstractItemModel::rowsInserted, this, &EventListView::followPointer);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &EventListView::followPointer);
    connect(&model, &QAbstractItemModel::rowsMoved, this, &EventListView::followPointer);
    connect(&model, &QAbstractItemModel::layoutChanged, this, &EventListView::followPointer);
}

void EventListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // A row keeps its height when its data changes (display cards have one height; the edited card's
    // comes from the editor, which lays the list out itself). QListView lays every row out again on any
    // change, which on a long group costs far more than the repaint: only a size change goes there.
    if (!roles.isEmpty() && !roles.contains(Qt::SizeHintRole)) {
        // For a range the item view also asks every row of it for its rectangle; a long one repaints
        // the viewport instead (the delegate keeps no editor data, so there is nothing else to do).
        if (bottomRight.row() - topLeft.row() > 64 && !QAccessible::isActive()) {
            viewport()->update();
            return;
        }
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    QListView::dataChanged(topLeft, bottomRight, roles);
}

QRect EventListView::rowRect(int row) const { return visualRect(m_model.index(row)); }

std::optional<int> EventListView::rowAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? std::optional(index.row()) : std::nullopt;
}

void EventListView::setHovered(std::optional<int> row) {
    if (row == m_hovered) return;
    const auto old = m_hovered;
    m_hovered = row;
    m_delegate.setHoveredRow(row);
    if (old && *old < m_model.rowCount()) update(m_model.index(*old));
    if (row) update(m_model.index(*row));
}

void EventListView::followPointer() {
    const QPoint global = QCursor::pos();
    const QWidget* under = QApplication::widgetAt(global);
    const bool overList = under && (under == viewport() || viewport()->isAncestorOf(under));
    setHovered(overList ? rowAt(viewport()->mapFromGlobal(global)) : std::nullopt);
}

void EventListView::doItemsLayout() {
    QListView::doItemsLayout();
    followPointer();
}

void EventListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    followPointer();
}

std::optional<int> EventListView::pressedRow() const {
    if (!m_firstPress) return std::nullopt;
    return m_model.rowOf(m_firstPress->id);
}

bool EventListView::isSecondPress(const QMouseEvent& event) const {
    return m_firstPress && event.timestamp() >= m_firstPress->timestamp
           && event.timestamp() - m_firstPress->timestamp <= quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void EventListView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    auto row = rowAt(event->position().toPoint());
    if (!row || event->button() != Qt::LeftButton) return;
    // The second press of a double click keeps the first one's row: whatever the first press did to
    // the list, the double click is meant for the row the user aimed at.
    const bool secondPress = isSecondPress(*event)
                             && (event->position().toPoint() - m_firstPress->pos).manhattanLength()
                                    <= QGuiApplication::styleHints()->startDragDistance();
    if (secondPress && pressedRow())
        row = pressedRow();
    else
        m_firstPress = Press{m_model.eventAt(*row).id, event->timestamp(), event->position().toPoint()};
    if (m_canEdit && EventCardDelegate::optionsRect(rowRect(*row)).contains(event->position().toPoint())) {
        if (m_actions.openOptions) m_actions.openOptions(*row, event->globalPosition().toPoint());
        followPointer(); // the menu has closed, and the pointer may be elsewhere now
        return;
    }
    if (m_actions.select) m_actions.select(*row, event->modifiers());
}

void EventListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const auto row = isSecondPress(*event) ? pressedRow() : rowAt(event->position().toPoint());
    m_firstPress.reset();
    if (!row) return;
    if (m_actions.select) m_actions.select(*row, event->modifiers());
    if (m_actions.beginEditing) m_actions.beginEditing(*row);
}

void EventListView::mouseMoveEvent(QMouseEvent* event) {
    setHovered(rowAt(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

void EventListView::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QListView::leaveEvent(event);
}

void EventListView::contextMenuEvent(QContextMenuEvent* event) {
    const auto row = rowAt(event->pos());
    if (!row || !m_actions.openContextMenu) return;
    m_actions.openContextMenu(*row, event->globalPos());
    followPointer(); // the menu has closed, and the pointer may be elsewhere now
}

void EventListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // An open card's height follows the viewport's.
    if (event->size().height() != event->oldSize().height()) scheduleDelayedItemsLayout();
}

void EventListView::keyPressEvent(QKeyEvent* event) {
    // Space plays and pauses, as in the player: the list, which selects with clicks, leaves it to the window.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        event->ignore();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace norvelin
