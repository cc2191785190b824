/*
 * Fixes the session bus address before anything connects. An address already set wins; otherwise
 * $XDG_RUNTIME_DIR/bus is used when it is a socket; otherwise the address is kNone, which
 * available() reads as no bus.
 */
#include "foundation/SessionBus.h"

#include <QFile>

#include <sys/stat.h>

namespace norvelin {

QString SessionBus::settledAddress(const QString& current, const QString& runtimeDir) {
    if (!current.isEmpty()) return current;
    if (!runtimeDir.isEmpty()) {
        const QString socket = runtimeDir + QStringLiteral("/bus");
        struct stat info {};
        // stat follows links, and the path must end at a socket: "/run/user/1000" gives
        // "unix:path=/run/user/1000/bus".
        if (::stat(QFile::encodeName(socket).constData(), &info) == 0 && S_ISSOCK(info.st_mode))
            return QStringLiteral("unix:path=") + socket;
    }
    // libdbus knows no such transport, so a connection fails at once and nothing is launched.
    return QString::fromLatin1(kNone);
}

void SessionBus::settle() {
    const QString address = settledAddress(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                           qEnvironmentVariable("XDG_RUNTIME_DIR"));
    // The address is written even when unchanged, so every later reader of the environment sees
    // the settled value.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
}

bool SessionBus::available() {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    return !address.isEmpty() && address != kNone;
}

} // namespace norvelin
