/*
 * Forwards description and cancellation to whichever error the variant holds; anything that is not
 * a MediaError is read as a WhisperError with std::get.
 */
#include "transcription/TranscriptionError.h"

namespace norvelin {

QString TranscriptionError::description() const {
    if (const auto* media = std::get_if<MediaError>(&value)) return media->description();
    return norvelin::description(std::get<WhisperError>(value));
}

bool TranscriptionError::isCancellation() const {
    if (const auto* media = std::get_if<MediaError>(&value)) return media->isCancellation();
    return std::get<WhisperError>(value) == WhisperError::cancelled;
}

} // namespace norvelin
