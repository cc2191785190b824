/*
 * Gives the menu enums their raw and localized texts, holds the fixed menu table, and keeps the
 * process-wide menu state. The raw texts are the stable form: they build page keys and are matched
 * back by menuItemNameFromRaw. The column flags are read from QSettings at construction and on
 * reload, and each setter emits its signal before storing the flag. The selection lives only in
 * memory.
 */
#include "app/GlobalMenuState.h"

#include "foundation/Localization.h"
#include "foundation/Utils.h"

#include <QSettings>

namespace norvelin {

QString rawValue(MenuGroupName value) {
    switch (value) {
    case MenuGroupName::None: return QStringLiteral("None");
    case MenuGroupName::Resources: return QStringLiteral("Resources");
    case MenuGroupName::AppName: return QStringLiteral("AppName");
    }
    // Reached only for a value outside the enumerators, such as one cast from an int; the empty
    // text matches no raw value.
    return {};
}

QString rawValue(MenuItemName value) {
    switch (value) {
    case MenuItemName::General: return QStringLiteral("General");
    case MenuItemName::Audio: return QStringLiteral("Audio");
    case MenuItemName::Subtitle: return QStringLiteral("Subtitle");
    case MenuItemName::About: return QStringLiteral("About");
    }
    return {};
}

QList<MenuGroupName> allMenuGroupNames() { return {MenuGroupName::None, MenuGroupName::Resources, MenuGroupName::AppName}; }

QList<MenuItemName> allMenuItemNames() {
    return {MenuItemName::General, MenuItemName::Audio, MenuItemName::Subtitle, MenuItemName::About};
}

// The text must equal a raw value exactly, so "general" gives nullopt.
std::optional<MenuItemName> menuItemNameFromRaw(const QString& text) {
    for (auto name : allMenuItemNames())
        if (rawValue(name) == text) return name;
    return std::nullopt;
}

QString localizedTitle(MenuItemName value) {
    switch (value) {
    case MenuItemName::General: return localized(QStringLiteral("menu.item.general"));
    case MenuItemName::Audio: return localized(QStringLiteral("menu.item.audio"));
    case MenuItemName::Subtitle: return localized(QStringLiteral("menu.item.subtitles"));
    case MenuItemName::About: return localized(QStringLiteral("menu.item.about"));
    }
    return {};
}

// For example, (Resources, Audio) gives "ResourcesAudio"; only the item's name counts, not its
// icon, colour or position.
QString pageKey(const MenuSelection& selection) { return rawValue(selection.group) + rawValue(selection.item.name); }

QString pageKey(const std::optional<MenuSelection>& selection) { return selection ? pageKey(*selection) : QString(); }

bool isPage(const std::optional<MenuSelection>& selection, MenuGroupName group, MenuItemName item) {
    return selection && selection->group == group && selection->item.name == item;
}

const QList<MenuGroupType>& GlobalMenuState::menuGroups() {
    // Subtitle must stay the second item of the second group, because openSubtitleEditorPage picks
    // it by index.
    static const QList<MenuGroupType> groups = {
        {MenuGroupName::None, {{MenuItemName::General, QStringLiteral("gearshape.fill"), QColor(0x8b, 0x8c, 0x89), 0}}, 0},
        {MenuGroupName::Resources,
         {{MenuItemName::Audio, QStringLiteral("waveform"), QColor(0x1f, 0x7a, 0x8c), 0},
          {MenuItemName::Subtitle, QStringLiteral("textformat"), QColor(0xfc, 0xa3, 0x11), 1}},
         1},
        {MenuGroupName::AppName, {{MenuItemName::About, QStringLiteral("info.circle.fill"), QColor(0x8b, 0x8c, 0x89), 1}}, 2},
    };
    return groups;
}

GlobalMenuState& GlobalMenuState::shared() {
    static GlobalMenuState* state = new GlobalMenuState; // kept for the life of the process
    return *state;
}

GlobalMenuState::GlobalMenuState() { reload(); }

void GlobalMenuState::reload() {
    const QSettings settings;
    // Clearing the selection makes a reload match a fresh instance, which never restores an open
    // page.
    m_selectedMenuItem.reset();
    m_isOpenLeftBar = Utils::storedFlag(settings, kLeftBarKey);
    m_isOpenRightBar = Utils::storedFlag(settings, kRightBarKey);
}

void GlobalMenuState::setIsOpenLeftBar(bool value) {
    m_isOpenLeftBar = value;
    emit isOpenLeftBarChanged();
    // The signal goes out before the write, so a slot that reads QSettings at once still sees the
    // old flag, while the getter already gives the new one.
    QSettings().setValue(kLeftBarKey, m_isOpenLeftBar);
}

void GlobalMenuState::setIsOpenRightBar(bool value) {
    m_isOpenRightBar = value;
    emit isOpenRightBarChanged();
    QSettings().setValue(kRightBarKey, m_isOpenRightBar);
}

void GlobalMenuState::setSelectedMenuItem(const std::optional<MenuSelection>& value) {
    m_selectedMenuItem = value;
    // Emits even when the selection is unchanged, so slots must tolerate repeats.
    emit selectedMenuItemChanged();
}

void GlobalMenuState::openSubtitleEditorPage() {
    // at(1).items.at(1) picks by position in the table, so reordering menuGroups changes which
    // page this opens.
    setSelectedMenuItem(MenuSelection{MenuGroupName::Resources, menuGroups().at(1).items.at(1)});
}

} // namespace norvelin
