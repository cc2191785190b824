#pragma once
#include "model/SubtitleDocument.h"
#include "state/SubtitleGroupsChange.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace norvelin {

class GlobalAppState;
class SubtitlesViewModel;

// The listed events of the active group (those the search lets through), one row per event, keyed by
// the event's id. A store change is turned into the rows it touched: events the store names as edited
// in place repaint their rows alone, an added or removed one inserts or removes one row; only a change
// of group or search resets the list. Flags (selected, new, edited) are read from the store and the
// view model when painted.
class EventListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // FlagsRole names a change of the marks only: rows keep their size, so views need not lay out again.
    enum Role { IdRole = Qt::UserRole + 1, GroupIndexRole, FlagsRole };

    EventListModel(GlobalAppState& state, SubtitlesViewModel& viewModel, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The row's event in the store; an empty event while the store has changed and the rows have not
    // caught up yet (a view asking in the store's change notification).
    const SubtitleEvent& eventAt(int row) const;
    // The event's position in the whole group (the number shown is one more).
    int groupIndexAt(int row) const { return m_listed.at(row); }
    std::optional<int> rowOf(const QUuid& id) const;
    // The group whose events are listed.
    const std::optional<QUuid>& groupId() const { return m_groupId; }

    bool isSelected(int row) const;
    bool isNew(int row) const;
    bool hasStyleOverride(int row) const;

    // Brings the rows in step with another active group or search (edits of the listed group come
    // through the store's change of them).
    void refresh();

signals:
    // Rows were reset: views drop what they keep per row.
    void rowsRebuilt();

private:
    void onGroupsEdited(const SubtitleGroupsChange& change);
    // Repaints the rows of events edited in place; false when the rows themselves must change (an
    // event came into or left the search), and nothing was done.
    bool repaintEdited(const SubtitleGroupsChange& change);
    // Brings the rows in step with `change`, what the store changed.
    void catchUp(const SubtitleGroupsChange& change);
    // Lists the active group's events under the search from the start (views drop what they keep).
    void listAnew();
    std::optional<QUuid> activeGroupId() const;
    // The listed group's events in the store (empty when it is gone).
    const QList<SubtitleEvent>& groupEvents() const;
    struct Listing {
        QList<int> positions;
        QList<QUuid> ids;
    };
    // The events the search lets through: their positions in `events` and their ids.
    Listing listedIn(const QList<SubtitleEvent>& events) const;
    void takeListing(Listing listing, qsizetype groupSize);
    void repaintAll(const QList<int>& roles = {});
    // Repaints the rows whose marks changed since the last call.
    void repaintChangedMarks();
    void rebuildIndex();

    GlobalAppState& m_state;
    SubtitlesViewModel& m_viewModel;
    // The events are read from the store, never kept: a list shared with the store would be copied
    // whole by the store's next edit. Kept per listed row: its event's position in the group and id.
    QList<int> m_listed;
    QList<QUuid> m_listedIds;
    // The number of the group's events when the rows were last brought in step.
    qsizetype m_groupSize = 0;
    // Where the listed group was last found among the store's groups.
    mutable qsizetype m_groupPosition = 0;
    // Built when first asked for after the rows changed: a long group's rows are listed without it.
    mutable QHash<QUuid, int> m_rowOfId;
    mutable bool m_rowIndexStale = false;
    std::optional<QUuid> m_groupId;
    QString m_search;
    QSet<QUuid> m_paintedSelection;
    QSet<QUuid> m_paintedNew;
};

} // namespace norvelin
