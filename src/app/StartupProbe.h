#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace norvelin {

// For start-up measurements: with NORVELIN_STARTUP_PROBE set, the process prints "painted" once its
// window's first frame has been painted and handed to the window system, and quits; set to "recents",
// once the start screen's list of recent projects has been painted. Header-only, so a bare Qt program can
// use the same probe.
class StartupProbe : public QObject {
public:
    static bool requested() { return qEnvironmentVariableIsSet("NORVELIN_STARTUP_PROBE"); }
    static bool awaitsRecents() { return qgetenv("NORVELIN_STARTUP_PROBE") == "recents"; }

    // Call after the window was shown, after anything else that watches the window's first expose: the
    // last filter installed sees the expose first, so the report is queued ahead of work that waits for
    // the first frame (the app's font loading), which the user does not wait for.
    static void watch(QWidget* window) {
        if (!requested() || !window || !window->windowHandle()) return;
        auto* probe = new StartupProbe(window);
        if (awaitsRecents()) {
            // The list may be filled later, in widgets made then. An application filter also sees the
            // window's first expose before the window's own filters do.
            qApp->installEventFilter(probe);
            return;
        }
        window->installEventFilter(probe);
        // Views that paint their whole area opaquely spare the window its own paint: a paint of any of
        // them is the frame being painted as well.
        for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(probe);
        window->windowHandle()->installEventFilter(probe);
    }

protected:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && (!m_recents || watched->objectName() == QLatin1String("recentProjects"))) {
            if (m_recents) m_waitingForPaint = true;
            m_painted = true;
            if (m_waitingForPaint) queueReport();
        }
        // The expose is painted and flushed to the window before the queued report runs; a list of
        // recents painted in that frame is reported then, not after the work that waits for the frame.
        if (event->type() == QEvent::Expose && !m_queued && qobject_cast<QWindow*>(watched) &&
            static_cast<QWindow*>(watched)->isExposed()) {
            m_queued = true;
            queueReport();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void queueReport() {
        m_waitingForPaint = false;
        QMetaObject::invokeMethod(this, [this] { report(); }, Qt::QueuedConnection);
    }
    void report() {
        if (m_done) return;
        if (!m_painted) {
            m_waitingForPaint = true;
            return;
        }
        m_done = true;
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }

    const bool m_recents = awaitsRecents();
    bool m_queued = false;
    bool m_painted = false;
    bool m_waitingForPaint = false;
    bool m_done = false;
};

} // namespace norvelin
