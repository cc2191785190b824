/*
 * Builds and refreshes the group panel of the subtitles editor: a loading label, a controls block
 * with the group picker, create, rename and delete buttons, an origin badge with a summary line,
 * an editable-copy button and an optional translation menu, plus an empty state for when no source
 * is offered. buildGroupPanel creates the widgets once and keeps them in members. refresh then
 * chooses the visible block from the view model and the store's active group. refreshPicker
 * rebuilds the picker items only when the offered sources change. openNameDialog writes the typed
 * name into the view model and clears its creating or renaming state when the dialog finishes, and
 * confirmDeleteGroup deletes only after the alert is confirmed.
 */
#include "features/editor/SubtitlesView.h"

#include "app/Dialogs.h"
#include "app/EditorGroupMenu.h"
#include "features/editor/SubtitlesViewPanels.h"
#include "features/editor/SubtitlesViewModel.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "state/GlobalAppState.h"
#include "ui/AppButton.h"
#include "ui/Icons.h"
#include "ui/LayoutScaffolds.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

namespace norvelin {

using subtitlesview::makeText;
using subtitlesview::translationMenuFactory;

namespace {

// Display data for one origin kind: a text that is localised when shown, an icon symbol name
// handed to Icons::paint, and the one colour used for the badge's icon, text and tinted fill.
struct OriginLook {
    const char* text;
    const char* symbol;
    QColor color;
};

// Manual breaks out of the switch, so it and any value outside the listed cases share the final
// return.
OriginLook originLook(SubtitleGroupOrigin::Kind kind) {
    switch (kind) {
    case SubtitleGroupOrigin::Kind::embedded: return {"Embutida", "shippingbox.fill", QColor(0x0A, 0x84, 0xFF)};
    case SubtitleGroupOrigin::Kind::embeddedCopy: return {"Cópia editável", "doc.on.doc.fill", QColor(0xBF, 0x5A, 0xF2)};
    case SubtitleGroupOrigin::Kind::transcription: return {"Transcrição", "waveform.badge.mic", QColor(0xFF, 0x9F, 0x0A)};
    case SubtitleGroupOrigin::Kind::translation: return {"Tradução", "globe", QColor(0x30, 0xB0, 0xC7)};
    case SubtitleGroupOrigin::Kind::manual: break;
    }
    return {"Manual", "square.and.pencil", QColor(0x30, 0xD1, 0x58)};
}

// The origin badge: symbol and text in the origin's colour over a capsule of that colour at 12 %.
QPixmap badgePixmap(const OriginLook& look, qreal ratio) {
    const QString text = localized(QString::fromUtf8(look.text));
    const QFont font = AppTheme::tinyFont();
    const QFontMetrics metrics(font);
    const int iconSize = metrics.height();
    // Left padding, icon, gap, text and right padding side by side, 3 px above and below. With a
    // font height of 14 and a text advance of 50, this gives 4+14+3+50+4 = 75 by 20, and a corner
    // radius of half the height makes the ends fully round.
    const QSize size(4 + iconSize + 3 + metrics.horizontalAdvance(text) + 4, metrics.height() + 6);
    // The buffer is allocated in device pixels, and setting the ratio lets painting use logical
    // coordinates. At a ratio of 2 the 75×20 badge uses a 150×40 buffer.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so it is cleared first to keep the corners outside
    // the capsule see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = look.color;
    fill.setAlphaF(0.12f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), size.height() / 2.0, size.height() / 2.0);
    Icons::paint(painter, QRectF(4, 3, iconSize, iconSize), QString::fromUtf8(look.symbol), look.color);
    painter.setFont(font);
    painter.setPen(look.color);
    // The text box starts after the padding, icon and gap. Its width overshoots the badge, but
    // left alignment keeps the text where it was measured.
    painter.drawText(QRect(4 + iconSize + 3, 3, size.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    return pixmap;
}

// A long source name ends in an ellipsis when the picker is narrower than it; the list shows it whole.
class ElidingComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

    // True while a choice made in the open list is reported: the list closes just before it.
    bool choosingFromList() const { return m_listClosing; }

    // The flag goes up after the list has closed and drops on the next event-loop pass. An
    // activated signal sent while the same close is handled therefore sees it true, while keyboard
    // changes on the closed picker see it false. The timer is tied to this widget, so it is
    // dropped if the picker is destroyed first.
    void hidePopup() override {
        QComboBox::hidePopup();
        m_listClosing = true;
        QTimer::singleShot(0, this, [this] { m_listClosing = false; });
    }

protected:
    // Draws the frame and arrow as usual, then draws the label with its text shortened to fit.
    // With an edit field of 120 px and a 16 px icon, iconRoom is 20 and the text is elided to 98
    // px.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        const int iconRoom = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width() - iconRoom - 2);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }

private:
    bool m_listClosing = false;
};

// False for a group with no events or only blank ones; whitespace-only text does not count.
bool hasTranslatableText(const SubtitleGroup& group) {
    return std::any_of(group.document.events.cbegin(), group.document.events.cend(),
                       [](const SubtitleEvent& e) { return !e.text.plainText().trimmed().isEmpty(); });
}

} // namespace

// --- group panel

QWidget* SubtitlesView::buildGroupPanel() {
    // The loading label, controls and empty state are stacked in one column; refresh shows at most
    // one of them at a time.
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);

