/*
 * Formats a byte count in decimal units, picking the largest unit the count reaches and rounding
 * to that unit's decimals.
 */
#include "app/ByteCountFormat.h"

#include <cmath>

namespace norvelin {

QString formatByteCount(qint64 bytes, const QLocale& locale) {
    // A negative count is shown as 0 bytes.
    if (bytes < 0) bytes = 0;
    if (bytes < 1000) return QStringLiteral("%1 %2").arg(locale.toString(bytes), bytes == 1 ? "byte" : "bytes");
    struct Unit {
        double size;
        const char* name;
        int decimals;
    };
    static constexpr Unit units[] = {{1e3, "KB", 0}, {1e6, "MB", 1}, {1e9, "GB", 2}};
    const Unit* unit = &units[0];
    for (const Unit& u : units)
        if (static_cast<double>(bytes) >= u.size) unit = &u;
    double value = static_cast<double>(bytes) / unit->size;
    const double scale = std::pow(10.0, unit->decimals);
    value = std::round(value * scale) / scale;
    // 999.95 MB rounds to 1000 MB: show it in the next unit instead.
    if (value >= 1000.0 && unit != &units[2]) {
        ++unit;
        // Example: 999,960,000 bytes is 999.96 MB, which rounds to 1000.0, so it is redone in GB:
        // 1.00, shown as 1 GB.
        value = std::round(static_cast<double>(bytes) / unit->size * std::pow(10.0, unit->decimals)) /
                std::pow(10.0, unit->decimals);
    }
    QString number = locale.toString(value, 'f', unit->decimals);
    // Trailing zeros after the separator are dropped ("1 MB", "1,5 GB").
    if (unit->decimals > 0) {
        // The locale's own zero is used so non-ASCII digits trim as well: 1.50 becomes 1.5.
        const QString zero = locale.toString(0);
        while (number.endsWith(zero)) number.chop(1);
        if (number.endsWith(locale.decimalPoint())) number.chop(locale.decimalPoint().size());
    }
    return QStringLiteral("%1 %2").arg(number, QLatin1String(unit->name));
}

} // namespace norvelin
