#pragma once
#include "foundation/Theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>

#include <optional>

namespace norvelin {

// Applies the theme to the application and works out what "system" appearance means on this desktop.
class AppearanceController {
public:
    // The desktop's colour scheme: the freedesktop settings portal when it answers with a preference,
    // else the lightness of the palette the platform gave the application at start.
    static Appearance systemAppearance();
    // The portal's answer alone: dark, light, or nothing (no portal, no preference).
    static std::optional<Appearance> portalColorScheme();
    // The portal's colour-scheme value (0 none, 1 dark, 2 light) read as an appearance.
    static std::optional<Appearance> appearanceFromColorScheme(const QVariant& value);
    // Whether a session bus is configured. Without one, asking for it would make libdbus start
    // dbus-launch, which must never happen at start-up.
    static bool hasSessionBus();
    // The palette the platform theme gave the application, captured before the theme replaces it.
    static QPalette platformPalette();

    // Fusion style with the theme's palette; every widget repaints in the new colours.
    static void apply(Appearance appearance);
};

// Follows the desktop's colour scheme while the app runs: the settings portal's SettingChanged signal.
class SystemAppearanceWatcher : public QObject {
    Q_OBJECT
public:
    // On the session bus when one is configured; a test hands in a bus of its own.
    explicit SystemAppearanceWatcher(QObject* parent = nullptr);
    SystemAppearanceWatcher(const QDBusConnection& bus, QObject* parent = nullptr);

signals:
    // The desktop's scheme changed; nothing when it has no preference.
    void colorSchemeChanged(std::optional<norvelin::Appearance> appearance);

private:
    void listen(const QDBusConnection& bus);

private slots:
    void onSettingChanged(const QDBusMessage& message);
};

} // namespace norvelin
