#pragma once
#include <QMetaType>
#include <QSet>
#include <QUuid>

namespace norvelin {

// What one change of the store's groups touched, so that a view updates only that: a list of
// thousands of events repaints the rows of the events named, not every row.
struct SubtitleGroupsChange {
    enum class Kind {
        // Groups added, removed or replaced all at once (a session opened or closed): anything may differ.
        // `groupId` names the group added, when the change added one.
        groups,
        // One group may differ in anything, its own fields (name, default look) or its events.
        group,
        // The named events of one group changed in place; every event kept its place.
        eventContents,
        // Events of one group were added or removed (the named ones); the others kept their contents
        // and their order.
        eventList,
    };
    Kind kind = Kind::groups;
    QUuid groupId;
    QSet<QUuid> eventIds;
    // For eventContents: which fields of the named events differ from before.
    bool textChanged = false;
    bool timesChanged = false;
    bool lookChanged = false;

    static SubtitleGroupsChange ofGroups(const QUuid& added = {}) { return make(Kind::groups, added, {}); }
    static SubtitleGroupsChange ofGroup(const QUuid& id) { return make(Kind::group, id, {}); }
    static SubtitleGroupsChange ofEventContents(const QUuid& groupId, const QSet<QUuid>& ids) {
        return make(Kind::eventContents, groupId, ids);
    }
    static SubtitleGroupsChange ofEventList(const QUuid& groupId, const QSet<QUuid>& ids) {
        return make(Kind::eventList, groupId, ids);
    }

    // Whether the change can reach the group: not when it named events of another one.
    bool touchesGroup(const QUuid& id) const { return kind == Kind::groups || groupId == id; }
    // Whether the group's events kept their number and order.
    bool keepsEventOrder() const { return kind == Kind::eventContents; }
    bool namesEvent(const QUuid& id) const {
        return (kind == Kind::eventContents || kind == Kind::eventList) && eventIds.contains(id);
    }

private:
    static SubtitleGroupsChange make(Kind kind, const QUuid& groupId, const QSet<QUuid>& ids) {
        SubtitleGroupsChange change;
        change.kind = kind;
        change.groupId = groupId;
        change.eventIds = ids;
        return change;
    }
};

} // namespace norvelin

Q_DECLARE_METATYPE(norvelin::SubtitleGroupsChange)
