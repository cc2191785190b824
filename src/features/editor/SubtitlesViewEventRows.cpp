#include "features/editor/SubtitlesView.h"

#include "app/Dialogs.h"
#include "features/editor/EventCardDelegate.h"
#include "features/editor/EventListModel.h"
#include "features/editor/EventListView.h"
#include "features/editor/StyleClipboard.h"
#include "features/editor/SubtitleItemBoxView.h"
#include "features/editor/SubtitlesViewModel.h"
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/Theme.h"
#include "media/SubtitlesService.h"
#include "state/GlobalAppState.h"
#include "ui/Icons.h"

#include <QApplication>
#include <QLayout>
#include <QMenu>

namespace norvelin {

// --- the list

SubtitleItemBoxView* SubtitlesView::makeCard(int row, QWidget* parent) {
    const SubtitleEvent event = m_model->eventAt(row);
    SubtitleItemBoxView::Callbacks callbacks;
    callbacks.onSave = [this](const SubtitleEvent& edited) { saveCardEvent(edited); };
    callbacks.onCancelEditing = [this](const SubtitleEvent& e) { m_services.state.endEditingSubtitleEvent(e.id); };
    auto* card = new SubtitleItemBoxView(event, m_model->groupIndexAt(row), m_services.state, m_services.toasts,
                                         std::move(callbacks), parent);
    return card;
}

void SubtitlesView::saveCardEvent(const SubtitleEvent& edited) {
    // The card edits text and times only; anything else may have changed in the store while it
    // was open (a style set in the inspector), and the save must not put the old value back.
    SubtitleEvent saved = edited;
    if (const auto row = m_model->rowOf(edited.id)) {
        saved = m_model->eventAt(*row);
        saved.text = edited.text;
        saved.start = edited.start;
        saved.end = edited.end;
    }
    m_viewModel->saveEvent(saved);
}

void SubtitlesView::saveOpenCard(const QString& occasion) {
    SubtitleItemBoxView* card = editingCard();
    if (!card) return;
    const SubtitleEvent event = card->subtitleEvent();
    const auto draft = card->draftEvent();
    if (draft) {
        saveCardEvent(*draft);
        return;
    }
    Logger::shared().info(QStringLiteral("Dropped the unsaved edit of subtitle ") + event.id.toString(QUuid::WithoutBraces).toUpper()
                          + QStringLiteral(" on ") + occasion + QStringLiteral(": ") + draft.error());
    m_services.state.endEditingSubtitleEvent(event.id);
}

bool SubtitlesView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Close) saveOpenCard(QStringLiteral("window close"));
    return QWidget::eventFilter(watched, event);
}

SubtitleItemBoxView* SubtitlesView::editingCard() const {
    if (!m_editorId || !m_list) return nullptr;
    const auto row = m_model->rowOf(*m_editorId);
    if (!row) return nullptr;
    return qobject_cast<SubtitleItemBoxView*>(m_list->indexWidget(m_model->index(*row)));
}

void SubtitlesView::updateEditor() {
    if (!m_list) return;
    const auto& wanted = m_services.state.editingSubtitleEventId();
    const bool editable = m_viewModel->isActiveGroupEditable();
    std::optional<QUuid> target = (wanted && editable && m_model->rowOf(*wanted)) ? wanted : std::nullopt;
    if (target == m_editorId && (!target || editingCard())) return;
    std::optional<int> closedRow;
    bool closedHeldFocus = false;
    if (m_editorId) {
        if (QWidget* card = editingCard()) {
            QWidget* focus = QApplication::focusWidget();
            closedHeldFocus = !focus || focus == card || card->isAncestorOf(focus);
        }
        closedRow = m_model->rowOf(*m_editorId);
        if (closedRow) m_list->closePersistentEditor(m_model->index(*closedRow));
        m_editorId.reset();
    }
    m_delegate->setEditingId(std::nullopt);
    // Without an open card every row has the display card's height: the view then asks one row for its
    // size instead of each of a long group's rows on every layout (opening the page among them).
    m_list->setUniformItemSizes(!target);
    // In a short window the group panel steps aside while a card is open, so that the list has room
    // for the whole card; it comes back when the card closes.
    const int cardRoom = SubtitleItemBoxView::preferredHeight() + EventCardDelegate::kRowSpacing;
    if (target && isVisible() && !m_groupsPanel->isHidden() && m_list->viewport()->height() < cardRoom) m_groupsPanel->hide();
    else if (!target) m_groupsPanel->show();
    m_panels->activate(); // the list's new height, before the rows are laid out for it
    if (target) {
        const int row = *m_model->rowOf(*target);
        m_delegate->setEditingId(target);
        m_editorId = target;
        m_list->openPersistentEditor(m_model->index(row));
        m_viewModel->clearStartsInEditMode(*target);
    }
    // The rows take their new heights first: a scroll before that aims at the row's old, short
    // rectangle and leaves the card below the viewport.
    m_list->doItemsLayout();
    if (target) revealCard(*m_model->rowOf(*target));
    // Keys keep working once the card closes: the list takes them back, on the row that was edited.
    if (!target && closedHeldFocus && isVisible()) {
        if (closedRow) m_list->setCurrentIndex(m_model->index(*closedRow));
        m_list->setFocus(Qt::OtherFocusReason);
    }
}

