#include "features/preview/PreviewFeature.h"

#include "app/GlobalMenuState.h"
#include "app/SessionShellBackend.h"
#include "app/ShellWorkflows.h"
#include "features/preview/LoadProgressSource.h"
#include "features/preview/PreviewPlayerBackend.h"
#include "features/preview/VideoPreviewView.h"

namespace norvelin {

namespace {

// Keeps the player backend alive as long as the shell's backend.
class PreviewServices : public QObject {
public:
    explicit PreviewServices(ShellBackend& shell) : QObject(&shell), progress(shell, this) {}
    QtPreviewPlayerBackend players;
    ShellLoadProgressSource progress;
};

} // namespace

void installPreviewFeature(FeatureContext& context) {
    SessionShellBackend& backend = context.backend;
    auto* services = new PreviewServices(backend);
    backend.registerPlace(ShellPlace::preview, [&backend, services](QWidget* parent) -> QWidget* {
        return new VideoPreviewView(
            backend.session(), services->players, &services->progress,
            [&backend] { emit backend.cancelImportRequested(); },
            [] { GlobalMenuState::shared().openSubtitleEditorPage(); }, parent);
    });
}

} // namespace norvelin
