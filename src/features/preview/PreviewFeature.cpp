#include "features/preview/PreviewFeature.h"

#include "app/GlobalMenuState.h"
#include "app/SessionShellBackend.h"
#include "app/ShellWorkflows.h"
#include "features/preview/LoadProgressSource.h"
#include "features/preview/PreviewPlayerBackend.h"
#include "features/preview/VideoPreviewView.h"

namespace norvelin {

namespace {

// Keeps the player backend and the preview's model alive as long as the shell's backend. The model
// outlives the views: the content is built anew for a new look or language, and the new view shows the
// same player where it was.
class PreviewServices : public QObject {
public:
    explicit PreviewServices(SessionShellBackend& shell)
        : QObject(&shell), progress(shell, this),
          model(shell.session(), players, [] { GlobalMenuState::shared().openSubtitleEditorPage(); }) {}
    QtPreviewPlayerBackend players;
    ShellLoadProgressSource progress;
    VideoPreviewModel model;
};

} // namespace

void installPreviewFeature(FeatureContext& context) {
    SessionShellBackend& backend = context.backend;
    auto* services = new PreviewServices(backend);
    backend.registerPlace(ShellPlace::preview, [&backend, services](QWidget* parent) -> QWidget* {
        return new VideoPreviewView(backend.session(), services->model, &services->progress,
                                    [&backend] { emit backend.cancelImportRequested(); }, parent);
    });
}

} // namespace norvelin
