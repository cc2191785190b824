#include "foundation/ToastManager.h"
#include "support/PatientWait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <map>

using namespace norvelin;
using namespace std::chrono_literals;

namespace {

// A clock the test moves by hand: callbacks run when their time has come, in time order.
class ManualClock {
public:
    ToastManager::Scheduler scheduler() {
        return [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            m_pending.emplace(m_now + delay, std::move(callback));
        };
    }
    void advance(std::chrono::milliseconds by) {
        const auto target = m_now + by;
        while (!m_pending.empty() && m_pending.begin()->first <= target) {
            auto node = m_pending.extract(m_pending.begin());
            m_now = node.key();
            node.mapped()();
        }
        m_now = target;
    }
    size_t pending() const { return m_pending.size(); }

private:
    std::chrono::milliseconds m_now{0};
    std::multimap<std::chrono::milliseconds, std::function<void()>> m_pending;
};

} // namespace

TEST(ToastManager, ShowReplacesAtOnceAndClearsAfterThreeSeconds) {
    ManualClock clock;
    ToastManager manager(clock.scheduler());
    QSignalSpy spy(&manager, &ToastManager::toastChanged);
    EXPECT_FALSE(manager.toast());
    manager.show(QStringLiteral("T"), QStringLiteral("m"), ToastStyle::info);
    ASSERT_TRUE(manager.toast());
    EXPECT_EQ(*manager.toast(), (ToastMessage{"T", "m", ToastStyle::info}));
    EXPECT_EQ(spy.count(), 1);
    clock.advance(2999ms);
    EXPECT_TRUE(manager.toast());
    clock.advance(1ms);
    EXPECT_FALSE(manager.toast());
    EXPECT_EQ(spy.count(), 2);
}

TEST(ToastManager, TimingRules) {
    struct Step {
        std::chrono::milliseconds at;
        const char* title;
        const char* message;
        ToastStyle style;
    };
    struct Case {
        const char* name;
        std::vector<Step> posts;
        std::chrono::milliseconds goneAt; // when the toast is first absent
        std::optional<ToastStyle> styleJustBefore;
    };
    const Case cases[] = {
        // A newer toast with other texts outlives the first timer and goes three seconds after its own call.
        {"other texts", {{0ms, "A", "x", ToastStyle::error}, {1000ms, "B", "y", ToastStyle::success}}, 4000ms,
         ToastStyle::success},
        // The same texts again: the first timer removes the second toast early.
        {"same texts", {{0ms, "A", "x", ToastStyle::error}, {1000ms, "A", "x", ToastStyle::error}}, 3000ms,
         ToastStyle::error},
        // The style is not compared: the error's timer removes the success toast.
        {"same texts, other style", {{0ms, "A", "x", ToastStyle::error}, {1000ms, "A", "x", ToastStyle::success}}, 3000ms,
         ToastStyle::success},
        // Only the title differs: kept.
        {"other title", {{0ms, "A", "x", ToastStyle::info}, {1000ms, "B", "x", ToastStyle::info}}, 4000ms, ToastStyle::info},
        // Empty texts are accepted like any others.
        {"empty texts", {{0ms, "", "", ToastStyle::info}}, 3000ms, ToastStyle::info},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        ToastManager manager(clock.scheduler());
        std::chrono::milliseconds now{0};
        for (const Step& s : c.posts) {
            clock.advance(s.at - now);
            now = s.at;
            manager.show(QString::fromUtf8(s.title), QString::fromUtf8(s.message), s.style);
            EXPECT_EQ(manager.toast()->title, QString::fromUtf8(s.title)); // shown at once
        }
        clock.advance(c.goneAt - 1ms - now);
        ASSERT_TRUE(manager.toast());
        EXPECT_EQ(manager.toast()->style, *c.styleJustBefore);
        clock.advance(1ms);
        EXPECT_FALSE(manager.toast());
        clock.advance(10s); // later timers find nothing to clear
        EXPECT_FALSE(manager.toast());
        EXPECT_EQ(clock.pending(), 0u);
    }
}

TEST(ToastManager, RealTimerClearsTheToast) {
    ToastManager manager;
    QSignalSpy spy(&manager, &ToastManager::toastChanged);
    manager.show(QStringLiteral("Erro"), QStringLiteral("detalhe"), ToastStyle::error);
    ASSERT_TRUE(manager.toast());
    ASSERT_TRUE(spy.wait(test::kPatientMs)) << "the toast was never cleared";
    EXPECT_FALSE(manager.toast());
}

TEST(ToastManager, SharedInstanceStartsEmpty) {
    EXPECT_EQ(&ToastManager::shared(), &ToastManager::shared());
    EXPECT_FALSE(ToastManager::shared().toast());
}
