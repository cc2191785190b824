#include "state/GlobalAppState.h"

#include "state/GlobalAppStateHelpers.h"

namespace norvelin {

using storehelpers::eventIdsOf;

// --- event selection

void GlobalAppState::selectSubtitleEvent(const QUuid& id, bool toggle, bool extend) {
    const SubtitleGroup* active = activeGroupPointer();
    if (!active) return;
    const QList<SubtitleEvent>& events = active->document.events;
    auto positionOf = [&](const QUuid& eventId) -> qsizetype {
        for (qsizetype i = 0; i < events.size(); ++i)
            if (events.at(i).id == eventId) return i;
        return -1;
    };
    const qsizetype clicked = positionOf(id);
    if (clicked < 0) return;

    const qsizetype anchor = m_subtitleSelectionAnchorId ? positionOf(*m_subtitleSelectionAnchorId) : -1;
    QSet<QUuid> selection = m_selectedSubtitleEventIds;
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
    assignFocus(m_selectedSubtitleEventIds.contains(id) ? std::optional(id)
                                                        : firstSelectedInDocumentOrder(m_selectedSubtitleEventIds));
    if (m_selectedSubtitleEventIds.size() != 1) setEditingSubtitleEventId(std::nullopt);
    saveCurrentSession();
}

void GlobalAppState::selectAllSubtitleEvents() {
    const SubtitleGroup* active = activeGroupPointer();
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
    saveCurrentSession();
}

void GlobalAppState::clearSubtitleEventSelection() {
    assignSelectedIds({});
    assignAnchor(std::nullopt);
    assignFocus(std::nullopt);
    setEditingSubtitleEventId(std::nullopt);
    saveCurrentSession();
}

void GlobalAppState::endEditingSubtitleEvent(const QUuid& id) {
    if (m_editingSubtitleEventId == id) setEditingSubtitleEventId(std::nullopt);
}

std::optional<QUuid> GlobalAppState::firstSelectedInDocumentOrder(const QSet<QUuid>& selection) const {
    // "One of the remaining selected": the first in the editor's order, so the choice is stable.
    for (const SubtitleGroup& group : m_subtitleGroups)
        for (const SubtitleEvent& event : group.document.events)
            if (selection.contains(event.id)) return event.id;
    if (!selection.isEmpty()) return *selection.cbegin();
    return std::nullopt;
}

void GlobalAppState::removeEventsFromSelection(const QSet<QUuid>& removed) {
    assignSelectedIds(m_selectedSubtitleEventIds - removed);
    if (m_focusedSubtitleEventId && removed.contains(*m_focusedSubtitleEventId))
        assignFocus(firstSelectedInDocumentOrder(m_selectedSubtitleEventIds));
}

} // namespace norvelin
