/*
 * Wires the import feature into a window's shell backend: builds the import service and flows as
 * children of the feature, gives the session store a metadata loader that probes on the global
 * thread pool, forwards import state changes to the backend and registers the import screen
 * factory. The feature is parented to the backend, so the heap object installImportFeature makes
 * lives and dies with it. Screen callbacks reach the flows through a guarded pointer and do
 * nothing once the flows are gone.
 */
#include "features/import/ImportFeature.h"

#include "app/GlobalMenuState.h"
#include "app/SessionShellBackend.h"
#include "app/ShellWorkflows.h"
#include "features/import/ImportFlows.h"
#include "features/import/ImporterService.h"
#include "features/import/ImporterState.h"
#include "features/import/ImporterView.h"
#include "foundation/BackgroundJob.h"
#include "foundation/ToastManager.h"
#include "features/import/ImportFiles.h"
#include "state/GlobalAppState.h"

#include <QPointer>
#include <QThreadPool>

namespace norvelin {

namespace {

// Resuming a recent project probes its video off the GUI thread; a later choice stops the probe.
void loadVideoMetadata(QObject* context, const QString& path, std::stop_token stop,
                       std::function<void(std::expected<VideoMetadata, VideoMetadataLoadError>)> done) {
    // The probe watches the stop token handed in by the session store; the job's own token
    // parameter is ignored.
    BackgroundJob::run(
        context, QThreadPool::globalInstance(), [path, stop](std::stop_token) { return loadVideoRecord(path, stop); },
        [done = std::move(done)](QObject&, std::expected<VideoMetadata, VideoMetadataLoadError> record) {
            done(std::move(record));
        });
}

} // namespace

ImportFeature::ImportFeature(SessionShellBackend& backend, Dialogs& dialogs, ImporterState& state,
                             GlobalAppState& appState, ToastManager& toasts, GlobalMenuState& menu,
                             ImportPipeline pipeline)
    : QObject(&backend), m_state(state) {
    // The service is made first because the flows take it by reference.
    m_service = new ImporterService(state, appState, toasts, std::move(pipeline), this);
    m_flows = new ImportFlows(*m_service, state, appState, dialogs, toasts, menu, this);

    appState.setVideoMetadataLoader([this](const QString& path, std::stop_token stop, auto done) {
        loadVideoMetadata(this, path, stop, std::move(done));
    });

    // Each import state change makes the backend emit changed, so shell views refresh.
    connect(&state, &ImporterState::changed, &backend, &ShellBackend::changed);
    backend.setImportWorkflow(m_flows);

    QPointer<ImportFlows> flows(m_flows);
    backend.registerPlace(ShellPlace::importScreen, [&state, &appState, flows](QWidget* parent) -> QWidget* {
        // The dialogs are modal to the screen's window, known once the screen is made.
        auto screen = std::make_shared<QPointer<ImporterView>>();
        // The shared pointer lets callbacks made before the view exists find it later; until it is
        // set, or after the view is destroyed, window() returns null.
        auto window = [screen]() -> QWidget* { return *screen ? (*screen)->window() : nullptr; };
        ImporterView::Callbacks callbacks{[flows, window] {
                                              if (flows) flows->requestVideoImport(window());
                                          },
                                          [flows, window] {
                                              if (flows) flows->requestOpenProject(window());
                                          },
                                          [flows](const ProjectRecentEntry& entry) {
                                              if (flows) flows->openRecentProject(entry);
                                          }};
        auto* view = new ImporterView(state, appState, std::move(callbacks), parent);
        *screen = view;
        return view;
    });
}

ImportFeature& installImportFeature(FeatureContext& context) {
    return *new ImportFeature(context.backend, context.dialogs, ImporterState::shared(), context.backend.session(),
                              ToastManager::shared(), GlobalMenuState::shared());
}

} // namespace norvelin
