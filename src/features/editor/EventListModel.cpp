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
    if (const auto group = state.activeSubtitleGroup()) {
        m_events = group->document.events;
        m_groupId = group->id;
    }
    m_listed = listedPositions(m_events);
    m_search = viewModel.searchText();
    rebuildIndex();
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
    case IdRole: return event.id;
    case GroupIndexRole: return groupIndex;
    default: return {};
    }
}

std::optional<int> EventListModel::rowOf(const QUuid& id) const {
    if (m_rowIndexStale) {
        m_rowIndexStale = false;
        m_rowOfId.reserve(m_listed.size());
        for (int i = 0; i < m_listed.size(); ++i) m_rowOfId.insert(eventAt(i).id, i);
    }
    const auto hit = m_rowOfId.constFind(id);
    return hit == m_rowOfId.cend() ? std::nullopt : std::optional(hit.value());
}

bool EventListModel::isSelected(int row) const { return m_state.selectedSubtitleEventIds().contains(eventAt(row).id); }
bool EventListModel::isNew(int row) const { return m_viewModel.newSubtitleIds().contains(eventAt(row).id); }
bool EventListModel::hasStyleOverride(int row) const {
    const auto& o = eventAt(row).appearanceOverride;
    return o && !o->isAllInherit();
}

QList<int> EventListModel::listedPositions(const QList<SubtitleEvent>& events) const {
    QList<int> listed;
    listed.reserve(events.size());
    for (int i = 0; i < events.size(); ++i)
        if (m_viewModel.matchesSearch(events.at(i))) listed.append(i);
    return listed;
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
    refresh();
}

bool EventListModel::repaintEdited(const SubtitleGroupsChange& change) {
    const auto group = m_state.activeSubtitleGroup();
    if (!group || group->id != m_groupId || m_viewModel.searchText() != m_search) return false;
    const QList<SubtitleEvent>& events = group->document.events;
    if (events.size() != m_events.size()) return false;
    // The search reads texts only: an edit that changed no text lists the same rows.
    const bool sameRows = m_search.isEmpty() || !change.textChanged;
    // A few rows are repainted one at a time, more as one range (a look given to a long selection).
    constexpr qsizetype kMostRowsOneByOne = 200;
    if (sameRows && change.eventIds.size() > kMostRowsOneByOne) {
        m_events = events;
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
    m_events = events;
    if (rows.size() > kMostRowsOneByOne) {
        const auto [first, last] = std::minmax_element(rows.cbegin(), rows.cend());
        emit dataChanged(index(*first), index(*last), {Qt::DisplayRole});
        return true;
    }
    for (const int row : std::as_const(rows)) emit dataChanged(index(row), index(row), {Qt::DisplayRole});
    return true;
}

void EventListModel::refresh() {
    const auto group = m_state.activeSubtitleGroup();
    const std::optional<QUuid> groupId = group ? std::optional(group->id) : std::nullopt;
    const QList<SubtitleEvent> events = group ? group->document.events : QList<SubtitleEvent>{};
    if (groupId != m_groupId || m_viewModel.searchText() != m_search) {
        beginResetModel();
        m_events = events;
        m_listed = listedPositions(m_events);
        m_groupId = groupId;
        m_search = m_viewModel.searchText();
        rebuildIndex();
        endResetModel();
        emit rowsRebuilt();
        return;
    }
    // The store replaces the list on every change: one still shared is the same list.
    if (events.isSharedWith(m_events) && events.size() == m_events.size()) return;
    const QList<int> listed = listedPositions(events);
    const auto oldId = [&](qsizetype row) -> const QUuid& { return m_events.at(m_listed.at(row)).id; };
    const auto newId = [&](qsizetype row) -> const QUuid& { return events.at(listed.at(row)).id; };

    // Same group and search: find the one stretch that differs by id.
    const qsizetype oldSize = m_listed.size(), newSize = listed.size();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && oldId(head) == newId(head)) ++head;
    qsizetype tail = 0;
    while (tail < oldSize - head && tail < newSize - head && oldId(oldSize - 1 - tail) == newId(newSize - 1 - tail))
        ++tail;
    const qsizetype oldMiddle = oldSize - head - tail, newMiddle = newSize - head - tail;
    if (oldMiddle > 0 && newMiddle > 0) {
        beginResetModel();
        m_events = events;
        m_listed = listed;
        rebuildIndex();
        endResetModel();
        emit rowsRebuilt();
        return;
    }
    // Rows that only changed content keep their place: the ones that differ are repainted. A row
    // inserted or removed here moves the rows after it by as many.
    const qsizetype shift = newMiddle - oldMiddle;
    qsizetype first = -1, last = -1;
    const auto differs = [&](qsizetype row) {
        if (row >= head && row < head + newMiddle) return false; // inserted: painted as new rows
        const qsizetype oldRow = row < head ? row : row - shift;
        return m_listed.at(oldRow) != listed.at(row) || !(m_events.at(m_listed.at(oldRow)) == events.at(listed.at(row)));
    };
    for (qsizetype row = 0; row < newSize; ++row)
        if (differs(row)) {
            if (first < 0) first = row;
            last = row;
        }
    if (newMiddle > 0) {
        beginInsertRows({}, int(head), int(head + newMiddle - 1));
        m_events = events;
        m_listed = listed;
        rebuildIndex();
        endInsertRows();
    } else if (oldMiddle > 0) {
        beginRemoveRows({}, int(head), int(head + oldMiddle - 1));
        m_events = events;
        m_listed = listed;
        rebuildIndex();
        endRemoveRows();
    } else {
        m_events = events;
        m_listed = listed;
    }
    // Display cards all have one height: a changed text or time needs a repaint, not a new layout.
    if (first < 0) return;
    if (first == last)
        emit dataChanged(index(int(first)), index(int(first)), {Qt::DisplayRole});
    else
        emit dataChanged(index(int(first)), index(int(last)), {Qt::DisplayRole, GroupIndexRole});
}

} // namespace norvelin
