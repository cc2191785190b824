#include "features/editor/SubtitlesView.h"

#include "features/editor/EditorColors.h"
#include "features/editor/EventCardDelegate.h"
#include "features/editor/EventListModel.h"
#include "features/editor/EventListView.h"
#include "features/editor/SubtitlesViewPanels.h"
#include "features/editor/SubtitlesViewModel.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "state/GlobalAppState.h"
#include "ui/GlassSurface.h"
#include "ui/LayoutScaffolds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace norvelin {

namespace subtitlesview {

SubtitlesView::TranslationMenuFactory& translationMenuFactory() {
    static SubtitlesView::TranslationMenuFactory factory;
    return factory;
}

QLabel* makeText(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    EditorColors::followText(label, color);
    return label;
}

} // namespace subtitlesview

using subtitlesview::translationMenuFactory;

void SubtitlesView::setTranslationMenuFactory(TranslationMenuFactory factory) {
    translationMenuFactory() = std::move(factory);
}

SubtitlesView::SubtitlesView(Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)),
      m_viewModel(std::make_unique<SubtitlesViewModel>(m_services.state, m_services.files, m_services.hasCompleteVideo,
                                                       m_services.toasts)) {
    setObjectName(QStringLiteral("subtitlesPage"));
    setFocusPolicy(Qt::StrongFocus);
    // The page takes the whole column below its header.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_model = new EventListModel(m_services.state, *m_viewModel, this);
    m_delegate = new EventCardDelegate(*m_model, [this](int row, QWidget* parent) { return makeCard(row, parent); }, this);

    auto* stack = new MenuPanelStack(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(stack);
    auto* groups = new GlassSurface(localized(QStringLiteral("Grupo de legendas")), BackgroundLayout::vertical, 12, stack);
    groups->setObjectName(QStringLiteral("groupPanel"));
    m_groupsPanel = groups;
    m_panels = stack->contentLayout();
    groups->addWidget(buildGroupPanel());
    stack->addWidget(groups);
    auto* events = new GlassSurface(localized(QStringLiteral("Todas as cenas")), BackgroundLayout::vertical, 12, stack);
    events->setObjectName(QStringLiteral("eventsPanel"));
    events->addWidget(buildEventsPanel(), 1);
    // The events panel takes every point of height the group panel leaves.
    events->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    events->contentLayout()->setAlignment(Qt::Alignment());
    stack->addWidget(events, 1);
    stack->contentLayout()->setStretch(stack->contentLayout()->count() - 1, 0);

    GlobalAppState& state = m_services.state;
    m_viewModel->followStore();
    const auto refreshLater = [this] { refresh(); };
    for (auto signal : {&GlobalAppState::activeSubtitleSelectionChanged, &GlobalAppState::excludedEmbeddedStreamIndicesChanged,
                        &GlobalAppState::importedVideoChanged})
        connect(&state, signal, this, refreshLater);
    connect(&state, &GlobalAppState::subtitleGroupsEdited, this, [this](const SubtitleGroupsChange& change) {
        // Texts and times edited in place leave the group's summary and the number of rows as they
        // were (both count every event of a long group): only the translation button can change.
        if (change.kind == SubtitleGroupsChange::Kind::eventContents && !change.lookChanged) {
            refreshTranslationButton();
            return;
        }
        refresh();
    });
    for (auto signal : {&SubtitlesViewModel::isLoadingSubtitleChanged, &SubtitlesViewModel::pickerSelectionChanged,
                        &SubtitlesViewModel::pickerOptionsChanged, &SubtitlesViewModel::searchTextChanged})
        connect(m_viewModel.get(), signal, this, refreshLater);
    connect(m_viewModel.get(), &SubtitlesViewModel::isCreatingGroupChanged, this, [this] {
        if (m_viewModel->isCreatingGroup()) openNameDialog(false);
    });
    connect(m_viewModel.get(), &SubtitlesViewModel::isRenamingGroupChanged, this, [this] {
        if (m_viewModel->isRenamingGroup()) openNameDialog(true);
    });
    connect(&state, &GlobalAppState::editingSubtitleEventIdChanged, this, &SubtitlesView::updateEditor);
    // An open card's text is the user's work: it is kept as "Salvar" would keep it when the video
    // goes or the application ends.
    connect(&state, &GlobalAppState::videoAboutToChange, this, [this] { saveOpenCard(QStringLiteral("video change")); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (!editingCard()) return;
        saveOpenCard(QStringLiteral("quit"));
        // The store wrote its last save when the quit began; this one comes after it.
        m_services.state.flushPendingSave();
    });
    // A new event is marked to open in edit mode after the store made it the edited one: its card is
    // open by then, so the mark has done its work.
    connect(m_viewModel.get(), &SubtitlesViewModel::subtitleIdsStartingInEditModeChanged, this, [this] {
        if (m_editorId && m_viewModel->subtitleIdsStartingInEditMode().contains(*m_editorId) && editingCard())
            m_viewModel->clearStartsInEditMode(*m_editorId);
    });
    connect(m_model, &EventListModel::rowsRebuilt, this, [this] {
        m_editorId.reset(); // a reset closes every editor
        updateEditor();
        // Another group opens at its top, or on its focused event: the last group's scroll position
        // means nothing in it.
        if (!m_list || m_model->groupId() == m_listedGroupId) return;
        m_listedGroupId = m_model->groupId();
        m_list->scrollToTop();
        scrollToFocused(false);
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &SubtitlesView::updateEditor);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_editorId && !m_model->rowOf(*m_editorId)) m_editorId.reset();
        updateEditor();
    });
    connect(&state, &GlobalAppState::focusedSubtitleEventIdChanged, this, [this] { scrollToFocused(true); });
    connect(m_viewModel.get(), &SubtitlesViewModel::newSubtitleIdsChanged, this, [this] {
        for (const QUuid& id : m_viewModel->newSubtitleIds())
            m_delegate->startPulse(id, [this, id] {
                if (const auto row = m_model->rowOf(id); row && m_list) m_list->update(m_model->index(*row));
            });
    });
    installPageKeys();
    connect(qApp, &QApplication::focusChanged, this, &SubtitlesView::keepFallenFocusOnTheList);
    refresh();
}

