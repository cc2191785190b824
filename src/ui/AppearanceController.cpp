/*
 * Works out whether the desktop prefers a light or dark scheme, and applies a chosen appearance to
 * the running application. systemAppearance first asks the freedesktop settings portal over the
 * session bus through portalColorScheme. When that gives nothing, it hands the palette kept by
 * capturedPalette to AppTheme::appearanceFromPalette. apply takes that snapshot before it installs
 * the theme's palette, so the fallback keeps seeing the platform's colours.
 * SystemAppearanceWatcher subscribes to the portal's SettingChanged signal and decodes the value
 * with the same appearanceFromColorScheme used by the one-shot read.
 */
#include "ui/AppearanceController.h"

#include "foundation/SessionBus.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace norvelin {

namespace {

// The function-local static is set only on the first call, from whatever application palette is
// current then. Later calls return that same copy even after setPalette has replaced the
// application's palette, so the first caller decides which palette is kept.
QPalette& capturedPalette() {
    static QPalette palette = QGuiApplication::palette();
    return palette;
}

} // namespace

QPalette AppearanceController::platformPalette() { return capturedPalette(); }

bool AppearanceController::hasSessionBus() { return SessionBus::available(); }

// Unwraps the value and decodes it. Example: QDBusVariant(QDBusVariant(uint 1)) unwraps to 1 and
// gives dark, and 2 gives light. A 0, any other number, or a value that does not convert to an
// unsigned integer gives nullopt.
std::optional<Appearance> AppearanceController::appearanceFromColorScheme(const QVariant& wrapped) {
    QVariant value = wrapped;
    // The value comes wrapped in one or two variants.
    for (int i = 0; i < 2 && value.canConvert<QDBusVariant>(); ++i) value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    if (scheme == 1) return Appearance::dark;
    if (scheme == 2) return Appearance::light;
    return std::nullopt;
}

std::optional<Appearance> AppearanceController::portalColorScheme() {
    // Checked first so QDBusConnection::sessionBus() is never reached without a configured bus.
    if (!hasSessionBus()) return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    // Settings.Read takes the namespace first, then the key.
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // A short wait: a desktop without the portal must not hold up the start.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    // An error reply (no portal, unknown key), a timeout or an empty reply all count as no
    // preference.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return appearanceFromColorScheme(reply.arguments().constFirst());
}

Appearance AppearanceController::systemAppearance() {
    // A portal answer of "no preference" also falls through to the palette.
    if (const auto portal = portalColorScheme()) return *portal;
    return AppTheme::appearanceFromPalette(capturedPalette());
}

void AppearanceController::apply(Appearance appearance) {
    capturedPalette(); // keep the platform's palette before it is replaced
    // Only a widget application has styles and widgets to repaint. Under a plain QGuiApplication
    // or QCoreApplication, only AppTheme records the appearance.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Replaces the style only when it is not already Fusion, so repeated calls do not create a
        // new style each time.
        if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(AppTheme::palette(appearance));
        AppTheme::setAppearance(appearance);
        // Schedules a repaint of every existing widget so each one draws again in the new colours.
        for (QWidget* w : QApplication::allWidgets()) w->update();
    } else {
        AppTheme::setAppearance(appearance);
    }
}

SystemAppearanceWatcher::SystemAppearanceWatcher(QObject* parent) : QObject(parent) {
    // Without a configured session bus, the watcher never subscribes and so never emits.
    if (AppearanceController::hasSessionBus()) listen(QDBusConnection::sessionBus());
}

SystemAppearanceWatcher::SystemAppearanceWatcher(const QDBusConnection& bus, QObject* parent) : QObject(parent) {
    listen(bus);
}

void SystemAppearanceWatcher::listen(const QDBusConnection& bus) {
    // A copy, because connect is not a const member; the copy refers to the same connection.
    QDBusConnection connection(bus);
    if (!connection.isConnected()) return;
    // Any sender: the portal's well-known name may belong to a different process over time.
    connection.connect(QString(), QStringLiteral("/org/freedesktop/portal/desktop"),
                   QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
                   SLOT(onSettingChanged(QDBusMessage)));
}

// SettingChanged carries the namespace, the key and the new value. Any other setting, or a message
// with fewer than three arguments, is ignored. A color-scheme value of 0 still emits, with
// nullopt.
void SystemAppearanceWatcher::onSettingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 3 || arguments[0].toString() != QLatin1String("org.freedesktop.appearance") ||
        arguments[1].toString() != QLatin1String("color-scheme"))
        return;
    emit colorSchemeChanged(AppearanceController::appearanceFromColorScheme(arguments[2]));
}

} // namespace norvelin
