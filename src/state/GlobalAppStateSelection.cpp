#include "state/GlobalAppState.h"

namespace norvelin {

// --- event selection: the selection itself is EventSelection's; the store saves after it

void GlobalAppState::selectSubtitleEvent(const QUuid& id, bool toggle, bool extend) {
    if (!m_selection->select(m_groups->activeGroupPointer(), id, toggle, extend)) return;
    saveCurrentSession();
}

void GlobalAppState::selectAllSubtitleEvents() {
    m_selection->selectAll(m_groups->activeGroupPointer());
    saveCurrentSession();
}

void GlobalAppState::clearSubtitleEventSelection() {
    m_selection->clear();
    saveCurrentSession();
}

void GlobalAppState::endEditingSubtitleEvent(const QUuid& id) { m_selection->endEditing(id); }

} // namespace norvelin
