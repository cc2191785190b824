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
    // H.264/HEVC/VP8/VP9/AV1/MPEG-4 video in MP4/MOV/Matroska/WebM, except 4:2:2 pictures, which the
    // player never draws, Matroska without a length (written to a pipe), and a picture that ends long
    // before the sound (a single picture; in MP4 one shorter than a fifth of the file), which it shows
    // black; files without a picture count as playable.
    static bool defaultPredicate(const FFProbeResult& probe);
    // A picture stream over within the first fifth of a second: a single picture (or very few).
    static bool isStill(const FFProbeStream& video);
    // No picture stream other than cover art: there is no picture to preview.
    static bool isAudioOnly(const FFProbeResult& probe);
};

} // namespace norvelin
