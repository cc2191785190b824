/*
 * Holds the style inspector's state over the active subtitle group. A scope, group or selection,
 * decides whether reads come from the group's default look or the selected events' resolved looks,
 * and whether edits go to the group's default style or to per-event overrides, both written
 * through GlobalAppState. Notifications from the state about the selection, group edits and the
 * active group update the scope, mark the cached summary stale, resync the colour drafts and then
 * emit changed. summary() is computed lazily and cached for the counts and for the common font and
 * numeric values. Colour fields keep a typed draft that reaches a look only once it parses as hex.
 */
#include "features/templates/TemplatesInspectorModel.h"

#include "media/SubtitlesService.h"

#include "caption/PercentText.h"
#include "foundation/FontLoader.h"
#include "foundation/Localization.h"
#include "model/CaptionAppearanceOverride.h"
#include "state/GlobalAppState.h"

#include <QFontDatabase>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace norvelin {

namespace {

// Embedded groups make the inspector read-only (isReadOnly).
bool isEmbedded(const SubtitleGroup& group) { return group.origin.kind == SubtitleGroupOrigin::Kind::embedded; }

// A writable reference to one of the four numeric fields; the return after the switch is reached
// only for a value outside the enum.
double& fieldOf(CaptionAppearance& look, TemplatesInspectorModel::NumericField field) {
    using F = TemplatesInspectorModel::NumericField;
    switch (field) {
    case F::fontScale: return look.fontScale;
    case F::maxWidth: return look.maxWidth;
    case F::positionX: return look.positionX;
    case F::positionY: return look.positionY;
    }
    return look.fontScale;
}

// The override counterpart of fieldOf, with the same fallback to fontScale.
CaptionFieldOverride<double>& overrideOf(CaptionAppearanceOverride& o, TemplatesInspectorModel::NumericField field) {
    using F = TemplatesInspectorModel::NumericField;
    switch (field) {
    case F::fontScale: return o.fontScale;
    case F::maxWidth: return o.maxWidth;
    case F::positionX: return o.positionX;
    case F::positionY: return o.positionY;
    }
    return o.fontScale;
}

} // namespace

const CaptionShadow& TemplatesInspectorModel::switchedOnShadow() {
    // Built once on first use and shared; it is the shadow setShadowEnabled(true) applies.
    static const CaptionShadow shadow{CaptionColor::fromHex(QStringLiteral("#000000")), 2.0, 0.0, 1.0};
    return shadow;
}

const CaptionOutline& TemplatesInspectorModel::switchedOnOutline() {
    static const CaptionOutline outline{CaptionColor::fromHex(QStringLiteral("#000000")), 1.0};
    return outline;
}

TemplatesInspectorModel::TemplatesInspectorModel(GlobalAppState& appState, TemplateLister templates, QObject* parent)
    : QObject(parent), m_appState(appState), m_templates(std::move(templates)),
      m_lastSelection(appState.selectedSubtitleEventIds()) {
    if (const auto group = activeGroup()) {
        // The group id and look are remembered so onGroupsChanged can tell a switch of group from
        // an edit of the same one.
        m_lastGroupId = group->id;
        m_lastGroupLook = group->defaultStyle;
    }
    connect(&appState, &GlobalAppState::selectedSubtitleEventIdsChanged, this, &TemplatesInspectorModel::onSelectionChanged);
    connect(&appState, &GlobalAppState::subtitleGroupsEdited, this, [this](const SubtitleGroupsChange& change) {
        // Texts and times are not shown here, nor the events of a group other than the active one.
        using Kind = SubtitleGroupsChange::Kind;
        // Edits of text or timing alone change nothing shown here.
        if (change.kind == Kind::eventContents && !change.lookChanged) return;
        if (change.kind == Kind::eventContents || change.kind == Kind::eventList) {
            const auto group = activeGroup();
            // Event-level changes in another group are ignored; with no active group at all they
            // still pass on.
            if (group && group->id != change.groupId) return;
        }
        onGroupsChanged();
    });
    connect(&appState, &GlobalAppState::activeSubtitleSelectionChanged, this, &TemplatesInspectorModel::onGroupsChanged);
}

QList<SubtitleTemplate> TemplatesInspectorModel::availableTemplates() { return SubtitlesService::availableTemplates(); }

