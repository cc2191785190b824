/*
 * Runs the store's group and event operations: each hands its change to the groups part, then
 * saves the open video's session. Where the groups call returns a flag, the save happens only when
 * it is true. Changing the active group, adding a group, copying one and adding a translation
 * group also clear the event selection, and that clear saves on its own first.
 */
#include "state/GlobalAppState.h"

namespace norvelin {

// --- subtitle groups: the groups themselves are SubtitleGroups'; the store saves after them and
// clears the event selection where a change of the active group asks for it

std::optional<SubtitleGroup> GlobalAppState::activeSubtitleGroup() const {
    const SubtitleGroup* group = m_groups->activeGroupPointer();
    return group ? std::optional(*group) : std::nullopt;
}

QList<SubtitleStream> GlobalAppState::visibleEmbeddedSubtitleStreams() const {
    return m_groups->visibleEmbeddedSubtitleStreams();
}

std::optional<SubtitleGroupSelection> GlobalAppState::preferredSubtitleSelection() const {
    return m_groups->preferredSubtitleSelection();
}

void GlobalAppState::ensureValidSubtitleSelection() { m_groups->ensureValidSubtitleSelection(); }

void GlobalAppState::setActiveSubtitleSelection(const std::optional<SubtitleGroupSelection>& selection) {
    // Compared before the assignment, so choosing the selection already active keeps the selected
    // events; the clear saves once while the old selection is still in place.
    if (selection != m_groups->activeSubtitleSelection()) clearSubtitleEventSelection();
    m_groups->assignActiveSubtitleSelection(selection);
    // The validity pass runs on the assigned value before the save, so the filed session holds
    // whatever it leaves.
    m_groups->ensureValidSubtitleSelection();
    saveCurrentSession();
}

void GlobalAppState::upsertSubtitleGroup(const SubtitleGroup& group) {
    m_groups->upsert(group);
    saveCurrentSession();
}

void GlobalAppState::addSubtitleGroup(const SubtitleGroup& group) {
    // upsertSubtitleGroup saves once; activating the group passed in and clearing the selection
    // then need the second save below.
    upsertSubtitleGroup(group);
    m_groups->activate(group);
    clearSubtitleEventSelection();
    saveCurrentSession();
}

int GlobalAppState::transcriptionGroupOrdinal(const SubtitleGroup& group) const {
    return m_groups->transcriptionGroupOrdinal(group);
}

int GlobalAppState::translationGroupOrdinal(const SubtitleGroup& group) const {
    return m_groups->translationGroupOrdinal(group);
}

SubtitleGroup GlobalAppState::addTranscriptionGroup(SubtitleGroup group) {
    // The ordinal is counted on the groups as they stand before the append; the caller gets back
    // the group that appendNumbered returns, not the one passed in.
    const int ordinal = m_groups->transcriptionGroupOrdinal(group);
    group = m_groups->appendNumbered(std::move(group), ordinal);
    saveCurrentSession();
    return group;
}

SubtitleGroup GlobalAppState::addTranslationGroup(SubtitleGroup group) {
    const int ordinal = m_groups->translationGroupOrdinal(group);
    group = m_groups->appendNumbered(std::move(group), ordinal);
    clearSubtitleEventSelection();
    saveCurrentSession();
    return group;
}

void GlobalAppState::renameActiveSubtitleGroup(const QString& name) {
    if (m_groups->renameActive(name)) saveCurrentSession();
}

std::optional<SubtitleGroup> GlobalAppState::createEditableCopy(const SubtitleGroup& source) {
    // Fresh ids come through newIdentity, so a generator set with setIdentityGenerator decides
    // them; with no copy, nothing is added and none is returned.
    std::optional<SubtitleGroup> copy = m_groups->editableCopyOf(source, [this] { return newIdentity(); });
    if (copy) addSubtitleGroup(*copy);
    return copy;
}

void GlobalAppState::removeSubtitleGroup(const QUuid& id) {
    m_groups->remove(id);
    saveCurrentSession();
}

void GlobalAppState::excludeEmbeddedSubtitleStream(qint64 k) {
    m_groups->excludeEmbeddedStream(k);
    saveCurrentSession();
}

// --- events

void GlobalAppState::updateSubtitleEvent(const QUuid& groupId, const SubtitleEvent& edited) {
    // Like the insert and the removal below, this saves only when the groups part reports that the
    // change applied.
    if (m_groups->updateEvent(groupId, edited)) saveCurrentSession();
}

void GlobalAppState::insertSubtitleEvent(const QUuid& groupId, qsizetype position, const SubtitleEvent& event) {
    if (m_groups->insertEvent(groupId, position, event)) saveCurrentSession();
}

void GlobalAppState::removeSubtitleEvents(const QUuid& groupId, const QSet<QUuid>& ids) {
    if (m_groups->removeEvents(groupId, ids)) saveCurrentSession();
}

} // namespace norvelin
