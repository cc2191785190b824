#pragma once
#include "model/SubtitleDocument.h"
#include "model/SubtitleGroup.h"
#include "model/SubtitleSegment.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>

namespace norvelin {

// One event per segment (times as given, text untrimmed) under a single "Default" style.
SubtitleDocument makeTranscriptionDocument(const QList<SubtitleSegment>& segments);

// The translated copy of an event under a fresh identity, or nothing when its text is blank.
std::optional<SubtitleEvent> translatedEvent(const SubtitleEvent& event, const QHash<QUuid, QString>& translations);

// A new translation group from `source`, keyed by the source events' identities.
SubtitleGroup makeTranslatedGroup(const SubtitleGroup& source, const QString& languageCode,
                                  const QHash<QUuid, QString>& translations);

} // namespace norvelin
