/*
 * Calls each feature's installer in turn on the one shared context, so every feature adds its part
 * to the same shell.
 */
#include "features/InstalledFeatures.h"

#include "app/ShellWorkflows.h"
#include "features/editor/EditorFeature.h"
#include "features/export/ExportFeature.h"
#include "features/import/ImportFeature.h"
#include "features/preview/PreviewFeature.h"
#include "features/templates/TemplatesFeature.h"
#include "features/transcription/TranscriptionFeature.h"
#include "features/translation/TranslationFeature.h"

namespace norvelin {

void installAllFeatures(FeatureContext& context) {
    installPreviewFeature(context);
    installTemplatesFeature(context);
    installTranscriptionFeature(context);
    // The editor comes before translation on purpose: its menu factory asks the backend for the
    // group menu each time a page is built, not at install.
    installEditorFeature(context);
    installTranslationFeature(context);
    installImportFeature(context);
    installExportFeature(context);
}

} // namespace norvelin
