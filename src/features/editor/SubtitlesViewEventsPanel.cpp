/*
 * Builds the events panel of the subtitle page and keeps it in step with the view model.
 * buildEventsPanel stacks a search bar, a count line with a divider, a stacked list area and a
 * compact add button in one column, and wires the search field and both add buttons to the view
 * model. The list area holds four pages: loading text, the event list, the empty-group state and
 * the no-group state. refreshEventsPanel picks one of those pages, and whether the count, add and
 * read-only widgets show, from the view model's loading, active-group and editable flags and the
 * list model's row count. Both methods dereference m_model and m_delegate, which the constructor
 * creates before it builds any panel, and refreshEventsPanel needs every widget buildEventsPanel
 * makes.
 */
#include "features/editor/SubtitlesView.h"

#include "features/editor/EditorColors.h"
#include "features/editor/EventCardDelegate.h"
#include "features/editor/EventListModel.h"
#include "features/editor/EventListView.h"
#include "features/editor/SubtitlesViewPanels.h"
#include "features/editor/SubtitlesViewModel.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "ui/AppButton.h"
#include "ui/Icons.h"
#include "ui/LayoutScaffolds.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace norvelin {

using subtitlesview::makeText;

// --- events panel

QWidget* SubtitlesView::buildEventsPanel() {
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* searchBar = new QFrame(panel);
    searchBar->setObjectName(QStringLiteral("searchBar"));
    auto* searchRow = new QHBoxLayout(searchBar);
    searchRow->setContentsMargins(8, 4, 8, 4);
    auto* glass = new QLabel(searchBar);
    glass->setPixmap(Icons::pixmap(QStringLiteral("magnifyingglass"), QSize(10, 10), AppTheme::textPrimary(),
                                   devicePixelRatioF()));
    searchRow->addWidget(glass);
    m_search = new QLineEdit(searchBar);
    m_search->setObjectName(QStringLiteral("eventSearch"));
    m_search->setPlaceholderText(localized(QStringLiteral("Buscar legenda")));
    m_search->setFrame(false);
    m_search->setFont(AppTheme::bodyFont());
    m_search->setMaximumHeight(25);
    EditorColors::followField(m_search);
    // Each keystroke goes straight to the view model; its searchTextChanged signal is connected to
    // the page's refresh in the constructor, so filtering and the count follow from there.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_viewModel->setSearchText(text); });
    searchRow->addWidget(m_search, 1);
    column->addWidget(searchBar);

    m_countLine = new QWidget(panel);
    auto* countColumn = new QVBoxLayout(m_countLine);
    countColumn->setContentsMargins(0, 4, 0, 4);
    m_count = makeText(QString(), AppTheme::bodyFont(), AppTheme::textSecondaryColor(), m_countLine);
    m_count->setObjectName(QStringLiteral("eventCount"));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    countColumn->addWidget(m_count);
    auto* divider = new QFrame(m_countLine);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    countColumn->addWidget(divider);
    column->addWidget(m_countLine);

    m_listArea = new QStackedWidget(panel);
    m_listLoading = makeText(localized(QStringLiteral("Carregando...")), AppTheme::bodyFont(), AppTheme::textSecondaryColor(), m_listArea);
    m_listLoading->setObjectName(QStringLiteral("listLoading"));
    m_listLoading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_listLoading->setContentsMargins(0, 8, 0, 8);
    m_listArea->addWidget(m_listLoading);
    // The list shares the page's model and delegate, so the delegate's editing id and the model's
    // rows decide which row holds the open card.
    m_list = new EventListView(*m_model, *m_delegate, m_listArea);
    m_list->setObjectName(QStringLiteral("eventList"));
    // The list gives way first in a short window, down to half a row; it scrolls on its own.
    m_list->setMinimumHeight((EventCardDelegate::kDisplayHeight + EventCardDelegate::kRowSpacing) / 2);
    // The four actions select a row with the click's modifiers, begin editing a row, and open a
    // row's options menu or context menu at a global point.
    m_list->setActions({
        [this](int row, Qt::KeyboardModifiers modifiers) {
            // The row is under the pointer, so in view: the list stays where the user aimed.
            const bool was = std::exchange(m_selectingUnderPointer, true);
            selectEvent(m_model->eventAt(row), modifiers);
            // The earlier value comes back rather than false, so a nested selection cannot clear
            // an outer one's flag; while the flag is true, scrollToFocused returns without
            // scrolling.
            m_selectingUnderPointer = was;
        },
        [this](int row) { beginEditingRow(row); },
        [this](int row, const QPoint& at) { openOptionsMenu(row, at); },
        [this](int row, const QPoint& at) { openContextMenu(row, at); },
    });
    m_listArea->addWidget(m_list);

    m_emptyGroup = new QWidget(m_listArea);
    m_emptyGroup->setObjectName(QStringLiteral("emptyGroupState"));
    auto* emptyColumn = new QVBoxLayout(m_emptyGroup);
    emptyColumn->addWidget(new EmptyStateView(localized(QStringLiteral("Nenhuma legenda neste grupo")),
                                              localized(QStringLiteral("Crie a primeira legenda informando início, fim e texto.")),
                                              m_emptyGroup));
    emptyColumn->addSpacing(8);
    // Only an editable group shows this button (see refreshEventsPanel); a read-only group shows
    // m_readOnly in its place, and both add buttons call the same addEvent.
    m_emptyAdd = new AppButton(localized(QStringLiteral("Criar legenda")), QStringLiteral("plus.circle"),
                               AppButtonVariant::primary, AppButtonSize::regular, true, false,
                               [this] { m_viewModel->addEvent(); }, m_emptyGroup);
    m_emptyAdd->setObjectName(QStringLiteral("addFirstEventButton"));
    emptyColumn->addWidget(m_emptyAdd);
    m_readOnly = makeText(localized(QStringLiteral("Legendas embutidas são somente leitura.")), AppTheme::bodyFont(),
                          AppTheme::textSecondaryColor(), m_emptyGroup);
    m_readOnly->setObjectName(QStringLiteral("readOnlyNote"));
    emptyColumn->addWidget(m_readOnly);
    emptyColumn->addStretch(1);
    m_listArea->addWidget(m_emptyGroup);
    // The state keeps its title and description together at the top; the list area's height is below.
    m_noGroupSelected = new QWidget(m_listArea);
    m_noGroupSelected->setObjectName(QStringLiteral("noGroupSelectedState"));
    auto* noGroupColumn = new QVBoxLayout(m_noGroupSelected);
    noGroupColumn->setContentsMargins(0, 0, 0, 0);
    noGroupColumn->addWidget(new EmptyStateView(localized(QStringLiteral("Nenhum grupo de legenda selecionado")),
                                                localized(QStringLiteral("Selecione ou crie um grupo de legenda para começar a editar.")),
                                                m_noGroupSelected));
    noGroupColumn->addStretch(1);
    m_listArea->addWidget(m_noGroupSelected);
    column->addWidget(m_listArea, 1);

    // This button is shown only when an editable group already has rows; a group without rows
    // offers m_emptyAdd inside the empty state instead.
    m_add = new AppButton(localized(QStringLiteral("Criar legenda")), QStringLiteral("plus.circle"), AppButtonVariant::secondary,
                          AppButtonSize::compact, true, false, [this] { m_viewModel->addEvent(); }, panel);
    m_add->setObjectName(QStringLiteral("addEventButton"));
    column->addWidget(m_add);
    return panel;
}

