/*
 * Builds the caption style inspector's widgets once and then redraws them from its own
 * TemplatesInspectorModel every time the model emits changed. Each widget forwards only user
 * actions (clicked, textEdited, activated, or slider moves made by the user) as one model call.
 * refresh then reads every value back from the model. When refresh writes to widgets itself, it
 * uses signal blockers or signals that programmatic writes do not fire, so redrawing never turns
 * into a new edit. Template cards are recreated only when the list of template ids changes;
 * otherwise only their selected state is updated.
 */
#include "features/templates/TemplatesView.h"

#include "app/Dialogs.h"
#include "caption/CaptionRenderer.h"
#include "features/templates/TemplatePreviewBoxView.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "ui/AppButton.h"
#include "ui/GlassSurface.h"
#include "ui/Icons.h"
#include "ui/LayoutScaffolds.h"
#include "ui/OneLineWrappedLabel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace norvelin {

namespace {

using Field = TemplatesInspectorModel::NumericField;
using ColorField = TemplatesInspectorModel::ColorField;
using Scope = TemplatesInspectorModel::InspectorScope;

// The reference height passed to CaptionRenderer::render for every sample. The widget keeps the
// label size this produces, while paintEvent draws the image shrunk by kSampleScale.
constexpr double kSampleReferenceHeight = 900;
constexpr double kSampleScale = 0.72;
// Sliders run over the integers 0 to kSliderSteps and map to model values from 0 to 1 by division.
// A slider at 850 sends 0.85, and refresh turns 0.85 back into 850 with lround.
constexpr int kSliderSteps = 1000;

// "Aa" in a template's look, laid out at its full size and drawn at 72 % of it.
class CaptionSample : public QWidget {
public:
    // The sample is rendered once, so the image stays fixed for the widget's lifetime. The widget
    // takes the full label size but draws at 72 % of it: a 200×100 label gives a 200×100 widget
    // with a 144×72 drawing, leaving a margin all round.
    CaptionSample(const CaptionAppearance& look, QWidget* parent = nullptr) : QWidget(parent) {
        m_image = CaptionRenderer::render(QStringLiteral("Aa"), look, kSampleReferenceHeight, std::nullopt, devicePixelRatioF());
        setFixedSize(m_image.labelSize().toSize());
    }

protected:
    // Moves the origin to the widget's centre, scales, and then shifts back by half the unscaled
    // label size, so the shrunk image stays centred however large the widget is.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(kSampleScale, kSampleScale);
        p.translate(-m_image.labelSize().width() / 2.0, -m_image.labelSize().height() / 2.0);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        m_image.draw(p, QPointF(0, 0));
    }

private:
    CaptionImage m_image;
};

// Sets the font and, for secondary text, overrides only WindowText in the label's palette. It
// returns the same label so calls can be chained.
QLabel* styleText(QLabel* label, const QFont& font = AppTheme::bodyFont(), bool secondary = false) {
    label->setFont(font);
    if (secondary) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, AppTheme::textSecondary());
        label->setPalette(pal);
    }
    return label;
}

// The new label is owned by parent, so callers never delete it.
QLabel* text(const QString& value, QWidget* parent, const QFont& font = AppTheme::bodyFont(), bool secondary = false) {
    return styleText(new QLabel(value, parent), font, secondary);
}

// Converts the enumerator to its declaration index, 0 to 3, which indexes m_sliders and
// m_sliderValues. Reordering NumericField reorders those arrays.
int fieldIndex(Field field) { return int(field); }

