/*
 * Carries out the caption-look edits on the active subtitle group: its default style, and the
 * appearance overrides of its selected events. Every edit goes through editActiveGroup or
 * editSelectedEvents, which find the editable active group and hand the change to
 * m_groups.editInPlace with a SubtitleGroupsChange describing what was touched. Two caches, the
 * positions of the selected events and the count of events that CustomisedLookCheck accepts, are
 * each keyed by group id and revision. editSelectedEvents moves both to the revision its own edit
 * produces, so repeated look edits do not rescan the group. Overrides pass through keepFinite
 * before they are stored.
 */
#include "state/CaptionLooks.h"

#include <algorithm>
#include <cmath>

namespace norvelin {

namespace {

// A number that is not finite would be written as null and make the archive unreadable.
void dropNonFinite(CaptionFieldOverride<double>& field) {
    // An unset field is left alone; a set field holding NaN or an infinity goes back to inherit.
    if (field.isSet() && !std::isfinite(field.value())) field = CaptionFieldOverride<double>::inherit();
}
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// Shadow and outline are kept, but their non-finite numbers become 0 rather than going back to
// inherit. For example, a shadow with radius NaN and offsets 2 and 3 is stored with radius 0 and
// offsets 2 and 3.
void keepFinite(CaptionAppearanceOverride& o) {
    dropNonFinite(o.fontScale);
    dropNonFinite(o.maxWidth);
    dropNonFinite(o.positionX);
    dropNonFinite(o.positionY);
    if (o.shadow.isSet()) {
        CaptionShadow s = o.shadow.value();
        s.radius = finiteOrZero(s.radius);
        s.offsetX = finiteOrZero(s.offsetX);
        s.offsetY = finiteOrZero(s.offsetY);
        // The shadow is reassigned only when one of its numbers actually changed, so an all-finite
        // shadow is left as it was.
        if (!(s == o.shadow.value())) o.shadow = CaptionFieldOverride<CaptionShadow>::set(s);
    }
    if (o.outline.isSet() && !std::isfinite(o.outline.value().width)) {
        CaptionOutline line = o.outline.value();
        line.width = 0;
        o.outline = CaptionFieldOverride<CaptionOutline>::set(line);
    }
}

} // namespace


qsizetype CaptionLooks::editableActiveIndex() const {
    const SubtitleGroup* active = m_groups.activeGroupPointer();
    return active ? m_groups.editableGroupIndex(active->id) : -1;
}

bool CaptionLooks::editActiveGroup(const std::function<void(SubtitleGroup&)>& edit, const SubtitleGroupsChange& change) {
    const qsizetype g = editableActiveIndex();
    // No active group, or one that cannot be edited, means the edit is not run and nothing
    // changes.
    if (g < 0) return false;
    m_groups.editInPlace(g, edit, change);
    return true;
}

const QList<int>& CaptionLooks::selectedPlacesInActiveGroup() const {
    static const QList<int> none;
    // Uses the active group whether or not it is editable, so read-only views still get positions.
    const qsizetype g = m_groups.activeGroupIndex();
    if (g < 0) return none;
    const SubtitleGroup& active = m_groups.subtitleGroups().at(g);
    const QSet<QUuid>& ids = m_selection.selectedSubtitleEventIds();
    // The positions are rebuilt when nothing is cached or the cache belongs to another group,
    // another revision of it, or another set of selected ids; otherwise the kept list is returned
    // as is.
    if (!m_places || m_places->groupId != active.id || m_places->revision != m_groups.revisions().at(g)
        || !(m_places->ids == ids)) {
        // Positions are collected in ascending order. Selected ids that are not in this group are
        // simply not found, and an empty selection skips the scan.
        SelectedPlaces places{active.id, m_groups.revisions().at(g), ids, {}};
        const QList<SubtitleEvent>& events = active.document.events;
        if (!ids.isEmpty())
            for (int i = 0; i < int(events.size()); ++i)
                if (ids.contains(events.at(i).id)) places.positions.append(i);
        m_places = std::move(places);
    }
    return m_places->positions;
}

bool CaptionLooks::countIsCurrent(qsizetype g) const {
    return m_customised && m_customised->groupId == m_groups.subtitleGroups().at(g).id
           && m_customised->revision == m_groups.revisions().at(g);
}

int CaptionLooks::customisedEventsInActiveGroup() const {
    const qsizetype g = m_groups.activeGroupIndex();
    if (g < 0) return 0;
    // The count is redone by a full pass only when the active group or its revision differs from
    // the cached ones.
    if (!countIsCurrent(g)) {
        const SubtitleGroup& active = m_groups.subtitleGroups().at(g);
        const QList<SubtitleEvent>& events = active.document.events;
        m_customised = CustomisedCount{active.id, m_groups.revisions().at(g),
                                       int(std::count_if(events.cbegin(), events.cend(), CustomisedLookCheck()))};
    }
    return m_customised->count;
}

bool CaptionLooks::editSelectedEvents(const std::function<void(SubtitleEvent&)>& edit) {
    const qsizetype g = editableActiveIndex();
    if (g < 0) return false;
    // A copy taken before the edit runs, so the loop below does not depend on the cached list
    // staying unchanged.
    const QList<int> positions = selectedPlacesInActiveGroup();
    // A count that was right before the edit stays right by what the edited events were and became.
    const bool keepCount = countIsCurrent(g);
    m_groups.editInPlace(g, [&](SubtitleGroup& group) {
        // The revision this edit gives the group: events keep their places in it.
        const quint64 revision = m_groups.revisions().at(g);
        m_places->revision = revision;
        SubtitleEvent* events = group.document.events.data();
        // Without a current count there is nothing to keep up to date, so the events are only
        // edited. The next read recounts the group.
        if (!keepCount) {
            for (const int i : positions) edit(events[i]);
            return;
        }
        CustomisedLookCheck wasCustomised;
        CustomisedLookCheck isCustomised;
        int count = m_customised->count;
        // Each edited event takes away its old contribution and adds its new one. With a count of
        // 5, an event that had its own look and loses it gives 5 - 1 + 0 = 4, and one that gains a
        // look gives 5 - 0 + 1 = 6.
        for (const int i : positions) {
            count -= int(wasCustomised(events[i]));
            edit(events[i]);
            count += int(isCustomised(events[i]));
        }
        m_customised->revision = revision;
        m_customised->count = count;
    }, selectedLooksChange());
    return true;
}

SubtitleGroupsChange CaptionLooks::selectedLooksChange() const {
    SubtitleGroupsChange change = SubtitleGroupsChange::ofEventContents({}, m_selection.selectedSubtitleEventIds());
    change.lookChanged = true;
    return change;
}

bool CaptionLooks::setActiveGroupDefaultStyle(const CaptionAppearance& look) {
    // The whole group's style changes, so the change is described by group rather than by event
    // ids. Neither cache is moved to the new revision here.
    return editActiveGroup(
        [&](SubtitleGroup& group) { group.defaultStyle = look.sanitized(CaptionAppearance::defaultAppearance()); },
        SubtitleGroupsChange::ofGroup({}));
}

bool CaptionLooks::setSelectedEventsOverride(const std::function<void(CaptionAppearanceOverride&)>& change) {
    // Selected events mostly have no override or share one (the last one given to all of them): the
    // change is worked out once for those without and once per run of equal overrides, and the
    // events that had one share the result.
    const auto changed = [&](const SharedOptional<CaptionAppearanceOverride>& given) {
        // An event without an override starts from a default-constructed one.
        CaptionAppearanceOverride o = given.value_or(CaptionAppearanceOverride{});
        change(o);
        keepFinite(o);
        // A result that inherits every field is stored as no override at all, so reverting each
        // field of an event also clears its override.
        return o.isAllInherit() ? SharedOptional<CaptionAppearanceOverride>() : SharedOptional(std::move(o));
    };
    std::optional<SharedOptional<CaptionAppearanceOverride>> fromNone;
    std::optional<SharedOptional<CaptionAppearanceOverride>> before;
    SharedOptional<CaptionAppearanceOverride> after;
    return editSelectedEvents([&](SubtitleEvent& event) {
        if (!event.appearanceOverride) {
            // Every event without an override receives the one result computed for the first of
            // them.
            if (!fromNone) fromNone = changed(event.appearanceOverride);
            event.appearanceOverride = *fromNone;
            return;
        }
        // Events are visited in document order, and only a run of equal overrides reuses the last
        // result. Overrides A, A, B, A call the change three times.
        if (!before || !(*before == event.appearanceOverride)) {
            before = event.appearanceOverride;
            after = changed(event.appearanceOverride);
        }
        event.appearanceOverride = after;
    });
}

bool CaptionLooks::setSelectedEventsShadow(const std::optional<CaptionShadow>& shadow) {
    const auto value = shadow ? CaptionFieldOverride<CaptionShadow>::set(*shadow) : CaptionFieldOverride<CaptionShadow>::remove();
    return setSelectedEventsOverride([&](CaptionAppearanceOverride& o) { o.shadow = value; });
}

bool CaptionLooks::setSelectedEventsOutline(const std::optional<CaptionOutline>& outline) {
    const auto value =
        outline ? CaptionFieldOverride<CaptionOutline>::set(*outline) : CaptionFieldOverride<CaptionOutline>::remove();
    return setSelectedEventsOverride([&](CaptionAppearanceOverride& o) { o.outline = value; });
}

bool CaptionLooks::applyAppearanceToSelectedEvents(const CaptionAppearance& look) {
    // Computed once and shared by all selected events, unlike setSelectedEventsOverride, which
    // starts from each event's existing override.
    CaptionAppearanceOverride o = CaptionAppearanceOverride::fullOverride(look);
    keepFinite(o);
    // One override shared by every selected event.
    const SharedOptional<CaptionAppearanceOverride> applied =
        o.isAllInherit() ? SharedOptional<CaptionAppearanceOverride>() : SharedOptional(std::move(o));
    return editSelectedEvents([&](SubtitleEvent& event) { event.appearanceOverride = applied; });
}

bool CaptionLooks::revertSelectedEventStyles() {
    return editSelectedEvents([](SubtitleEvent& event) { event.appearanceOverride.reset(); });
}

bool CaptionLooks::clearEventStyleOverrides() {
    // The ids start empty and are filled by the lambda, so only events that actually lost an
    // override are reported.
    SubtitleGroupsChange change = SubtitleGroupsChange::ofEventContents({}, {});
    change.lookChanged = true;
    return editActiveGroup([&](SubtitleGroup& group) {
        for (SubtitleEvent& event : group.document.events)
            if (event.appearanceOverride) {
                change.eventIds.insert(event.id);
                event.appearanceOverride.reset();
            }
    }, change);
}

} // namespace norvelin