void SubtitlesView::refreshEventsPanel() {
    const SubtitlesViewModel& vm = *m_viewModel;
    const bool loading = vm.isLoadingSubtitle();
    const bool hasGroup = vm.hasActiveGroup();
    const bool editable = vm.isActiveGroupEditable();
    const int listed = m_model->rowCount();
    m_search->setEnabled(hasGroup);
    // With no rows listed the count line hides, so its text, though still set, never reads a total
    // of zero.
    m_countLine->setVisible(hasGroup && listed > 0);
    // The count goes in as a plain number, without the language's thousands marks.
    m_count->setText(formatLocalized(localized(QStringLiteral("Total de %lld legendas")), {qlonglong(listed)}, QLocale::c()));
    // Loading outranks everything, then a group with rows shows the list, a group without rows the
    // empty state, and no group the no-group state; for example hasGroup true, listed 0 and not
    // loading lands on m_emptyGroup.
    if (loading)
        m_listArea->setCurrentWidget(m_listLoading);
    else if (hasGroup && listed > 0)
        m_listArea->setCurrentWidget(m_list);
    else if (hasGroup)
        m_listArea->setCurrentWidget(m_emptyGroup);
    else
        m_listArea->setCurrentWidget(m_noGroupSelected);
    // The area's minimum is the shown page's: a hidden empty state must not hold the list taller
    // than the window has room for.
    for (int i = 0; i < m_listArea->count(); ++i) {
        QWidget* page = m_listArea->widget(i);
        QSizePolicy policy = page->sizePolicy();
        policy.setVerticalPolicy(page == m_listArea->currentWidget() ? QSizePolicy::Expanding : QSizePolicy::Ignored);
        page->setSizePolicy(policy);
    }
    // m_emptyAdd lives inside m_emptyGroup, so it appears only while that page is current;
    // m_readOnly also needs a group, since the no-group state has no read-only note.
    m_emptyAdd->setVisible(editable);
    m_readOnly->setVisible(hasGroup && !editable);
    m_add->setVisible(hasGroup && editable && listed > 0);
    // The delegate and the list get the same editable flag on every refresh, so a switch between
    // an editable and a read-only group reaches both.
    m_delegate->setCanEdit(editable);
    m_list->setCanEdit(editable);
}

} // namespace norvelin