// Forced sync: reopening drops any half-typed colour and shows the displayed look's colours.
void TemplatesInspectorModel::show() {
    syncColorDrafts(true);
    emit changed();
}

void TemplatesInspectorModel::setScope(InspectorScope scope) {
    // Only a real change of scope resyncs, since it changes which look is displayed.
    if (scope == m_scope) return;
    m_scope = scope;
    syncColorDrafts(true);
    emit changed();
}

void TemplatesInspectorModel::onSelectionChanged() {
    const QSet<QUuid>& ids = m_appState.selectedSubtitleEventIds();
    if (ids == m_lastSelection) return; // the store notifies equal values too
    m_lastSelection = ids;
    // The scope follows the selection: empty ids give group scope, any ids give selection scope.
    m_scope = ids.isEmpty() ? InspectorScope::group : InspectorScope::selection;
    syncColorDrafts(true);
    emit changed();
}

void TemplatesInspectorModel::onGroupsChanged() {
    m_summaryStale = true;
    const auto group = activeGroup();
    const std::optional<QUuid> id = group ? std::optional(group->id) : std::nullopt;
    const std::optional<CaptionAppearance> look = group ? std::optional(group->defaultStyle) : std::nullopt;
    // A different group, including going to or from none, forces the drafts from the new look.
    if (id != m_lastGroupId) {
        m_lastGroupId = id;
        m_lastGroupLook = look;
        syncColorDrafts(true);
    } else if (look != m_lastGroupLook) {
        m_lastGroupLook = look;
        // The same group with a new default look refreshes the drafts only in group scope and
        // without overwriting a colour being typed.
        if (m_scope == InspectorScope::group) syncColorDrafts(false);
    }
    emit changed();
}

bool TemplatesInspectorModel::isDraftValid(ColorField field) const {
    return normalizedHexColor(field == ColorField::text ? m_textColorDraft : m_backgroundColorDraft).has_value();
}

std::optional<SubtitleGroup> TemplatesInspectorModel::activeGroup() const { return m_appState.activeSubtitleGroup(); }

bool TemplatesInspectorModel::isReadOnly() const {
    const auto group = activeGroup();
    return group && isEmbedded(*group);
}

// Events come in document order; selected ids not in the active group are skipped.
QList<SubtitleEvent> TemplatesInspectorModel::selectedEvents() const {
    QList<SubtitleEvent> out;
    const auto group = activeGroup();
    if (!group) return out;
    const QSet<QUuid>& ids = m_appState.selectedSubtitleEventIds();
    for (const SubtitleEvent& event : group->document.events)
        if (ids.contains(event.id)) out << event;
    return out;
}

QList<CaptionAppearance> TemplatesInspectorModel::selectedEffectiveAppearances() const {
    QList<CaptionAppearance> out;
    const auto group = activeGroup();
    if (!group) return out;
    for (const SubtitleEvent& event : selectedEvents())
        out << CaptionAppearance::resolved(group->defaultStyle, event.appearanceOverride);
    return out;
}

