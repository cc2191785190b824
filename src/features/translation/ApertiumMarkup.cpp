/*
 * Converts subtitle text with ASS markup into HTML that an Apertium translator carries through,
 * and reads its output back. encodeApertiumText turns override blocks and \h into empty spans of
 * class "ass" with the markup in their title, turns \N, \n and raw line ends into br tags whose
 * class names the kind, and escapes the rest. encodeApertiumBatch wraps each request in a p
 * element keyed by its client identifier. decodeApertiumBatch pulls those paragraphs back out, and
 * decodeApertiumText restores the spans and breaks, unescapes the text between them and trims
 * blanks around breaks. apertiumAnalysisText instead reduces a line to plain words, with no
 * markup.
 */
#include "features/translation/ApertiumMarkup.h"

#include <QRegularExpression>

namespace norvelin {

namespace {

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

QString span(const QString& markup) {
    // The span has no text; the markup travels only in its title attribute, escaped so quotes or
    // angle brackets in it cannot end the attribute, and decodeApertiumText reads it back from
    // there.
    return QStringLiteral("<span class=\"ass\" title=\"%1\"></span>").arg(escaped(markup));
}

QString lineBreak(QLatin1String kind) { return QStringLiteral("<br class=\"%1\"/>").arg(kind); }

// Numeric entities in decimal or hex become their code point, a few named ones are mapped, and any
// other match is kept verbatim: "&#x41;" gives "A", while "&copy;" stays "&copy;".
QString unescaped(const QString& text) {
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9A-Fa-f]+|#[0-9]+|[A-Za-z]+);"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        const QString name = match.captured(1);
        bool ok = false;
        uint code = 0;
        if (name.startsWith(QLatin1String("#x"))) code = name.mid(2).toUInt(&ok, 16);
        else if (name.startsWith(QLatin1Char('#'))) code = name.mid(1).toUInt(&ok, 10);
        // A code of zero, one above 0x10FFFF or one that fails to parse falls through to the name
        // lookup, which holds no "#" names, so the entity stays as written.
        if (ok && code > 0 && code <= 0x10FFFF) { out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1); continue; }
        static const QHash<QString, QString> named{{QStringLiteral("amp"), QStringLiteral("&")},
                                                   {QStringLiteral("lt"), QStringLiteral("<")},
                                                   {QStringLiteral("gt"), QStringLiteral(">")},
                                                   {QStringLiteral("quot"), QStringLiteral("\"")},
                                                   {QStringLiteral("apos"), QStringLiteral("'")},
                                                   {QStringLiteral("nbsp"), QString(QChar(0x00A0))}};
        out += named.value(name, match.captured(0));
    }
    out += QStringView(text).mid(last);
    return out;
}

QString breakText(const QString& kind) {
    // The class written by lineBreak: "N" and "n" give back the ASS escapes; "lf", a missing class
    // or any other value gives a raw newline.
    if (kind == QLatin1String("N")) return QStringLiteral("\\N");
    if (kind == QLatin1String("n")) return QStringLiteral("\\n");
    return QStringLiteral("\n");
}

bool isLineBreak(const QString& piece) {
    return piece == QLatin1String("\\N") || piece == QLatin1String("\\n") || piece == QLatin1String("\n");
}

// Joins decoded pieces, dropping the blanks the translator leaves beside line breaks.
QString joinTrimmed(const QList<std::pair<QString, bool>>& pieces) {
    QString out;
    bool afterBreak = false;
    // Example: "Hello ", a \N break and " world" join to "Hello\Nworld". A text piece made only of
    // blanks leaves afterBreak set, so the blanks of the next text piece are dropped too.
    for (const auto& [piece, isMarkup] : pieces) {
        if (isMarkup && isLineBreak(piece)) {
            while (out.endsWith(QLatin1Char(' '))) out.chop(1);
            out += piece;
            afterBreak = true;
            continue;
        }
        if (afterBreak && !isMarkup) {
            qsizetype i = 0;
            while (i < piece.size() && piece.at(i) == QLatin1Char(' ')) ++i;
            out += QStringView(piece).mid(i);
            if (i < piece.size()) afterBreak = false;
            continue;
        }
        out += piece;
        if (!piece.isEmpty()) afterBreak = false;
    }
    return out.trimmed();
}

} // namespace

