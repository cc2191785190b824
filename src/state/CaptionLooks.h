#pragma once
#include "model/CaptionAppearance.h"
#include "model/CaptionAppearanceOverride.h"
#include "state/EventSelection.h"
#include "state/SubtitleGroups.h"

#include <functional>
#include <optional>

namespace norvelin {

// The looks of the active group and of its selected events, owned by the store. It keeps nothing
// of its own but where the selected events are and how many events have a look of their own: it
// edits the groups, which tell the change with their signals. Each edit gives false, changing nothing, when there is no active group whose events can be
// edited; the store saves after one that applied. GUI thread only.
class CaptionLooks {
public:
    CaptionLooks(SubtitleGroups& groups, const EventSelection& selection) : m_groups(groups), m_selection(selection) {}

    bool setActiveGroupDefaultStyle(const CaptionAppearance& look);
    // The change runs on the selected events' overrides, once per distinct override, so it must depend
    // on nothing but the override it is given.
    bool setSelectedEventsOverride(const std::function<void(CaptionAppearanceOverride&)>& change);
    // Shadow and outline: a value sets it, none removes it.
    bool setSelectedEventsShadow(const std::optional<CaptionShadow>& shadow);
    bool setSelectedEventsOutline(const std::optional<CaptionOutline>& outline);
    bool applyAppearanceToSelectedEvents(const CaptionAppearance& look);
    bool revertSelectedEventStyles();
    bool clearEventStyleOverrides();

    // Where the selected events are in the active group, in order (none without one). Found once per
    // selection and kept while only the edits above change the group: a slider dragged over a long
    // selection edits it at every step, and the inspector reads the selection's looks after each.
    const QList<int>& selectedPlacesInActiveGroup() const;
    // How many events of the active group have a look of their own. Counted once per revision of the
    // group and kept by the edits above, so that the page's and the inspector's summaries read one
    // count instead of each going through the whole group after every step.
    int customisedEventsInActiveGroup() const;

private:
    // Runs a style edit on an editable active group; `change` says what it touches, read once it ran.
    bool editActiveGroup(const std::function<void(SubtitleGroup&)>& edit, const SubtitleGroupsChange& change);
    // A change of the looks of the selected events of the active group.
    SubtitleGroupsChange selectedLooksChange() const;
    // Runs `edit` on each selected event of the editable active group.
    bool editSelectedEvents(const std::function<void(SubtitleEvent&)>& edit);
    // The position of the active group when its events can be edited; -1 otherwise.
    qsizetype editableActiveIndex() const;
    // Whether the kept count is the one of the group at the position as it is now.
    bool countIsCurrent(qsizetype position) const;

    SubtitleGroups& m_groups;
    const EventSelection& m_selection;
    struct SelectedPlaces {
        QUuid groupId;
        quint64 revision = 0; // the group's, when the places were found or last kept by an edit here
        QSet<QUuid> ids;
        QList<int> positions;
    };
    mutable std::optional<SelectedPlaces> m_places;
    struct CustomisedCount {
        QUuid groupId;
        quint64 revision = 0;
        int count = 0;
    };
    mutable std::optional<CustomisedCount> m_customised;
};

} // namespace norvelin
