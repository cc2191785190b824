#include "formats/SRTCodec.h"

#include "formats/TextScanning.h"

#include <algorithm>
#include <cmath>

namespace norvelin {
namespace {

SubtitleStyle defaultSrtStyle() {
    return SubtitleStyle{freshIdentity(), QStringLiteral("Default"), QStringLiteral("Arial"), 40.0, std::nullopt};
}

// Windows and classic Mac line endings become line feeds, so blank lines separate cues in every file.
QString normalizedLineEndings(QString text) {
    if (!text.contains(QLatin1Char('\r'))) return text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void decodeBlock(QStringView block, QList<SubtitleEvent>& events) {
    // Extra blank lines before a cue leave line feeds at the start of its block.
    while (!block.isEmpty() && block.front() == QLatin1Char('\n')) block = block.mid(1);
    // Lines 1 and 2, then the rest as the text.
    qsizetype firstBreak = -1, secondBreak = -1;
    for (qsizetype i = 0; i < block.size(); ++i) {
        if (text::isLineBreak(block[i])) {
            if (firstBreak < 0) {
                firstBreak = i;
            } else {
                secondBreak = i;
                break;
            }
        }
    }
    if (secondBreak < 0) return; // fewer than three lines
    const QStringView timeLine = block.mid(firstBreak + 1, secondBreak - firstBreak - 1);
    const QStringView arrow = u" --> ";
    const qsizetype at = timeLine.indexOf(arrow);
    if (at < 0 || timeLine.indexOf(arrow, at + arrow.size()) >= 0) return; // not exactly two pieces
    const double start = SRTCodec::parseTime(timeLine.left(at));
    const double end = SRTCodec::parseTime(timeLine.mid(at + arrow.size()));
    // The remaining lines joined with line feeds, whatever break character ended each.
    QString body = block.mid(secondBreak + 1).toString();
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c != QLatin1Char('\n') && text::isLineBreak(c)) body[i] = QLatin1Char('\n');
    }
    events.push_back(SubtitleEvent(std::nullopt, Duration::fromSecondsDouble(start).value_or(Duration()),
                                   Duration::fromSecondsDouble(end).value_or(Duration()), QStringLiteral("Default"),
                                   std::nullopt, SubtitleText::plain(body)));
}

} // namespace

double SRTCodec::parseTime(QStringView raw) {
    const QStringView trimmed = text::trimBlanks(raw);
    // Three ":" pieces, empty ones kept; a comma before the milliseconds reads like a full stop.
    QStringView pieces[3];
    int count = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= trimmed.size(); ++i) {
        if (i == trimmed.size() || trimmed[i] == QLatin1Char(':')) {
            if (count == 3) return 0;
            pieces[count++] = trimmed.mid(from, i - from);
            from = i + 1;
        }
    }
    if (count != 3) return 0;
    double values[3];
    for (int k = 0; k < 3; ++k) values[k] = text::parseFiniteDouble(pieces[k], true).value_or(0.0);
    const double seconds = values[0] * 3600 + values[1] * 60 + values[2];
    // A time no duration can hold is malformed.
    return Duration::fromSecondsDouble(seconds) ? seconds : 0.0;
}

QString SRTCodec::formatTime(const Duration& duration) {
    const qint64 t = duration.toMillisecondsSaturating();
    QString out;
    out.reserve(12);
    text::appendPadded(out, t / 3600000, 2);
    out += QLatin1Char(':');
    text::appendPadded(out, (t % 3600000) / 60000, 2);
    out += QLatin1Char(':');
    text::appendPadded(out, (t % 60000) / 1000, 2);
    out += QLatin1Char(',');
    text::appendPadded(out, t % 1000, 3);
    return out;
}

std::expected<SubtitleDocument, SubtitleError> SRTCodec::decode(const QByteArray& data) const {
    SRTStreamDecoder decoder;
    decoder.feed(data);
    return decoder.finish();
}

void SRTStreamDecoder::feed(QByteArrayView bytes) {
    QString text = m_utf8.decode(bytes);
    if (text.isEmpty()) return;
    // One byte order mark is dropped at the start, as decodeUtf8 drops it.
    if (!m_started) {
        m_started = true;
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    }
    if (m_heldCarriageReturn) text.prepend(QLatin1Char('\r'));
    // A '\r' at the end may be the first half of a "\r\n".
    m_heldCarriageReturn = text.endsWith(QLatin1Char('\r'));
    if (m_heldCarriageReturn) text.chop(1);
    m_pending += normalizedLineEndings(std::move(text));
    cutCues();
}

void SRTStreamDecoder::cutCues() {
    // A block ends at the first "\n\n" after it starts: one found in the text so far is the one
    // decode finds in the whole.
    // The search starts where the last one stopped (less the line feed that may begin a "\n\n" across
    // the seam): a long block arriving in small pieces is searched once, not once per piece.
    const QStringView all(m_pending);
    qsizetype from = 0;
    qsizetype searchFrom = std::max<qsizetype>(0, m_searchedTo - 1);
    for (qsizetype at = all.indexOf(u"\n\n", searchFrom); at >= 0; at = all.indexOf(u"\n\n", searchFrom)) {
        m_searchedCharacters += at + 2 - searchFrom;
        decodeBlock(all.mid(from, at - from), m_events);
        from = searchFrom = at + 2;
    }
    m_searchedCharacters += all.size() - searchFrom;
    m_pending.remove(0, from);
    m_searchedTo = m_pending.size();
}

std::expected<SubtitleDocument, SubtitleError> SRTStreamDecoder::finish() {
    // A sequence cut short at the end is an error, as decoding the whole at once finds: a line feed
    // after it shows it, and is not kept.
    const QString lineFeed = m_utf8.decode(QByteArrayView("\n", 1)); // (decoding happens on conversion)
    if (m_utf8.hasError()) return std::unexpected(SubtitleError::invalidData);
    if (m_heldCarriageReturn) m_pending += QLatin1Char('\n');
    m_heldCarriageReturn = false;
    cutCues();
    decodeBlock(m_pending, m_events);
    m_pending.clear();
    m_searchedTo = 0;
    SubtitleDocument doc;
    doc.format = SubtitleCodec::srt;
    doc.metadata.title = QStringLiteral("SRT");
    doc.styles.push_back(defaultSrtStyle());
    doc.events = std::move(m_events);
    m_events = {};
    return doc;
}

std::expected<QByteArray, SubtitleError> SRTCodec::encode(const SubtitleDocument& document) const {
    QString out;
    qsizetype expected = 0;
    for (const SubtitleEvent& event : document.events)
        for (const SubtitleRun& run : event.text.runs)
            if (const QString* t = run.textValue()) expected += t->size();
    out.reserve(expected + document.events.size() * 48);
    qint64 number = 0;
    for (const SubtitleEvent& event : document.events) {
        out += QString::number(++number);
        out += QLatin1Char('\n');
        out += formatTime(event.start);
        out += QLatin1String(" --> ");
        out += formatTime(event.end);
        out += QLatin1Char('\n');
        out += event.text.plainText();
        out += QLatin1String("\n\n");
    }
    // Lines joined with line feeds: the text ends with the last (empty) line, after one line feed.
    if (!out.isEmpty()) out.chop(1);
    return text::encodeUtf8(out);
}

} // namespace norvelin
