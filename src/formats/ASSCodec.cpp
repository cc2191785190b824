/*
 * Reads and writes ASS subtitle text. decode splits UTF-8 text into lines, tracks the current
 * bracketed section, and hands Script Info pairs to the metadata, Style lines to parseStyleLine
 * and Format or Dialogue lines to parseEventLine. parseEventLine keeps the latest Format field
 * list between calls. encode writes the same three sections with a fixed Format of three style
 * fields and ten event fields, filling only the times, style and text. Times use h:mm:ss.cc
 * through parseTime and formatTime, and font sizes go through shortestDouble.
 */
#include "formats/ASSCodec.h"

#include "formats/TextScanning.h"

#include <QHash>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace norvelin {
namespace {

// Splits at `separator`, dropping empty pieces, trimming the rest.
QList<QStringView> splitNonEmptyTrimmed(QStringView s, QChar separator) {
    QList<QStringView> out;
    qsizetype from = 0;
    // The extra pass at i == size flushes the last piece. For "a,,b," this yields "a" and "b",
    // because an empty span is never appended.
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == separator) {
            if (i > from) out.push_back(text::trimBlanks(s.mid(from, i - from)));
            from = i + 1;
        }
    }
    return out;
}

// Shortest text that reads back as the same double, with ".0" on whole numbers
// and an exponent outside 1e-4 ... 1e16 ("40.0", "20.5", "1e+16", "1e-05").
QString shortestDouble(double value) {
    // A non-finite size is written as the default font size 40.
    if (!std::isfinite(value)) value = 40.0;
    char digits[64];
    // Without a precision, to_chars gives the shortest round-tripping digits, e.g. "2.05e+01" for
    // 20.5. The digits are then laid out again by hand.
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific);
    const std::string sci(digits, end);
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    const int exponent = std::stoi(sci.substr(ePos + 1));
    const bool negative = mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string significant;
    for (char c : mantissa)
        if (c != '.') significant += c;
    std::string out;
    if (exponent < -4 || exponent >= 16) {
        out = significant.substr(0, 1);
        if (significant.size() > 1) out += '.' + significant.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp;
    } else if (exponent < 0) {
        // Small values get leading zeros: 0.001 is "1e-03", so exponent -3 gives "0." + "00" + "1"
        // = "0.001".
        out = "0." + std::string(size_t(-exponent - 1), '0') + significant;
    } else {
        const size_t intDigits = size_t(exponent) + 1;
        if (significant.size() <= intDigits) {
            // Whole numbers are padded and end in ".0". For 40, significant "4" and intDigits 2
            // give "40.0".
            out = significant + std::string(intDigits - significant.size(), '0') + ".0";
        } else {
            // For 20.5, significant "205" with intDigits 2 splits into "20" + "." + "5".
            out = significant.substr(0, intDigits) + '.' + significant.substr(intDigits);
        }
    }
    return QString::fromLatin1((negative ? "-" : "") + out);
}

const QString kScriptInfo = QStringLiteral("[Script Info]");
const QString kStyles = QStringLiteral("[V4+ Styles]");
const QString kEvents = QStringLiteral("[Events]");

enum class Section { none, scriptInfo, styles, events, other };

} // namespace

std::optional<Duration> ASSCodec::parseTime(QStringView raw) {
    QStringView pieces[3];
    int count = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= raw.size(); ++i) {
        // Empty pieces are skipped, so "0::01:02.5" still reads as three pieces. A fourth
        // non-empty piece, or an empty input, is rejected.
        if (i == raw.size() || raw[i] == QLatin1Char(':')) {
            if (i > from) {
                if (count == 3) return std::nullopt;
                pieces[count++] = raw.mid(from, i - from);
            }
            from = i + 1;
        }
    }
    if (count != 3) return std::nullopt;
    // A piece that does not read (non-finite ones included) counts as 0.
    const double h = text::parseFiniteDouble(pieces[0]).value_or(0.0);
    const double m = text::parseFiniteDouble(pieces[1]).value_or(0.0);
    const double s = text::parseFiniteDouble(pieces[2]).value_or(0.0);
    // "0:01:02.50" gives 0 + 60 + 2.5 = 62.5 seconds. If that total does not convert, the time
    // becomes a default Duration instead of a failure.
    return Duration::fromSecondsDouble(h * 3600 + m * 60 + s).value_or(Duration());
}

