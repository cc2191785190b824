#include "features/editor/EventListModel.h"

#include "features/editor/SubtitlesViewModel.h"
#include "foundation/Localization.h"
#include "state/GlobalAppState.h"

#include <algorithm>
#include <cstdlib>

namespace norvelin {

EventListModel::EventListModel(GlobalAppState& state, SubtitlesViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent), m_state(state), m_viewModel(viewModel) {
    connect(&state, &GlobalAppState::subtitleGroupsEdited, this, &EventListModel::onGroupsEdited);
    connect(&state, &GlobalAppState::activeSubtitleSelectionChanged, this, &EventListModel::refresh);
    connect(&viewModel, &SubtitlesViewModel::searchTextChanged, this, &EventListModel::refresh);
    const auto flagsChanged = [this] { repaintChangedMarks(); };
    connect(&state, &GlobalAppState::selectedSubtitleEventIdsChanged, this, flagsChanged);
    connect(&state, &GlobalAppState::editingSubtitleEventIdChanged, this, flagsChanged);
    connect(&viewModel, &SubtitlesViewModel::newSubtitleIdsChanged, this, flagsChanged);
    m_groupId = activeGroupId();
    const QList<SubtitleEvent>& events = groupEvents();
    takeListing(listedIn(events), events.size());
    m_search = viewModel.searchText();
    rebuildIndex();
}

std::optional<QUuid> EventListModel::activeGroupId() const {
    const SubtitleGroup* group = m_state.groups().activeGroupPointer();
    return group ? std::optional(group->id) : std::nullopt;
}

const QList<SubtitleEvent>& EventListModel::groupEvents() const {
    static const QList<SubtitleEvent> none;
    if (!m_groupId) return none;
    const QList<SubtitleGroup>& groups = m_state.subtitleGroups();
    if (m_groupPosition >= groups.size() || groups.at(m_groupPosition).id != *m_groupId) {
        const auto found = std::find_if(groups.cbegin(), groups.cend(),
                                        [&](const SubtitleGroup& group) { return group.id == *m_groupId; });
        if (found == groups.cend()) return none;
        m_groupPosition = found - groups.cbegin();
    }
    return groups.at(m_groupPosition).document.events;
}

const SubtitleEvent& EventListModel::eventAt(int row) const {
    static const SubtitleEvent none;
    if (row < 0 || row >= m_listed.size()) return none;
    const QList<SubtitleEvent>& events = groupEvents();
    const int at = m_listed.at(row);
    // The store may already hold another event there (one removed before this row).
    if (at >= events.size() || events.at(at).id != m_listedIds.at(row)) return none;
    return events.at(at);
}

int EventListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_listed.size()); }

QVariant EventListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_listed.size()) return {};
    const SubtitleEvent& event = eventAt(index.row());
    const int groupIndex = groupIndexAt(index.row());
    switch (role) {
    case Qt::DisplayRole: return event.text.plainText();
    case Qt::AccessibleTextRole: {
        const QString plain = event.text.plainText();
        return localizedFormat(QStringLiteral("Legenda %lld: %@"),
                               {qlonglong(groupIndex + 1), plain.isEmpty() ? localized(QStringLiteral("Sem texto")) : plain});
    }
    case Qt::AccessibleDescriptionRole: {
        QStringList states;
        if (isSelected(index.row())) states << localized(QStringLiteral("Selecionada"));
        if (hasStyleOverride(index.row())) states << localized(QStringLiteral("Estilo personalizado"));
        return states.join(QStringLiteral(", "));
    }
    case IdRole: return m_listedIds.at(index.row());
    case GroupIndexRole: return groupIndex;
    default: return {};
    }
}

std::optional<int> EventListModel::rowOf(const QUuid& id) const {
    if (m_rowIndexStale) {
        m_rowIndexStale = false;
        m_rowOfId.reserve(m_listed.size());
        for (int i = 0; i < m_listedIds.size(); ++i) m_rowOfId.insert(m_listedIds.at(i), i);
    }
    const auto hit = m_rowOfId.constFind(id);
    return hit == m_rowOfId.cend() ? std::nullopt : std::optional(hit.value());
}