const TemplatesInspectorModel::Summary& TemplatesInspectorModel::summary() const {
    const auto group = activeGroup();
    static const QList<SubtitleEvent> none;
    const QList<SubtitleEvent>& events = group ? group->document.events : none;
    const std::optional<CaptionAppearance> look = group ? std::optional(group->defaultStyle) : std::nullopt;
    const QSet<QUuid>& ids = m_appState.selectedSubtitleEventIds();
    const std::optional<QUuid> groupId = group ? std::optional(group->id) : std::nullopt;
    // The cache is reused only when not stale and the group id, event count, group look and
    // selection ids all match.
    if (m_summary && !m_summaryStale && m_summary->groupId == groupId && m_summary->eventCount == events.size()
        && m_summary->groupLook == look && m_summary->ids == ids)
        return *m_summary;

    m_summaryStale = false;
    Summary s;
    s.groupId = groupId;
    s.eventCount = events.size();
    s.ids = ids;
    s.groupLook = look;
    // With no group, the summary holds only its keys and default counts.
    if (!group) return m_summary.emplace(std::move(s));
    s.customized = m_appState.looks().customisedEventsInActiveGroup();
    const QList<int>& selected = m_appState.looks().selectedPlacesInActiveGroup();
    s.selectedCount = selected.size();
    // One-based position of the last selected place: places {2, 5} give 6; no selection gives 0.
    s.lastSelectedPosition = selected.isEmpty() ? 0 : selected.last() + 1;

    bool sameFont = true;
    bool sameValue[4] = {true, true, true, true};
    // Most selected events have no override or share one (the one just applied to all of them): the
    // group's look is resolved once, and an override's only when it differs from the previous one.
    std::optional<CaptionAppearance> groupLookResolved;
    const SharedOptional<CaptionAppearanceOverride>* lastOverride = nullptr;
    CaptionAppearance lastOverrideLook;
    constexpr NumericField fields[4] = {NumericField::fontScale, NumericField::maxWidth, NumericField::positionX,
                                        NumericField::positionY};
    CustomisedLookCheck isCustomised;
    // The look the previous selected event was compared with: the same one again changes nothing.
    const CaptionAppearance* lastCompared = nullptr;
    // Example: selected A and B without overrides, then C with one. A sets the first look; B
    // resolves to the same pointer and is skipped; C resolves a new override look and is compared
    // with A's.
    for (const int i : selected) {
        const SubtitleEvent& event = events.at(i);
        // Checked for every selected event, before any skip.
        if (isCustomised(event)) s.anySelectedOverride = true;
        const CaptionAppearance* look = nullptr;
        if (!event.appearanceOverride) {
            if (!groupLookResolved) groupLookResolved = CaptionAppearance::resolved(group->defaultStyle, std::nullopt);
            look = &*groupLookResolved;
        } else {
            if (!lastOverride || !(*lastOverride == event.appearanceOverride)) {
                lastOverrideLook = CaptionAppearance::resolved(group->defaultStyle, event.appearanceOverride);
                lastOverride = &event.appearanceOverride;
                lastCompared = nullptr; // the same place, another look
            }
            look = &lastOverrideLook;
        }
        // The same resolved look as the previous event cannot change any common value.
        if (look == lastCompared) continue;
        lastCompared = look;
        const CaptionAppearance& lastLook = *look;
        // The first distinct look is the reference each later look is compared with.
        if (!s.firstSelectedLook) {
            s.firstSelectedLook = lastLook;
            continue;
        }
        // A field that differs once stays mixed for the rest of the loop.
        if (sameFont && lastLook.fontFamily != s.firstSelectedLook->fontFamily) sameFont = false;
        for (int f = 0; f < 4; ++f)
            if (sameValue[f] && valueOf(lastLook, fields[f]) != valueOf(*s.firstSelectedLook, fields[f])) sameValue[f] = false;
    }
    // Mixed fields keep an empty value; with no selected event every common value stays empty.
    if (s.firstSelectedLook) {
        if (sameFont) s.commonFont = s.firstSelectedLook->fontFamily;
        for (int f = 0; f < 4; ++f)
            if (sameValue[f]) s.commonValues[f] = valueOf(*s.firstSelectedLook, fields[f]);
    }
    return m_summary.emplace(std::move(s));
}

CaptionAppearance TemplatesInspectorModel::displayedAppearance() const {
    // Selection scope shows the first selected event's resolved look; without one it falls back to
    // the group default, and with no group to the default appearance.
    if (m_scope == InspectorScope::selection) {
        if (const auto& first = summary().firstSelectedLook) return *first;
    }
    if (const auto group = activeGroup()) return group->defaultStyle;
    return CaptionAppearance::defaultAppearance();
}

int TemplatesInspectorModel::customizedEventCount() const { return summary().customized; }

int TemplatesInspectorModel::eventCount() const {
    const auto group = activeGroup();
    return group ? int(group->document.events.size()) : 0;
}

QString TemplatesInspectorModel::headerTitle() const {
    const auto group = activeGroup();
    if (!group) return localized(QStringLiteral("Estilo de legendas"));
    if (m_scope == InspectorScope::selection) {
        const Summary& s = summary();
        // One selected event is named by its position, several by their count.
        if (s.selectedCount == 1) return localizedFormat(QStringLiteral("Legenda %lld"), {s.lastSelectedPosition});
        return localizedFormat(QStringLiteral("%lld legendas"), {s.selectedCount});
    }
    return localizedFormat(QStringLiteral("Grupo \u201C%@\u201D"), {group->name});
}

