#include "features/transcription/TranscriptionFeature.h"

#include "app/SessionShellBackend.h"
#include "app/ShellWorkflows.h"
#include "features/transcription/AudioView.h"
#include "state/GlobalAppState.h"
#include "transcription/AudioState.h"

namespace norvelin {

void installTranscriptionFeature(FeatureContext& context) {
    SessionShellBackend& backend = context.backend;
    // Closing the video and the other session resets end the shown transcription status.
    QObject::connect(&backend.session(), &GlobalAppState::transcriptionResetRequested, &backend,
                     [] { AudioState::shared().reset(); });
    backend.registerPlace(ShellPlace::audioPage, [&backend](QWidget* parent) -> QWidget* {
        return new AudioView(AudioViewModel::sharedDependencies(backend), parent);
    });
}

} // namespace norvelin
