#include "state/GlobalAppState.h"

#include "foundation/Localization.h"
#include "state/GlobalAppStateHelpers.h"

namespace norvelin {

using storehelpers::eventIdsOf;
using storehelpers::isEmbedded;
using storehelpers::isEmbeddedStream;

// --- subtitle groups

const SubtitleGroup* GlobalAppState::activeGroupPointer() const {
    if (!m_activeSubtitleSelection) return nullptr;
    for (const SubtitleGroup& group : m_subtitleGroups) {
        if (m_activeSubtitleSelection->kind == SubtitleGroupSelection::Kind::userGroup) {
            if (group.id == m_activeSubtitleSelection->id) return &group;
        } else if (isEmbeddedStream(group, m_activeSubtitleSelection->streamIndex)) {
            return &group;
        }
    }
    return nullptr;
}

std::optional<SubtitleGroup> GlobalAppState::activeSubtitleGroup() const {
    const SubtitleGroup* group = activeGroupPointer();
    return group ? std::optional(*group) : std::nullopt;
}

QList<SubtitleStream> GlobalAppState::visibleEmbeddedSubtitleStreams() const {
    QList<SubtitleStream> streams;
    if (!m_importedVideo) return streams;
    for (const SubtitleStream& stream : m_importedVideo->subtitles)
        if (!m_excludedEmbeddedStreamIndices.contains(stream.streamIndex)) streams.append(stream);
    return streams;
}

std::optional<SubtitleGroupSelection> GlobalAppState::preferredSubtitleSelection() const {
    for (auto it = m_subtitleGroups.crbegin(); it != m_subtitleGroups.crend(); ++it)
        if (!isEmbedded(*it)) return SubtitleGroupSelection::userGroup(it->id);
    for (const SubtitleGroup& group : m_subtitleGroups)
        if (isEmbedded(group) && !m_excludedEmbeddedStreamIndices.contains(group.origin.streamIndex))
            return SubtitleGroupSelection::embedded(group.origin.streamIndex);
    const QList<SubtitleStream> visible = visibleEmbeddedSubtitleStreams();
    if (!visible.isEmpty()) return SubtitleGroupSelection::embedded(visible.first().streamIndex);
    return std::nullopt;
}

void GlobalAppState::ensureValidSubtitleSelection() {
    if (!m_activeSubtitleSelection) return;
    const SubtitleGroupSelection selection = *m_activeSubtitleSelection;
    bool valid = false;
    if (selection.kind == SubtitleGroupSelection::Kind::userGroup) {
        valid = std::any_of(m_subtitleGroups.cbegin(), m_subtitleGroups.cend(),
                            [&](const SubtitleGroup& g) { return g.id == selection.id; });
    } else {
        valid = !m_excludedEmbeddedStreamIndices.contains(selection.streamIndex)
                && std::any_of(m_subtitleGroups.cbegin(), m_subtitleGroups.cend(),
                               [&](const SubtitleGroup& g) { return isEmbeddedStream(g, selection.streamIndex); });
    }
    if (!valid) assignActiveSubtitleSelection(preferredSubtitleSelection());
}

void GlobalAppState::setActiveSubtitleSelection(const std::optional<SubtitleGroupSelection>& selection) {
    if (selection != m_activeSubtitleSelection) clearSubtitleEventSelection();
    assignActiveSubtitleSelection(selection);
    ensureValidSubtitleSelection();
    saveCurrentSession();
}

void GlobalAppState::upsertSubtitleGroup(const SubtitleGroup& group) {
    QList<SubtitleGroup> groups = m_subtitleGroups;
    SubtitleGroupsChange change = SubtitleGroupsChange::ofGroup(group.id);
    auto byId = std::find_if(groups.begin(), groups.end(), [&](const SubtitleGroup& g) { return g.id == group.id; });
    if (byId != groups.end()) {
        *byId = group;
    } else {
        change.kind = SubtitleGroupsChange::Kind::groups;
        auto sameStream = isEmbedded(group) ? std::find_if(groups.begin(), groups.end(),
                                                           [&](const SubtitleGroup& g) {
                                                               return isEmbeddedStream(g, group.origin.streamIndex);
                                                           })
                                            : groups.end();
        if (sameStream != groups.end())
            *sameStream = group;
        else
            groups.append(group);
    }
    assignSubtitleGroups(groups, change);
    ensureValidSubtitleSelection();
    saveCurrentSession();
}

void GlobalAppState::addSubtitleGroup(const SubtitleGroup& group) {
    upsertSubtitleGroup(group);
    assignActiveSubtitleSelection(isEmbedded(group) ? SubtitleGroupSelection::embedded(group.origin.streamIndex)
                                                    : SubtitleGroupSelection::userGroup(group.id));
    clearSubtitleEventSelection();
    saveCurrentSession();
}

int GlobalAppState::transcriptionGroupOrdinal(const SubtitleGroup& group) const {
    if (group.origin.kind != SubtitleGroupOrigin::Kind::transcription) return 1;
    return 1 + int(std::count_if(m_subtitleGroups.cbegin(), m_subtitleGroups.cend(), [&](const SubtitleGroup& g) {
               return g.origin.kind == SubtitleGroupOrigin::Kind::transcription
                      && g.origin.streamIndex == group.origin.streamIndex && g.origin.languageCode == group.origin.languageCode;
           }));
}

int GlobalAppState::translationGroupOrdinal(const SubtitleGroup& group) const {
    if (group.origin.kind != SubtitleGroupOrigin::Kind::translation) return 1;
    return 1 + int(std::count_if(m_subtitleGroups.cbegin(), m_subtitleGroups.cend(), [&](const SubtitleGroup& g) {
               return g.origin.kind == SubtitleGroupOrigin::Kind::translation
                      && g.origin.languageCode == group.origin.languageCode;
           }));
}

SubtitleGroup GlobalAppState::addTranscriptionGroup(SubtitleGroup group) {
    const int n = transcriptionGroupOrdinal(group);
    if (n > 1) group.name += QLatin1Char(' ') + QString::number(n);
    QList<SubtitleGroup> groups = m_subtitleGroups;
    groups.append(group);
    assignSubtitleGroups(groups, SubtitleGroupsChange::ofGroups(group.id));
    assignActiveSubtitleSelection(SubtitleGroupSelection::userGroup(group.id));
    saveCurrentSession();
    return group;
}

SubtitleGroup GlobalAppState::addTranslationGroup(SubtitleGroup group) {
    const int n = translationGroupOrdinal(group);
    if (n > 1) group.name += QLatin1Char(' ') + QString::number(n);
    QList<SubtitleGroup> groups = m_subtitleGroups;
    groups.append(group);
    assignSubtitleGroups(groups, SubtitleGroupsChange::ofGroups(group.id));
    assignActiveSubtitleSelection(SubtitleGroupSelection::userGroup(group.id));
    clearSubtitleEventSelection();
    saveCurrentSession();
    return group;
}

void GlobalAppState::renameActiveSubtitleGroup(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return;
    const SubtitleGroup* active = activeGroupPointer();
    if (!active || isEmbedded(*active)) return;
    SubtitleGroup renamed = *active;
    renamed.name = trimmed;
    upsertSubtitleGroup(renamed);
}

std::optional<SubtitleGroup> GlobalAppState::createEditableCopy(const SubtitleGroup& source) {
    if (!isEmbedded(source)) return std::nullopt;
    QSet<QUuid> taken;
    for (const SubtitleGroup& group : m_subtitleGroups) taken.unite(eventIdsOf(group));
    QList<SubtitleEvent> events;
    for (const SubtitleEvent& event : source.document.events) {
        QUuid id = newIdentity();
        while (taken.contains(id)) id = newIdentity();
        taken.insert(id);
        events.append(SubtitleEvent(id, event.start, event.end, event.sourceStyleName, event.appearanceOverride, event.text));
    }
    SubtitleGroup copy;
    copy.id = newIdentity();
    copy.name = localizedFormat(QStringLiteral("%@ — Cópia"), {source.name});
    copy.languageCode = source.languageCode;
    copy.origin = SubtitleGroupOrigin::embeddedCopy(source.origin.streamIndex);
    copy.document.format = source.document.format;
    copy.document.metadata = source.document.metadata;
    copy.document.styles = source.document.styles;
    copy.document.events = events;
    copy.defaultStyle = source.defaultStyle.sanitized(CaptionAppearance::defaultAppearance());
    addSubtitleGroup(copy);
    return copy;
}

void GlobalAppState::removeSubtitleGroup(const QUuid& id) {
    std::optional<SubtitleGroup> removedGroup;
    QList<SubtitleGroup> kept;
    for (const SubtitleGroup& group : m_subtitleGroups) {
        if (group.id == id) {
            if (!removedGroup) removedGroup = group;
        } else {
            kept.append(group);
        }
    }
    assignSubtitleGroups(kept);
    m_selection->removeEvents(removedGroup ? eventIdsOf(*removedGroup) : QSet<QUuid>{});
    if (m_activeSubtitleSelection) {
        const auto& active = *m_activeSubtitleSelection;
        if (active.kind == SubtitleGroupSelection::Kind::userGroup && active.id == id)
            assignActiveSubtitleSelection(std::nullopt);
        else if (removedGroup && isEmbedded(*removedGroup) && active.kind == SubtitleGroupSelection::Kind::embedded
                 && active.streamIndex == removedGroup->origin.streamIndex)
            assignActiveSubtitleSelection(std::nullopt);
    }
    ensureValidSubtitleSelection();
    saveCurrentSession();
}

void GlobalAppState::excludeEmbeddedSubtitleStream(qint64 k) {
    assignExcluded(m_excludedEmbeddedStreamIndices + QSet<qint64>{k});
    QSet<QUuid> removed;
    bool first = true;
    QList<SubtitleGroup> kept;
    for (const SubtitleGroup& group : m_subtitleGroups) {
        if (isEmbeddedStream(group, k)) {
            if (first) removed = eventIdsOf(group);
            first = false;
        } else {
            kept.append(group);
        }
    }
    assignSubtitleGroups(kept);
    m_selection->removeEvents(removed);
    if (m_activeSubtitleSelection && m_activeSubtitleSelection->kind == SubtitleGroupSelection::Kind::embedded
        && m_activeSubtitleSelection->streamIndex == k)
        assignActiveSubtitleSelection(std::nullopt);
    ensureValidSubtitleSelection();
    saveCurrentSession();
}

// --- events

qsizetype GlobalAppState::editableGroupIndex(const QUuid& groupId) const {
    for (qsizetype i = 0; i < m_subtitleGroups.size(); ++i)
        if (m_subtitleGroups.at(i).id == groupId) return isEmbedded(m_subtitleGroups.at(i)) ? -1 : i;
    return -1;
}

namespace {

qsizetype positionOfEvent(const QList<SubtitleEvent>& events, const QUuid& id) {
    for (qsizetype i = 0; i < events.size(); ++i)
        if (events.at(i).id == id) return i;
    return -1;
}

} // namespace

void GlobalAppState::updateSubtitleEvent(const QUuid& groupId, const SubtitleEvent& edited) {
    const qsizetype g = editableGroupIndex(groupId);
    if (g < 0) return;
    const qsizetype at = positionOfEvent(m_subtitleGroups.at(g).document.events, edited.id);
    if (at < 0) return;
    const SubtitleEvent& before = m_subtitleGroups.at(g).document.events.at(at);
    SubtitleGroupsChange change = SubtitleGroupsChange::ofEventContents(groupId, {edited.id});
    change.textChanged = !(before.text == edited.text);
    change.timesChanged = before.start != edited.start || before.end != edited.end;
    change.lookChanged = !(before.appearanceOverride == edited.appearanceOverride)
                         || before.sourceStyleName != edited.sourceStyleName;
    // In place: only this group's list of events is copied, when something else still holds it.
    m_subtitleGroups[g].document.events[at] = edited;
    notifyGroupsChanged(change);
    saveCurrentSession();
}

void GlobalAppState::insertSubtitleEvent(const QUuid& groupId, qsizetype position, const SubtitleEvent& event) {
    const qsizetype g = editableGroupIndex(groupId);
    if (g < 0) return;
    QList<SubtitleEvent>& events = m_subtitleGroups[g].document.events;
    events.insert(std::clamp<qsizetype>(position, 0, events.size()), event);
    notifyGroupsChanged(SubtitleGroupsChange::ofEventList(groupId, {event.id}));
    saveCurrentSession();
}

void GlobalAppState::removeSubtitleEvents(const QUuid& groupId, const QSet<QUuid>& ids) {
    const qsizetype g = editableGroupIndex(groupId);
    if (g < 0) return;
    const QList<SubtitleEvent>& current = m_subtitleGroups.at(g).document.events;
    QSet<QUuid> removed;
    for (const SubtitleEvent& event : current)
        if (ids.contains(event.id)) removed.insert(event.id);
    if (removed.isEmpty()) return;
    m_subtitleGroups[g].document.events.removeIf([&](const SubtitleEvent& event) { return removed.contains(event.id); });
    notifyGroupsChanged(SubtitleGroupsChange::ofEventList(groupId, removed));
    saveCurrentSession();
}

} // namespace norvelin
