#pragma once
#include <QString>

namespace norvelin {

// Where the D-Bus session bus is, as the environment tells libdbus.
class SessionBus {
public:
    // The address libdbus should use: the one set, else the standard per-user socket when it exists, else a
    // mark that there is none. Without an address libdbus would autolaunch a bus with dbus-launch the first
    // time anything (ours or Qt's own accessibility bridge) asks for the session bus.
    static QString settledAddress(const QString& current, const QString& runtimeDir);
    // Applies settledAddress to this process's environment; call before the application object is made.
    static void settle();
    // Whether there is a session bus to talk to.
    static bool available();

    static constexpr const char* kNone = "disabled:";
};

} // namespace norvelin
