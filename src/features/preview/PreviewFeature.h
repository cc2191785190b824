#pragma once

namespace norvelin {

struct FeatureContext;

// Fills the window's screen with the video preview while a video is open.
void installPreviewFeature(FeatureContext& context);

} // namespace norvelin