// One half of the "Grupo | Seleção" picker: the chosen half is filled with the accent, as a selected
// row is, so the picker never reads inverted.
class ScopeSegment : public QPushButton {
public:
    // Buttons are made checkable so the exclusive QButtonGroup in build can hold one checked half.
    // WA_Hover is needed so underMouse changes cause a repaint on hover.
    ScopeSegment(const QString& title, Qt::Edge side, QWidget* parent) : QPushButton(title, parent), m_side(side) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        constexpr qreal radius = 6;
        // The half-pixel inset puts the 1-pixel stroke on pixel centres, so the outline stays
        // sharp.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Rounded only on the picker's outer side; the inner corners meet the other half.
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        QPainterPath inner;
        // Uniting the rounded box with a plain rectangle over the inner half squares off the inner
        // corners. For the left half, that rectangle covers the right half of the box.
        inner.addRect(m_side == Qt::LeftEdge ? box.adjusted(box.width() / 2, 0, 0, 0) : box.adjusted(0, 0, -box.width() / 2, 0));
        path = path.united(inner);
        QColor fill = AppTheme::subtleFill().current();
        QColor text = AppTheme::textPrimary();
        // A checked half is filled with the accent and white text, darkened while pressed. An
        // unchecked half uses the hover fill while pressed or hovered.
        if (isChecked()) {
            fill = AppTheme::accent();
            text = Qt::white;
            if (isDown()) fill = fill.darker(115);
        } else if (isDown() || underMouse()) {
            fill = AppTheme::hoverFill().current();
        }
        // Opacity applies to everything painted after it, including the text, so a disabled picker
        // is dimmed as a whole.
        if (!isEnabled()) p.setOpacity(0.5);
        p.fillPath(path, fill);
        if (!isChecked()) {
            p.setPen(QPen(AppTheme::glassStroke().current(), 1));
            p.drawPath(path);
        }
        // The focus ring is inset by 3 pixels with its radius reduced by 3, so it stays concentric
        // with the outer corners.
        if (hasFocus()) {
            p.setPen(QPen(isChecked() ? QColor(Qt::white) : AppTheme::accent(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(3, 3, -3, -3), radius - 3, radius - 3);
        }
        p.setPen(text);
        p.setFont(font());
        // The base class is named explicitly because the local colour named text hides the
        // button's text() method.
        p.drawText(rect(), Qt::AlignCenter, QPushButton::text());
    }

private:
    Qt::Edge m_side;
};

// A colour text field that outlines itself in the danger colour while its text is not a colour, on the
// style's own rounded frame.
class ColorTextField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    bool isInvalid() const { return m_invalid; }
    // Repaints only when the flag actually flips, so refresh can call this on every pass at no
    // cost.
    void setInvalid(bool invalid) {
        if (invalid == m_invalid) return;
        m_invalid = invalid;
        update();
    }

protected:
    // The base frame is painted first and the danger outline is drawn over it. A valid field is
    // painted exactly as a plain QLineEdit.
    void paintEvent(QPaintEvent* event) override {
        QLineEdit::paintEvent(event);
        if (!m_invalid) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The frame Fusion draws for a line edit, in the danger colour.
        p.translate(0.5, 0.5);
        // Together with the half-pixel shift, shrinking the rectangle by one keeps the 1-pixel pen
        // inside the widget.
        p.setPen(QPen(AppTheme::danger(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect().adjusted(0, 0, -1, -1)), 2, 2);
    }

private:
    bool m_invalid = false;
};

// Returns early when the text is equal, so an unchanged field keeps its cursor and selection.
// setText moves the cursor to the end, so a focused field gets its old position back, limited to
// the new length: a cursor at 5 with new text "#FFF" ends at 4. setText does not emit textEdited,
// so nothing reaches the model.
void setTextKeepingCursor(QLineEdit* edit, const QString& value) {
    if (edit->text() == value) return;
    const int cursor = edit->cursorPosition();
    edit->setText(value);
    if (edit->hasFocus()) edit->setCursorPosition(std::min(cursor, int(value.size())));
}

// The "invalid" property records the shown state, and an absent property reads as false, which
// matches a valid field. Only a ColorTextField draws the red frame; any other edit gets only the
// property and the tooltip.
void markValidity(QLineEdit* edit, bool valid) {
    if (edit->property("invalid").toBool() == !valid) return;
    edit->setProperty("invalid", !valid);
    if (auto* field = dynamic_cast<ColorTextField*>(edit)) field->setInvalid(!valid);
    edit->setToolTip(valid ? QString() : localized(QStringLiteral("Cor inválida")));
}

} // namespace

// The model is a member built from appState. build runs before the connection, and show runs after
// it, so any changed that show emits already reaches refresh.
TemplatesView::TemplatesView(GlobalAppState& appState, TemplatesInspectorModel::TemplateLister templates,
                             Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_model(appState, std::move(templates)), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("templatesView"));
    build();
    connect(&m_model, &TemplatesInspectorModel::changed, this, &TemplatesView::refresh);
    m_model.show();
}

