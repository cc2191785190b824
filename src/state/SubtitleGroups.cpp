/*
 * Holds the open video's subtitle groups, a parallel list of revisions, the active selection and
 * the excluded embedded streams. Whole-list changes go through assignSubtitleGroups, which keeps
 * the revision of any group equal to the one it replaces. Event edits change a group in place
 * after calling beforeEditInPlace and taking a fresh revision. Every change ends in
 * notifyGroupsChanged, and operations that may drop the active group finish with
 * ensureValidSubtitleSelection. Removed groups report their event ids through eventsDropped once
 * the groups are told.
 */
#include "state/SubtitleGroups.h"

#include "foundation/Localization.h"
#include "state/GlobalAppStateHelpers.h"

#include <QHash>

#include <atomic>

namespace norvelin {

using storehelpers::eventIdsOf;
using storehelpers::isEmbedded;
using storehelpers::isEmbeddedStream;

namespace {

// Shared by every store in the process: a revision names one content of one group.
quint64 nextRevision() {
    // The counter is atomic and function-static so stores on any thread draw distinct values;
    // starting at zero, the first revision handed out is 1.
    static std::atomic<quint64> last{0};
    return ++last;
}

} // namespace

SubtitleGroups::SubtitleGroups(std::function<QList<SubtitleStream>()> videoStreams,
                               std::function<void(const QSet<QUuid>&)> eventsDropped,
                               std::function<void(const QUuid&)> beforeEditInPlace, QObject* parent)
    : QObject(parent), m_videoStreams(std::move(videoStreams)), m_eventsDropped(std::move(eventsDropped)),
      m_beforeEditInPlace(std::move(beforeEditInPlace)) {}

// --- assignments: each notifies, also for an equal value

void SubtitleGroups::assignSubtitleGroups(const QList<SubtitleGroup>& groups, const SubtitleGroupsChange& change) {
    // A group equal to the one it replaces keeps its revision: one still sharing its lists compares at once.
    QHash<QUuid, qsizetype> before;
    // Maps each current id to its position so each incoming group finds its predecessor quickly;
    // with duplicate ids, insert keeps the last position.
    for (qsizetype i = 0; i < m_groups.size(); ++i) before.insert(m_groups.at(i).id, i);
    QList<quint64> revisions;
    revisions.reserve(groups.size());
    for (const SubtitleGroup& group : groups) {
        const qsizetype at = before.value(group.id, -1);
        // With old groups [A rev 5, B rev 6] and new groups [B unchanged, C], B keeps 6 and C
        // takes a fresh number.
        revisions.append(at >= 0 && m_groups.at(at) == group ? m_revisions.at(at) : nextRevision());
    }
    m_groups = groups;
    m_revisions = std::move(revisions);
    // Both lists are set before the signals go out, so a listener reading revisions() finds one
    // per group.
    notifyGroupsChanged(change);
}
void SubtitleGroups::notifyGroupsChanged(const SubtitleGroupsChange& change) {
    emit subtitleGroupsEdited(change);
    emit subtitleGroupsChanged();
}
void SubtitleGroups::assignActiveSubtitleSelection(const std::optional<SubtitleGroupSelection>& selection) {
    m_activeSelection = selection;
    emit activeSubtitleSelectionChanged();
}
void SubtitleGroups::assignExcluded(const QSet<qint64>& indices) {
    m_excluded = indices;
    emit excludedEmbeddedStreamIndicesChanged();
}

// --- the active group

const SubtitleGroup* SubtitleGroups::activeGroupPointer() const {
    const qsizetype g = activeGroupIndex();
    // The pointer points into m_groups and is good only until the groups are next assigned or
    // edited.
    return g < 0 ? nullptr : &m_groups.at(g);
}

qsizetype SubtitleGroups::activeGroupIndex() const {
    if (!m_activeSelection) return -1;
    for (qsizetype g = 0; g < m_groups.size(); ++g) {
        const SubtitleGroup& group = m_groups.at(g);
        // A user-group selection matches by id; an embedded one matches the first group whose
        // stream index it names.
        if (m_activeSelection->kind == SubtitleGroupSelection::Kind::userGroup) {
            if (group.id == m_activeSelection->id) return g;
        } else if (isEmbeddedStream(group, m_activeSelection->streamIndex)) {
            return g;
        }
    }
    return -1;
}

QList<SubtitleStream> SubtitleGroups::visibleEmbeddedSubtitleStreams() const {
    QList<SubtitleStream> streams;
    for (const SubtitleStream& stream : m_videoStreams())
        if (!m_excluded.contains(stream.streamIndex)) streams.append(stream);
    return streams;
}

std::optional<SubtitleGroupSelection> SubtitleGroups::preferredSubtitleSelection() const {
    // Order of preference: the last non-embedded group, then the first embedded group of a stream
    // not excluded, then the first visible stream even when no group exists for it yet.
    for (auto it = m_groups.crbegin(); it != m_groups.crend(); ++it)
        if (!isEmbedded(*it)) return SubtitleGroupSelection::userGroup(it->id);
    for (const SubtitleGroup& group : m_groups)
        if (isEmbedded(group) && !m_excluded.contains(group.origin.streamIndex))
            return SubtitleGroupSelection::embedded(group.origin.streamIndex);
    const QList<SubtitleStream> visible = visibleEmbeddedSubtitleStreams();
    if (!visible.isEmpty()) return SubtitleGroupSelection::embedded(visible.first().streamIndex);
    return std::nullopt;
}

void SubtitleGroups::ensureValidSubtitleSelection() {
    // No selection stays none: this only replaces a selection that is gone and never picks one
    // when nothing is active.
    if (!m_activeSelection) return;
    const SubtitleGroupSelection selection = *m_activeSelection;
    bool valid = false;
    if (selection.kind == SubtitleGroupSelection::Kind::userGroup) {
        valid = std::any_of(m_groups.cbegin(), m_groups.cend(), [&](const SubtitleGroup& g) { return g.id == selection.id; });
    } else {
        // An embedded selection needs both a stream that is not excluded and a group for that
        // stream.
        valid = !m_excluded.contains(selection.streamIndex)
                && std::any_of(m_groups.cbegin(), m_groups.cend(),
                               [&](const SubtitleGroup& g) { return isEmbeddedStream(g, selection.streamIndex); });
    }
    // The preferred selection may be nullopt, and the change signal is emitted whatever it is.
    if (!valid) assignActiveSubtitleSelection(preferredSubtitleSelection());
}

void SubtitleGroups::activate(const SubtitleGroup& group) {
    assignActiveSubtitleSelection(isEmbedded(group) ? SubtitleGroupSelection::embedded(group.origin.streamIndex)
                                                    : SubtitleGroupSelection::userGroup(group.id));
}

// --- groups

void SubtitleGroups::upsert(const SubtitleGroup& group) {
    // Works on a copy and assigns the whole list, so revisions are recomputed and an unchanged
    // replacement keeps its number.
    QList<SubtitleGroup> groups = m_groups;
    SubtitleGroupsChange change = SubtitleGroupsChange::ofGroup(group.id);
    auto byId = std::find_if(groups.begin(), groups.end(), [&](const SubtitleGroup& g) { return g.id == group.id; });
    if (byId != groups.end()) {
        *byId = group;
    } else {
        // Only when no group has this id is the change reported as a change of the group list
        // rather than of one group.
        change.kind = SubtitleGroupsChange::Kind::groups;
        auto sameStream = isEmbedded(group) ? std::find_if(groups.begin(), groups.end(),
                                                           [&](const SubtitleGroup& g) {
                                                               return isEmbeddedStream(g, group.origin.streamIndex);
                                                           })
                                            : groups.end();
        // An embedded group with a new id takes the place of the existing group for its stream
        // instead of adding a second one.
        if (sameStream != groups.end())
            *sameStream = group;
        else
            groups.append(group);
    }
    assignSubtitleGroups(groups, change);
    ensureValidSubtitleSelection();
}

int SubtitleGroups::transcriptionGroupOrdinal(const SubtitleGroup& group) const {
    // Counts transcription groups with the same stream and language: with two present the ordinal
    // is 3. Other kinds get 1, which leaves their name alone.
    if (group.origin.kind != SubtitleGroupOrigin::Kind::transcription) return 1;
    return 1 + int(std::count_if(m_groups.cbegin(), m_groups.cend(), [&](const SubtitleGroup& g) {
               return g.origin.kind == SubtitleGroupOrigin::Kind::transcription
                      && g.origin.streamIndex == group.origin.streamIndex && g.origin.languageCode == group.origin.languageCode;
           }));
}

int SubtitleGroups::translationGroupOrdinal(const SubtitleGroup& group) const {
    if (group.origin.kind != SubtitleGroupOrigin::Kind::translation) return 1;
    return 1 + int(std::count_if(m_groups.cbegin(), m_groups.cend(), [&](const SubtitleGroup& g) {
               return g.origin.kind == SubtitleGroupOrigin::Kind::translation
                      && g.origin.languageCode == group.origin.languageCode;
           }));
}

SubtitleGroup SubtitleGroups::appendNumbered(SubtitleGroup group, int ordinal) {
    // Ordinal 3 turns "English" into "English 3"; 1 or less leaves the name unchanged.
    if (ordinal > 1) group.name += QLatin1Char(' ') + QString::number(ordinal);
    QList<SubtitleGroup> groups = m_groups;
    groups.append(group);
    assignSubtitleGroups(groups, SubtitleGroupsChange::ofGroups(group.id));
    assignActiveSubtitleSelection(SubtitleGroupSelection::userGroup(group.id));
    return group;
}

bool SubtitleGroups::renameActive(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return false;
    const SubtitleGroup* active = activeGroupPointer();
    // Embedded groups keep their names; the rename goes through upsert, so the group keeps its
    // position.
    if (!active || isEmbedded(*active)) return false;
    SubtitleGroup renamed = *active;
    renamed.name = trimmed;
    upsert(renamed);
    return true;
}

std::optional<SubtitleGroup> SubtitleGroups::editableCopyOf(const SubtitleGroup& source,
                                                            const std::function<QUuid()>& newIdentity) const {
    if (!isEmbedded(source)) return std::nullopt;
    // Every event id in every group is collected, so the copy's new event ids collide with none of
    // them nor with each other.
    QSet<QUuid> taken;
    for (const SubtitleGroup& group : m_groups) taken.unite(eventIdsOf(group));
    QList<SubtitleEvent> events;
    for (const SubtitleEvent& event : source.document.events) {
        QUuid id = newIdentity();
        while (taken.contains(id)) id = newIdentity();
        taken.insert(id);
        events.append(SubtitleEvent(id, event.start, event.end, event.sourceStyleName, event.appearanceOverride, event.text));
    }
    // Nothing is stored here: the copy is returned for the caller to add.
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
    return copy;
}

void SubtitleGroups::remove(const QUuid& id) {
    std::optional<SubtitleGroup> removedGroup;
    QList<SubtitleGroup> kept;
    for (const SubtitleGroup& group : m_groups) {
        if (group.id == id) {
            // Every group with the id is dropped, but only the first one reports its events.
            if (!removedGroup) removedGroup = group;
        } else {
            kept.append(group);
        }
    }
    assignSubtitleGroups(kept);
    // eventsDropped runs after the groups are assigned and told, with an empty set when no group
    // had the id.
    m_eventsDropped(removedGroup ? eventIdsOf(*removedGroup) : QSet<QUuid>{});
    if (m_activeSelection) {
        const auto& active = *m_activeSelection;
        // A selection of the removed group is cleared here. ensureValidSubtitleSelection then
        // returns at once, so it stays empty rather than moving to the preferred group.
        if (active.kind == SubtitleGroupSelection::Kind::userGroup && active.id == id)
            assignActiveSubtitleSelection(std::nullopt);
        else if (removedGroup && isEmbedded(*removedGroup) && active.kind == SubtitleGroupSelection::Kind::embedded
                 && active.streamIndex == removedGroup->origin.streamIndex)
            assignActiveSubtitleSelection(std::nullopt);
    }
    ensureValidSubtitleSelection();
}

void SubtitleGroups::excludeEmbeddedStream(qint64 k) {
    // The stream is excluded before its groups go, so listeners of the groups change already see
    // it excluded.
    assignExcluded(m_excluded + QSet<qint64>{k});
    QSet<QUuid> removed;
    bool first = true;
    QList<SubtitleGroup> kept;
    for (const SubtitleGroup& group : m_groups) {
        if (isEmbeddedStream(group, k)) {
            // Only the first group of the stream gives its event ids to eventsDropped.
            if (first) removed = eventIdsOf(group);
            first = false;
        } else {
            kept.append(group);
        }
    }
    assignSubtitleGroups(kept);
    m_eventsDropped(removed);
    if (m_activeSelection && m_activeSelection->kind == SubtitleGroupSelection::Kind::embedded
        && m_activeSelection->streamIndex == k)
        assignActiveSubtitleSelection(std::nullopt);
    ensureValidSubtitleSelection();
}

// --- events

qsizetype SubtitleGroups::editableGroupIndex(const QUuid& groupId) const {
    for (qsizetype i = 0; i < m_groups.size(); ++i)
        if (m_groups.at(i).id == groupId) return isEmbedded(m_groups.at(i)) ? -1 : i;
    return -1;
}

namespace {

qsizetype positionOfEvent(const QList<SubtitleEvent>& events, const QUuid& id) {
    for (qsizetype i = 0; i < events.size(); ++i)
        if (events.at(i).id == id) return i;
    return -1;
}

} // namespace

void SubtitleGroups::prepareEditInPlace(qsizetype g) {
    // Whatever else holds this list lets go of it first: the edit then changes it where it is.
    if (m_beforeEditInPlace) m_beforeEditInPlace(m_groups.at(g).id);
    // The callback comes first so other holders release the shared list and the following write
    // copies nothing. The new revision then marks the content as changed for writers that compare
    // revisions.
    m_revisions[g] = nextRevision();
}

bool SubtitleGroups::updateEvent(const QUuid& groupId, const SubtitleEvent& edited) {
    const qsizetype g = editableGroupIndex(groupId);
    if (g < 0) return false;
    const qsizetype at = positionOfEvent(m_groups.at(g).document.events, edited.id);
    if (at < 0) return false;
    const SubtitleEvent& before = m_groups.at(g).document.events.at(at);
    SubtitleGroupsChange change = SubtitleGroupsChange::ofEventContents(groupId, {edited.id});
    // Each flag compares one aspect of the old and new event; an edit with nothing different still
    // notifies, with all flags false.
    change.textChanged = !(before.text == edited.text);
    change.timesChanged = before.start != edited.start || before.end != edited.end;
    change.lookChanged = !(before.appearanceOverride == edited.appearanceOverride)
                         || before.sourceStyleName != edited.sourceStyleName;
    prepareEditInPlace(g);
    m_groups[g].document.events[at] = edited;
    notifyGroupsChanged(change);
    return true;
}

bool SubtitleGroups::insertEvent(const QUuid& groupId, qsizetype position, const SubtitleEvent& event) {
    const qsizetype g = editableGroupIndex(groupId);
    if (g < 0) return false;
    prepareEditInPlace(g);
    QList<SubtitleEvent>& events = m_groups[g].document.events;
    // Out-of-range positions are clamped: -1 inserts first, any position past the end appends.
    events.insert(std::clamp<qsizetype>(position, 0, events.size()), event);
    notifyGroupsChanged(SubtitleGroupsChange::ofEventList(groupId, {event.id}));
    return true;
}

bool SubtitleGroups::removeEvents(const QUuid& groupId, const QSet<QUuid>& ids) {
    const qsizetype g = editableGroupIndex(groupId);
    if (g < 0) return false;
    const QList<SubtitleEvent>& current = m_groups.at(g).document.events;
    QSet<QUuid> removed;
    for (const SubtitleEvent& event : current)
        if (ids.contains(event.id)) removed.insert(event.id);
    // Returns before prepareEditInPlace when no id matches, so the revision and the shared list
    // stay untouched.
    if (removed.isEmpty()) return false;
    prepareEditInPlace(g);
    m_groups[g].document.events.removeIf([&](const SubtitleEvent& event) { return removed.contains(event.id); });
    notifyGroupsChanged(SubtitleGroupsChange::ofEventList(groupId, removed));
    return true;
}

void SubtitleGroups::editInPlace(qsizetype g, const std::function<void(SubtitleGroup&)>& edit,
                                 const SubtitleGroupsChange& change) {
    prepareEditInPlace(g);
    edit(m_groups[g]);
    // Read after the edit: it may name the events it changed as it goes.
    SubtitleGroupsChange told = change;
    // The id is read after edit runs and overrides whatever groupId the caller put in change.
    told.groupId = m_groups.at(g).id;
    notifyGroupsChanged(told);
}

} // namespace norvelin
