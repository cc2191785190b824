#pragma once
#include "model/SubtitleGroup.h"
#include "model/SubtitleGroupSelection.h"
#include "model/VideoMetadata.h"
#include "state/SubtitleGroupsChange.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

namespace norvelin {

// The subtitle groups of the open video with their events, the active group and the embedded streams
// left out, owned by the store. Every assignment notifies, also of an equal value; a change of the
// groups is told twice: subtitleGroupsEdited names what changed, subtitleGroupsChanged follows it.
// The store saves after the operations. Each group carries a revision, a number no other content of any
// group takes in this process, so that a writer can tell an unchanged group without keeping a copy of
// it. GUI thread only.
class SubtitleGroups : public QObject {
    Q_OBJECT

public:
    // `videoStreams` gives the open video's embedded subtitle streams; `eventsDropped` is called when a
    // group goes with its events (the selection lets go of them), after the groups are told.
    // `beforeEditInPlace` is called with a group's id just before its events are changed in place: a
    // holder of the same list lets go of it there, so that the edit copies no list of events.
    SubtitleGroups(std::function<QList<SubtitleStream>()> videoStreams,
                   std::function<void(const QSet<QUuid>&)> eventsDropped,
                   std::function<void(const QUuid&)> beforeEditInPlace = {}, QObject* parent = nullptr);

    const QList<SubtitleGroup>& subtitleGroups() const { return m_groups; }
    // One per group, in the same order.
    const QList<quint64>& revisions() const { return m_revisions; }
    const std::optional<SubtitleGroupSelection>& activeSubtitleSelection() const { return m_activeSelection; }
    const QSet<qint64>& excludedEmbeddedStreamIndices() const { return m_excluded; }

    // The active group, or none; its position among the groups, or -1.
    const SubtitleGroup* activeGroupPointer() const;
    qsizetype activeGroupIndex() const;
    QList<SubtitleStream> visibleEmbeddedSubtitleStreams() const;
    std::optional<SubtitleGroupSelection> preferredSubtitleSelection() const;
    // An active group that is gone gives way to the preferred one.
    void ensureValidSubtitleSelection();
    // The position of the group with the id, when its events can be edited; -1 otherwise.
    qsizetype editableGroupIndex(const QUuid& groupId) const;
    int transcriptionGroupOrdinal(const SubtitleGroup& group) const;
    int translationGroupOrdinal(const SubtitleGroup& group) const;

    void assignSubtitleGroups(const QList<SubtitleGroup>& groups, const SubtitleGroupsChange& change = {});
    void assignActiveSubtitleSelection(const std::optional<SubtitleGroupSelection>& selection);
    void assignExcluded(const QSet<qint64>& indices);

    // Replaces the group with its id (or the embedded group of its stream), else appends it.
    void upsert(const SubtitleGroup& group);
    // Makes the group the active one.
    void activate(const SubtitleGroup& group);
    // Appends the group, numbered after the `ordinal` (2 and up add the number to its name), and makes it active.
    SubtitleGroup appendNumbered(SubtitleGroup group, int ordinal);
    // False when there is no editable active group or the name is blank.
    bool renameActive(const QString& name);
    // A copy of an embedded group with fresh identities; none for a group that is not embedded.
    std::optional<SubtitleGroup> editableCopyOf(const SubtitleGroup& source, const std::function<QUuid()>& newIdentity) const;
    void remove(const QUuid& id);
    void excludeEmbeddedStream(qint64 streamIndex);

    // Events of a group that is not an embedded stream: false, changing nothing, when nothing applies.
    bool updateEvent(const QUuid& groupId, const SubtitleEvent& edited);
    bool insertEvent(const QUuid& groupId, qsizetype position, const SubtitleEvent& event);
    bool removeEvents(const QUuid& groupId, const QSet<QUuid>& ids);
    // Edits the group at the position in place; `change` is told with the group's id, read once the edit ran.
    void editInPlace(qsizetype position, const std::function<void(SubtitleGroup&)>& edit, const SubtitleGroupsChange& change);

signals:
    // What a change of the groups touched; subtitleGroupsChanged comes right after it.
    void subtitleGroupsEdited(const norvelin::SubtitleGroupsChange& change);
    void subtitleGroupsChanged();
    void activeSubtitleSelectionChanged();
    void excludedEmbeddedStreamIndicesChanged();

private:
    // Tells listeners of a change already made to m_groups.
    void notifyGroupsChanged(const SubtitleGroupsChange& change);
    // The group at the position is about to change in place: it takes a new revision.
    void prepareEditInPlace(qsizetype position);

    std::function<QList<SubtitleStream>()> m_videoStreams;
    std::function<void(const QSet<QUuid>&)> m_eventsDropped;
    std::function<void(const QUuid&)> m_beforeEditInPlace;
    QList<SubtitleGroup> m_groups;
    QList<quint64> m_revisions;
    std::optional<SubtitleGroupSelection> m_activeSelection;
    QSet<qint64> m_excluded;
};

} // namespace norvelin
