/*
 * Reveals a file by asking a freedesktop file manager, over the session bus, to show it selected.
 * When that fails, it opens the file's folder through the desktop URL handler, and logs a warning
 * if that fails too.
 */
#include "app/FileRevealer.h"

#include "foundation/Logger.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "ui/AppearanceController.h"

namespace norvelin {

bool DesktopFileRevealer::showItemsOverDBus(const QString& path) {
    if (!AppearanceController::hasSessionBus()) return false; // never let libdbus start dbus-launch
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                           QStringLiteral("org.freedesktop.FileManager1"), bus);
    if (!manager.isValid()) return false;
    manager.setTimeout(3000);
    // The path goes as a fully encoded file URL in a one-element list, and the empty second
    // argument is the startup id. Only a proper reply counts, so an error reply or the 3000 ms
    // timeout makes reveal fall back.
    const QDBusMessage reply = manager.call(QStringLiteral("ShowItems"),
                                            QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)}, QString());
    return reply.type() == QDBusMessage::ReplyMessage;
}

void DesktopFileRevealer::reveal(const QString& path) {
    if (showItemsOverDBus(path)) return;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        Logger::shared().warning(QStringLiteral("Could not show the folder %1").arg(folder));
}

} // namespace norvelin
