#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>

namespace norvelin {

// For start-up measurements: with NORVELIN_STARTUP_PROBE set, the process prints "painted" once its
// window's first frame has been painted and handed to the window system, and quits. Header-only, so a
// bare Qt program can use the same probe.
class StartupProbe : public QObject {
public:
    static bool requested() { return qEnvironmentVariableIsSet("NORVELIN_STARTUP_PROBE"); }

    // Call after the window was shown.
    static void watch(QWidget* window) {
        if (!requested() || !window) return;
        window->installEventFilter(new StartupProbe(window));
    }

protected:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window's own paint comes first in a frame; the queued call runs once the whole frame
        // (its children too) has been flushed to the window.
        if (event->type() == QEvent::Paint && watched == parent() && !m_done) {
            m_done = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fputs("painted\n", stdout);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

} // namespace norvelin
