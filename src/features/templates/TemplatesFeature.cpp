/*
 * Registers a factory for the templates panel place that builds a TemplatesView over the session,
 * the template lister and the dialogs whenever the shell asks for it.
 */
#include "features/templates/TemplatesFeature.h"

#include "app/SessionShellBackend.h"
#include "app/ShellWorkflows.h"
#include "features/templates/TemplatesView.h"

namespace norvelin {

void installTemplatesFeature(FeatureContext& context) {
    SessionShellBackend& backend = context.backend;
    Dialogs* dialogs = &context.dialogs;
    // Captures backend by reference and dialogs by pointer, so both must outlive the registration.
    backend.registerPlace(ShellPlace::templatesPanel, [&backend, dialogs](QWidget* parent) -> QWidget* {
        return new TemplatesView(backend.session(), &TemplatesInspectorModel::availableTemplates, *dialogs, parent);
    });
}

} // namespace norvelin
