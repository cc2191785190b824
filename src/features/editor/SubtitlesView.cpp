#include "features/editor/SubtitlesView.h"

#include "app/Dialogs.h"
#include "features/editor/EditorColors.h"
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
#include "ui/AppButton.h"
#include "ui/GlassSurface.h"
#include "ui/Icons.h"
#include "ui/LayoutScaffolds.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>

namespace norvelin {

namespace {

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

struct OriginLook {
    const char* text;
    const char* symbol;
    QColor color;
};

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
    const QSize size(4 + iconSize + 3 + metrics.horizontalAdvance(text) + 4, metrics.height() + 6);
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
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
    painter.drawText(QRect(4 + iconSize + 3, 3, size.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    return pixmap;
}

// A long source name ends in an ellipsis when the picker is narrower than it; the list shows it whole.
class ElidingComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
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
};

bool hasTranslatableText(const SubtitleGroup& group) {
    return std::any_of(group.document.events.cbegin(), group.document.events.cend(),
                       [](const SubtitleEvent& e) { return !e.text.plainText().trimmed().isEmpty(); });
}

} // namespace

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
    for (auto signal : {&GlobalAppState::subtitleGroupsChanged, &GlobalAppState::activeSubtitleSelectionChanged,
                        &GlobalAppState::excludedEmbeddedStreamIndicesChanged, &GlobalAppState::importedVideoChanged})
        connect(&state, signal, this, refreshLater);
    for (auto signal : {&SubtitlesViewModel::isLoadingSubtitleChanged, &SubtitlesViewModel::pickerSelectionChanged,
                        &SubtitlesViewModel::pickerOptionsChanged,
                        &SubtitlesViewModel::isTranslatingChanged, &SubtitlesViewModel::searchTextChanged})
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
    refresh();
}

SubtitlesView::~SubtitlesView() {
    // The list goes first: its editor's callbacks reach the view model.
    delete m_list;
    m_list = nullptr;
}

// --- group panel

QWidget* SubtitlesView::buildGroupPanel() {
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
    m_picker = new ElidingComboBox(m_groupControls);
    m_picker->setObjectName(QStringLiteral("groupPicker"));
    m_picker->setAccessibleName(localized(QStringLiteral("Grupo de legendas ativo")));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_picker->setMinimumContentsLength(8);
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        m_viewModel->setPickerSelection(m_picker->itemData(index).toString());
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
    if (const auto& factory = translationMenuFactory()) {
        m_translation = factory(*m_viewModel, m_groupControls);
        if (m_translation) controls->addWidget(m_translation);
    }
    column->addWidget(m_groupControls);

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
    bool same = m_picker->count() == options.size() + 1;
    for (int i = 0; same && i < options.size(); ++i)
        same = m_picker->itemData(i + 1).toString() == options.at(i).id && m_picker->itemText(i + 1) == options.at(i).label;
    if (!same) {
        const QSignalBlocker blocker(m_picker);
        m_picker->clear();
        m_picker->addItem(localized(QStringLiteral("Selecione uma opção")), QString());
        for (const PickerOption& option : options) m_picker->addItem(option.label, option.id);
    }
    const int index = m_picker->findData(m_viewModel->pickerSelection());
    const QSignalBlocker blocker(m_picker);
    m_picker->setCurrentIndex(index < 0 ? 0 : index);
}

void SubtitlesView::refresh() {
    const SubtitlesViewModel& vm = *m_viewModel;
    const bool loading = vm.isLoadingSubtitle();
    const bool hasOptions = !vm.pickerOptions().isEmpty();
    m_groupLoading->setVisible(loading);
    m_groupControls->setVisible(hasOptions && !loading);
    m_noGroup->setVisible(!hasOptions && !loading);
    refreshPicker();
    const auto group = m_services.state.activeSubtitleGroup();
    m_rename->setVisible(vm.isActiveGroupEditable());
    m_delete->setVisible(vm.hasGroupOrEmbeddedSelection());
    const QString summary = vm.groupSummary();
    m_summaryRow->setVisible(!summary.isEmpty());
    m_summary->setText(summary);
    if (group) {
        const OriginLook look = originLook(group->origin.kind);
        m_badge->setPixmap(badgePixmap(look, devicePixelRatioF()));
        m_badge->setAccessibleName(localized(QString::fromUtf8(look.text)));
    }
    m_copy->setVisible(vm.isEmbeddedSelection());
    if (m_translation) {
        m_translation->setVisible(group && hasTranslatableText(*group));
        m_translation->setEnabled(!vm.isTranslating());
    }
    refreshEventsPanel();
}

void SubtitlesView::beginCreatingGroup() {
    m_viewModel->setNewGroupName(m_viewModel->suggestedGroupName());
    m_viewModel->setIsCreatingGroup(true);
}