    m_groupLoading = makeText(localized(QStringLiteral("Carregando...")), AppTheme::bodyFont(), AppTheme::textSecondaryColor(), panel);
    m_groupLoading->setObjectName(QStringLiteral("groupLoading"));
    m_groupLoading->setContentsMargins(0, 8, 0, 8);
    column->addWidget(m_groupLoading);

    m_groupControls = new QWidget(panel);
    m_groupControls->setObjectName(QStringLiteral("groupControls"));
    auto* controls = new QVBoxLayout(m_groupControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    controls->addWidget(makeText(localized(QStringLiteral("Selecione o grupo para editar:")), AppTheme::captionFont(),
                                 AppTheme::textPrimaryColor(), m_groupControls));
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(4);
    // The concrete type is kept in a local so the activated handler can ask choosingFromList,
    // which the m_picker member alone does not offer.
    auto* picker = new ElidingComboBox(m_groupControls);
    m_picker = picker;
    m_picker->setObjectName(QStringLiteral("groupPicker"));
    m_picker->setAccessibleName(localized(QStringLiteral("Grupo de legendas ativo")));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With AdjustToMinimumContentsLengthWithIcon, the picker's size hint is based on room for 8
    // characters plus the icon, not on the longest name; the paint override elides whatever does
    // not fit.
    m_picker->setMinimumContentsLength(8);
    // The item data is the picker id; the placeholder at index 0 carries an empty id. QComboBox
    // emits activated only on user interaction, so the programmatic index changes in refreshPicker
    // do not come back through here.
    connect(m_picker, &QComboBox::activated, this, [this, picker](int index) {
        m_viewModel->setPickerSelection(m_picker->itemData(index).toString());
        // A group chosen from the open list is the one to work in, and Space on the picker would open
        // it again; arrow keys on the closed picker keep stepping through the groups.
        if (picker->choosingFromList()) giveControlFocusToTheList(m_picker);
    });
    pickerRow->addWidget(m_picker, 1);
    auto* create = new AppButton(QString(), QStringLiteral("plus"), AppButtonVariant::secondary, AppButtonSize::compact,
                                 false, false, [this] { beginCreatingGroup(); }, m_groupControls);
    create->setObjectName(QStringLiteral("newGroupButton"));
    create->setToolTip(localized(QStringLiteral("Criar novo grupo")));
    create->setAccessibleName(localized(QStringLiteral("Criar novo grupo")));
    pickerRow->addWidget(create);
    m_rename = new AppButton(QString(), QStringLiteral("pencil"), AppButtonVariant::secondary, AppButtonSize::compact,
                             false, false, [this] { m_viewModel->beginRenamingGroup(); }, m_groupControls);
    m_rename->setObjectName(QStringLiteral("renameGroupButton"));
    m_rename->setToolTip(localized(QStringLiteral("Renomear grupo")));
    m_rename->setAccessibleName(localized(QStringLiteral("Renomear grupo")));
    pickerRow->addWidget(m_rename);
    m_delete = new AppButton(QString(), QStringLiteral("trash"), AppButtonVariant::destructive, AppButtonSize::compact,
                             false, false, [this] { confirmDeleteGroup(); }, m_groupControls);
    m_delete->setObjectName(QStringLiteral("deleteGroupButton"));
    m_delete->setToolTip(localized(QStringLiteral("Excluir grupo")));
    m_delete->setAccessibleName(localized(QStringLiteral("Excluir grupo")));
    pickerRow->addWidget(m_delete);
    controls->addLayout(pickerRow);

    m_summaryRow = new QWidget(m_groupControls);
    m_summaryRow->setObjectName(QStringLiteral("summaryRow"));
    auto* summary = new QHBoxLayout(m_summaryRow);
    summary->setContentsMargins(0, 0, 0, 0);
    summary->setSpacing(4);
    m_badge = new QLabel(m_summaryRow);
    m_badge->setObjectName(QStringLiteral("originBadge"));
    m_badge->setFont(AppTheme::tinyFont());
    summary->addWidget(m_badge);
    m_summary = makeText(QString(), AppTheme::captionFont(), AppTheme::textSecondaryColor(), m_summaryRow);
    m_summary->setObjectName(QStringLiteral("groupSummary"));
    m_summary->setWordWrap(true);
    summary->addWidget(m_summary, 1);
    controls->addWidget(m_summaryRow);

    m_copy = new AppButton(localized(QStringLiteral("Criar cópia editável")), QStringLiteral("doc.on.doc"),
                           AppButtonVariant::secondary, AppButtonSize::compact, true, false,
                           [this] { m_viewModel->createEditableCopy(); }, m_groupControls);
    m_copy->setObjectName(QStringLiteral("editableCopyButton"));
    controls->addWidget(m_copy);
    // The factory may be empty and may also return no menu; the translation menu is added and
    // wired only when both exist, and refreshTranslationButton returns early otherwise.
    if (const auto& factory = translationMenuFactory()) {
        m_translation = factory(*m_viewModel, m_groupControls);
        if (m_translation) {
            controls->addWidget(m_translation);
            // While the menu reports work in progress it is disabled; this connection re-enables
            // it when the work ends.
            connect(m_translation, &EditorGroupMenu::workingChanged, this, &SubtitlesView::refreshTranslationButton);
        }
    }
    column->addWidget(m_groupControls);

    // Shown instead of the controls when there is no source to pick and nothing is loading.
    m_noGroup = new QWidget(panel);
    m_noGroup->setObjectName(QStringLiteral("noGroupState"));
    auto* empty = new QVBoxLayout(m_noGroup);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->addWidget(new EmptyStateView(localized(QStringLiteral("Nenhum grupo encontrado")),
                                        localized(QStringLiteral("Crie um novo grupo ou transcreva o áudio do vídeo.")),
                                        m_noGroup));
    empty->addSpacing(8);
    auto* createFull = new AppButton(localized(QStringLiteral("Criar novo grupo")), QStringLiteral("plus.circle"),
                                     AppButtonVariant::primary, AppButtonSize::regular, true, false,
                                     [this] { beginCreatingGroup(); }, m_noGroup);
    createFull->setObjectName(QStringLiteral("createFirstGroupButton"));
    empty->addWidget(createFull);
    column->addWidget(m_noGroup);
    return panel;
}

void SubtitlesView::refreshPicker() {
    const QList<PickerOption> options = m_viewModel->pickerOptions();
    // The picker holds one extra item, the placeholder at index 0, so option i sits at item i + 1.
    // Three options are unchanged only if there are four items whose ids and labels match in
    // order.
    bool same = m_picker->count() == options.size() + 1;
    for (int i = 0; same && i < options.size(); ++i)
        same = m_picker->itemData(i + 1).toString() == options.at(i).id && m_picker->itemText(i + 1) == options.at(i).label;
    if (!same) {
        // Blocks the picker's signals while it is cleared and refilled, so listeners do not see
        // the intermediate index changes.
        const QSignalBlocker blocker(m_picker);
        m_picker->clear();
        m_picker->addItem(localized(QStringLiteral("Selecione uma opção")), QString());
        for (const PickerOption& option : options) m_picker->addItem(option.label, option.id);
    }
    // An id that is not listed gives -1 and falls back to the placeholder. An empty selection
    // lands on index 0 as well.
    const int index = m_picker->findData(m_viewModel->pickerSelection());
    const QSignalBlocker blocker(m_picker);
    m_picker->setCurrentIndex(index < 0 ? 0 : index);
}

void SubtitlesView::refresh() {
    const SubtitlesViewModel& vm = *m_viewModel;
    const bool loading = vm.isLoadingSubtitle();
    const bool hasOptions = !vm.pickerOptions().isEmpty();
    m_groupLoading->setVisible(loading);
    // Loading takes precedence: while a stream loads, both the controls and the empty state are
    // hidden.
    m_groupControls->setVisible(hasOptions && !loading);
    m_noGroup->setVisible(!hasOptions && !loading);
    refreshPicker();
    // The group comes from the store, not from the picker. A picked embedded stream that has not
    // been extracted yet has no group here.
    const auto group = m_services.state.activeSubtitleGroup();
    m_rename->setVisible(vm.isActiveGroupEditable());
    m_delete->setVisible(vm.hasGroupOrEmbeddedSelection());
    const QString summary = vm.groupSummary();
    // groupSummary is empty when there is no active group, so the row that also holds the badge
    // hides in exactly the case where the badge below is not redrawn.
    m_summaryRow->setVisible(!summary.isEmpty());
    m_summary->setText(summary);
    if (group) {
        const OriginLook look = originLook(group->origin.kind);
        // The badge is rendered at the widget's current device pixel ratio on every refresh.
        m_badge->setPixmap(badgePixmap(look, devicePixelRatioF()));
        m_badge->setAccessibleName(localized(QString::fromUtf8(look.text)));
    }
    m_copy->setVisible(vm.isEmbeddedSelection());
    refreshTranslationButton();
    refreshEventsPanel();
}

void SubtitlesView::refreshTranslationButton() {
    if (!m_translation) return;
    const auto group = m_services.state.activeSubtitleGroup();
    // Shown only for an active group that has some non-blank text, and disabled while the menu
    // reports it is working.
    m_translation->setVisible(group && hasTranslatableText(*group));
    m_translation->setEnabled(!m_translation->isWorking());
}

void SubtitlesView::beginCreatingGroup() {
    // The name is stored before the flag is raised, so a dialog opened in response to the flag
    // finds the suggestion when it reads newGroupName.
    m_viewModel->setNewGroupName(m_viewModel->suggestedGroupName());
    m_viewModel->setIsCreatingGroup(true);
}

void SubtitlesView::openNameDialog(bool renaming) {
    // Only one name dialog exists at a time; the finished handler clears m_nameDialog.
    if (m_nameDialog) return;
    SubtitlesViewModel& vm = *m_viewModel;
    auto* dialog = new QDialog(this);
    m_nameDialog = dialog;
    dialog->setObjectName(renaming ? QStringLiteral("renameGroupDialog") : QStringLiteral("createGroupDialog"));
    // Deleted when closed, so each opening builds a fresh dialog from the view model's current
    // name.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(localized(renaming ? QStringLiteral("Renomear grupo") : QStringLiteral("Novo grupo de legenda")));
    auto* column = new QVBoxLayout(dialog);
    auto* message = new QLabel(localized(renaming ? QStringLiteral("Informe um novo nome para este grupo de legendas.")
                                                  : QStringLiteral("Informe um nome para o novo grupo de legendas.")),
                               dialog);
    message->setWordWrap(true);
    column->addWidget(message);
    auto* field = new QLineEdit(renaming ? vm.renameGroupName() : vm.newGroupName(), dialog);
    field->setObjectName(QStringLiteral("groupNameField"));
    field->setPlaceholderText(localized(QStringLiteral("Nome do grupo")));
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    auto* confirm = buttons->addButton(localized(renaming ? QStringLiteral("Salvar") : QStringLiteral("Criar grupo")),
                                       QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirmGroupName"));
    auto* cancel = buttons->addButton(localized(QStringLiteral("Cancelar")), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelGroupName"));
    column->addWidget(buttons);

    // Whitespace-only names keep the confirm button disabled, because canCreateGroup and
    // canCommitRename test the trimmed name.
    const auto enable = [this, confirm, renaming] {
        confirm->setEnabled(renaming ? m_viewModel->canCommitRename() : m_viewModel->canCreateGroup());
    };
    // Each keystroke goes into the view model first, so the enable check that follows sees the new
    // text.
    connect(field, &QLineEdit::textChanged, dialog, [this, renaming, enable](const QString& text) {
        renaming ? m_viewModel->setRenameGroupName(text) : m_viewModel->setNewGroupName(text);
        enable();
    });
    enable();
    // The view model clears its own flags on success. Closing the visible dialog emits finished,
    // which resets them again; the setters ignore values that are already set.
    connect(confirm, &QPushButton::clicked, dialog, [this, dialog, renaming] {
        renaming ? m_viewModel->commitRename() : m_viewModel->createGroup();
        dialog->close();
    });
    // Any way of closing that did not store a name cancels the entry.
    connect(dialog, &QDialog::finished, this, [this, renaming] {
        m_nameDialog = nullptr;
        // The window gives the focus back to the button that opened the dialog, where Space would open
        // it again: the list takes it instead.
        giveControlFocusToTheList(window()->focusWidget());
        // Only the flow this dialog served is reset, so a rename dialog never clears a pending
        // new-group name.
        if (renaming) {
            m_viewModel->setIsRenamingGroup(false);
            m_viewModel->setRenameGroupName(QString());
        } else {
            m_viewModel->setIsCreatingGroup(false);
            m_viewModel->setNewGroupName(QString());
        }
    });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->setWindowModality(Qt::WindowModal);
    // open() returns at once; the window-modal dialog reports back only through the connected
    // signals.
    dialog->open();
    // The suggested name is selected so that typing replaces it.
    field->selectAll();
    field->setFocus();
}

void SubtitlesView::confirmDeleteGroup() {
    const bool embedded = m_viewModel->isEmbeddedSelection();
    AlertRequest request;
    request.title = localized(embedded ? QStringLiteral("Excluir legenda embutida?") : QStringLiteral("Excluir grupo de legendas?"));
    // %@ is filled with the active group's name, or with the stream name for an embedded stream
    // that has not been extracted yet.
    request.message = localizedFormat(
        embedded ? QStringLiteral("A legenda \"%@\" será removida da lista de edição. O arquivo de vídeo original não será alterado.")
                 : QStringLiteral("O grupo \"%@\" será removido. Esta ação não pode ser desfeita."),
        {m_viewModel->activeGroupDisplayName()});
    request.buttons = {{localized(QStringLiteral("Excluir")), AlertButtonRole::destructive},
                       {localized(QStringLiteral("Cancelar")), AlertButtonRole::cancel}};
    // The alert returns the index of the chosen button. Only 0, the first button (the destructive
    // one), deletes; cancelling returns another value.
    if (m_services.dialogs.alert(this, request) == 0) m_viewModel->deleteActiveGroup();
}

} // namespace norvelin
