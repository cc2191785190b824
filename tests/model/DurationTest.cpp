/*
 * Pins Duration's attosecond arithmetic: how whole seconds and the sub-second remainder are split,
 * how conversion to milliseconds truncates and saturates, and which doubles fromSecondsDouble
 * accepts.
 */
#include "model/Duration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using norvelin::Duration;

namespace {
// Attoseconds in one second, used to build exact fractional durations.
constexpr qint64 kAtto = Duration::kAttoPerSecond;
}

TEST(Duration, ComponentsTruncateTowardZeroWithTheSameSign) {
    // One and a half seconds: the split truncates toward zero, and negating makes both parts
    // negative instead of borrowing a second.
    const Duration plus = Duration::fromAttoseconds(Duration::Attoseconds(kAtto) * 3 / 2);
    EXPECT_EQ(plus.seconds(), 1);
    EXPECT_EQ(plus.subsecondAttoseconds(), 500'000'000'000'000'000LL);
    const Duration minus = -plus;
    EXPECT_EQ(minus.seconds(), -1);
    EXPECT_EQ(minus.subsecondAttoseconds(), -500'000'000'000'000'000LL);
}

TEST(Duration, MillisecondsTruncateAndSaturate) {
    struct Case {
        Duration value;
        qint64 expected;
    };
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    // Conversion truncates toward zero, so 1.2345 s gives 1234 ms and minus one attosecond gives 0
    // rather than −1. Values past the qint64 millisecond range, such as max/1000+1 seconds, clamp
    // to the limits.
    const Case cases[] = {
        {Duration::fromAttoseconds(Duration::Attoseconds(1'234'500'000'000'000'000LL)), 1234},
        {Duration::fromAttoseconds(-Duration::Attoseconds(1'234'500'000'000'000'000LL)), -1234},
        {Duration::fromAttoseconds(Duration::Attoseconds(5'048'000'000'000'000'000LL)), 5048},
        {Duration::fromAttoseconds(999'999'999'999'999LL), 0},
        {Duration::fromMilliseconds(max), max},
        {Duration::fromMilliseconds(min), min},
        {Duration::fromSeconds(max / 1000 + 1), max},
        {Duration::fromSeconds(-(max / 1000) - 1), min},
        {Duration::fromSeconds(max), max},
        {Duration::fromSeconds(0) - Duration::fromAttoseconds(1), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.toMillisecondsSaturating(), c.expected);
}

TEST(Duration, FromSecondsRoundsToNanosecondsAndRefusesNonFinite) {
    // The double 0.29 lies slightly below 0.29, so rounding to nanoseconds is what gives 290 ms
    // here rather than 289.
    EXPECT_EQ(Duration::fromSecondsDouble(0.29)->toMillisecondsSaturating(), 290);
    EXPECT_EQ(Duration::fromSecondsDouble(1.5), Duration::fromMilliseconds(1500));
    EXPECT_EQ(Duration::fromSecondsDouble(-2.001)->toMillisecondsSaturating(), -2001);
    EXPECT_EQ(Duration::fromSecondsDouble(3723.0), Duration::fromSeconds(3723));
    // Non-finite values and magnitudes past the accepted range give nullopt; 9.2e18 seconds is
    // still accepted, so the limit lies between it and 1e19.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e19, -1e300})
        EXPECT_FALSE(Duration::fromSecondsDouble(bad).has_value()) << bad;
    EXPECT_TRUE(Duration::fromSecondsDouble(9.2e18).has_value());
}
