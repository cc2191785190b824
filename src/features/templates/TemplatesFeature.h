#pragma once

namespace norvelin {

struct FeatureContext;

// Fills the right column with the caption style inspector while the subtitle page is open.
void installTemplatesFeature(FeatureContext& context);

} // namespace norvelin
