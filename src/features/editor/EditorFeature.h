#pragma once

namespace norvelin {

struct FeatureContext;

// Fills the Subtitle page of the menu shell with the subtitle editor; the groups' mirror files are
// written by one writer that lives as long as the window.
void installEditorFeature(FeatureContext& context);

} // namespace norvelin
