#pragma once
#include <QString>
#include <QtGlobal>

#include <concepts>
#include <optional>

class QSettings;

namespace norvelin {

// Small helpers several screens share: the time text of subtitle events and language ordering.
class Utils {
public:
    // "HH:MM:SS.mmm" ("HH:MM:SS" when omitZeroMilliseconds and the milliseconds are 0) from a span of
    // whole seconds plus attoseconds of the same sign, truncated toward zero to whole milliseconds.
    static QString formatDuration(qint64 seconds, qint64 attoseconds, bool omitZeroMilliseconds);
    static QString formatMilliseconds(qint64 milliseconds, bool omitZeroMilliseconds);

    // Any exact duration type exposing its whole seconds and remaining attoseconds.
    template <class D>
        requires requires(const D& d) {
            { d.seconds() } -> std::convertible_to<qint64>;
            { d.subsecondAttoseconds() } -> std::convertible_to<qint64>;
        }
    static QString formatDuration(const D& duration, bool omitZeroMilliseconds) {
        return formatDuration(qint64(duration.seconds()), qint64(duration.subsecondAttoseconds()), omitZeroMilliseconds);
    }

    // Reads "H:M:S[.fff]" into a whole number of milliseconds; nothing when malformed.
    static std::optional<qint64> parseTimestamp(const QString& text);

    // The language code of the system's locale ("pt" when it has none).
    static QString currentLanguageCode();

    // Whether lhs sorts before rhs in a language picker: exactly when lhs is the preferred language.
    // Used with a stable sort so the preferred language comes first and the others keep their order.
    static bool preferredLanguageFirst(const QString& lhsCode, const QString& rhsCode, const QString& preferredCode);

    // A switch kept in the settings that defaults to on. Only a stored boolean counts (INI files hand
    // booleans back as "true"/"false" texts); anything else, or nothing, reads as on.
    static bool storedFlag(const QSettings& settings, const QString& key);
};

} // namespace norvelin
