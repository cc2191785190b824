#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace norvelin {

// For start-up measurements: with NORVELIN_STARTUP_PROBE set, the process prints "mapped" once its
// window is first exposed on screen, and quits. Header-only, so a bare Qt program can use the same probe.
class StartupProbe : public QObject {
public:
    static bool requested() { return qEnvironmentVariableIsSet("NORVELIN_STARTUP_PROBE"); }

    // Call after the window was shown.
    static void watch(QWidget* window) {
        if (!requested() || !window || !window->windowHandle()) return;
        window->windowHandle()->installEventFilter(new StartupProbe(window));
    }

protected:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* handle = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && handle && handle->isExposed() && !m_done) {
            m_done = true;
            std::fputs("mapped\n", stdout);
            std::fflush(stdout);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                                      Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

} // namespace norvelin