QString TemplatesInspectorModel::customizedCountText() const {
    return localizedFormat(QStringLiteral("%lld de %lld personalizadas"),
                           {qint64(customizedEventCount()), qint64(eventCount())});
}

QString TemplatesInspectorModel::selectionOverrideStatus() const {
    return localized(summary().anySelectedOverride ? QStringLiteral("Personalizado") : QStringLiteral("Herdado do grupo"));
}

std::optional<QString> TemplatesInspectorModel::commonFontFamily() const {
    // Empty in selection scope when the fonts differ or nothing is selected.
    if (m_scope == InspectorScope::selection) return summary().commonFont;
    const auto group = activeGroup();
    if (!group) return std::nullopt;
    return group->defaultStyle.fontFamily;
}

std::optional<double> TemplatesInspectorModel::commonValue(NumericField field) const {
    if (m_scope == InspectorScope::selection) return summary().commonValues[int(field)];
    const auto group = activeGroup();
    if (!group) return std::nullopt;
    return valueOf(group->defaultStyle, field);
}

QString TemplatesInspectorModel::fontFieldText() const {
    // When fonts are mixed the field still shows the displayed look's family, and the placeholder
    // becomes "Misto".
    return commonFontFamily().value_or(displayedAppearance().fontFamily);
}

QString TemplatesInspectorModel::fontFieldPlaceholder() const {
    return localized(commonFontFamily() ? QStringLiteral("Fonte") : QStringLiteral("Misto"));
}

QString TemplatesInspectorModel::valueText(NumericField field) const {
    const auto value = commonValue(field);
    if (!value) return localized(QStringLiteral("Misto"));
    // The font scale is shown times 1000 without decimals: 0.045 reads as 45; the other fields
    // read as percentages.
    if (field == NumericField::fontScale) return QLocale().toString(*value * 1000.0, 'f', 0);
    return percentText(*value, QLocale());
}

double TemplatesInspectorModel::valueOf(const CaptionAppearance& look, NumericField field) {
    switch (field) {
    case NumericField::fontScale: return look.fontScale;
    case NumericField::maxWidth: return look.maxWidth;
    case NumericField::positionX: return look.positionX;
    case NumericField::positionY: return look.positionY;
    }
    return look.fontScale;
}

std::pair<double, double> TemplatesInspectorModel::bounds(NumericField field) {
    switch (field) {
    // Ranges setClampedValue enforces before a value reaches a look.
    case NumericField::fontScale: return {0.005, 0.12};
    case NumericField::maxWidth: return {0.1, 1.0};
    case NumericField::positionX:
    case NumericField::positionY: return {0.0, 1.0};
    }
    return {0.0, 1.0};
}

bool TemplatesInspectorModel::isTemplateSelected(const SubtitleTemplate& t) const {
    // Matched by font family alone, ignoring case, so every template sharing the displayed family
    // counts as selected.
    return t.appearance.fontFamily.compare(displayedAppearance().fontFamily, Qt::CaseInsensitive) == 0;
}

// --- edits

void TemplatesInspectorModel::editGroupLook(const std::function<void(CaptionAppearance&)>& change) {
    const auto group = activeGroup();
    if (!group) return;
    // Copies the default look, changes it and writes the whole look back; with no active group
    // nothing happens.
    CaptionAppearance look = group->defaultStyle;
    change(look);
    m_appState.setActiveGroupDefaultStyle(look);
}

void TemplatesInspectorModel::editOverrides(const std::function<void(CaptionAppearanceOverride&)>& change) {
    // The state applies the change to the override of each selected event.
    m_appState.setSelectedEventsOverride(change);
}

void TemplatesInspectorModel::applyFontFamily(const QString& family) {
    if (m_scope == InspectorScope::selection)
        editOverrides([&](CaptionAppearanceOverride& o) { o.fontFamily = CaptionFieldOverride<QString>::set(family); });
    else editGroupLook([&](CaptionAppearance& look) { look.fontFamily = family; });
}