QString ASSCodec::formatTime(const Duration& duration) {
    const qint64 s = duration.seconds();
    const qint64 a = duration.subsecondAttoseconds();
    QString out;
    out.reserve(11);
    // The hour is at least one digit and never wraps. 3725.5 s is written as "1:02:05.50".
    text::appendPadded(out, s / 3600, 1);
    out += QLatin1Char(':');
    text::appendPadded(out, (s % 3600) / 60, 2);
    out += QLatin1Char(':');
    text::appendPadded(out, s % 60, 2);
    out += QLatin1Char('.');
    // 10^16 attoseconds is one centisecond, so fractions below 0.01 s are truncated.
    text::appendPadded(out, a / 10'000'000'000'000'000LL, 2);
    return out;
}

void ASSCodec::parseStyleLine(QStringView line, QList<SubtitleStyle>& styles) {
    if (!line.startsWith(u"Style:")) return;
    // Only the first three fields are used (name, font name, size), matching the three-field
    // Format that encode writes.
    const QList<QStringView> pieces = splitNonEmptyTrimmed(line.mid(6), QLatin1Char(','));
    if (pieces.size() < 3) return;
    // A size that is not a finite number is left out.
    styles.push_back(SubtitleStyle{freshIdentity(), pieces[0].toString(), pieces[1].toString(),
                                   text::parseFiniteDouble(pieces[2]), std::nullopt});
}

void ASSCodec::parseEventLine(QStringView line, QStringList& fields, QList<SubtitleEvent>& events) {
    if (line.startsWith(u"Format:")) {
        // Each Format line replaces the field list. A Dialogue line before any Format is ignored
        // by the check below.
        fields.clear();
        for (QStringView piece : splitNonEmptyTrimmed(line.mid(7), QLatin1Char(','))) fields.push_back(piece.toString());
        return;
    }
    if (!line.startsWith(u"Dialogue:") || fields.isEmpty()) return;
    const QStringView rest = line.mid(9);
    const qsizetype n = fields.size();
    // At most n - 1 cuts from the left: the last field keeps any further commas.
    QStringView start, end, style, text;
    bool hasStart = false, hasEnd = false, hasStyle = false, hasText = false;
    qsizetype from = 0;
    qsizetype index = 0;
    for (; index < n; ++index) {
        // The last field takes the rest of the line. With ten fields, a text of "Hi, there" keeps
        // its comma.
        qsizetype at = index + 1 < n ? rest.indexOf(QLatin1Char(','), from) : -1;
        if (index + 1 < n && at < 0) return; // too few pieces
        const QStringView piece = at < 0 ? rest.mid(from) : rest.mid(from, at - from);
        const QString& name = fields[index];
        if (name == QLatin1String("Start")) { start = piece; hasStart = true; }
        else if (name == QLatin1String("End")) { end = piece; hasEnd = true; }
        else if (name == QLatin1String("Style")) { style = piece; hasStyle = true; }
        else if (name == QLatin1String("Text")) { text = piece; hasText = true; }
        // On the last field `at` is -1, so `from` becomes 0. The loop ends right after this, and
        // that value is never used.
        from = at + 1;
    }
    // A Format that lacks Start or End gives an empty view, which parseTime rejects, so the line
    // is dropped.
    auto startTime = parseTime(hasStart ? start : QStringView());
    auto endTime = parseTime(hasEnd ? end : QStringView());
    if (!startTime || !endTime) {
        const QByteArray message = "ERRO START: " + start.toUtf8() + '\n';
        std::fwrite(message.constData(), 1, size_t(message.size()), stdout);
        return;
    }
    events.push_back(SubtitleEvent(std::nullopt, *startTime, *endTime,
                                   hasStyle ? std::optional<QString>(style.toString()) : std::nullopt, std::nullopt,
                                   SubtitleText::plain(hasText ? text.toString() : QString())));
}

std::expected<SubtitleDocument, SubtitleError> ASSCodec::decode(const QByteArray& data) const {
    auto decoded = text::decodeUtf8(data);
    if (!decoded) return std::unexpected(decoded.error());
    const QStringView all(*decoded);
    SubtitleDocument doc;
    doc.format = SubtitleCodec::ass;
    // Reserving by the count of "Dialogue:" is only a size hint. Lines in other sections that
    // contain the word also count.
    doc.events.reserve(all.count(u"Dialogue:"));
    QStringList fields;
    Section section = Section::none;
    qsizetype from = 0;
    // The `<=` lets a final line without a line break be read. The empty pieces that CR LF pairs
    // produce are skipped as blank lines.
    while (from <= all.size()) {
        qsizetype at = from;
        while (at < all.size() && !text::isLineBreak(all[at])) ++at;
        const QStringView line = text::trimBlanks(all.mid(from, at - from));
        from = at + 1;
        if (line.isEmpty()) continue;
        // Any bracketed line switches the section. Unknown headers fall into `other`, whose lines
        // are ignored until a known header follows.
        if (line.front() == QLatin1Char('[') && line.back() == QLatin1Char(']')) {
            section = line == kScriptInfo ? Section::scriptInfo
                    : line == kStyles     ? Section::styles
                    : line == kEvents     ? Section::events
                                          : Section::other;
            continue;
        }
        switch (section) {
        case Section::none:
        case Section::other: break;
        case Section::scriptInfo: {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0) break;
            const QString key = text::trimBlanks(line.left(colon)).toString();
            const QString value = text::trimBlanks(line.mid(colon + 1)).toString();
            doc.metadata.values.insert(key, value);
            // A Title key is also kept in the values map. encode skips it there so that it is
            // written only once.
            if (key == QLatin1String("Title")) doc.metadata.title = value;
            break;
        }
        case Section::styles: parseStyleLine(line, doc.styles); break;
        case Section::events: parseEventLine(line, fields, doc.events); break;
        }
    }
    return doc;
}

