#pragma once

namespace norvelin {

struct FeatureContext;

// Installs every feature of this build into the shell. The application's entry and the end-to-end
// test both call it, so the window they drive is the same one.
void installAllFeatures(FeatureContext& context);

} // namespace norvelin