void TemplatesInspectorModel::applyTextColor(const QString& normalizedHex) {
    const CaptionColor color = CaptionColor::fromHex(normalizedHex);
    if (m_scope == InspectorScope::selection)
        editOverrides([&](CaptionAppearanceOverride& o) { o.textColor = CaptionFieldOverride<CaptionColor>::set(color); });
    else editGroupLook([&](CaptionAppearance& look) { look.textColor = color; });
}

void TemplatesInspectorModel::applyBackgroundColor(const CaptionColor& color) {
    if (m_scope == InspectorScope::selection)
        editOverrides([&](CaptionAppearanceOverride& o) { o.backgroundColor = CaptionFieldOverride<CaptionColor>::set(color); });
    else editGroupLook([&](CaptionAppearance& look) { look.backgroundColor = color; });
}

void TemplatesInspectorModel::applyShadow(const std::optional<CaptionShadow>& shadow) {
    if (m_scope == InspectorScope::selection)
        editOverrides([&](CaptionAppearanceOverride& o) {
            // In selection scope, switching off stores remove(), an explicit no-shadow override,
            // which differs from inheriting the group's shadow.
            o.shadow = shadow ? CaptionFieldOverride<CaptionShadow>::set(*shadow) : CaptionFieldOverride<CaptionShadow>::remove();
        });
    else editGroupLook([&](CaptionAppearance& look) { look.shadow = shadow; });
}

void TemplatesInspectorModel::applyOutline(const std::optional<CaptionOutline>& outline) {
    if (m_scope == InspectorScope::selection)
        editOverrides([&](CaptionAppearanceOverride& o) {
            o.outline = outline ? CaptionFieldOverride<CaptionOutline>::set(*outline)
                                : CaptionFieldOverride<CaptionOutline>::remove();
        });
    else editGroupLook([&](CaptionAppearance& look) { look.outline = outline; });
}

void TemplatesInspectorModel::applyAlignment(CaptionAlignment alignment) {
    if (m_scope == InspectorScope::selection)
        editOverrides([&](CaptionAppearanceOverride& o) { o.alignment = CaptionFieldOverride<CaptionAlignment>::set(alignment); });
    else editGroupLook([&](CaptionAppearance& look) { look.alignment = alignment; });
}

void TemplatesInspectorModel::applyNumericField(NumericField field, double value) {
    // Nothing is written without an active group, in either scope.
    if (!activeGroup()) return;
    if (m_scope == InspectorScope::selection)
        editOverrides([&](CaptionAppearanceOverride& o) { overrideOf(o, field) = CaptionFieldOverride<double>::set(value); });
    else editGroupLook([&](CaptionAppearance& look) { fieldOf(look, field) = value; });
}

void TemplatesInspectorModel::setClampedValue(double value, NumericField field) {
    if (!std::isfinite(value)) return; // never let a non-number reach a look
    const auto [lower, upper] = bounds(field);
    // Example: maxWidth 1.4 becomes 1.0 and fontScale 0.001 becomes 0.005.
    applyNumericField(field, std::min(upper, std::max(lower, value)));
}

void TemplatesInspectorModel::setBackgroundEnabled(bool enabled) {
    m_isBackgroundEnabled = enabled;
    // Off writes the "none" colour; on restores the draft when it is valid, else the default
    // background colour, and stores that in the draft.
    if (!enabled) {
        applyBackgroundColor(CaptionColor::none());
    } else {
        m_backgroundColorDraft = normalizedHexColor(m_backgroundColorDraft).value_or(kDefaultBackgroundColor);
        applyBackgroundColor(CaptionColor::fromHex(m_backgroundColorDraft));
    }
    emit changed();
}

void TemplatesInspectorModel::setShadowEnabled(bool enabled) {
    applyShadow(enabled ? std::optional(switchedOnShadow()) : std::nullopt);
}

void TemplatesInspectorModel::setOutlineEnabled(bool enabled) {
    applyOutline(enabled ? std::optional(switchedOnOutline()) : std::nullopt);
}

std::optional<QString> TemplatesInspectorModel::normalizedHexColor(const QString& text) {
    // Example: " #ff8800 " gives "#FF8800"; a three-digit "abc" gives nothing; eight digits are
    // accepted too.
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('#'))) t.remove(0, 1);
    if (t.size() != 6 && t.size() != 8) return std::nullopt;
    for (const QChar c : t)
        if (!QStringLiteral("0123456789abcdefABCDEF").contains(c)) return std::nullopt;
    return QLatin1Char('#') + t.toUpper();
}

