#pragma once
#include "model/SubtitleDocument.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace norvelin {

class AppButton;
class Dialogs;
class EditorGroupMenu;
class EmptyStateView;
class EventCardDelegate;
class EventListModel;
class EventListView;
class GlobalAppState;
class GroupFileWriter;
class SubtitleItemBoxView;
class SubtitlesViewModel;
class ToastManager;
struct SubtitleTemplate;

// The subtitle editor page: the group panel (source picker, group actions, summary, editable copy,
// translation menu) over the events panel (search, count, the event list, empty states, add button).
// Every change goes through its own view model, made anew with the page, and the session store.
class SubtitlesView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        GlobalAppState& state;
        GroupFileWriter& files;
        Dialogs& dialogs;
        ToastManager& toasts;
        std::function<bool()> hasCompleteVideo;
    };
    // The translation feature's menu ("Gerar grupo de legenda em:"), made for the page's view model;
    // the page shows it under the group controls while the active group has text to translate, and
    // disables it while its translation runs.
    using TranslationMenuFactory = std::function<EditorGroupMenu*(SubtitlesViewModel& viewModel, QWidget* parent)>;
    static void setTranslationMenuFactory(TranslationMenuFactory factory);

    explicit SubtitlesView(Services services, QWidget* parent = nullptr);
    ~SubtitlesView() override;

    SubtitlesViewModel& viewModel() const { return *m_viewModel; }
    EventListModel& listModel() const { return *m_model; }
    EventListView& listView() const { return *m_list; }
    // The card of the event in edit mode, when its row is listed.
    SubtitleItemBoxView* editingCard() const;

    // Row actions, also reached from the keyboard and the menus.
    void selectEvent(const SubtitleEvent& event, Qt::KeyboardModifiers modifiers);
    void applyPreset(const SubtitleTemplate& preset, const SubtitleEvent& event);
    void copyStyle(const SubtitleEvent& event);
    void pasteStyle(const SubtitleEvent& event);
    void revertStyle(const SubtitleEvent& event);
    void confirmDeleteEvent(const SubtitleEvent& event);
    void beginCreatingGroup();
    void confirmDeleteGroup();

    // Saves the card in edit mode as "Salvar" would; a draft that cannot be saved is dropped with a
    // log line naming the occasion.
    void saveOpenCard(const QString& occasion);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The page's keys, wherever its focus is: Escape ends the edit, else clears the selection; Ctrl+A
    // selects every event.
    void installPageKeys();
    void escape();
    // A button or picker of the page the focus fell on (the widget holding it hid, another window such as
    // an alert gave it back) gives it to the event list, where Space plays and the page's keys work (to the
    // page when no list is shown); so does the one the window will give it back to when the page's name
    // dialog closes, and the picker once a group is chosen from its list.
    void keepFallenFocusOnTheList(QWidget* old, QWidget* now);
    void giveControlFocusToTheList(QWidget* focus);
    QWidget* buildGroupPanel();
    QWidget* buildEventsPanel();
    void refresh();
    void refreshPicker();
    void refreshEventsPanel();
    void refreshTranslationButton();
    void updateEditor();
    void scrollToFocused(bool animated);
    // Scrolls the open card into the middle of the list, as far as the list allows.
    void revealCard(int row);
    void openNameDialog(bool renaming);
    void openOptionsMenu(int row, const QPoint& globalPos);
    void openContextMenu(int row, const QPoint& globalPos);
    void beginEditingRow(int row);
    SubtitleItemBoxView* makeCard(int row, QWidget* parent);
    void saveCardEvent(const SubtitleEvent& edited);

    Services m_services;
    std::unique_ptr<SubtitlesViewModel> m_viewModel;
    EventListModel* m_model = nullptr;
    EventCardDelegate* m_delegate = nullptr;
    EventListView* m_list = nullptr;
    std::optional<QUuid> m_editorId;
    // The group the list showed when its rows were last rebuilt.
    std::optional<QUuid> m_listedGroupId;
    bool m_shownOnce = false;
    bool m_selectingUnderPointer = false;
    QPointer<QWidget> m_watchedWindow;

    // Group panel.
    QLabel* m_groupLoading = nullptr;
    QWidget* m_groupControls = nullptr;
    QWidget* m_noGroup = nullptr;
    QComboBox* m_picker = nullptr;
    AppButton* m_rename = nullptr;
    AppButton* m_delete = nullptr;
    QWidget* m_summaryRow = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_summary = nullptr;
    AppButton* m_copy = nullptr;
    EditorGroupMenu* m_translation = nullptr;
    QDialog* m_nameDialog = nullptr;

    // Events panel.
    QLineEdit* m_search = nullptr;
    QWidget* m_countLine = nullptr;
    QLabel* m_count = nullptr;
    QStackedWidget* m_listArea = nullptr;
    QWidget* m_groupsPanel = nullptr;
    QLayout* m_panels = nullptr;
    QLabel* m_listLoading = nullptr;
    QWidget* m_emptyGroup = nullptr;
    AppButton* m_emptyAdd = nullptr;
    QLabel* m_readOnly = nullptr;
    QWidget* m_noGroupSelected = nullptr;
    AppButton* m_add = nullptr;
};

} // namespace norvelin