bool EventListModel::isSelected(int row) const { return m_state.selectedSubtitleEventIds().contains(m_listedIds.at(row)); }
bool EventListModel::isNew(int row) const { return m_viewModel.newSubtitleIds().contains(m_listedIds.at(row)); }
bool EventListModel::hasStyleOverride(int row) const {
    const auto& o = eventAt(row).appearanceOverride;
    return o && !o->isAllInherit();
}

EventListModel::Listing EventListModel::listedIn(const QList<SubtitleEvent>& events) const {
    Listing listing;
    listing.positions.reserve(events.size());
    listing.ids.reserve(events.size());
    for (int i = 0; i < events.size(); ++i)
        if (m_viewModel.matchesSearch(events.at(i))) {
            listing.positions.append(i);
            listing.ids.append(events.at(i).id);
        }
    return listing;
}

void EventListModel::takeListing(Listing listing, qsizetype groupSize) {
    m_listed = std::move(listing.positions);
    m_listedIds = std::move(listing.ids);
    m_groupSize = groupSize;
}

void EventListModel::rebuildIndex() {
    m_rowOfId.clear();
    m_rowIndexStale = true;
}

void EventListModel::repaintAll(const QList<int>& roles) {
    if (!m_listed.isEmpty()) emit dataChanged(index(0), index(int(m_listed.size()) - 1), roles);
}

void EventListModel::repaintChangedMarks() {
    const QSet<QUuid>& selection = m_state.selectedSubtitleEventIds();
    const QList<QUuid>& marked = m_viewModel.newSubtitleIds();
    const QSet<QUuid> marks(marked.cbegin(), marked.cend());
    // A few changed rows are repainted one at a time, more as one range. Sets that differ in size
    // by more than that need no difference worked out (a select-all or its clearing on a long group).
    constexpr qsizetype kMostRowsOneByOne = 200;
    if (std::abs(selection.size() - m_paintedSelection.size()) > kMostRowsOneByOne) {
        m_paintedSelection = selection;
        m_paintedNew = marks;
        repaintAll({FlagsRole});
        return;
    }
    QSet<QUuid> changed = (selection - m_paintedSelection) + (m_paintedSelection - selection);
    changed += (marks - m_paintedNew) + (m_paintedNew - marks);
    m_paintedSelection = selection;
    m_paintedNew = marks;
    if (changed.size() > kMostRowsOneByOne) {
        repaintAll({FlagsRole});
        return;
    }
    for (const QUuid& id : std::as_const(changed))
        if (const auto row = rowOf(id)) emit dataChanged(index(*row), index(*row), {FlagsRole});
}

void EventListModel::onGroupsEdited(const SubtitleGroupsChange& change) {
    if (m_groupId && !change.touchesGroup(*m_groupId)) return; // another group's events
    if (change.keepsEventOrder() && repaintEdited(change)) return;
    catchUp(change);
}

bool EventListModel::repaintEdited(const SubtitleGroupsChange& change) {
    if (!m_groupId || activeGroupId() != m_groupId || m_viewModel.searchText() != m_search) return false;
    const QList<SubtitleEvent>& events = groupEvents();
    if (events.size() != m_groupSize) return false;
    // The search reads texts only: an edit that changed no text lists the same rows.
    const bool sameRows = m_search.isEmpty() || !change.textChanged;
    // A few rows are repainted one at a time, more as one range (a look given to a long selection).
    constexpr qsizetype kMostRowsOneByOne = 200;
    if (sameRows && change.eventIds.size() > kMostRowsOneByOne) {
        repaintAll({Qt::DisplayRole});
        return true;
    }
    QList<int> rows;
    rows.reserve(change.eventIds.size());
    for (const QUuid& id : change.eventIds) {
        const auto row = rowOf(id);
        if (!row) {
            if (sameRows) continue; // hidden by the search, or not in this group
            return false;           // may have come into the search: the whole list is compared instead
        }
        if (!sameRows && !m_viewModel.matchesSearch(events.at(m_listed.at(*row)))) return false;
        rows.append(*row);
    }
    if (rows.size() > kMostRowsOneByOne) {
        const auto [first, last] = std::minmax_element(rows.cbegin(), rows.cend());
        emit dataChanged(index(*first), index(*last), {Qt::DisplayRole});
        return true;
    }
    for (const int row : std::as_const(rows)) emit dataChanged(index(row), index(row), {Qt::DisplayRole});
    return true;
}

