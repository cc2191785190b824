/*
 * Builds the Advanced SubStation Alpha script that burns captions into video. Each event's look is
 * resolved from the group default and its override, then reduced to a text key built from every
 * field. One style line is written per distinct key, in sorted key order, followed by one dialogue
 * line per event in document order. Styles carry font, size, colours, border and margins scaled to
 * the play resolution, and dialogue lines add absolute position and signed shadow offsets as
 * override tags. Times round to centiseconds and saturate at the 64-bit maximum.
 */
#include "formats/BurnInScript.h"

#include "foundation/FontLoader.h"
#include "model/CaptionAppearanceOverride.h"

#include <QMap>
#include <QRegularExpression>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace norvelin {
namespace {

constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();

// 9223372036854775808.0 is 2^63, the first value qint64 cannot hold, so rounding results at or
// above it saturate. For example, 1919.5 gives 1920, while 0.4 rounds to 0 and is raised to 1, and
// -5 also gives 1.
qint64 roundedDimension(double value) {
    if (std::isnan(value)) return 1;
    const double r = std::round(value); // halves away from zero
    if (r >= 9223372036854775808.0) return kInt64Max;
    if (r < 1) return 1;
    return qint64(r);
}

// Writes the exact bit pattern of the double as 16 uppercase hex digits, so two keys match only
// for bit-identical numbers, and 0.0 and -0.0 give different keys.
QString bits(double value) {
    return QStringLiteral("%1").arg(std::bit_cast<quint64>(value), 16, 16, QLatin1Char('0')).toUpper();
}

QString shadowOutlineKey(const CaptionShadow& s) {
    return burnin::colorKey(s.color) + QLatin1Char(':') + bits(s.radius) + QLatin1Char(':') + bits(s.offsetX) +
           QLatin1Char(':') + bits(s.offsetY);
}

// ASS numpad alignment on the middle row: 4 is left, 5 is centre, 6 is right. A value outside the
// enum falls through to centre.
QString alignmentNumber(CaptionAlignment a) {
    switch (a) {
    case CaptionAlignment::leading: return QStringLiteral("4");
    case CaptionAlignment::center: return QStringLiteral("5");
    case CaptionAlignment::trailing: return QStringLiteral("6");
    }
    return QStringLiteral("5");
}

// "#ff8800#" gives "FF8800"; hashes inside the text stay.
QString stripHashes(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == QLatin1Char('#')) ++b;
    while (e > b && text[e - 1] == QLatin1Char('#')) --e;
    return text.mid(b, e - b).toUpper();
}

// Returns -1 for anything but 0-9, A-F or a-f, which lets assColor keep the default alpha for bad
// digits.
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

// 10 gives "0A".
QString hexByte(int value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper(); }

// Font name for a style line, as libass finds it in the attached file: no field separators or line breaks.
QString styleFontName(const QString& family) {
    QString name = FontLoader::fileFamilyName(family);
    for (QChar& c : name)
        if (c == QLatin1Char(',') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
    qsizetype b = 0, e = name.size();
    while (b < e && (name[b] == QLatin1Char(' ') || name[b] == QLatin1Char('\t'))) ++b;
    while (e > b && (name[e - 1] == QLatin1Char(' ') || name[e - 1] == QLatin1Char('\t'))) --e;
    return name.mid(b, e - b);
}

} // namespace

// Each dimension is rounded and clamped on its own, so a NaN width does not affect the height.
std::pair<qint64, qint64> burnInPlayResolution(double width, double height) {
    return {roundedDimension(width), roundedDimension(height)};
}

