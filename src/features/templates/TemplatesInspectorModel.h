#pragma once
#include "model/SubtitleGroup.h"
#include "model/SubtitleTemplate.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

namespace norvelin {

class GlobalAppState;

// The caption style inspector without widgets: what it edits (the active group's look or the selected
// events' overrides), the look it shows, the colour drafts and how they follow the store, and every edit
// as one call of the store. Only the user's own edits reach the store: writing the drafts never does.
class TemplatesInspectorModel : public QObject {
    Q_OBJECT
public:
    enum class InspectorScope { group, selection };
    enum class NumericField { fontScale, maxWidth, positionX, positionY };
    enum class ColorField { text, background };
    using TemplateLister = std::function<QList<SubtitleTemplate>()>;

    static inline const QString kDefaultTextColor = QStringLiteral("#FFFFFF");
    static inline const QString kDefaultBackgroundColor = QStringLiteral("#000000");
    static const CaptionShadow& switchedOnShadow();
    static const CaptionOutline& switchedOnOutline();

    explicit TemplatesInspectorModel(GlobalAppState& appState, TemplateLister templates = &availableTemplates,
                                     QObject* parent = nullptr);

    // The built-in templates whose font this machine can draw (shipped files or their look-alikes).
    static QList<SubtitleTemplate> availableTemplates();

    // The inspector came on screen: the drafts follow the shown look.
    void show();

    InspectorScope scope() const { return m_scope; }
    void setScope(InspectorScope scope); // the scope picker

    const QString& textColorDraft() const { return m_textColorDraft; }
    const QString& backgroundColorDraft() const { return m_backgroundColorDraft; }
    bool isBackgroundEnabled() const { return m_isBackgroundEnabled; }
    bool isEditingTextColor() const { return m_isEditingTextColor; }
    bool isEditingBackgroundColor() const { return m_isEditingBackgroundColor; }
    // Whether a draft holds a colour; a field that does not is shown as invalid.
    bool isDraftValid(ColorField field) const;

    // Derived values.
    std::optional<SubtitleGroup> activeGroup() const;
    bool isReadOnly() const; // an embedded group
    QList<SubtitleEvent> selectedEvents() const;
    QList<CaptionAppearance> selectedEffectiveAppearances() const;
    CaptionAppearance displayedAppearance() const;
    int customizedEventCount() const;
    int eventCount() const;
    bool showsScopePicker() const { return summary().selectedCount > 0; }
    QString headerTitle() const;
    QString customizedCountText() const;
    QString selectionOverrideStatus() const;

    // Field values: the value shared by the scope, or none ("Misto").
    std::optional<QString> commonFontFamily() const;
    std::optional<double> commonValue(NumericField field) const;
    // The font field's text and placeholder.
    QString fontFieldText() const;
    QString fontFieldPlaceholder() const;
    // "30" for a size of 0.03, "85%" for a width of 0.85; "Misto" without a common value.
    QString valueText(NumericField field) const;
    static double valueOf(const CaptionAppearance& look, NumericField field);
    static std::pair<double, double> bounds(NumericField field);

    // Template grid.
    QList<SubtitleTemplate> templates() const { return m_templates ? m_templates() : QList<SubtitleTemplate>{}; }
    bool isTemplateSelected(const SubtitleTemplate& t) const;

    // Edits, each at most one store call, routed by the scope.
    void applyFontFamily(const QString& family);
    void applyTextColor(const QString& normalizedHex);
    void applyBackgroundColor(const CaptionColor& color);
    void applyShadow(const std::optional<CaptionShadow>& shadow);
    void applyOutline(const std::optional<CaptionOutline>& outline);
    void applyAlignment(CaptionAlignment alignment);
    void applyNumericField(NumericField field, double value);
    // Clamps into the field's range first; a value that is not a number changes nothing.
    void setClampedValue(double value, NumericField field);
    void setBackgroundEnabled(bool enabled);
    void setShadowEnabled(bool enabled);
    void setOutlineEnabled(bool enabled);
    void commitTextColorDraft(const QString& typed);
    void commitBackgroundColorDraft(const QString& typed);
    // "#" and 6 or 8 upper-case hex digits, or none.
    static std::optional<QString> normalizedHexColor(const QString& text);
    void inheritFontFamily();
    void inheritBackgroundColor();

    // The colour fields' handlers: the user typed, pressed Return, or pressed "Herdar do grupo".
    void draftChanged(ColorField field, const QString& text);
    void draftSubmitted(ColorField field);
    void inheritColorField(ColorField field);

    // Group actions.
    void revertSelection();        // "Limpar todas as substituições"
    void applyGroupStyleToAll();   // the confirmed "Aplicar"

    void syncColorDrafts(bool force);

signals:
    // The store or the inspector's own state changed: read everything again.
    void changed();

private:
    // What the inspector shows of the active group and its selection, worked out in one pass over the
    // events and kept until the events' looks or number, the selection or the group's look change: the
    // view reads it many times per refresh, and a long group has tens of thousands of events. It keeps
    // no copy of the events: the store then changes them in place.
    struct Summary {
        std::optional<QUuid> groupId;
        qsizetype eventCount = 0;
        QSet<QUuid> ids;
        std::optional<CaptionAppearance> groupLook;
        qint64 selectedCount = 0;
        qint64 lastSelectedPosition = 0; // one-based
        bool anySelectedOverride = false;
        int customized = 0;
        std::optional<CaptionAppearance> firstSelectedLook;
        // The value every selected event shares, or none ("Misto").
        std::optional<QString> commonFont;
        std::optional<double> commonValues[4];
    };
    const Summary& summary() const;

    void onSelectionChanged();
    void onGroupsChanged();
    void editGroupLook(const std::function<void(CaptionAppearance&)>& change);
    void editOverrides(const std::function<void(CaptionAppearanceOverride&)>& change);
    void inheritTextColor();

    GlobalAppState& m_appState;
    TemplateLister m_templates;
    InspectorScope m_scope = InspectorScope::group;
    QString m_textColorDraft = kDefaultTextColor;
    QString m_backgroundColorDraft = kDefaultBackgroundColor;
    bool m_isBackgroundEnabled = false;
    bool m_isEditingTextColor = false;
    bool m_isEditingBackgroundColor = false;
    QSet<QUuid> m_lastSelection;
    std::optional<QUuid> m_lastGroupId;
    std::optional<CaptionAppearance> m_lastGroupLook;
    mutable std::optional<Summary> m_summary;
    // The store told of a change the summary may not hold.
    mutable bool m_summaryStale = false;
};

} // namespace norvelin
