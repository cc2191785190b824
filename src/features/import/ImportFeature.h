#pragma once
#include "features/import/ImportRun.h"

#include <QObject>

namespace norvelin {

class Dialogs;
class GlobalAppState;
class GlobalMenuState;
class ImportFlows;
class ImporterService;
class ImporterState;
class SessionShellBackend;
class ToastManager;
struct FeatureContext;

// The import feature's objects for one window: the service, the flows (the shell's import
// workflow) and the start screen's place. The load overlay of the preview reads the import state
// it was built on (ImporterState::shared() in the application) and asks for a cancel through
// ShellBackend::cancelImportRequested().
class ImportFeature : public QObject {
    Q_OBJECT
public:
    ImportFeature(SessionShellBackend& backend, Dialogs& dialogs, ImporterState& state, GlobalAppState& appState,
                  ToastManager& toasts, GlobalMenuState& menu, ImportPipeline pipeline = mediaImportPipeline());

    ImporterState& state() const { return m_state; }
    ImporterService& service() const { return *m_service; }
    ImportFlows& flows() const { return *m_flows; }

private:
    ImporterState& m_state;
    ImporterService* m_service;
    ImportFlows* m_flows;
};

// Installs the feature on the shared states; its objects live as long as the backend.
ImportFeature& installImportFeature(FeatureContext& context);

} // namespace norvelin
