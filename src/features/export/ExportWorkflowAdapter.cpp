/*
 * Adapts the export service to the shell's export workflow. Reads of the export state pass
 * straight through to ExporterState. exportVideo turns the service's one ExportEvent into the
 * shell's Outcome: the written path, the error text, or nothing. The constructor relays each
 * export-state change as the backend's changed(), so the shell redraws while an export runs.
 */
#include "features/export/ExportWorkflowAdapter.h"

#include "app/SessionShellBackend.h"
#include "features/export/ExporterService.h"
#include "features/export/ExporterState.h"
#include "state/GlobalAppState.h"

namespace norvelin {

ExportWorkflowAdapter::ExportWorkflowAdapter(SessionShellBackend& backend, ExporterService& service,
                                             ExporterState& state, ExportSessionStatus& status, QObject* parent)
    : QObject(parent), m_backend(backend), m_service(service), m_state(state), m_status(status) {
    connect(&state, &ExporterState::isExportingChanged, &backend, &ShellBackend::changed);
    connect(&state, &ExporterState::progressChanged, &backend, &ShellBackend::changed);
    connect(&state, &ExporterState::labelChanged, &backend, &ShellBackend::changed);
    // Closing the video or clearing the stored sessions resets the export state too.
    connect(&backend.session(), &GlobalAppState::exportResetRequested, &state, &ExporterState::resetExport);
}

bool ExportWorkflowAdapter::isExporting() const { return m_state.isExporting(); }

double ExportWorkflowAdapter::exportProgress() const { return m_state.progress(); }

QString ExportWorkflowAdapter::exportLabel() const { return m_state.label(); }

void ExportWorkflowAdapter::exportVideo(QWidget* parent, std::function<void(Outcome)> done) {
    GlobalAppState& session = m_backend.session();
    // With no imported video there is nothing to export, so the caller is answered at once with no
    // outcome and the service is never called.
    if (!session.importedVideo()) {
        done(std::nullopt);
        return;
    }
    m_service.performExport(*session.importedVideo(), session.subtitleGroups(), parent,
                            [this, done = std::move(done)](const ExportEvent& event) {
        switch (event.kind) {
        case ExportEvent::Kind::finished: done(event.path); return;
        case ExportEvent::Kind::failed: done(std::unexpected(event.error.description)); return;
        case ExportEvent::Kind::cancelled:
            // The service touched nothing; the shell's own reset after a dismissed panel.
            m_state.resetExport();
            m_status.endExport();
            done(std::nullopt);
            return;
        // Only finished, failed and cancelled reach this callback; any other kind is ignored and
        // the caller is not answered for it.
        default: return;
        }
    });
}

} // namespace norvelin
