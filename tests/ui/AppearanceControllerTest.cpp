#include "foundation/Theme.h"
#include "ui/AppearanceController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>

using namespace norvelin;

TEST(AppearanceController, ApplySetsFusionWithTheThemePalette) {
    const QPalette platform = AppearanceController::platformPalette();
    for (const Appearance a : {Appearance::dark, Appearance::light}) {
        AppearanceController::apply(a);
        EXPECT_EQ(AppTheme::appearance(), a);
        EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppTheme::windowBackdrop().resolved(a));
    }
    // The platform's own palette is kept for working out "system", not the one the theme put in its place.
    EXPECT_EQ(AppearanceController::platformPalette().color(QPalette::Window), platform.color(QPalette::Window));
}

TEST(AppearanceController, SystemFallsBackToThePlatformPalette) {
    // Tests run without a session bus, so there is no portal to ask.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "a session bus is present";
    EXPECT_FALSE(AppearanceController::portalColorScheme().has_value());
    EXPECT_EQ(AppearanceController::systemAppearance(),
              AppTheme::appearanceFromPalette(AppearanceController::platformPalette()));
}