void SubtitlesView::openNameDialog(bool renaming) {
    if (m_nameDialog) return;
    SubtitlesViewModel& vm = *m_viewModel;
    auto* dialog = new QDialog(this);
    m_nameDialog = dialog;
    dialog->setObjectName(renaming ? QStringLiteral("renameGroupDialog") : QStringLiteral("createGroupDialog"));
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

    const auto enable = [this, confirm, renaming] {
        confirm->setEnabled(renaming ? m_viewModel->canCommitRename() : m_viewModel->canCreateGroup());
    };
    connect(field, &QLineEdit::textChanged, dialog, [this, renaming, enable](const QString& text) {
        renaming ? m_viewModel->setRenameGroupName(text) : m_viewModel->setNewGroupName(text);
        enable();
    });
    enable();
    connect(confirm, &QPushButton::clicked, dialog, [this, dialog, renaming] {
        renaming ? m_viewModel->commitRename() : m_viewModel->createGroup();
        dialog->close();
    });
    // Any way of closing that did not store a name cancels the entry.
    connect(dialog, &QDialog::finished, this, [this, renaming] {
        m_nameDialog = nullptr;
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
    dialog->open();
    field->selectAll();
    field->setFocus();
}

void SubtitlesView::confirmDeleteGroup() {
    const bool embedded = m_viewModel->isEmbeddedSelection();
    AlertRequest request;
    request.title = localized(embedded ? QStringLiteral("Excluir legenda embutida?") : QStringLiteral("Excluir grupo de legendas?"));
    request.message = localizedFormat(
        embedded ? QStringLiteral("A legenda \"%@\" será removida da lista de edição. O arquivo de vídeo original não será alterado.")
                 : QStringLiteral("O grupo \"%@\" será removido. Esta ação não pode ser desfeita."),
        {m_viewModel->activeGroupDisplayName()});
    request.buttons = {{localized(QStringLiteral("Excluir")), AlertButtonRole::destructive},
                       {localized(QStringLiteral("Cancelar")), AlertButtonRole::cancel}};
    if (m_services.dialogs.alert(this, request) == 0) m_viewModel->deleteActiveGroup();
}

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
    m_list = new EventListView(*m_model, *m_delegate, m_listArea);
    m_list->setObjectName(QStringLiteral("eventList"));
    // The list gives way first in a short window, down to half a row; it scrolls on its own.
    m_list->setMinimumHeight((EventCardDelegate::kDisplayHeight + EventCardDelegate::kRowSpacing) / 2);
    m_list->setActions({
        [this](int row, Qt::KeyboardModifiers modifiers) {
            // The row is under the pointer, so in view: the list stays where the user aimed.
            const bool was = std::exchange(m_selectingUnderPointer, true);
            selectEvent(m_model->eventAt(row), modifiers);
            m_selectingUnderPointer = was;
        },
        [this](int row) { beginEditingRow(row); },
        [this](int row, const QPoint& at) { openOptionsMenu(row, at); },
        [this](int row, const QPoint& at) { openContextMenu(row, at); },
        [this](QKeyEvent* event) { return handleKeyPress(event); },
    });
    m_listArea->addWidget(m_list);

    m_emptyGroup = new QWidget(m_listArea);
    m_emptyGroup->setObjectName(QStringLiteral("emptyGroupState"));
    auto* emptyColumn = new QVBoxLayout(m_emptyGroup);
    emptyColumn->addWidget(new EmptyStateView(localized(QStringLiteral("Nenhuma legenda neste grupo")),
                                              localized(QStringLiteral("Crie a primeira legenda informando início, fim e texto.")),
                                              m_emptyGroup));
    emptyColumn->addSpacing(8);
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
    m_countLine->setVisible(hasGroup && listed > 0);
    m_count->setText(formatLocalized(localized(QStringLiteral("Total de %lld legendas")), {qlonglong(listed)}, QLocale::c()));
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
    m_emptyAdd->setVisible(editable);
    m_readOnly->setVisible(hasGroup && !editable);
    m_add->setVisible(hasGroup && editable && listed > 0);
    m_delegate->setCanEdit(editable);
    m_list->setCanEdit(editable);
}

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

// --- keys and scrolling

bool SubtitlesView::handleKeyPress(QKeyEvent* event) {
    GlobalAppState& state = m_services.state;
    if (event->key() == Qt::Key_Escape) {
        if (state.editingSubtitleEventId())
            state.setEditingSubtitleEventId(std::nullopt);
        else
            state.clearSubtitleEventSelection();
        return true;
    }
    if (event->key() == Qt::Key_A && event->modifiers().testFlag(Qt::ControlModifier)) {
        state.selectAllSubtitleEvents();
        return true;
    }
    return false;
}

void SubtitlesView::keyPressEvent(QKeyEvent* event) {
    if (!handleKeyPress(event)) QWidget::keyPressEvent(event);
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