void TemplatesInspectorModel::commitTextColorDraft(const QString& typed) {
    const auto normalized = normalizedHexColor(typed);
    // Text that does not parse leaves both the draft and the look unchanged.
    if (!normalized) return;
    m_textColorDraft = *normalized;
    applyTextColor(*normalized);
}

void TemplatesInspectorModel::commitBackgroundColorDraft(const QString& typed) {
    const auto normalized = normalizedHexColor(typed);
    if (!normalized) return;
    m_backgroundColorDraft = *normalized;
    // Committing a background colour also turns the background on.
    m_isBackgroundEnabled = true;
    applyBackgroundColor(CaptionColor::fromHex(*normalized));
}

void TemplatesInspectorModel::inheritFontFamily() {
    // Inheriting applies only to overrides, so group scope does nothing.
    if (m_scope != InspectorScope::selection) return;
    editOverrides([](CaptionAppearanceOverride& o) { o.fontFamily = CaptionFieldOverride<QString>::inherit(); });
}

void TemplatesInspectorModel::inheritTextColor() {
    if (m_scope != InspectorScope::selection) return;
    editOverrides([](CaptionAppearanceOverride& o) { o.textColor = CaptionFieldOverride<CaptionColor>::inherit(); });
}

void TemplatesInspectorModel::inheritBackgroundColor() {
    if (m_scope == InspectorScope::selection)
        editOverrides([](CaptionAppearanceOverride& o) { o.backgroundColor = CaptionFieldOverride<CaptionColor>::inherit(); });
    // Cleared in either scope; inheritColorField then forces a sync that sets it again from the
    // displayed look.
    m_isBackgroundEnabled = false;
}

// Each keystroke stores the raw text and marks the field as being edited, so unforced syncs keep
// it; once the text parses it is applied at once and the draft becomes the normalized form.
void TemplatesInspectorModel::draftChanged(ColorField field, const QString& text) {
    if (field == ColorField::text) {
        m_textColorDraft = text;
        m_isEditingTextColor = true;
        commitTextColorDraft(text);
    } else {
        m_backgroundColorDraft = text;
        m_isEditingBackgroundColor = true;
        commitBackgroundColorDraft(text);
    }
    emit changed();
}

// Commits once more, ends the editing and resyncs: a draft that never parsed is replaced by the
// look's colour.
void TemplatesInspectorModel::draftSubmitted(ColorField field) {
    if (field == ColorField::text) {
        commitTextColorDraft(m_textColorDraft);
        m_isEditingTextColor = false;
    } else {
        commitBackgroundColorDraft(m_backgroundColorDraft);
        m_isEditingBackgroundColor = false;
    }
    syncColorDrafts(false);
    emit changed();
}

void TemplatesInspectorModel::inheritColorField(ColorField field) {
    if (field == ColorField::text) {
        m_isEditingTextColor = false;
        inheritTextColor();
    } else {
        m_isEditingBackgroundColor = false;
        inheritBackgroundColor();
    }
    // Forced, so the field shows the inherited colour at once.
    syncColorDrafts(true);
    emit changed();
}

void TemplatesInspectorModel::revertSelection() { m_appState.revertSelectedEventStyles(); }

void TemplatesInspectorModel::applyGroupStyleToAll() { m_appState.clearEventStyleOverrides(); }

void TemplatesInspectorModel::syncColorDrafts(bool force) {
    // Forcing ends any editing, so both drafts are taken from the look.
    if (force) {
        m_isEditingTextColor = false;
        m_isEditingBackgroundColor = false;
    }
    const CaptionAppearance look = displayedAppearance();
    // A look with no text colour hex shows the default text colour.
    if (force || !m_isEditingTextColor) m_textColorDraft = look.textColor.hex.value_or(kDefaultTextColor);
    // A background colour being typed keeps its draft and its enabled flag.
    if (!force && m_isEditingBackgroundColor) return;
    m_isBackgroundEnabled = !look.backgroundColor.isNone();
    m_backgroundColorDraft = look.backgroundColor.hex.value_or(kDefaultBackgroundColor);
}

} // namespace norvelin
