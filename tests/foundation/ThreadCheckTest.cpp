/*
 * Tests requireApplicationThread: on the test's main thread it emits no Qt message, which is
 * caught by installing a message handler for the call; when strict checks are built in, calling it
 * from another thread ends the process with a message naming the caller.
 */
#include "foundation/ThreadCheck.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <thread>

using namespace norvelin;

namespace {

// Set only while the capturing handler is installed; otherwise messages are dropped.
QStringList* capturedMessages = nullptr;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (capturedMessages) capturedMessages->append(message);
}

} // namespace

TEST(ThreadCheck, OnTheApplicationsThreadItStaysQuiet) {
    QStringList messages;
    capturedMessages = &messages;
    // The previous handler is restored before checking, so failure output goes through the usual
    // handler.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    requireApplicationThread("Sample::shared");
    qInstallMessageHandler(previous);
    capturedMessages = nullptr;
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

#if NORVELIN_STRICT_CHECKS
// The death test runs the worker in a child process, which must die with this message.
TEST(ThreadCheckDeathTest, OffTheApplicationsThreadItNamesTheCallerAndStops) {
    EXPECT_DEATH(
        {
            std::thread worker([] { requireApplicationThread("Sample::shared"); });
            worker.join();
        },
        "Sample::shared: used off the application's thread");
}
#endif
