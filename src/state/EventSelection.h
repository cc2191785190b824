#pragma once
#include "model/SubtitleGroup.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <optional>

namespace norvelin {

// The selected events of the store, with the anchor of a range, the focused event and the one being
// edited, owned by the store. Every assignment notifies, also of an equal value; the store saves
// after the operations that change what a session keeps. GUI thread only.
class EventSelection : public QObject {
    Q_OBJECT

public:
    // `groups` are the store's, read for the editor's order of the events and never changed here.
    explicit EventSelection(const QList<SubtitleGroup>& groups, QObject* parent = nullptr);

    const QSet<QUuid>& selectedSubtitleEventIds() const { return m_selectedIds; }
    const std::optional<QUuid>& subtitleSelectionAnchorId() const { return m_anchorId; }
    const std::optional<QUuid>& focusedSubtitleEventId() const { return m_focusedId; }
    const std::optional<QUuid>& editingSubtitleEventId() const { return m_editingId; }

    void setEditingSubtitleEventId(std::optional<QUuid> id);

    // A click on an event of the active group (none when no group is active): false, changing
    // nothing, when the event is not one of its events.
    bool select(const SubtitleGroup* active, const QUuid& id, bool toggle, bool extend);
    void selectAll(const SubtitleGroup* active);
    // Nothing selected, anchored, focused or edited.
    void clear();
    void endEditing(const QUuid& id);
    // Events gone from the groups leave the selection; a focus on one of them moves to one left.
    void removeEvents(const QSet<QUuid>& removed);
    // The selection a stored session had, of the events it still has (`known`); editing ends.
    void restore(const QSet<QUuid>& ids, const std::optional<QUuid>& anchor, const std::optional<QUuid>& focus,
                 const QSet<QUuid>& known);

signals:
    void selectedSubtitleEventIdsChanged();
    void subtitleSelectionAnchorIdChanged();
    void focusedSubtitleEventIdChanged();
    void editingSubtitleEventIdChanged();

private:
    void assignSelectedIds(const QSet<QUuid>& ids);
    void assignAnchor(const std::optional<QUuid>& id);
    void assignFocus(const std::optional<QUuid>& id);
    std::optional<QUuid> firstSelectedInDocumentOrder(const QSet<QUuid>& selection) const;

    const QList<SubtitleGroup>& m_groups;
    QSet<QUuid> m_selectedIds;
    std::optional<QUuid> m_anchorId;
    std::optional<QUuid> m_focusedId;
    std::optional<QUuid> m_editingId;
};

} // namespace norvelin