// Both the empty state and the editor are placed in the panel, and refresh shows exactly one of
// them depending on whether there is an active group.
void TemplatesView::build() {
    auto* stack = new MenuPanelStack(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(stack);
    // The title is set from the model here and kept current by refresh through titleLabel.
    m_panel = new GlassSurface(m_model.headerTitle(), BackgroundLayout::vertical, 12, this);
    stack->addWidget(m_panel);

    m_empty = new EmptyStateView(localized(QStringLiteral("Nenhum grupo de legenda selecionado")),
                                 localized(QStringLiteral("Selecione um grupo para editar seu estilo.")), this);
    m_panel->addWidget(m_empty);

    m_editor = new QWidget(this);
    auto* column = new QVBoxLayout(m_editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_panel->addWidget(m_editor);

    m_notice = text(localized(QStringLiteral("Legendas embutidas são somente leitura. Crie uma cópia editável para personalizar o estilo.")),
                    m_editor, AppTheme::bodyFont(), true);
    m_notice->setWordWrap(true);
    column->addWidget(m_notice);

    m_scopeRow = new QWidget(m_editor);
    auto* scopeLayout = new QHBoxLayout(m_scopeRow);
    scopeLayout->setContentsMargins(0, 0, 0, 0);
    scopeLayout->addWidget(text(localized(QStringLiteral("Escopo")), m_scopeRow));
    m_groupScope = new ScopeSegment(localized(QStringLiteral("Grupo")), Qt::LeftEdge, m_scopeRow);
    m_selectionScope = new ScopeSegment(localized(QStringLiteral("Seleção")), Qt::RightEdge, m_scopeRow);
    // The group keeps one half checked, but clicks only ask the model for a scope. refresh then
    // sets both checked states from m_model.scope(), so the model stays the source of truth.
    auto* scopes = new QButtonGroup(m_scopeRow);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (QPushButton* b : {m_groupScope, m_selectionScope}) {
        // Fixing the minimum height at the style's size hint stops the custom-painted halves from
        // collapsing below their text height.
        b->setMinimumHeight(b->sizeHint().height());
        scopes->addButton(b);
        segments->addWidget(b, 1);
    }
    scopeLayout->addLayout(segments, 1);
    scopes->setExclusive(true);
    connect(m_groupScope, &QPushButton::clicked, this, [this] { m_model.setScope(Scope::group); });
    connect(m_selectionScope, &QPushButton::clicked, this, [this] { m_model.setScope(Scope::selection); });
    column->addWidget(m_scopeRow);

    // Empty until refresh fills it with the model's customized-count text.
    m_count = text(QString(), m_editor, AppTheme::captionFont(), true);
    column->addWidget(m_count);

    // Two equally stretched columns, which rebuildCards fills row by row.
    m_grid = new QWidget(m_editor);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setVerticalSpacing(8);
    m_gridLayout->setColumnStretch(0, 1);
    m_gridLayout->setColumnStretch(1, 1);
    m_gridLayout->setColumnMinimumWidth(0, 10);
    m_gridLayout->setColumnMinimumWidth(1, 10);
    column->addWidget(m_grid);

    auto* divider = new QFrame(m_editor);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    m_fields = buildFields();
    column->addWidget(m_fields);

    m_selectionRow = new QWidget(m_editor);
    auto* selection = new QHBoxLayout(m_selectionRow);
    selection->setContentsMargins(0, 0, 0, 0);
    // The status wraps beside the button rather than widen the column past its scroll bar.
    m_status = new OneLineWrappedLabel(QString(), m_selectionRow);
    styleText(m_status, AppTheme::captionFont(), true);
    m_revert = new QPushButton(localized(QStringLiteral("Limpar todas as substituições")), m_selectionRow);
    m_revert->setFlat(true);
    // Unlike "Aplicar estilo do grupo a todas", clearing the selection's overrides goes straight
    // to the model without a confirmation.
    connect(m_revert, &QPushButton::clicked, this, [this] { m_model.revertSelection(); });
    selection->addWidget(m_status);
    selection->addStretch(1);
    selection->addWidget(m_revert);
    column->addWidget(m_selectionRow);

    m_applyAll = new AppButton(localized(QStringLiteral("Aplicar estilo do grupo a todas")), QStringLiteral("paintbrush"),
                               AppButtonVariant::secondary, AppButtonSize::compact, true, false,
                               [this] { confirmApplyAll(); },
                               m_editor);
    column->addWidget(m_applyAll);
}

void TemplatesView::confirmApplyAll() {
    // Removing every caption's own look cannot be undone: Cancel is what Return and Escape answer.
    AlertRequest request;
    request.title = localized(QStringLiteral("Aplicar estilo do grupo a todas?"));
    request.message = localized(QStringLiteral("Todas as personalizações por legenda serão removidas."));
    request.buttons = {{localized(QStringLiteral("Aplicar")), AlertButtonRole::destructive},
                       {localized(QStringLiteral("Cancelar")), AlertButtonRole::cancel}};
    // alert returns the index of the pressed button. Only index 0, "Aplicar", applies the style;
    // Cancel or any other answer changes nothing.
    if (m_dialogs.alert(this, request) == 0) m_model.applyGroupStyleToAll();
}

// The row is created without a parent and is reparented when the caller adds it to a layout. The
// edit and inherit button are handed back through the reference parameters so buildFields can
// store them. The title doubles as placeholder and accessible name.
QWidget* TemplatesView::colorRow(const QString& title, ColorField field, QLineEdit*& edit, QToolButton*& inherit) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text(title, row));
    edit = new ColorTextField(row);
    edit->setPlaceholderText(title);
    edit->setAccessibleName(title);
    layout->addWidget(edit, 1);
    inherit = new QToolButton(row);
    inherit->setAutoRaise(true);
    inherit->setIcon(Icons::icon(QStringLiteral("arrow.uturn.backward"), AppTheme::textSecondary()));
    inherit->setToolTip(localized(QStringLiteral("Herdar do grupo")));
    inherit->setAccessibleName(localizedFormat(QStringLiteral("Herdar %@ do grupo"), {title}));
    layout->addWidget(inherit);
    // Only what the user types counts as an edit: textEdited, never textChanged.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& typed) { m_model.draftChanged(field, typed); });
    // Return submits the current draft, and the inherit button asks the model to take the group's
    // value for this field. Both are routed by field, so one helper serves text and background.
    connect(edit, &QLineEdit::returnPressed, this, [this, field] { m_model.draftSubmitted(field); });
    connect(inherit, &QToolButton::clicked, this, [this, field] { m_model.inheritColorField(field); });
    return row;
}