SubtitlesView::~SubtitlesView() {
    // The list goes first: its editor's callbacks reach the view model.
    delete m_list;
    m_list = nullptr;
}

// --- keys and scrolling

void SubtitlesView::installPageKeys() {
    // Shortcuts of the page and what it holds: a widget that would keep the key (the group picker
    // finds entries by any typed key) never sees it. A text field that claims a key for itself keeps
    // it: Ctrl+A in the search selects its text, Escape in an open card ends that edit first.
    auto* escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escapeKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escapeKey, &QShortcut::activated, this, &SubtitlesView::escape);
    auto* selectAllKey = new QShortcut(QKeySequence::SelectAll, this);
    selectAllKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(selectAllKey, &QShortcut::activated, this, [this] { m_services.state.selectAllSubtitleEvents(); });
}

void SubtitlesView::escape() {
    GlobalAppState& state = m_services.state;
    if (state.editingSubtitleEventId())
        state.setEditingSubtitleEventId(std::nullopt);
    else
        state.clearSubtitleEventSelection();
}

void SubtitlesView::keepFallenFocusOnTheList(QWidget* old, QWidget* now) {
    // From a widget still there, it is the user's Tab or click: the controls stay reachable.
    if (old && old->window() == window() && old->isVisibleTo(window()) && old->isEnabled()) return;
    giveControlFocusToTheList(now);
}

void SubtitlesView::giveControlFocusToTheList(QWidget* focus) {
    if (!focus || !m_list || !isAncestorOf(focus) || m_list->isAncestorOf(focus)) return;
    // Space presses a button and opens a picker; a text field the window gives back is the user's.
    if (!qobject_cast<QAbstractButton*>(focus) && !qobject_cast<QComboBox*>(focus)) return;
    // A group without rows (a new one) shows no list: the page takes the keys, and leaves Space to the
    // window as the list does.
    if (m_list->isVisible()) m_list->setFocus(Qt::OtherFocusReason);
    else setFocus(Qt::OtherFocusReason);
}

void SubtitlesView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Given to the page as a whole (it opened, the window gave it), the focus goes on to the list; Tab
    // through the page leaves it where it lands.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && m_list && m_list->isVisible())
        m_list->setFocus(reason);
}

void SubtitlesView::scrollToFocused(bool animated) {
    Q_UNUSED(animated);
    const auto& focused = m_services.state.focusedSubtitleEventId();
    if (!focused || !m_list || m_selectingUnderPointer) return;
    if (const auto row = m_model->rowOf(*focused))
        m_list->scrollTo(m_model->index(*row), QAbstractItemView::PositionAtCenter);
}

void SubtitlesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window closing ends the application: the open card is saved before it goes.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    if (m_shownOnce) return;
    m_shownOnce = true;
    m_services.state.ensureValidSubtitleSelection();
    m_viewModel->syncPickerSelection();
    refresh();
    updateEditor();
    scrollToFocused(false);
}

} // namespace norvelin