namespace burnin {

// Normalised through stripHashes, so "#ff0000" and "FF0000" share the key "hex:FF0000".
QString colorKey(const CaptionColor& color) {
    if (color.isNone()) return QStringLiteral("none");
    return QStringLiteral("hex:") + stripHashes(*color.hex);
}

// Fields are joined by '|'. The resolved font name is Base64-encoded UTF-8, so a '|' or non-ASCII
// character in the name cannot blur field boundaries and the key stays ASCII. Families resolving
// to the same font share a key.
QString appearanceKey(const CaptionAppearance& look) {
    QStringList parts;
    parts << QString::fromLatin1(FontLoader::resolveFontName(look.fontFamily).toUtf8().toBase64());
    parts << bits(look.fontScale);
    parts << colorKey(look.textColor);
    parts << colorKey(look.backgroundColor);
    parts << (look.shadow ? shadowOutlineKey(*look.shadow) : QStringLiteral("none"));
    parts << (look.outline ? colorKey(look.outline->color) + QLatin1Char(':') + bits(look.outline->width)
                           : QStringLiteral("none"));
    parts << bits(look.maxWidth) << bits(look.positionX) << bits(look.positionY);
    parts << toString(look.alignment);
    return parts.join(QLatin1Char('|'));
}

// ASS colours read &HAABBGGRR with alpha inverted (00 opaque). For example, "#FF800040" splits to
// FF, 80, 00 with alpha 0x40 = 64, inverted to 191 = BF, giving "&HBF0080FF". Six digits or bad
// alpha digits keep 00, and a missing colour is fully transparent.
QString assColor(const CaptionColor& color) {
    if (color.isNone()) return QStringLiteral("&HFF000000");
    const QString s = stripHashes(*color.hex);
    const QString rr = s.mid(0, 2), gg = s.mid(2, 2), bb = s.mid(4, 2);
    QString aa = QStringLiteral("00");
    if (s.size() == 8) {
        const int high = hexValue(s[6]), low = hexValue(s[7]);
        if (high >= 0 && low >= 0) aa = hexByte(255 - (high * 16 + low));
    }
    return QStringLiteral("&H") + aa + bb + gg + rr;
}

// Prints fixed with four decimals, then trims trailing zeros and a bare point: 12.5 gives "12.5",
// 3.0 gives "3", 0.00004 gives "0". The 400-byte buffer holds the longest fixed double.
QString assNumber(double value) {
    if (value == 0) value = 0; // negative zero prints as zero
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    if (ec != std::errc()) return QStringLiteral("0");
    QString out = QString::fromLatin1(buffer, end - buffer);
    qsizetype n = out.size();
    while (n > 0 && out[n - 1] == QLatin1Char('0')) --n;
    if (n > 0 && out[n - 1] == QLatin1Char('.')) --n;
    out.truncate(n);
    return out;
}

// Fields follow the Format line in makeBurnInScript. Size is fontScale × playResY, so 0.05 × 1080
// = 54. With a background, BorderStyle 3 draws a box in OutlineColour whose padding is at least 8%
// of the size or 2: 54 × 0.08 = 4.32. Side margins are half the unused width: maxWidth 0.8 at 1920
// gives 192, and a width above 1 clamps to 0.
QString assStyleLine(const QString& styleName, const CaptionAppearance& look, qint64 playResX, qint64 playResY) {
    const double fontSize = look.fontScale * double(playResY);
    const bool hasBackground = !look.backgroundColor.isNone();
    const double outlineWidth = look.outline ? look.outline->width : 0.0;
    QString outlineColour = hasBackground ? assColor(look.backgroundColor)
                          : look.outline  ? assColor(look.outline->color)
                                          : QStringLiteral("&HFF000000");
    const QString backColour = look.shadow ? assColor(look.shadow->color) : QStringLiteral("&HFF000000");
    const QString outline =
        hasBackground ? assNumber(std::max(outlineWidth, std::max(fontSize * 0.08, 2.0))) : assNumber(outlineWidth);
    const QString shadow = look.shadow ? assNumber(std::max(std::abs(look.shadow->offsetX), std::abs(look.shadow->offsetY)))
                                       : QStringLiteral("0");
    const double margin = std::max(0.0, std::round((1 - look.maxWidth) * double(playResX) * 0.5));
    const QString marginText = QString::number(qint64(margin));
    const QString text = assColor(look.textColor);
    return QStringList{QStringLiteral("Style: ") + styleName,
                       styleFontName(look.fontFamily),
                       assNumber(fontSize),
                       text,
                       text,
                       outlineColour,
                       backColour,
                       QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                       QStringLiteral("100"), QStringLiteral("100"),
                       QStringLiteral("0"), QStringLiteral("0"),
                       hasBackground ? QStringLiteral("3") : QStringLiteral("1"),
                       outline,
                       shadow,
                       alignmentNumber(look.alignment),
                       marginText, marginText,
                       QStringLiteral("0"),
                       QStringLiteral("1")}
        .join(QLatin1Char(','));
}

// Negative durations give 0. Attoseconds round half up per centisecond, so 1 s plus 5×10^15 as
// gives 101. Seconds at or below the bound keep s × 100 inside 64 bits, and the addition is
// checked separately.
qint64 assCentiseconds(const Duration& duration) {
    if (duration < Duration()) return 0;
    const qint64 s = duration.seconds();
    const qint64 a = duration.subsecondAttoseconds();
    if (s > 92233720368547757LL) return kInt64Max;
    constexpr qint64 unit = 10'000'000'000'000'000LL; // attoseconds per centisecond
    qint64 cs = a / unit + ((a % unit) >= unit / 2 ? 1 : 0);
    qint64 total = 0;
    if (__builtin_add_overflow(s * 100, cs, &total)) return kInt64Max;
    return total;
}

// Hours are unpadded and the rest is two-digit: 366101 gives "1:01:01.01". The input is expected
// to be non-negative, as assCentiseconds returns.
QString assTimestamp(qint64 c) {
    QString out = QString::number(c / 360000) + QLatin1Char(':');
    const auto two = [&](qint64 v) { out += QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    two((c % 360000) / 6000);
    out += QLatin1Char(':');
    two((c % 6000) / 100);
    out += QLatin1Char('.');
    two(c % 100);
    return out;
}

// Order matters. Override blocks go first, and typed \N or \n become real breaks before braces are
// escaped. Breaks turn into \N last so none of the inserted escapes are touched again. For
// example, "a{\b1}b\Nc{x}" gives "ab\Nc\{x\}".
QString sanitizedASSText(const QString& input) {
    // Only brace blocks holding a backslash, with no '}' or line break inside, are dropped; other
    // braces survive and are escaped below.
    static const QRegularExpression overrideBlock(QStringLiteral("\\{[^}\\r\\n]*\\\\[^}\\r\\n]*\\}"));
    QString t = input;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.remove(overrideBlock);
    t.replace(QStringLiteral("\\N"), QStringLiteral("\n"));
    t.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    // libass shows a backslash as it is unless "h" follows (a hard space); a word joiner between them
    // keeps the typed text. Doubling backslashes would show two of them.
    t.replace(QStringLiteral("\\h"), QStringLiteral("\\\u2060h"));
    t.replace(QLatin1Char('{'), QStringLiteral("\\{"));
    t.replace(QLatin1Char('}'), QStringLiteral("\\}"));
    t.replace(QLatin1Char('\n'), QStringLiteral("\\N"));
    return t;
}

// The end is raised to the start when earlier. Positions are fractions of the play resolution:
// leading with positionX 0.5 and maxWidth 0.8 anchors at 0.1 × 1920 = 192. Text is the last field,
// so commas inside it stay text.
QString assDialogueLine(const SubtitleEvent& event, const QString& styleName, const CaptionAppearance& look,
                        qint64 playResX, qint64 playResY) {
    const qint64 start = assCentiseconds(event.start);
    const qint64 end = std::max(assCentiseconds(event.end), start);
    // The line's anchor is the edge of the caption box for left and right alignment, as the preview lays it out.
    double anchorX = look.positionX;
    if (look.alignment == CaptionAlignment::leading) anchorX -= look.maxWidth / 2;
    else if (look.alignment == CaptionAlignment::trailing) anchorX += look.maxWidth / 2;
    QString text = QStringLiteral("{\\an") + alignmentNumber(look.alignment) + QStringLiteral("\\pos(") +
                   assNumber(anchorX * double(playResX)) + QLatin1Char(',') +
                   assNumber(look.positionY * double(playResY)) + QLatin1Char(')');
    // Offsets keep their signs here; the style's Shadow field holds only the larger magnitude.
    if (look.shadow)
        text += QStringLiteral("\\xshad") + assNumber(look.shadow->offsetX) + QStringLiteral("\\yshad") +
                assNumber(look.shadow->offsetY);
    text += QLatin1Char('}') + sanitizedASSText(event.text.plainText());
    return QStringList{QStringLiteral("Dialogue: 0"), assTimestamp(start), assTimestamp(end), styleName,
                       QString(), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QString(), text}
        .join(QLatin1Char(','));
}

} // namespace burnin

// Items point into group.document.events and live only for this call. Style names follow sorted
// key order, not event order, so the same set of looks always yields the same names.
QString makeBurnInScript(const SubtitleGroup& group, qint64 playResX, qint64 playResY) {
    struct Item {
        const SubtitleEvent* event;
        CaptionAppearance look;
        QString key;
    };
    QList<Item> items;
    items.reserve(group.document.events.size());
    QMap<QString, CaptionAppearance> looks; // sorted by key (code points; keys are ASCII)
    for (const SubtitleEvent& event : group.document.events) {
        CaptionAppearance look = CaptionAppearance::resolved(group.defaultStyle, event.appearanceOverride);
        QString key = burnin::appearanceKey(look);
        // A repeated key overwrites its entry, so each key yields one style.
        looks.insert(key, look);
        items.push_back({&event, std::move(look), std::move(key)});
    }
    QHash<QString, QString> names;
    QStringList styleLines;
    int position = 0;
    // Numbering starts at NorveLin0001; beyond 9999 the number simply grows wider.
    for (auto it = looks.cbegin(); it != looks.cend(); ++it) {
        const QString name = QStringLiteral("NorveLin") + QStringLiteral("%1").arg(++position, 4, 10, QLatin1Char('0'));
        names.insert(it.key(), name);
        styleLines << burnin::assStyleLine(name, it.value(), playResX, playResY);
    }
    QStringList dialogueLines;
    for (const Item& item : items)
        dialogueLines << burnin::assDialogueLine(*item.event, names.value(item.key), item.look, playResX, playResY);
    // ScaledBorderAndShadow makes outline and shadow scale with the video as the text does; the
    // trailing empty string ends the script with a line feed.
    return QStringList{
        QStringLiteral("[Script Info]"),
        QStringLiteral("ScriptType: v4.00+"),
        QStringLiteral("WrapStyle: 0"),
        QStringLiteral("ScaledBorderAndShadow: yes"),
        QStringLiteral("PlayResX: ") + QString::number(playResX),
        QStringLiteral("PlayResY: ") + QString::number(playResY),
        QString(),
        QStringLiteral("[V4+ Styles]"),
        QStringLiteral("Format: Name,Fontname,Fontsize,PrimaryColour,SecondaryColour,OutlineColour,BackColour,Bold,"
                       "Italic,Underline,StrikeOut,ScaleX,ScaleY,Spacing,Angle,BorderStyle,Outline,Shadow,Alignment,"
                       "MarginL,MarginR,MarginV,Encoding"),
        styleLines.join(QLatin1Char('\n')),
        QString(),
        QStringLiteral("[Events]"),
        QStringLiteral("Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text"),
        dialogueLines.join(QLatin1Char('\n')),
        QString(),
    }
        .join(QLatin1Char('\n'));
}

} // namespace norvelin
