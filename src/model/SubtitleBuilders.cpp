/*
 * Builds subtitle documents from recogniser segments, and translation groups from existing groups.
 * makeTranslatedGroup copies the source document's format, metadata values and styles. It then
 * runs each event through translatedEvent, which looks up the translation by the source event's
 * identity and gives the copy a new identity.
 */
#include "model/SubtitleBuilders.h"

#include "foundation/Localization.h"

namespace norvelin {

SubtitleDocument makeTranscriptionDocument(const QList<SubtitleSegment>& segments) {
    SubtitleDocument doc;
    doc.format = SubtitleCodec::ass;
    doc.metadata.title = localized(QStringLiteral("Transcrição"));
    // The events below name their style "Default", matching this style's name.
    doc.styles.push_back(SubtitleStyle{freshIdentity(), QStringLiteral("Default"), QStringLiteral("Arial"), 40.0, std::nullopt});
    doc.events.reserve(segments.size());
    for (const SubtitleSegment& segment : segments) {
        // A non-finite time from the recogniser would have no duration at all; it starts the video instead.
        doc.events.push_back(SubtitleEvent(std::nullopt, Duration::fromSecondsDouble(segment.start).value_or(Duration()),
                                           Duration::fromSecondsDouble(segment.end).value_or(Duration()),
                                           QStringLiteral("Default"), std::nullopt, SubtitleText::plain(segment.text)));
    }
    return doc;
}

std::optional<SubtitleEvent> translatedEvent(const SubtitleEvent& event, const QHash<QUuid, QString>& translations) {
    const QString trimmed = event.text.plainText().trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const auto it = translations.constFind(event.id);
    // With no translation the trimmed source text is kept; a translation that is found is used
    // untrimmed, even if it is empty.
    const QString text = it != translations.constEnd() ? *it : trimmed;
    // A null id makes the constructor draw a fresh identity; times, style name and look override
    // carry over.
    return SubtitleEvent(std::nullopt, event.start, event.end, event.sourceStyleName, event.appearanceOverride,
                         SubtitleText::plain(text));
}

SubtitleGroup makeTranslatedGroup(const SubtitleGroup& source, const QString& languageCode,
                                  const QHash<QUuid, QString>& translations) {
    const QString name = translationGroupName(languageCode);
    SubtitleDocument doc;
    doc.format = source.document.format;
    doc.metadata.values = source.document.metadata.values;
    // Metadata values are copied, but the title becomes the group name.
    doc.metadata.title = name;
    doc.styles = source.document.styles;
    for (const SubtitleEvent& event : source.document.events)
        if (auto translated = translatedEvent(event, translations)) doc.events.push_back(std::move(*translated));
    const CaptionAppearance& d = CaptionAppearance::defaultAppearance();
    return SubtitleGroup{freshIdentity(), name, languageCode,
                         SubtitleGroupOrigin::translation(source.id, languageCode), std::move(doc),
                         source.defaultStyle.sanitized(d)};
}

} // namespace norvelin
