/*
 * Declares the caption style inspector widget. It owns its TemplatesInspectorModel by value and
 * holds the shell's Dialogs by reference. It keeps a plain pointer to each child widget it
 * creates, and the public accessors return those pointers unchanged for tests. build, buildFields,
 * colorRow and sliderRow are private construction helpers. rebuildCards, refresh and
 * confirmApplyAll are private too, so only the view's own code can call them.
 */
#pragma once
#include "features/templates/TemplatesInspectorModel.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace norvelin {

class AppButton;
class Dialogs;
class EmptyStateView;
class GlassSurface;
class TemplatePreviewBoxView;

// The caption style inspector in the right column: scope, template grid, field editors and the group
// actions, over its inspector model. Widgets are set from the model; only the user's own input edits.
class TemplatesView : public QWidget {
    Q_OBJECT
public:
    // Questions go through the shell's dialogs, as every other alert does.
    TemplatesView(GlobalAppState& appState, TemplatesInspectorModel::TemplateLister templates, Dialogs& dialogs,
                  QWidget* parent = nullptr);

    // Returns the model that is a member of the view, so the reference is good only while the view
    // exists.
    TemplatesInspectorModel& model() { return m_model; }

    // The parts, for tests.
    GlassSurface* panel() const { return m_panel; }
    EmptyStateView* emptyState() const { return m_empty; }
    QWidget* editor() const { return m_editor; }
    QLabel* readOnlyNotice() const { return m_notice; }
    QWidget* scopePicker() const { return m_scopeRow; }
    QPushButton* groupScopeButton() const { return m_groupScope; }
    QPushButton* selectionScopeButton() const { return m_selectionScope; }
    QLabel* countLabel() const { return m_count; }
    QWidget* grid() const { return m_grid; }
    QList<TemplatePreviewBoxView*> cards() const { return m_cards; }
    QWidget* fields() const { return m_fields; }
    QLineEdit* fontField() const { return m_fontField; }
    QLineEdit* textColorField() const { return m_textColorField; }
    QLineEdit* backgroundColorField() const { return m_backgroundColorField; }
    QWidget* backgroundColorRow() const { return m_backgroundRow; }
    QToolButton* inheritButton(int row) const; // 0: font, 1: text colour, 2: background colour
    QCheckBox* backgroundSwitch() const { return m_backgroundSwitch; }
    QCheckBox* shadowSwitch() const { return m_shadowSwitch; }
    QCheckBox* outlineSwitch() const { return m_outlineSwitch; }
    QComboBox* alignmentChoice() const { return m_alignment; }
    // The slider and its value label for a numeric field are kept in the four-slot arrays declared
    // below.
    QSlider* slider(TemplatesInspectorModel::NumericField field) const;
    QLabel* sliderValue(TemplatesInspectorModel::NumericField field) const;
    QWidget* selectionRow() const { return m_selectionRow; }
    QLabel* selectionStatus() const { return m_status; }
    QPushButton* revertButton() const { return m_revert; }
    AppButton* applyAllButton() const { return m_applyAll; }

private:
    void build();
    QWidget* buildFields();
    // Builds one colour row and passes its line edit and inherit button back through the reference
    // parameters, so the caller chooses the members they are stored in.
    QWidget* colorRow(const QString& title, TemplatesInspectorModel::ColorField field, QLineEdit*& edit, QToolButton*& inherit);
    QWidget* sliderRow(const QString& title, TemplatesInspectorModel::NumericField field);
    void rebuildCards();
    void refresh();
    void confirmApplyAll();

    // Constructed from the app state and the template lister given to the constructor, and
    // destroyed with the view.
    TemplatesInspectorModel m_model;
    // Held by reference, not owned, so the Dialogs object has to outlive this view.
    Dialogs& m_dialogs;
    // Every child pointer starts null and the accessors return it as it is, so before construction
    // fills them a test reads null.
    GlassSurface* m_panel = nullptr;
    EmptyStateView* m_empty = nullptr;
    QWidget* m_editor = nullptr;
    QLabel* m_notice = nullptr;
    QWidget* m_scopeRow = nullptr;
    QPushButton* m_groupScope = nullptr;
    QPushButton* m_selectionScope = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    // The cards and their ids are kept as two separate lists.
    QList<TemplatePreviewBoxView*> m_cards;
    QStringList m_cardIds;
    QWidget* m_fields = nullptr;
    QLineEdit* m_fontField = nullptr;
    QLineEdit* m_textColorField = nullptr;
    QLineEdit* m_backgroundColorField = nullptr;
    QWidget* m_backgroundRow = nullptr;
    // Three slots, in the order given for inheritButton: font, text colour, background colour.
    QToolButton* m_inherit[3] = {nullptr, nullptr, nullptr};
    QCheckBox* m_backgroundSwitch = nullptr;
    QCheckBox* m_shadowSwitch = nullptr;
    QCheckBox* m_outlineSwitch = nullptr;
    QComboBox* m_alignment = nullptr;
    // Four slots each for the sliders and their value labels, and both arrays start all null.
    QSlider* m_sliders[4] = {nullptr, nullptr, nullptr, nullptr};
    QLabel* m_sliderValues[4] = {nullptr, nullptr, nullptr, nullptr};
    QWidget* m_selectionRow = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_revert = nullptr;
    AppButton* m_applyAll = nullptr;
};

} // namespace norvelin
