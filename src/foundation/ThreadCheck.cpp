/*
 * Logs, and under strict checks aborts, when called off the application object's thread.
 */
#include "foundation/ThreadCheck.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>

namespace norvelin {

void requireApplicationThread(const char* what) {
    const QCoreApplication* app = QCoreApplication::instance();
    // With no application object yet, any thread passes.
    if (!app || QThread::currentThread() == app->thread()) return;
    qCritical("%s: used off the application's thread", what);
#if NORVELIN_STRICT_CHECKS
    std::abort();
#endif
}

} // namespace norvelin
