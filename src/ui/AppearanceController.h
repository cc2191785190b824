#pragma once
#include "foundation/Theme.h"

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
    // The palette the platform theme gave the application, captured before the theme replaces it.
    static QPalette platformPalette();

    // Fusion style with the theme's palette; every widget repaints in the new colours.
    static void apply(Appearance appearance);
};

} // namespace norvelin
