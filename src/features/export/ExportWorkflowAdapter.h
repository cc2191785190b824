#pragma once
#include "app/ShellWorkflows.h"

#include <QObject>

namespace norvelin {

class ExportSessionStatus;
class ExporterService;
class ExporterState;
class SessionShellBackend;

// The export service as the shell's export workflow: the toolbar's "Exportar vídeo…" lands here, and
// every change of the export state reaches the shell as the backend's changed().
class ExportWorkflowAdapter : public QObject, public ExportWorkflow {
    Q_OBJECT
public:
    ExportWorkflowAdapter(SessionShellBackend& backend, ExporterService& service, ExporterState& state,
                          ExportSessionStatus& status, QObject* parent = nullptr);

    bool isExporting() const override;
    double exportProgress() const override;
    QString exportLabel() const override;
    void exportVideo(QWidget* parent, std::function<void(Outcome)> done) override;

private:
    SessionShellBackend& m_backend;
    ExporterService& m_service;
    ExporterState& m_state;
    ExportSessionStatus& m_status;
};

} // namespace norvelin
