#pragma once
#include "support/PatientWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <concepts>
#include <optional>
#include <sstream>
#include <type_traits>
#include <utility>

namespace norvelin::test {

// Runs the event loop until the condition holds or the time-out passes; returns whether it held. By default
// it waits patiently (support/PatientWait.h); a check that nothing happens passes its own short window.
// (QtTest's QTRY_ macros report to QtTest's own logger, which GoogleTest never sees.)
template <typename Condition>
bool waitFor(Condition condition, int timeoutMs = kPatientMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// The same wait, for a check: when the condition never held, the result says what `seen` (anything
// streamable, or a QString) gave last, e.g. EXPECT_TRUE(waitFor([&] { return overflow() == "0x0"; }, overflow)).
template <typename Condition, std::invocable Seen>
::testing::AssertionResult waitFor(Condition condition, Seen seen, int timeoutMs = kPatientMs) {
    if (waitFor(condition, timeoutMs)) return ::testing::AssertionSuccess();
    std::ostringstream last;
    if constexpr (std::same_as<std::decay_t<decltype(seen())>, QString>) last << seen().toStdString();
    else last << seen();
    return ::testing::AssertionFailure() << "not within " << timeoutMs << " ms; last seen: " << last.str();
}

// A condition for a wait on what settles (a layout, a picture): true once `sample` gives what it gave at
// its previous call, a turn of the event loop earlier, e.g. waitFor(settles([&] { return w->grab().toImage(); })).
template <typename Sample>
auto settles(Sample sample) {
    return [sample, last = std::optional<std::invoke_result_t<Sample&>>()]() mutable {
        auto now = sample();
        const bool same = last && *last == now;
        last = std::move(now);
        return same;
    };
}

// Notes what was painted since it was made or last cleared, for a wait on a paint: a widget that has
// painted since a change was laid out for it, as the layout's requests go before the repaint. A widget
// counts as painted when it or anything inside it was (a widget covered by its children gets no paint).
class PaintWatch : public QObject {
public:
    PaintWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool painted(const QObject* widget) const { return widget && m_painted.contains(widget); }
    void clear() { m_painted.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            for (const QObject* o = watched; o; o = o->parent()) m_painted.insert(o);
        return QObject::eventFilter(watched, event);
    }

private:
    QSet<const QObject*> m_painted;
};

} // namespace norvelin::test
