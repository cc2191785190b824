#pragma once
#include <QStyledItemDelegate>
#include <QHash>
#include <QUuid>

#include <functional>
#include <optional>

namespace norvelin {

class EventListModel;
class SubtitleItemBoxView;

// Paints the display card of each listed event (number with its new and style marks, the two times,
// two lines of text, the selection bar, the options button while hovered) and makes the one real
// widget of the list: the card of the event being edited.
class EventCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kDisplayHeight = 64;
    static constexpr int kRowSpacing = 4;
    static constexpr int kOptionsWidth = 24;

    using EditorFactory = std::function<SubtitleItemBoxView*(int row, QWidget* parent)>;

    EventCardDelegate(EventListModel& model, EditorFactory makeEditor, QObject* parent = nullptr);

    void setCanEdit(bool canEdit) { m_canEdit = canEdit; }
    void setHoveredRow(std::optional<int> row) { m_hoveredRow = row; }
    // The edited event, by id: rows inserted above it must not move the tall row elsewhere.
    void setEditingId(std::optional<QUuid> id) { m_editingId = id; }

    // Where the options button sits in a row's rectangle.
    static QRect optionsRect(const QRect& rowRect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    // "Nova legenda" over the new-event dot, "Estilo personalizado" over the style badge.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The new-event dot grows from 1 to 1.3 times its size and back, four times (0.7 s each way),
    // then stays at 1.3; with reduced motion (NORVELIN_REDUCE_MOTION=1) it stays at 1, unanimated.
    void startPulse(const QUuid& id, std::function<void()> repaint);
    qreal dotScale(const QUuid& id) const;
    static bool reduceMotion();

    // Where a row's marks are drawn: the dot first (when new), then the badge (when styled).
    struct MarkRects {
        std::optional<QRectF> dot;
        std::optional<QRectF> badge;
    };
    MarkRects markRects(const QRect& rowRect, int row) const;

protected:
    // The card handles its own keys: the item view's Escape and Return handling must not close it.
    bool eventFilter(QObject*, QEvent*) override { return false; }

private:
    EventListModel& m_model;
    EditorFactory m_makeEditor;
    bool m_canEdit = false;
    std::optional<int> m_hoveredRow;
    std::optional<QUuid> m_editingId;
    QHash<QUuid, qreal> m_dotScales;
    bool isEditingRow(int row) const;
};

} // namespace norvelin