QString encodeApertiumText(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('{')) {
            // A brace with no closing brace is not markup: it falls to the switch below and is
            // copied as it is.
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            if (close >= 0) {
                // "{\i1}Hi" becomes a span titled "{\i1}" followed by "Hi".
                out += span(text.mid(i, close - i + 1));
                i = close;
                continue;
            }
        } else if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(i + 1);
            if (next == QLatin1Char('N') || next == QLatin1Char('n')) {
                out += lineBreak(next == QLatin1Char('N') ? QLatin1String("N") : QLatin1String("n"));
                ++i;
                continue;
            }
            if (next == QLatin1Char('h')) {
                out += span(QStringLiteral("\\h"));
                ++i;
                continue;
            }
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // A "\r\n" pair counts as one break, not two.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
            out += lineBreak(QLatin1String("lf"));
            continue;
        }
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

QByteArray encodeApertiumBatch(const QList<TranslationRequest>& requests) {
    QString out;
    for (const TranslationRequest& request : requests)
        out += QStringLiteral("<p id=\"%1\">%2</p>\n").arg(escaped(request.clientIdentifier), encodeApertiumText(request.sourceText));
    return out.toUtf8();
}

QString decodeApertiumText(const QString& html) {
    static const QRegularExpression tag(QStringLiteral("<(/?)([A-Za-z]+)([^>]*)>"));
    static const QRegularExpression attribute(QStringLiteral("(class|title)\\s*=\\s*(\"([^\"]*)\"|'([^']*)')"));
    QList<std::pair<QString, bool>> pieces;
    qsizetype last = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The text before each tag is kept; closing tags and tags other than br and "ass" spans
        // add nothing more, so unknown markup from the translator is dropped.
        pieces.append({unescaped(html.mid(last, match.capturedStart() - last)), false});
        last = match.capturedEnd();
        if (!match.captured(1).isEmpty()) continue; // closing tags carry nothing
        QHash<QString, QString> attributes;
        for (auto a = attribute.globalMatch(match.captured(3)); a.hasNext();) {
            const QRegularExpressionMatch m = a.next();
            // The value may sit in double or single quotes; a null first capture means the
            // single-quoted alternative matched.
            attributes.insert(m.captured(1), unescaped(m.captured(3).isNull() ? m.captured(4) : m.captured(3)));
        }
        const QString name = match.captured(2).toLower();
        if (name == QLatin1String("br")) pieces.append({breakText(attributes.value(QStringLiteral("class"))), true});
        else if (name == QLatin1String("span") && attributes.value(QStringLiteral("class")) == QLatin1String("ass"))
            pieces.append({attributes.value(QStringLiteral("title")), true});
    }
    pieces.append({unescaped(html.mid(last)), false});
    return joinTrimmed(pieces);
}

std::expected<QList<TranslationResponse>, TranslationError> decodeApertiumBatch(const QByteArray& output) {
    static const QRegularExpression paragraph(
        QStringLiteral("<p\\s+id\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')\\s*>(.*?)</p\\s*>"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(output);
    QList<TranslationResponse> responses;
    for (auto it = paragraph.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString id = match.captured(1).isNull() ? match.captured(2) : match.captured(1);
        responses.append({unescaped(id), decodeApertiumText(match.captured(3))});
    }
    // Blank output gives an empty list; any other output without a single paragraph counts as
    // malformed.
    if (responses.isEmpty() && !text.trimmed().isEmpty())
        return std::unexpected(TranslationError{TranslationError::Kind::malformedOutput, {}});
    return responses;
}

QString apertiumAnalysisText(const QString& text) {
    static const QRegularExpression markup(QStringLiteral("\\{[^}]*\\}|\\\\[Nnh]"));
    static const QRegularExpression reserved(QStringLiteral("[\\^$/\\\\@<>{}\\[\\]*#+~]"));
    QString plain = text;
    // Markup becomes a space rather than nothing, so the words on each side of a break stay apart:
    // "a\Nb" gives "a b". Reserved characters are blanked the same way, and simplified() then
    // collapses the runs of spaces.
    plain.replace(markup, QStringLiteral(" "));
    plain.replace(reserved, QStringLiteral(" "));
    return plain.simplified();
}

} // namespace norvelin