void EventListModel::refresh() {
    // The store tells its selection again when it is chosen again; edits of the listed group come
    // through their own change, so the same group and search leave the rows as they are.
    if (activeGroupId() != m_groupId || m_viewModel.searchText() != m_search) listAnew();
}

void EventListModel::listAnew() {
    beginResetModel();
    m_groupId = activeGroupId();
    m_search = m_viewModel.searchText();
    const QList<SubtitleEvent>& events = groupEvents();
    takeListing(listedIn(events), events.size());
    rebuildIndex();
    endResetModel();
    emit rowsRebuilt();
}

void EventListModel::catchUp(const SubtitleGroupsChange& change) {
    if (activeGroupId() != m_groupId || m_viewModel.searchText() != m_search) return listAnew();
    // Read before any signal: a slot may change the store's groups.
    const QList<SubtitleEvent>& events = groupEvents();
    const qsizetype groupSize = events.size();
    Listing listing = listedIn(events);
    const QList<int>& listed = listing.positions;
    const QList<QUuid>& ids = listing.ids;

    // Same group and search: find the one stretch that differs by id.
    const qsizetype oldSize = m_listed.size(), newSize = listed.size();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && m_listedIds.at(head) == ids.at(head)) ++head;
    qsizetype tail = 0;
    while (tail < oldSize - head && tail < newSize - head && m_listedIds.at(oldSize - 1 - tail) == ids.at(newSize - 1 - tail))
        ++tail;
    const qsizetype oldMiddle = oldSize - head - tail, newMiddle = newSize - head - tail;
    if (oldMiddle > 0 && newMiddle > 0) {
        beginResetModel();
        takeListing(std::move(listing), groupSize);
        rebuildIndex();
        endResetModel();
        emit rowsRebuilt();
        return;
    }
    // Rows keep their place unless one is inserted or removed here, which moves the rows after it by
    // as many. A row is repainted when its event moved in the group (its number changed) or when the
    // change may have touched its contents: the events it names, or any event when it does not say.
    const bool anyContents =
        change.kind == SubtitleGroupsChange::Kind::groups || change.kind == SubtitleGroupsChange::Kind::group;
    const qsizetype shift = newMiddle - oldMiddle;
    qsizetype first = -1, last = -1;
    const auto differs = [&](qsizetype row) {
        if (row >= head && row < head + newMiddle) return false; // inserted: painted as new rows
        const qsizetype oldRow = row < head ? row : row - shift;
        if (anyContents || m_listed.at(oldRow) != listed.at(row)) return true;
        return change.kind == SubtitleGroupsChange::Kind::eventContents && change.eventIds.contains(ids.at(row));
    };
    for (qsizetype row = 0; row < newSize; ++row)
        if (differs(row)) {
            if (first < 0) first = row;
            last = row;
        }
    if (newMiddle > 0) {
        beginInsertRows({}, int(head), int(head + newMiddle - 1));
        takeListing(std::move(listing), groupSize);
        rebuildIndex();
        endInsertRows();
    } else if (oldMiddle > 0) {
        beginRemoveRows({}, int(head), int(head + oldMiddle - 1));
        takeListing(std::move(listing), groupSize);
        rebuildIndex();
        endRemoveRows();
    } else {
        takeListing(std::move(listing), groupSize);
    }
    // Display cards all have one height: a changed text or time needs a repaint, not a new layout.
    if (first < 0) return;
    if (first == last)
        emit dataChanged(index(int(first)), index(int(first)), {Qt::DisplayRole});
    else
        emit dataChanged(index(int(first)), index(int(last)), {Qt::DisplayRole, GroupIndexRole});
}

} // namespace norvelin