std::expected<QByteArray, SubtitleError> ASSCodec::encode(const SubtitleDocument& document) const {
    QString out = kScriptInfo;
    // A rough size estimate: about 300 characters for headers plus each run's text, with 64
    // characters more per event and per style.
    qsizetype expected = 300;
    for (const SubtitleEvent& event : document.events)
        for (const SubtitleRun& run : event.text.runs)
            if (const QString* t = run.textValue()) expected += t->size() + 8;
    out.reserve(expected + document.events.size() * 64 + document.styles.size() * 64);
    if (document.metadata.title) out += QStringLiteral("\nTitle: ") + *document.metadata.title;
    // QMap iterates in key order.
    for (auto it = document.metadata.values.cbegin(); it != document.metadata.values.cend(); ++it) {
        if (it.key() == QLatin1String("Title")) continue;
        out += QLatin1Char('\n') + it.key() + QStringLiteral(": ") + it.value();
    }
    out += QStringLiteral("\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize");
    for (const SubtitleStyle& style : document.styles) {
        // A missing font name is written as Arial and a missing size as 40, so every style line
        // has all three fields.
        out += QStringLiteral("\nStyle: ") + style.name + QLatin1Char(',') + style.fontName.value_or(QStringLiteral("Arial")) +
               QLatin1Char(',') + shortestDouble(style.fontSize.value_or(40.0));
    }
    out += QStringLiteral("\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text");
    for (const SubtitleEvent& event : document.events) {
        // Layer, Name, margins and Effect are always written as 0 or empty. Only times, style and
        // text come from the event.
        out += QStringLiteral("\nDialogue: 0,");
        out += formatTime(event.start);
        out += QLatin1Char(',');
        out += formatTime(event.end);
        out += QLatin1Char(',');
        out += event.sourceStyleName.value_or(QStringLiteral("Default"));
        out += QStringLiteral(",,0,0,0,,");
        // Line breaks (CR LF, CR or LF) become "\N"; the text between them is copied in one piece.
        const QString plain = event.text.plainText();
        const QStringView view(plain);
        qsizetype from = 0;
        for (qsizetype i = 0; i < view.size(); ++i) {
            const QChar c = view[i];
            if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
            out += view.mid(from, i - from);
            out += QLatin1String("\\N");
            // A CR directly followed by LF is consumed as one break, so "a\r\nb" becomes "a\Nb"
            // rather than "a\N\Nb".
            if (c == QLatin1Char('\r') && i + 1 < view.size() && view[i + 1] == QLatin1Char('\n')) ++i;
            from = i + 1;
        }
        out += view.mid(from);
    }
    return text::encodeUtf8(out);
}

} // namespace norvelin
