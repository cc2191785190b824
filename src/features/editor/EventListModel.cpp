#include "features/editor/EventListModel.h"

#include "features/editor/SubtitlesViewModel.h"
#include "foundation/Localization.h"
#include "state/GlobalAppState.h"

namespace norvelin {

EventListModel::EventListModel(GlobalAppState& state, SubtitlesViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent), m_state(state), m_viewModel(viewModel) {
    connect(&state, &GlobalAppState::subtitleGroupsChanged, this, &EventListModel::refresh);
    connect(&state, &GlobalAppState::activeSubtitleSelectionChanged, this, &EventListModel::refresh);
    connect(&viewModel, &SubtitlesViewModel::searchTextChanged, this, &EventListModel::refresh);
    const auto flagsChanged = [this] { repaintChangedMarks(); };
    connect(&state, &GlobalAppState::selectedSubtitleEventIdsChanged, this, flagsChanged);
    connect(&state, &GlobalAppState::editingSubtitleEventIdChanged, this, flagsChanged);
    connect(&viewModel, &SubtitlesViewModel::newSubtitleIdsChanged, this, flagsChanged);
    m_rows = listedRows();
    m_groupId = state.activeSubtitleGroup() ? std::optional(state.activeSubtitleGroup()->id) : std::nullopt;
    m_search = viewModel.searchText();
    rebuildIndex();
}

int EventListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant EventListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return row.event.text.plainText();
    case Qt::AccessibleTextRole: {
        const QString plain = row.event.text.plainText();
        return localizedFormat(QStringLiteral("Legenda %lld: %@"),
                               {qlonglong(row.groupIndex + 1), plain.isEmpty() ? localized(QStringLiteral("Sem texto")) : plain});
    }
    case Qt::AccessibleDescriptionRole: {
        QStringList states;
        if (isSelected(index.row())) states << localized(QStringLiteral("Selecionada"));
        if (hasStyleOverride(index.row())) states << localized(QStringLiteral("Estilo personalizado"));
        return states.join(QStringLiteral(", "));
    }
    case IdRole: return row.event.id;
    case GroupIndexRole: return row.groupIndex;
    default: return {};
    }
}

std::optional<int> EventListModel::rowOf(const QUuid& id) const {
    const auto hit = m_rowOfId.constFind(id);
    return hit == m_rowOfId.cend() ? std::nullopt : std::optional(hit.value());
}

bool EventListModel::isSelected(int row) const { return m_state.selectedSubtitleEventIds().contains(eventAt(row).id); }
bool EventListModel::isNew(int row) const { return m_viewModel.newSubtitleIds().contains(eventAt(row).id); }
bool EventListModel::hasStyleOverride(int row) const {
    const auto& o = eventAt(row).appearanceOverride;
    return o && !o->isAllInherit();
}

QList<EventListModel::Row> EventListModel::listedRows() const {
    QList<Row> rows;
    const auto group = m_state.activeSubtitleGroup();
    if (!group) return rows;
    const QList<SubtitleEvent>& events = group->document.events;
    rows.reserve(events.size());
    for (int i = 0; i < events.size(); ++i)
        if (m_viewModel.matchesSearch(events.at(i))) rows.append({events.at(i), i});
    return rows;
}

void EventListModel::rebuildIndex() {
    m_rowOfId.clear();
    m_rowOfId.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) m_rowOfId.insert(m_rows.at(i).event.id, i);
}

void EventListModel::repaintAll(const QList<int>& roles) {
    if (!m_rows.isEmpty()) emit dataChanged(index(0), index(int(m_rows.size()) - 1), roles);
}

void EventListModel::repaintChangedMarks() {
    const QSet<QUuid>& selection = m_state.selectedSubtitleEventIds();
    const QList<QUuid>& marked = m_viewModel.newSubtitleIds();
    const QSet<QUuid> marks(marked.cbegin(), marked.cend());
    QSet<QUuid> changed = (selection - m_paintedSelection) + (m_paintedSelection - selection);
    changed += (marks - m_paintedNew) + (m_paintedNew - marks);
    m_paintedSelection = selection;
    m_paintedNew = marks;
    // One row at a time: a range makes the view lay every row out again, which on a long group
    // costs more than the repaint itself.
    if (changed.size() > 200) {
        repaintAll({FlagsRole});
        return;
    }
    for (const QUuid& id : std::as_const(changed))
        if (const auto row = rowOf(id)) emit dataChanged(index(*row), index(*row), {FlagsRole});
}

void EventListModel::refresh() {
    const auto group = m_state.activeSubtitleGroup();
    const std::optional<QUuid> groupId = group ? std::optional(group->id) : std::nullopt;
    QList<Row> rows = listedRows();
    if (groupId != m_groupId || m_viewModel.searchText() != m_search) {
        beginResetModel();
        m_rows = std::move(rows);
        m_groupId = groupId;
        m_search = m_viewModel.searchText();
        rebuildIndex();
        endResetModel();
        emit rowsRebuilt();
        return;
    }
    // Same group and search: find the one stretch that differs by id.
    const qsizetype oldSize = m_rows.size(), newSize = rows.size();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && m_rows.at(head).event.id == rows.at(head).event.id) ++head;
    qsizetype tail = 0;
    while (tail < oldSize - head && tail < newSize - head
           && m_rows.at(oldSize - 1 - tail).event.id == rows.at(newSize - 1 - tail).event.id)
        ++tail;
    const qsizetype oldMiddle = oldSize - head - tail, newMiddle = newSize - head - tail;
    if (oldMiddle > 0 && newMiddle > 0) {
        beginResetModel();
        m_rows = std::move(rows);
        rebuildIndex();
        endResetModel();
        emit rowsRebuilt();
        return;
    }
    // Rows that only changed content keep their place: repaint the ones that differ.
    const auto repaintChanged = [&](qsizetype from, qsizetype to) {
        qsizetype first = -1, last = -1;
        for (qsizetype i = from; i < to; ++i)
            if (!(m_rows.at(i).event == rows.at(i).event) || m_rows.at(i).groupIndex != rows.at(i).groupIndex) {
                if (first < 0) first = i;
                last = i;
            }
        m_rows = std::move(rows);
        // Display cards all have one height: a changed text or time needs a repaint, not a new layout.
        if (first < 0) return;
        if (first == last)
            emit dataChanged(index(int(first)), index(int(first)), {Qt::DisplayRole});
        else
            emit dataChanged(index(int(first)), index(int(last)), {Qt::DisplayRole, GroupIndexRole});
    };
    if (oldMiddle == 0 && newMiddle == 0) {
        repaintChanged(0, newSize);
    } else if (newMiddle > 0) {
        beginInsertRows({}, int(head), int(head + newMiddle - 1));
        m_rows.insert(head, newMiddle, Row{});
        for (qsizetype i = head; i < head + newMiddle; ++i) m_rows[i] = rows.at(i);
        endInsertRows();
        rebuildIndex();
        repaintChanged(0, newSize);
    } else {
        beginRemoveRows({}, int(head), int(head + oldMiddle - 1));
        m_rows.remove(head, oldMiddle);
        endRemoveRows();
        rebuildIndex();
        repaintChanged(0, newSize);
    }
}

} // namespace norvelin
