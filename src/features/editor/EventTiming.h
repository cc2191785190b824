#pragma once
#include "model/SubtitleDocument.h"
#include "model/VideoMetadata.h"

#include <QString>

#include <expected>
#include <optional>
#include <utility>

namespace norvelin {

// The time rules of the event card: drafts are "HH:MM:SS[.mmm]" texts, kept within 0 and the
// video's duration, and every saved time is a whole number of milliseconds.
namespace EventTiming {

// The open video's duration in seconds; none without a video or a finite duration; negative gives 0.
std::optional<double> videoDuration(const std::optional<VideoMetadata>& video);
// Seconds to whole milliseconds, halves away from zero.
qint64 roundToMilliseconds(double seconds);
// Clamped to [0, duration] (no upper bound without one), then rounded to milliseconds.
qint64 clampToVideo(double seconds, std::optional<double> duration);
// A draft of a time, always with milliseconds.
QString draftOf(qint64 milliseconds);
// A draft as the card shows it when editing begins: milliseconds only when not zero.
QString initialDraft(const Duration& time);

// The draft moved by delta seconds within the video; an unreadable draft is returned unchanged.
QString shiftedDraft(const QString& draft, double deltaSeconds, std::optional<double> duration);
// The player's time as a draft: not a number or negative gives 0.
QString currentTimeDraft(double playbackSeconds, std::optional<double> duration);
// The draft rewritten only when it lies outside the video; a draft inside keeps the text as typed.
QString clampedDraft(const QString& draft, std::optional<double> duration);

// The saved start and end in milliseconds, or the reason shown under "Horário inválido".
std::expected<std::pair<qint64, qint64>, QString> validateDrafts(const QString& start, const QString& end,
                                                                std::optional<double> duration);
// The event with its text replaced by one text run of the draft (tags included: the draft is all
// the card shows and edits).
SubtitleEvent withDraftText(const SubtitleEvent& event, const QString& draft);

} // namespace EventTiming
} // namespace norvelin
