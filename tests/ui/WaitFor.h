#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace norvelin::test {

// Runs the event loop until the condition holds or the time-out passes; returns whether it held.
// (QtTest's QTRY_ macros report to QtTest's own logger, which GoogleTest never sees.)
template <typename Condition>
bool waitFor(Condition condition, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

} // namespace norvelin::test
