/*
 * Keeps which events are selected, the range anchor, the focused event and the one being edited,
 * and applies clicks, select-all, removals and session restores to them. Each change goes through
 * an assign helper that stores the value and emits the matching signal. select, selectAll, clear
 * and restore set the ids first and then fix the focus and the editing id, so the focus is worked
 * out from the new selection. A focus that falls outside the selection moves to the first selected
 * event in the order of m_groups.
 */
#include "state/EventSelection.h"

#include "state/GlobalAppStateHelpers.h"

namespace norvelin {

using storehelpers::eventIdsOf;

EventSelection::EventSelection(const QList<SubtitleGroup>& groups, QObject* parent)
    : QObject(parent), m_groups(groups) {}

void EventSelection::assignSelectedIds(const QSet<QUuid>& ids) {
    m_selectedIds = ids;
    emit selectedSubtitleEventIdsChanged();
}
void EventSelection::assignAnchor(const std::optional<QUuid>& id) {
    m_anchorId = id;
    emit subtitleSelectionAnchorIdChanged();
}
void EventSelection::assignFocus(const std::optional<QUuid>& id) {
    m_focusedId = id;
    emit focusedSubtitleEventIdChanged();
}
void EventSelection::setEditingSubtitleEventId(std::optional<QUuid> id) {
    m_editingId = id;
    emit editingSubtitleEventIdChanged();
}

bool EventSelection::select(const SubtitleGroup* active, const QUuid& id, bool toggle, bool extend) {
    if (!active) return false;
    const QList<SubtitleEvent>& events = active->document.events;
    auto positionOf = [&](const QUuid& eventId) -> qsizetype {
        for (qsizetype i = 0; i < events.size(); ++i)
            if (events.at(i).id == eventId) return i;
        return -1;
    };
    const qsizetype clicked = positionOf(id);
    // An id that is not in the active group leaves every field and signal untouched.
    if (clicked < 0) return false;

    const qsizetype anchor = m_anchorId ? positionOf(*m_anchorId) : -1;
    QSet<QUuid> selection = m_selectedIds;
    // Extending needs an anchor that is still in the group; without one the click acts as a toggle
    // or a plain click. With the anchor at 2 and a click at 5, events 2 to 5 become the selection
    // and the anchor stays at 2, so the next extend grows from the same point.
    if (extend && anchor >= 0) {
        selection.clear();
        for (qsizetype i = std::min(anchor, clicked); i <= std::max(anchor, clicked); ++i) selection.insert(events.at(i).id);
        assignSelectedIds(selection);
    } else if (toggle) {
        if (selection.contains(id))
            selection.remove(id);
        else
            selection.insert(id);
        assignSelectedIds(selection);
        assignAnchor(id);
    } else {
        assignSelectedIds({id});
        assignAnchor(id);
    }
    // When a toggle has just deselected the clicked event, focus moves to the first selected event
    // left, or to none.
    assignFocus(m_selectedIds.contains(id) ? std::optional(id) : firstSelectedInDocumentOrder(m_selectedIds));
    // Editing continues only while exactly one event is selected.
    if (m_selectedIds.size() != 1) setEditingSubtitleEventId(std::nullopt);
    return true;
}

void EventSelection::selectAll(const SubtitleGroup* active) {
    QSet<QUuid> all;
    std::optional<QUuid> first;
    if (active) {
        all = eventIdsOf(*active);
        if (!active->document.events.isEmpty()) first = active->document.events.first().id;
    }
    assignSelectedIds(all);
    assignFocus(first);
    assignAnchor(first);
    setEditingSubtitleEventId(std::nullopt);
}

void EventSelection::clear() {
    assignSelectedIds({});
    assignAnchor(std::nullopt);
    assignFocus(std::nullopt);
    setEditingSubtitleEventId(std::nullopt);
}

void EventSelection::endEditing(const QUuid& id) {
    if (m_editingId == id) setEditingSubtitleEventId(std::nullopt);
}

void EventSelection::removeEvents(const QSet<QUuid>& removed) {
    assignSelectedIds(m_selectedIds - removed);
    // A focus on an event that is still there is kept, even when it is no longer selected.
    if (m_focusedId && removed.contains(*m_focusedId)) assignFocus(firstSelectedInDocumentOrder(m_selectedIds));
}

void EventSelection::restore(const QSet<QUuid>& ids, const std::optional<QUuid>& anchor,
                             const std::optional<QUuid>& focus, const QSet<QUuid>& known) {
    // Ids from the stored session that no longer exist are dropped by intersecting with `known`.
    assignSelectedIds(ids & known);
    auto existing = [&](const std::optional<QUuid>& id) {
        return id && known.contains(*id) ? id : std::optional<QUuid>{};
    };
    assignAnchor(existing(anchor));
    assignFocus(existing(focus));
    setEditingSubtitleEventId(std::nullopt);
}

std::optional<QUuid> EventSelection::firstSelectedInDocumentOrder(const QSet<QUuid>& selection) const {
    // "One of the remaining selected": the first in the editor's order, so the choice is stable.
    for (const SubtitleGroup& group : m_groups)
        for (const SubtitleEvent& event : group.document.events)
            if (selection.contains(event.id)) return event.id;
    // Selected ids found in no group still yield a focus, but which one depends on QSet iteration
    // order.
    if (!selection.isEmpty()) return *selection.cbegin();
    return std::nullopt;
}

} // namespace norvelin
