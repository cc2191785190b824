/*
 * Turns the card's typed time drafts into whole-millisecond times and back again. Each draft is
 * parsed to milliseconds, turned into seconds, clamped between 0 and the video's duration, rounded
 * back to milliseconds and formatted again. validateDrafts decides whether a save can go ahead.
 * clampedDraft and shiftedDraft rewrite drafts while the user types, and withDraftText builds the
 * event that carries the typed text.
 */
#include "features/editor/EventTiming.h"

#include "foundation/Localization.h"
#include "foundation/Utils.h"

#include <cmath>

namespace norvelin::EventTiming {

std::optional<double> videoDuration(const std::optional<VideoMetadata>& video) {
    if (!video) return std::nullopt;
    const double seconds = video->duration.seconds();
    // An infinite or NaN duration gives none, so later clamping has no upper bound rather than a
    // meaningless one.
    if (!std::isfinite(seconds)) return std::nullopt;
    return std::max(seconds, 0.0);
}

qint64 roundToMilliseconds(double seconds) {
    // For example, 1.2345 s is 1234.5 ms, which rounds to 1235. The negated test also catches NaN,
    // which fails every comparison and so saturates to the maximum.
    const double ms = std::round(seconds * 1000.0);
    // Far beyond any video: saturate rather than overflow.
    if (!(std::abs(ms) < 9.2e18)) return ms < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return qint64(ms);
}

qint64 clampToVideo(double seconds, std::optional<double> duration) {
    double s = std::max(seconds, 0.0);
    // With a duration of 60, 75.4 s gives 60 and so 60000 ms, while -2 s gives 0.
    if (duration && s > *duration) s = *duration;
    return roundToMilliseconds(s);
}

QString draftOf(qint64 milliseconds) { return Utils::formatMilliseconds(milliseconds, false); }

QString initialDraft(const Duration& time) { return Utils::formatDuration(time, true); }

QString shiftedDraft(const QString& draft, double deltaSeconds, std::optional<double> duration) {
    const auto parsed = Utils::parseTimestamp(draft);
    if (!parsed) return draft;
    // For example, "00:00:01.000" nudged by 0.01 gives 1.01 s, which becomes 1010 ms and is
    // formatted again with milliseconds.
    return draftOf(clampToVideo(double(*parsed) / 1000.0 + deltaSeconds, duration));
}

QString currentTimeDraft(double playbackSeconds, std::optional<double> duration) {
    // NaN is replaced here because the max with 0 in clampToVideo would let NaN through.
    const double seconds = std::isnan(playbackSeconds) ? 0.0 : playbackSeconds;
    return draftOf(clampToVideo(seconds, duration));
}

QString clampedDraft(const QString& draft, std::optional<double> duration) {
    const auto parsed = Utils::parseTimestamp(draft);
    if (!parsed) return draft;
    const double s = double(*parsed) / 1000.0;
    double c = std::max(s, 0.0);
    if (duration && c > *duration) c = *duration;
    // Within half a millisecond the value was not clamped, so the typed text stays as it is. For
    // example, "00:00:05" is not rewritten as "00:00:05.000".
    if (std::abs(c - s) < 0.0005) return draft;
    return draftOf(roundToMilliseconds(c));
}

std::expected<std::pair<qint64, qint64>, QString> validateDrafts(const QString& start, const QString& end,
                                                                std::optional<double> duration) {
    // The same format message is used whichever of the two drafts fails to parse.
    const QString format = localized(QStringLiteral("Use o formato HH:MM:SS ou HH:MM:SS.mmm"));
    const auto s = Utils::parseTimestamp(start);
    if (!s) return std::unexpected(format);
    const auto e = Utils::parseTimestamp(end);
    if (!e) return std::unexpected(format);
    const qint64 clampedStart = clampToVideo(double(*s) / 1000.0, duration);
    const qint64 clampedEnd = clampToVideo(double(*e) / 1000.0, duration);
    // The times are compared after clamping, so two times past the video's end collapse together.
    // With a duration of 60, a start of 70 s and an end of 80 s both become 60000 and are
    // rejected.
    if (clampedStart >= clampedEnd) return std::unexpected(localized(QStringLiteral("O início deve ser anterior ao fim.")));
    return std::pair{clampedStart, clampedEnd};
}

SubtitleEvent withDraftText(const SubtitleEvent& event, const QString& draft) {
    // Every other field of the event (id, times) is carried over unchanged from the copy.
    SubtitleEvent updated = event;
    updated.text = SubtitleText::plain(draft);
    return updated;
}

} // namespace norvelin::EventTiming
