#include "features/export/ExportFeature.h"

#include "app/SessionShellBackend.h"
#include "app/ShellWorkflows.h"
#include "features/export/ExportWorkflowAdapter.h"
#include "features/export/ExporterService.h"
#include "features/export/ExporterState.h"
#include "features/export/GlobalAppStateExportStatus.h"
#include "features/export/QtExportSavePanel.h"

namespace norvelin {

void installExportFeature(FeatureContext& context) {
    static QtExportSavePanel panel; // stateless
    SessionShellBackend& backend = context.backend;
    // Both live as long as the window: a rebuilt root view still reaches the running export.
    auto* status = new GlobalAppStateExportStatus(backend.session(), &backend);
    auto* service = new ExporterService(*status, panel, context.dialogs, ExporterState::shared(), standardExportMuxing(), {},
                                        &backend);
    auto* workflow = new ExportWorkflowAdapter(backend, *service, ExporterState::shared(), *status, &backend);
    backend.setExportWorkflow(workflow);
}

} // namespace norvelin
