#pragma once
#include "media/SubtitlesService.h"
#include "model/SubtitleGroup.h"
#include "model/SubtitleTemplate.h"
#include "model/VideoLanguage.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace norvelin {

class GlobalAppState;
class GroupFileWriter;
class ToastManager;

// One entry of the caption-source picker: "embedded:<stream index>" or "user:<UPPER-CASE UUID>".
struct PickerOption {
    QString id;
    QString label;
    bool operator==(const PickerOption&) const = default;
};

// The editor page's own interface state (search, source picker, group prompts, marks of new events)
// and its operations on the caption sources, groups and events of the open video. Groups, the active
// source and the event selection live in the session store and change only through its operations.
// GUI thread only; no widget dependency.
class SubtitlesViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isLoadingSubtitle READ isLoadingSubtitle NOTIFY isLoadingSubtitleChanged)
    Q_PROPERTY(QString pickerSelection READ pickerSelection WRITE setPickerSelection NOTIFY pickerSelectionChanged)
    Q_PROPERTY(bool isCreatingGroup READ isCreatingGroup WRITE setIsCreatingGroup NOTIFY isCreatingGroupChanged)
    Q_PROPERTY(QString newGroupName READ newGroupName WRITE setNewGroupName NOTIFY newGroupNameChanged)
    Q_PROPERTY(bool isRenamingGroup READ isRenamingGroup WRITE setIsRenamingGroup NOTIFY isRenamingGroupChanged)
    Q_PROPERTY(QString renameGroupName READ renameGroupName WRITE setRenameGroupName NOTIFY renameGroupNameChanged)

public:
    using TemplateSource = std::function<QList<SubtitleTemplate>()>;
    using CompletenessCheck = std::function<bool()>;

    // `hasCompleteVideo` tells whether the video's copy (or full proxy) is in place: embedded streams
    // are offered only then. `files` writes and removes the groups' mirror files.
    SubtitlesViewModel(GlobalAppState& state, GroupFileWriter& files, CompletenessCheck hasCompleteVideo,
                       ToastManager& toasts, TemplateSource templates = {}, QObject* parent = nullptr);
    ~SubtitlesViewModel() override;

    // --- published state
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    // A stream of the open video is being read (by this page or one before it).
    bool isLoadingSubtitle() const;
    const QString& pickerSelection() const { return m_pickerSelection; }
    void setPickerSelection(const QString& id);
    const QList<QUuid>& newSubtitleIds() const { return m_newSubtitleIds; }
    const QSet<QUuid>& subtitleIdsStartingInEditMode() const { return m_startingInEditMode; }
    // The event list calls this once the card has opened in edit mode.
    void clearStartsInEditMode(const QUuid& id);
    bool isCreatingGroup() const { return m_isCreatingGroup; }
    void setIsCreatingGroup(bool on);
    const QString& newGroupName() const { return m_newGroupName; }
    void setNewGroupName(const QString& name);
    bool isRenamingGroup() const { return m_isRenamingGroup; }
    void setIsRenamingGroup(bool on);
    const QString& renameGroupName() const { return m_renameGroupName; }
    void setRenameGroupName(const QString& name);

    GlobalAppState& state() const { return m_state; }
    // The writer of the groups' mirror files.
    GroupFileWriter& files() const { return m_files; }

    // --- caption sources and groups
    QList<PickerOption> pickerOptions() const;
    void applyPickerSelection();
    void syncPickerSelection();
    // The sources on offer may have changed without the store saying so (the video became complete):
    // announces new picker options, then synchronises the picker.
    void refreshSources();
    // Re-synchronises the picker whenever the store's active source, groups or excluded streams
    // change, and acts on every change of the picker (what the page does while it is shown).
    void followStore();
    void loadEmbeddedStream(qint64 streamIndex);
    QString suggestedGroupName() const;
    bool canCreateGroup() const;
    void createGroup();
    void beginRenamingGroup();
    bool canCommitRename() const;
    void commitRename();
    void createEditableCopy();
    void deleteActiveGroup();
    QString groupSummary() const;
    QString activeGroupDisplayName() const;
    bool hasActiveGroup() const;
    bool isActiveGroupEditable() const;
    bool isEmbeddedSelection() const;
    bool hasGroupOrEmbeddedSelection() const;
    std::optional<qint64> selectedEmbeddedStreamIndex() const;

    // The stream index named by an "embedded:" id.
    static std::optional<qint64> embeddedStreamIndex(const QString& id);
    static QString userPickerId(const QUuid& groupId);
    static QString embeddedPickerId(qint64 streamIndex);
    // The look a new group starts with: the default template's, sanitised.
    static CaptionAppearance defaultGroupLook();

    // --- events
    QList<SubtitleEvent> filteredEvents() const;
    // Whether an event's text passes the search text.
    bool matchesSearch(const SubtitleEvent& event) const;
    void addEvent();
    void saveEvent(const SubtitleEvent& edited);
    void duplicateEvent(const SubtitleEvent& event);
    void deleteEvent(const SubtitleEvent& event);
    void beginEditingEvent(const SubtitleEvent& event);
    void persistActiveGroupFile();
    // The end of a new event in whole milliseconds: the video's duration capped at 2 s.
    static qint64 newEventEndMilliseconds(double videoDurationSeconds);

signals:
    void searchTextChanged();
    void isLoadingSubtitleChanged();
    void pickerSelectionChanged();
    void pickerOptionsChanged();
    void newSubtitleIdsChanged();
    void subtitleIdsStartingInEditModeChanged();
    void isCreatingGroupChanged();
    void newGroupNameChanged();
    void isRenamingGroupChanged();
    void renameGroupNameChanged();

private:
    void synchronise(bool mayFallBack);
    void fallBackPickerSelection();
    void removeMarks(const QUuid& id);
    // The store's active group when its events may be changed, else none. Valid until the store's groups
    // change: a copy of the group alive while the store edits it would make the store copy every event.
    const SubtitleGroup* editableActiveGroup() const;
    // Where an event sits in the editable active group (a null group id when there is none; position -1
    // when the event is not in it): what an edit keeps while the store changes the group.
    struct EventPlace {
        QUuid groupId;
        qsizetype position = -1;
        qsizetype groupSize = 0;
    };
    EventPlace editablePlaceOf(const QUuid& eventId) const;

    GlobalAppState& m_state;
    GroupFileWriter& m_files;
    CompletenessCheck m_hasCompleteVideo;
    ToastManager& m_toasts;
    TemplateSource m_templates;

    QString m_searchText;
    QString m_pickerSelection;
    QList<QUuid> m_newSubtitleIds;
    QSet<QUuid> m_startingInEditMode;
    bool m_isCreatingGroup = false;
    QString m_newGroupName;
    bool m_isRenamingGroup = false;
    QString m_renameGroupName;
    bool m_synchronising = false;
    QList<PickerOption> m_offeredOptions;
};

} // namespace norvelin
