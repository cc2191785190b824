#include "foundation/Theme.h"
#include "ui/AppearanceController.h"

#include <gtest/gtest.h>

#include "WaitFor.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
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

// The desktop's colour scheme is followed while the app runs: the portal's SettingChanged signal on a
// private session bus reaches the watcher.
TEST(SystemAppearanceWatcher, FollowsThePortalsColorSchemeSignal) {
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address")});
    // A missing daemon fails at once; one slow to start is waited for.
    if (!daemon.waitForStarted(norvelin::test::kPatientMs) && daemon.error() == QProcess::FailedToStart)
        GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_EQ(daemon.state(), QProcess::Running) << "dbus-daemon did not start: " << daemon.errorString().toStdString();
    ASSERT_TRUE(daemon.canReadLine() || daemon.waitForReadyRead(norvelin::test::kPatientMs))
        << "dbus-daemon never said its address";
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        QDBusConnection listening = QDBusConnection::connectToBus(address, QStringLiteral("watcher"));
        QDBusConnection sending = QDBusConnection::connectToBus(address, QStringLiteral("portal"));
        ASSERT_TRUE(listening.isConnected());
        SystemAppearanceWatcher watcher(listening);
        QList<std::optional<Appearance>> seen;
        QObject::connect(&watcher, &SystemAppearanceWatcher::colorSchemeChanged,
                         [&](std::optional<Appearance> a) { seen << a; });
        // A blocking call on the same connection: the bus has taken the watcher's match rule by then.
        listening.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
        auto send = [&](const QString& group, const QString& key, uint value) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                             QStringLiteral("org.freedesktop.portal.Settings"),
                                                             QStringLiteral("SettingChanged"));
            signal << group << key << QVariant::fromValue(QDBusVariant(value));
            sending.send(signal);
        };
        send(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
        send(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 2); // not ours
        send(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
        EXPECT_TRUE(norvelin::test::waitFor([&] { return seen.size() >= 2; }));
        ASSERT_EQ(seen.size(), 2);
        EXPECT_EQ(seen[0], Appearance::dark);
        EXPECT_EQ(seen[1], Appearance::light);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    daemon.kill();
    daemon.waitForFinished();
}
