#pragma once

namespace norvelin {

struct FeatureContext;

// Puts the Audio page into the shell and lets session resets clear the transcription status.
void installTranscriptionFeature(FeatureContext& context);

} // namespace norvelin