void SubtitlesView::revealCard(int row) {
    const QModelIndex index = m_model->index(row);
    const QRect rect = m_list->visualRect(index);
    // A card taller than the viewport shows from its top: header, times and text before the rest.
    const bool fits = rect.height() <= m_list->viewport()->height();
    m_list->scrollTo(index, fits ? QAbstractItemView::PositionAtCenter : QAbstractItemView::PositionAtTop);
}

void SubtitlesView::beginEditingRow(int row) {
    if (!m_viewModel->isActiveGroupEditable()) return;
    const SubtitleEvent event = m_model->eventAt(row);
    const QSet<QUuid>& selected = m_services.state.selectedSubtitleEventIds();
    if (selected.size() > 1 || (selected.size() == 1 && !selected.contains(event.id))) return;
    m_viewModel->beginEditingEvent(event);
}

void SubtitlesView::selectEvent(const SubtitleEvent& event, Qt::KeyboardModifiers modifiers) {
    GlobalAppState& state = m_services.state;
    state.selectSubtitleEvent(event.id, modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier));
    const double start = double(event.start.seconds()) + double(event.start.subsecondAttoseconds()) / 1e18 + 0.01;
    state.setSeekToTime(start < 0 ? 0.0 : start);
}

void SubtitlesView::applyPreset(const SubtitleTemplate& preset, const SubtitleEvent& event) {
    if (!m_viewModel->isActiveGroupEditable()) return;
    m_services.state.selectSubtitleEvent(event.id, false, false);
    m_services.state.applyAppearanceToSelectedEvents(preset.appearance);
}

void SubtitlesView::copyStyle(const SubtitleEvent& event) {
    const auto group = m_services.state.activeSubtitleGroup();
    if (!group) return;
    StyleClipboard::copy(CaptionAppearance::resolved(group->defaultStyle, event.appearanceOverride));
}

void SubtitlesView::pasteStyle(const SubtitleEvent& event) {
    const auto& look = StyleClipboard::contents();
    if (!look) return;
    m_services.state.selectSubtitleEvent(event.id, false, false);
    m_services.state.applyAppearanceToSelectedEvents(*look);
}

void SubtitlesView::revertStyle(const SubtitleEvent& event) {
    m_services.state.selectSubtitleEvent(event.id, false, false);
    m_services.state.revertSelectedEventStyles();
}

void SubtitlesView::confirmDeleteEvent(const SubtitleEvent& event) {
    AlertRequest request;
    request.title = localized(QStringLiteral("Excluir legenda?"));
    request.message = localized(QStringLiteral("Esta ação não pode ser desfeita."));
    request.buttons = {{localized(QStringLiteral("Excluir")), AlertButtonRole::destructive},
                       {localized(QStringLiteral("Cancelar")), AlertButtonRole::cancel}};
    if (m_services.dialogs.alert(this, request) == 0) {
        m_viewModel->deleteEvent(event);
        return;
    }
    Logger::shared().info(QStringLiteral("Action to exclude subtitle ") + event.id.toString(QUuid::WithoutBraces).toUpper()
                          + QStringLiteral(" was cancelled"));
}

void SubtitlesView::openOptionsMenu(int row, const QPoint& globalPos) {
    const SubtitleEvent event = m_model->eventAt(row);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("eventOptionsMenu"));
    menu.setAccessibleName(localized(QStringLiteral("Mais opções da legenda")));
    menu.addAction(Icons::icon(QStringLiteral("doc.on.doc"), AppTheme::textPrimary()), localized(QStringLiteral("Duplicar")),
                   this, [this, event] { m_viewModel->duplicateEvent(event); });
    menu.addAction(Icons::icon(QStringLiteral("trash"), AppTheme::textPrimary()), localized(QStringLiteral("Excluir")), this,
                   [this, event] { confirmDeleteEvent(event); });
    menu.exec(globalPos);
}

void SubtitlesView::openContextMenu(int row, const QPoint& globalPos) {
    const SubtitleEvent event = m_model->eventAt(row);
    const bool editable = m_viewModel->isActiveGroupEditable();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("eventContextMenu"));
    QMenu* presets = menu.addMenu(localized(QStringLiteral("Aplicar preset")));
    presets->setEnabled(editable);
    for (const SubtitleTemplate& preset : SubtitlesService::availableTemplates())
        presets->addAction(preset.name, this, [this, preset, event] { applyPreset(preset, event); });
    menu.addSeparator();
    menu.addAction(localized(QStringLiteral("Copiar estilo")), this, [this, event] { copyStyle(event); });
    menu.addAction(localized(QStringLiteral("Colar estilo")), this, [this, event] { pasteStyle(event); })
        ->setEnabled(editable && StyleClipboard::contents().has_value());
    menu.addAction(localized(QStringLiteral("Reverter para o grupo")), this, [this, event] { revertStyle(event); })
        ->setEnabled(editable && m_model->hasStyleOverride(row));
    menu.exec(globalPos);
}

} // namespace norvelin