// Stores the slider and its value label under the field's index, which is where refresh and the
// slider and sliderValue accessors look them up.
QWidget* TemplatesView::sliderRow(const QString& title, Field field) {
    auto* row = new QWidget;
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->addWidget(text(title, row, AppTheme::captionFont()));
    header->addStretch(1);
    QLabel* value = text(QString(), row, AppTheme::captionFont(), true);
    header->addWidget(value);
    layout->addLayout(header);
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setRange(0, kSliderSteps);
    slider->setAccessibleName(title);
    layout->addWidget(slider);
    m_sliders[fieldIndex(field)] = slider;
    m_sliderValues[fieldIndex(field)] = value;
    // Programmatic moves are made under a signal blocker: every valueChanged here is the user's.
    connect(slider, &QSlider::valueChanged, this,
            [this, field](int v) { m_model.setClampedValue(double(v) / kSliderSteps, field); });
    return row;
}

QWidget* TemplatesView::buildFields() {
    auto* fields = new QWidget(m_editor);
    auto* layout = new QVBoxLayout(fields);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* fontRow = new QWidget(fields);
    auto* fontLayout = new QHBoxLayout(fontRow);
    fontLayout->setContentsMargins(0, 0, 0, 0);
    const QString fontTitle = localized(QStringLiteral("Fonte"));
    fontLayout->addWidget(text(fontTitle, fontRow));
    m_fontField = new QLineEdit(fontRow);
    m_fontField->setAccessibleName(fontTitle);
    fontLayout->addWidget(m_fontField, 1);
    // Inherit buttons are indexed by row: 0 for the font, 1 for the text colour and 2 for the
    // background colour, the same order inheritButton exposes.
    m_inherit[0] = new QToolButton(fontRow);
    m_inherit[0]->setAutoRaise(true);
    m_inherit[0]->setIcon(Icons::icon(QStringLiteral("arrow.uturn.backward"), AppTheme::textSecondary()));
    m_inherit[0]->setToolTip(localized(QStringLiteral("Herdar do grupo")));
    m_inherit[0]->setAccessibleName(localizedFormat(QStringLiteral("Herdar %@ do grupo"), {fontTitle}));
    fontLayout->addWidget(m_inherit[0]);
    // Unlike the colour fields, which go through drafts, the font field applies on every
    // keystroke: typing "Ari" makes three applyFontFamily calls.
    connect(m_fontField, &QLineEdit::textEdited, this, [this](const QString& typed) { m_model.applyFontFamily(typed); });
    connect(m_inherit[0], &QToolButton::clicked, this, [this] { m_model.inheritFontFamily(); });
    layout->addWidget(fontRow);

    layout->addWidget(sliderRow(localized(QStringLiteral("Tamanho da fonte")), Field::fontScale));
    layout->addWidget(colorRow(localized(QStringLiteral("Cor do texto")), ColorField::text, m_textColorField, m_inherit[1]));

    m_backgroundSwitch = new QCheckBox(localized(QStringLiteral("Fundo")), fields);
    // clicked fires only on user action, never on setChecked, so refresh cannot turn into a store
    // edit through these switches.
    connect(m_backgroundSwitch, &QCheckBox::clicked, this, [this](bool on) { m_model.setBackgroundEnabled(on); });
    layout->addWidget(m_backgroundSwitch);
    m_backgroundRow = colorRow(localized(QStringLiteral("Cor de fundo")), ColorField::background, m_backgroundColorField, m_inherit[2]);
    layout->addWidget(m_backgroundRow);

    m_shadowSwitch = new QCheckBox(localized(QStringLiteral("Sombra")), fields);
    connect(m_shadowSwitch, &QCheckBox::clicked, this, [this](bool on) { m_model.setShadowEnabled(on); });
    layout->addWidget(m_shadowSwitch);
    m_outlineSwitch = new QCheckBox(localized(QStringLiteral("Contorno")), fields);
    connect(m_outlineSwitch, &QCheckBox::clicked, this, [this](bool on) { m_model.setOutlineEnabled(on); });
    layout->addWidget(m_outlineSwitch);

    auto* alignmentRow = new QWidget(fields);
    auto* alignmentLayout = new QHBoxLayout(alignmentRow);
    alignmentLayout->setContentsMargins(0, 0, 0, 0);
    alignmentLayout->addWidget(text(localized(QStringLiteral("Alinhamento")), alignmentRow));
    m_alignment = new QComboBox(alignmentRow);
    m_alignment->addItem(localized(QStringLiteral("Esquerda")));
    m_alignment->addItem(localized(QStringLiteral("Centro")));
    m_alignment->addItem(localized(QStringLiteral("Direita")));
    m_alignment->setAccessibleName(localized(QStringLiteral("Alinhamento")));
    alignmentLayout->addWidget(m_alignment, 1);
    connect(m_alignment, &QComboBox::activated, this,
            [this](int index) { m_model.applyAlignment(kAllCaptionAlignments[std::clamp(index, 0, 2)]); });
    layout->addWidget(alignmentRow);

    layout->addWidget(sliderRow(localized(QStringLiteral("Largura máxima")), Field::maxWidth));
    layout->addWidget(sliderRow(localized(QStringLiteral("Posição X")), Field::positionX));
    layout->addWidget(sliderRow(localized(QStringLiteral("Posição Y")), Field::positionY));
    return fields;
}

