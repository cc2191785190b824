#pragma once
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace norvelin {

enum class MenuGroupName { None, Resources, AppName };
enum class MenuItemName { General, Audio, Subtitle, About };

QString rawValue(MenuGroupName value);
QString rawValue(MenuItemName value);
QList<MenuGroupName> allMenuGroupNames();
QList<MenuItemName> allMenuItemNames();
std::optional<MenuItemName> menuItemNameFromRaw(const QString& text);
QString localizedTitle(MenuItemName value);

// One row of the left-hand menu; icon names a symbol the shell draws in the tile.
struct MenuItemType {
    MenuItemName name;
    QString icon;
    QColor backgroundIconColor;
    int position = 0;
    bool operator==(const MenuItemType&) const = default;
};

struct MenuGroupType {
    MenuGroupName name;
    QList<MenuItemType> items;
    int position = 0;
};

struct MenuSelection {
    MenuGroupName group;
    MenuItemType item;
    bool operator==(const MenuSelection&) const = default;
};

// "NoneGeneral", "ResourcesAudio", ...: a group's raw value followed by the item's.
QString pageKey(const MenuSelection& selection);
QString pageKey(const std::optional<MenuSelection>& selection); // empty text when nothing is selected
// Whether the selection is that item of that group; no selection is no page.
bool isPage(const std::optional<MenuSelection>& selection, MenuGroupName group, MenuItemName item);

// The menu shell's state: which columns show and which page is open. The column flags persist;
// the selection does not. Every assignment stores the flag, also when it is unchanged.
class GlobalMenuState : public QObject {
    Q_OBJECT
public:
    static GlobalMenuState& shared();
    static const QList<MenuGroupType>& menuGroups();

    static inline const QString kLeftBarKey = QStringLiteral("GlobalMenuState:isOpenLeftBar");
    static inline const QString kRightBarKey = QStringLiteral("GlobalMenuState:isOpenRightBar");

    bool isOpenLeftBar() const { return m_isOpenLeftBar; }
    void setIsOpenLeftBar(bool value);
    bool isOpenRightBar() const { return m_isOpenRightBar; }
    void setIsOpenRightBar(bool value);

    const std::optional<MenuSelection>& selectedMenuItem() const { return m_selectedMenuItem; }
    void setSelectedMenuItem(const std::optional<MenuSelection>& value);

    // The subtitle editor page: (Resources, the table's Subtitle item).
    void openSubtitleEditorPage();

    // Reads the column flags again from the store, as a fresh instance would; the selection is cleared.
    void reload();

signals:
    void isOpenLeftBarChanged();
    void isOpenRightBarChanged();
    void selectedMenuItemChanged();

private:
    GlobalMenuState();
    bool m_isOpenLeftBar = true;
    bool m_isOpenRightBar = true;
    std::optional<MenuSelection> m_selectedMenuItem;
};

} // namespace norvelin
