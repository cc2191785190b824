#pragma once
#include "media/FFProbeResult.h"

#include <functional>

namespace norvelin {

using PlayabilityPredicate = std::function<bool(const FFProbeResult&)>;

// Whether the GStreamer-backed player shows a file, decided from its probe alone.
class Playability {
public:
    static bool isPlayable(const FFProbeResult& probe);
    // Replaces the predicate process-wide (tests); an empty one restores the default.
    static void setPredicate(PlayabilityPredicate predicate);
    // H.264/HEVC/VP8/VP9/AV1/MPEG-4 video in MP4/MOV/Matroska/WebM, except 4:2:2 pictures,
    // which the player never draws; files without a picture count as playable.
    static bool defaultPredicate(const FFProbeResult& probe);
    // No picture stream other than cover art: there is no picture to preview.
    static bool isAudioOnly(const FFProbeResult& probe);
};

} // namespace norvelin
