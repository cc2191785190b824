#pragma once
#include <QtGlobal>

#include <compare>
#include <optional>

namespace norvelin {

// A signed time span held exactly as a count of attoseconds (10^-18 s).
// Conversions to milliseconds and centiseconds work on the whole-second and
// attosecond components, never through floating point.
class Duration {
public:
    using Attoseconds = __int128;
    static constexpr qint64 kAttoPerSecond = 1'000'000'000'000'000'000LL;

    constexpr Duration() = default;
    static constexpr Duration fromAttoseconds(Attoseconds atto) { Duration d; d.m_atto = atto; return d; }
    static constexpr Duration fromMilliseconds(qint64 ms) { return fromAttoseconds(Attoseconds(ms) * 1'000'000'000'000'000LL); }
    static constexpr Duration fromSeconds(qint64 s) { return fromAttoseconds(Attoseconds(s) * kAttoPerSecond); }
    // Rounds to the nearest nanosecond so decimal times read from text stay exact (0.29 s is 290 ms).
    // Non-finite values and values whose whole seconds do not fit 64 bits give nothing.
    static std::optional<Duration> fromSecondsDouble(double seconds);

    constexpr Attoseconds attoseconds() const { return m_atto; }
    // Whole seconds and the remaining attoseconds, both truncated toward zero (same sign).
    constexpr qint64 seconds() const { return qint64(m_atto / kAttoPerSecond); }
    constexpr qint64 subsecondAttoseconds() const { return qint64(m_atto % kAttoPerSecond); }

    // s * 1000 + a / 10^15 truncated toward zero; on overflow the extreme value of the seconds' sign.
    qint64 toMillisecondsSaturating() const;
    double toSecondsDouble() const;

    constexpr Duration operator+(Duration o) const { return fromAttoseconds(m_atto + o.m_atto); }
    constexpr Duration operator-(Duration o) const { return fromAttoseconds(m_atto - o.m_atto); }
    constexpr Duration operator-() const { return fromAttoseconds(-m_atto); }
    constexpr bool operator==(const Duration&) const = default;
    constexpr std::strong_ordering operator<=>(const Duration& o) const { return m_atto <=> o.m_atto; }

private:
    Attoseconds m_atto = 0;
};

} // namespace norvelin
