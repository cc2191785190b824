#pragma once
#include "features/translation/TranslationService.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>

namespace norvelin {

// A batch in Apertium's html format: one <p id="client id"> per request, so the whole group goes
// through one run and every translation comes back under its own key. Subtitle markup is kept out
// of the translator's reach: "{...}" override blocks and "\h" ride in empty spans, line breaks
// ("\N", "\n" and newlines) in <br> elements that name which break they were.
QString encodeApertiumText(const QString& text);
QByteArray encodeApertiumBatch(const QList<TranslationRequest>& requests);

// The text of one <p> back as subtitle text: markup restored, entities unescaped, blanks around
// line breaks and at both ends trimmed.
QString decodeApertiumText(const QString& html);
// Every <p id> of the output, in order. An output without any is malformed unless it is empty.
std::expected<QList<TranslationResponse>, TranslationError> decodeApertiumBatch(const QByteArray& output);

// Plain words for the language analysers: markup and the stream format's reserved characters removed.
QString apertiumAnalysisText(const QString& text);

} // namespace norvelin
