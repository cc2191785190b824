/*
 * Checks norvelin::Utils by example. formatDuration renders seconds plus attoseconds as H:MM:SS,
 * with or without milliseconds, and parseTimestamp reads such clock text back to milliseconds or
 * refuses it. Every formatMilliseconds output must parse back to the same value, and
 * preferredLanguageFirst must work as a stable_sort comparator that lifts one code to the front.
 */
#include "foundation/Utils.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <limits>

using norvelin::Utils;

namespace {
// 10^15 attoseconds make a millisecond and 10^18 a second, so 500 * kAttoPerMs is half a second.
constexpr qint64 kAttoPerMs = 1'000'000'000'000'000LL;
constexpr qint64 kAttoPerSecond = 1'000'000'000'000'000'000LL;

// Carries only the seconds() and subsecondAttoseconds() accessors that the object overload of
// formatDuration reads.
struct Span { // a stand-in for any exact duration type
    qint64 s, a;
    qint64 seconds() const { return s; }
    qint64 subsecondAttoseconds() const { return a; }
};
} // namespace

TEST(UtilsFormatDuration, Table) {
    struct Case {
        qint64 seconds, attoseconds;
        bool omit;
        const char* expected;
    } const cases[] = {
        {0, 0, true, "00:00:00"},
        {0, 0, false, "00:00:00.000"},
        {1, 1 * kAttoPerMs, false, "00:00:01.001"},
        {1, 1 * kAttoPerMs, true, "00:00:01.001"},
        {3723, 4 * kAttoPerMs, false, "01:02:03.004"},
        {360000, 0, false, "100:00:00.000"},
        {1, 500 * kAttoPerMs, true, "00:00:01.500"},
        {59, 999 * kAttoPerMs + (kAttoPerMs - 1), false, "00:00:59.999"}, // never rounds up
        {0, kAttoPerMs - 1, false, "00:00:00.000"},
        {86400, 0, true, "24:00:00"},                                   // hours do not wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::formatDuration(c.seconds, c.attoseconds, c.omit), c.expected) << c.expected;
    EXPECT_EQ(Utils::formatDuration(Span{1, 1 * kAttoPerMs}, false), "00:00:01.001");
    // The largest span does not overflow.
    EXPECT_FALSE(Utils::formatDuration(std::numeric_limits<qint64>::max(), kAttoPerSecond - 1, false).isEmpty());
}

// Fields are summed, each with its own sign, and are not range-checked: 0:0:61 is 61 s, and
// -00:00:01 is +1 s. Empty fields from doubled or trailing colons are skipped, and digits past the
// third fraction digit are dropped (.1234 gives 123 ms).
TEST(UtilsParseTimestamp, AcceptsTheClockForms) {
    struct Case {
        const char* text;
        qint64 milliseconds;
    } const cases[] = {
        {" 00:00:01.5 ", 1500}, {"00:00:01", 1000}, {"00:00:01.", 1000},   {"0:0:61", 61000},
        {"1:2:3", 3723000},     {"00::01:02", 62000}, {"00:00:01.1234", 1123}, {"00:00:01.05", 1050},
        {"\n01:00:00.000\t", 3600000}, {"-00:00:01", 1000}, {"00:00:-01", -1000}, {"1:2:3:", 3723000}, {"-1:00:00", -3600000}, {"+1:+0:+0", 3600000}, {"100:00:00", 360000000},
    };
    for (const auto& c : cases) {
        const auto parsed = Utils::parseTimestamp(QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.milliseconds) << c.text;
    }
}

// 2^63 hours and 2562047788015216 hours (whose count in seconds passes qint64's maximum) are both
// refused, as are comma decimals, inner spaces, a bare sign and non-ASCII digits.
TEST(UtilsParseTimestamp, RejectsMalformedText) {
    const char* cases[] = {"00:01", "00:00:00:01", "aa:00:00", "00:00:01,5", "00:00:01.5x", ".", "", "   ",
                           ":::", "0:0:0x1", "0:0:1.a", " 1 :2:3", "0:0:+", "٠:٠:٠",
                           "9223372036854775808:00:00", "2562047788015216:00:00"};
    for (const char* text : cases) EXPECT_FALSE(Utils::parseTimestamp(QString::fromUtf8(text)).has_value()) << text;
}

TEST(UtilsParseTimestamp, ReadsBackEveryFormattedDuration) {
    QRandomGenerator random(20240611);
    for (int i = 0; i < 2000; ++i) {
        const qint64 ms = i < 10 ? i * 999 : qint64(random.bounded(1LL << 40));
        for (bool omit : {false, true}) {
            const QString text = Utils::formatMilliseconds(ms, omit);
            const auto parsed = Utils::parseTimestamp(text);
            ASSERT_TRUE(parsed.has_value()) << text.toStdString();
            EXPECT_EQ(*parsed, ms) << text.toStdString();
        }
    }
}

TEST(UtilsLanguages, PreferredLanguageComesFirstAndOthersKeepTheirOrder) {
    const QStringList languages{"pt", "en", "es", "fr", "de"};
    auto sorted = [&](const QString& preferred) {
        QStringList list = languages;
        std::stable_sort(list.begin(), list.end(), [&](const QString& l, const QString& r) {
            return Utils::preferredLanguageFirst(l, r, preferred);
        });
        return list;
    };
    EXPECT_EQ(sorted("fr"), (QStringList{"fr", "pt", "en", "es", "de"}));
    EXPECT_EQ(sorted("ja"), languages);
    EXPECT_EQ(sorted("de"), (QStringList{"de", "pt", "en", "es", "fr"}));
    EXPECT_FALSE(Utils::currentLanguageCode().isEmpty());
}