// Returns null for any row outside 0 to 2.
QToolButton* TemplatesView::inheritButton(int row) const { return row >= 0 && row < 3 ? m_inherit[row] : nullptr; }
QSlider* TemplatesView::slider(Field field) const { return m_sliders[fieldIndex(field)]; }
QLabel* TemplatesView::sliderValue(Field field) const { return m_sliderValues[fieldIndex(field)]; }

// If the template ids are the same, in the same order, only each card's selected state is updated.
// Any difference, including a reorder, deletes every card and builds them again.
void TemplatesView::rebuildCards() {
    const QList<SubtitleTemplate> templates = m_model.templates();
    QStringList ids;
    for (const SubtitleTemplate& t : templates) ids << t.id;
    if (ids == m_cardIds) {
        for (qsizetype i = 0; i < templates.size(); ++i) m_cards[i]->setSelected(m_model.isTemplateSelected(templates[i]));
        return;
    }
    // Deleting a widget also removes it from the grid layout, so the grid is empty before the new
    // cards are added.
    for (TemplatePreviewBoxView* card : std::as_const(m_cards)) delete card;
    m_cards.clear();
    m_cardIds = ids;
    for (qsizetype i = 0; i < templates.size(); ++i) {
        const SubtitleTemplate t = templates[i];
        // The lambda captures the family by value, and a click applies only the template's font
        // family, not its whole look.
        auto* card = new TemplatePreviewBoxView(t.name, m_model.isTemplateSelected(t),
                                                [this, family = t.appearance.fontFamily] { m_model.applyFontFamily(family); },
                                                new CaptionSample(t.appearance), m_grid);
        card->setObjectName(t.id);
        // Two cards per row: card 3 goes to row 1, column 1.
        m_gridLayout->addWidget(card, int(i / 2), int(i % 2));
        m_cards << card;
    }
}

