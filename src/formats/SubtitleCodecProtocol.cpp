/*
 * Each call hands the caller a newly allocated codec through unique_ptr; a value outside the enum
 * also falls past the switch to the error.
 */
#include "formats/SubtitleCodecProtocol.h"

#include "formats/ASSCodec.h"
#include "formats/SRTCodec.h"

namespace norvelin {

std::expected<std::unique_ptr<SubtitleCodecProtocol>, SubtitleError> makeSubtitleCodec(SubtitleCodec format) {
    switch (format) {
    case SubtitleCodec::ass: return std::make_unique<ASSCodec>();
    case SubtitleCodec::srt: return std::make_unique<SRTCodec>();
    case SubtitleCodec::unknown: break;
    }
    return std::unexpected(SubtitleError::invalidFormat);
}

} // namespace norvelin
