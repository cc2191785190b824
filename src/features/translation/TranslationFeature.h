#pragma once

namespace norvelin {

struct FeatureContext;

// Puts "Gerar grupo de legenda em:" in the subtitle editor page's group header.
void installTranslationFeature(FeatureContext& context);

} // namespace norvelin
