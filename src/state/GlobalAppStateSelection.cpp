/*
 * Forwards event selection and caption look edits to their parts, giving the selection the active
 * group, and saves the session after each edit that applies.
 */
#include "state/GlobalAppState.h"

namespace norvelin {

// --- event selection: the selection itself is EventSelection's; the store saves after it

void GlobalAppState::selectSubtitleEvent(const QUuid& id, bool toggle, bool extend) {
    // The active group pointer may be null; when select returns false, nothing is saved.
    if (!m_selection->select(m_groups->activeGroupPointer(), id, toggle, extend)) return;
    saveCurrentSession();
}

void GlobalAppState::selectAllSubtitleEvents() {
    // Select-all and clear save whatever they did, even when the selection was already empty; the
    // group operations that clear the selection therefore ask for a save twice.
    m_selection->selectAll(m_groups->activeGroupPointer());
    saveCurrentSession();
}

void GlobalAppState::clearSubtitleEventSelection() {
    m_selection->clear();
    saveCurrentSession();
}

// No save here: the editing id is not among what fileCurrentSession files.
void GlobalAppState::endEditingSubtitleEvent(const QUuid& id) { m_selection->endEditing(id); }

// --- caption looks: CaptionLooks edits the active group; the store saves after an edit that applied

void GlobalAppState::setActiveGroupDefaultStyle(const CaptionAppearance& look) {
    // Each look edit saves only when CaptionLooks returns true.
    if (m_looks->setActiveGroupDefaultStyle(look)) saveCurrentSession();
}

void GlobalAppState::setSelectedEventsOverride(const std::function<void(CaptionAppearanceOverride&)>& change) {
    if (m_looks->setSelectedEventsOverride(change)) saveCurrentSession();
}

void GlobalAppState::setSelectedEventsShadow(const std::optional<CaptionShadow>& shadow) {
    if (m_looks->setSelectedEventsShadow(shadow)) saveCurrentSession();
}

void GlobalAppState::setSelectedEventsOutline(const std::optional<CaptionOutline>& outline) {
    if (m_looks->setSelectedEventsOutline(outline)) saveCurrentSession();
}

void GlobalAppState::applyAppearanceToSelectedEvents(const CaptionAppearance& look) {
    if (m_looks->applyAppearanceToSelectedEvents(look)) saveCurrentSession();
}

void GlobalAppState::revertSelectedEventStyles() {
    if (m_looks->revertSelectedEventStyles()) saveCurrentSession();
}

void GlobalAppState::clearEventStyleOverrides() {
    if (m_looks->clearEventStyleOverrides()) saveCurrentSession();
}

} // namespace norvelin
