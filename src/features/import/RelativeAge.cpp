/*
 * Formats the gap between two instants as one count with an abbreviated unit, worded in Portuguese
 * or English. The unit comes from a table ordered from largest to smallest.
 */
#include "features/import/RelativeAge.h"

#include <array>
#include <cstdlib>

namespace norvelin {

namespace {

// The length of one unit in seconds, with its singular and plural names in each language.
struct Unit {
    qint64 seconds;
    const char* pt;
    const char* ptPlural;
    const char* en;
    const char* enPlural;
};

// The largest unit that fits once is used, as the platform's formatters do.
constexpr std::array<Unit, 7> kUnits{{
    {365 * 86400, "ano", "anos", "yr", "yr"},
    {30 * 86400, "mês", "meses", "mo", "mo"},
    {7 * 86400, "sem.", "sem.", "wk", "wk"},
    {86400, "dia", "dias", "day", "days"},
    {3600, "h", "h", "hr", "hr"},
    {60, "min", "min", "min", "min"},
    {1, "s", "s", "sec", "sec"},
}};

} // namespace

QString relativeAge(const QDateTime& date, const QDateTime& now, const QLocale& locale) {
    const qint64 delta = date.secsTo(now); // positive: in the past
    const qint64 magnitude = std::llabs(delta);
    // Starts with seconds because a gap of 0 s fits no unit. The result is then "0 sec ago", or
    // "há 0 s".
    const Unit* unit = &kUnits.back();
    // The first unit that fits once wins. For example, 5400 s skips year through day, stops at
    // hour and gives count 1, so "1 h" or "1 hr".
    for (const Unit& u : kUnits) {
        if (magnitude >= u.seconds) {
            unit = &u;
            break;
        }
    }
    const qint64 count = magnitude / unit->seconds;
    const bool portuguese = locale.language() == QLocale::Portuguese;
    const QString number = locale.toString(count);
    const QString name = QString::fromUtf8(portuguese ? (count == 1 ? unit->pt : unit->ptPlural)
                                                      : (count == 1 ? unit->en : unit->enPlural));
    const QString amount = number + QLatin1Char(' ') + name;
    // delta of 0 counts as past, so equal times read "há …" or "… ago".
    if (portuguese) return (delta >= 0 ? QStringLiteral("há ") : QStringLiteral("em ")) + amount;
    return delta >= 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
}

} // namespace norvelin
