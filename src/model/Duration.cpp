/*
 * Converts between the exact attosecond count and seconds as a double or whole milliseconds.
 */
#include "model/Duration.h"

#include <cmath>
#include <limits>

namespace norvelin {

std::optional<Duration> Duration::fromSecondsDouble(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    const double whole = std::trunc(seconds);
    // 2^63 is exactly representable; anything at or past it cannot be held as whole seconds.
    if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) return std::nullopt;
    const double fraction = seconds - whole; // exact for doubles
    // Example: 0.29 s has a fraction just under 0.29, so fraction * 1e9 is a hair under 290000000;
    // llround gives exactly 290000000 ns, which is then scaled to attoseconds.
    Attoseconds nanos = Attoseconds(std::llround(fraction * 1e9));
    return fromAttoseconds(Attoseconds(qint64(whole)) * kAttoPerSecond + nanos * 1'000'000'000LL);
}

qint64 Duration::toMillisecondsSaturating() const {
    const qint64 s = seconds();
    const qint64 a = subsecondAttoseconds();
    qint64 scaled = 0;
    qint64 total = 0;
    // Seconds and remainder share a sign, so adding the truncated millisecond part stays correct:
    // -1.5 s is s = -1 and a = -5*10^17, giving -1000 + -500 = -1500.
    if (__builtin_mul_overflow(s, qint64(1000), &scaled) || __builtin_add_overflow(scaled, a / 1'000'000'000'000'000LL, &total))
        return s >= 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return total;
}

double Duration::toSecondsDouble() const {
    return double(seconds()) + double(subsecondAttoseconds()) / double(kAttoPerSecond);
}

} // namespace norvelin
