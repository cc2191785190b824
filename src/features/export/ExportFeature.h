#pragma once

namespace norvelin {

struct FeatureContext;

// Installs "Exportar vídeo…": the export service with its save panel and state, as the shell's
// export workflow.
void installExportFeature(FeatureContext& context);

} // namespace norvelin