// Reads everything from the model again; it is connected to changed and does nothing else with
// state of its own.
void TemplatesView::refresh() {
    const auto group = m_model.activeGroup();
    if (m_panel->titleLabel()) m_panel->titleLabel()->setText(m_model.headerTitle());
    m_empty->setVisible(!group);
    m_editor->setVisible(group.has_value());
    // Without an active group only the empty state is shown, and the rest of the refresh is
    // skipped.
    if (!group) return;

    const bool readOnly = m_model.isReadOnly();
    const bool selection = m_model.scope() == Scope::selection;
    const CaptionAppearance look = m_model.displayedAppearance();
    m_notice->setVisible(readOnly);
    m_scopeRow->setVisible(m_model.showsScopePicker());
    m_groupScope->setChecked(!selection);
    m_selectionScope->setChecked(selection);
    m_count->setText(m_model.customizedCountText());
    rebuildCards();
    // In a read-only group the cards and all fields are disabled, and the notice above explains
    // why.
    m_grid->setEnabled(!readOnly);
    m_fields->setEnabled(!readOnly);

    // The font field follows the store, except for what the user is typing right now.
    if (!m_fontField->hasFocus() || m_fontField->text() != m_model.fontFieldText())
        setTextKeepingCursor(m_fontField, m_model.fontFieldText());
    m_fontField->setPlaceholderText(m_model.fontFieldPlaceholder());
    // The colour fields show the model's drafts rather than the displayed look, so an invalid
    // draft the user is still typing survives a refresh.
    setTextKeepingCursor(m_textColorField, m_model.textColorDraft());
    setTextKeepingCursor(m_backgroundColorField, m_model.backgroundColorDraft());
    markValidity(m_textColorField, m_model.isDraftValid(ColorField::text));
    markValidity(m_backgroundColorField, m_model.isDraftValid(ColorField::background));
    // Inheriting from the group only makes sense for overrides, so the buttons show only in
    // selection scope.
    for (QToolButton* inherit : m_inherit) inherit->setVisible(selection);

    // The blockers last until refresh returns, covering the switches and the alignment combo while
    // they are set from the model.
    const QSignalBlocker b1(m_backgroundSwitch), b2(m_shadowSwitch), b3(m_outlineSwitch), b4(m_alignment);
    m_backgroundSwitch->setChecked(m_model.isBackgroundEnabled());
    m_backgroundRow->setVisible(m_model.isBackgroundEnabled());
    m_shadowSwitch->setChecked(look.shadow.has_value());
    m_outlineSwitch->setChecked(look.outline.has_value());
    m_alignment->setCurrentIndex(int(look.alignment));
    for (const Field field : {Field::fontScale, Field::maxWidth, Field::positionX, Field::positionY}) {
        QSlider* s = slider(field);
        // A slider the user is dragging is not moved, so refresh does not fight the drag, but its
        // value text still updates.
        if (!s->isSliderDown()) {
            const QSignalBlocker block(s);
            const double v = TemplatesInspectorModel::valueOf(look, field);
            // A value that is not finite counts as 0, and the rest is clamped to 0..1 before
            // scaling: a width of 0.85 gives 850.
            s->setValue(int(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * kSliderSteps)));
        }
        const QString value = m_model.valueText(field);
        sliderValue(field)->setText(value);
        s->setAccessibleDescription(value);
    }

    // Selection scope shows the overrides row, and group scope shows the apply-to-all button
    // instead.
    m_selectionRow->setVisible(selection);
    m_status->setText(m_model.selectionOverrideStatus());
    m_applyAll->setVisible(!selection);
    // Apply-to-all is enabled only when at least one event has a customized look and the group is
    // editable.
    m_applyAll->setEnabled(m_model.customizedEventCount() > 0 && !readOnly);
}

} // namespace norvelin
