/*
 * Formats and parses the HH:MM:SS.mmm time texts of subtitle events, picks the system's language
 * code, orders languages and reads default-on settings flags. Durations are first reduced to whole
 * milliseconds. Parsing reads each field with readInteger, which takes only an optional sign and
 * ASCII digits. Both directions compute in 128 bits before narrowing to qint64.
 */
#include "foundation/Utils.h"

#include <QLocale>
#include <QSettings>

#include <limits>

namespace norvelin {

namespace {

// Ten to the eighteenth attoseconds make a millisecond; integer division by it truncates toward
// zero.
constexpr qint64 kAttosecondsPerMillisecond = 1'000'000'000'000'000LL;

// An optional sign, then one or more ASCII digits and nothing else; nothing on overflow.
std::optional<qint64> readInteger(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Empty text or a lone sign is no number.
    if (i == text.size()) return std::nullopt;
    // Accumulate toward the negative side, which holds one more value than the positive side.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        if (__builtin_mul_overflow(value, qint64(10), &value)) return std::nullopt;
        // Subtracting builds the value on the negative side, so "-9223372036854775808" reaches the
        // minimum exactly, which the positive side could not hold.
        if (__builtin_sub_overflow(value, qint64(c - u'0'), &value)) return std::nullopt;
    }
    if (!negative) {
        // A positive text of the minimum's magnitude has no positive counterpart, so it is
        // rejected.
        if (value == std::numeric_limits<qint64>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace

QString Utils::formatMilliseconds(qint64 total, bool omitZeroMilliseconds) {
    // Each field is a remainder of the total: 3723004 ms gives 01:02:03.004. Hours do not wrap at
    // 24 and take more than two digits when needed.
    const qint64 hours = total / 3600000;
    const qint64 minutes = (total % 3600000) / 60000;
    const qint64 seconds = (total % 60000) / 1000;
    const qint64 milliseconds = total % 1000;
    if (omitZeroMilliseconds && milliseconds == 0)
        return QString::asprintf("%02lld:%02lld:%02lld", hours, minutes, seconds);
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", hours, minutes, seconds, milliseconds);
}

QString Utils::formatDuration(qint64 seconds, qint64 attoseconds, bool omitZeroMilliseconds) {
    // Exact: 128-bit so that no span of 64-bit seconds overflows; clamped to the 64-bit range.
    const __int128 total = __int128(seconds) * 1000 + attoseconds / kAttosecondsPerMillisecond;
    const __int128 lo = std::numeric_limits<qint64>::min(), hi = std::numeric_limits<qint64>::max();
    return formatMilliseconds(qint64(total < lo ? lo : total > hi ? hi : total), omitZeroMilliseconds);
}

std::optional<qint64> Utils::parseTimestamp(const QString& input) {
    const QString text = input.trimmed();
    if (text.isEmpty()) return std::nullopt;

    // Only the first dot splits; a further dot stays in the fraction and fails readInteger if it
    // falls within the fraction's first three characters.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QStringList pieces;
    if (dot < 0) pieces << text;
    else pieces << text.left(dot) << text.mid(dot + 1);
    pieces.removeAll(QString());
    if (pieces.isEmpty()) return std::nullopt;
    // When the clock part is empty (".5"), the fraction becomes the first piece, as the split drops empties.
    const QString clock = pieces[0];
    const std::optional<QString> fraction = pieces.size() > 1 ? std::optional<QString>(pieces[1]) : std::nullopt;

    // Empty fields are skipped, so "1::2:3" has three parts and reads as 1:2:3. Fields are not
    // bounded: "0:90:00" gives 5400000 ms.
    const QStringList parts = clock.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.size() != 3) return std::nullopt;
    const auto hours = readInteger(parts[0]);
    const auto minutes = readInteger(parts[1]);
    const auto seconds = readInteger(parts[2]);
    if (!hours || !minutes || !seconds) return std::nullopt;

    qint64 milliseconds = 0;
    if (fraction) {
        // The fraction is cut or padded to three digits: "5" gives 500 ms and "1234" gives 123.
        const QString digits = fraction->left(3).leftJustified(3, QLatin1Char('0'));
        const auto value = readInteger(digits);
        if (!value) return std::nullopt;
        milliseconds = *value;
    }

    const __int128 total =
        (__int128(*hours) * 3600 + __int128(*minutes) * 60 + __int128(*seconds)) * 1000 + milliseconds;
    if (total < std::numeric_limits<qint64>::min() || total > std::numeric_limits<qint64>::max()) return std::nullopt;
    return qint64(total);
}

QString Utils::currentLanguageCode() {
    const QLocale locale = QLocale::system();
    // The C locale, an unset language and a language without a code all fall back to "pt".
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return QStringLiteral("pt");
    const QString code = QLocale::languageToCode(locale.language());
    return code.isEmpty() ? QStringLiteral("pt") : code;
}

bool Utils::preferredLanguageFirst(const QString& lhsCode, const QString& rhsCode, const QString& preferredCode) {
    // rhs is checked only so that a language never sorts before itself (a strict ordering, as std::sort needs).
    return lhsCode == preferredCode && rhsCode != preferredCode;
}

bool Utils::storedFlag(const QSettings& settings, const QString& key) {
    const QVariant stored = settings.value(key);
    // Only the exact lowercase texts count as booleans, so "False" or "0" reads as on.
    if (stored.typeId() == QMetaType::Bool) return stored.toBool();
    if (stored.typeId() == QMetaType::QString) {
        if (stored.toString() == QLatin1String("true")) return true;
        if (stored.toString() == QLatin1String("false")) return false;
    }
    return true;
}

} // namespace norvelin
