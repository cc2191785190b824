#pragma once
#include "model/CaptionAppearance.h"

#include <optional>

namespace norvelin {

// The editor's one style slot for the whole process: empty at launch, never saved, not tied to a
// page, a group or a video. GUI thread only.
class StyleClipboard {
public:
    static const std::optional<CaptionAppearance>& contents();
    static void copy(const CaptionAppearance& look);
    static void clear(); // for tests
};

} // namespace norvelin
