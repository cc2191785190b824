#include "features/InstalledFeatures.h"

#include "app/ShellWorkflows.h"

// A feature joins the build with its folder; while a folder is absent its installer is left out,
// so the list below stays valid as features arrive.
#if __has_include("features/import/ImportFeature.h")
#include "features/import/ImportFeature.h"
#define NORVELIN_HAS_IMPORT 1
#endif
#if __has_include("features/transcription/TranscriptionFeature.h")
#include "features/transcription/TranscriptionFeature.h"
#define NORVELIN_HAS_TRANSCRIPTION 1
#endif
#if __has_include("features/editor/EditorFeature.h")
#include "features/editor/EditorFeature.h"
#define NORVELIN_HAS_EDITOR 1
#endif
#if __has_include("features/preview/PreviewFeature.h")
#include "features/preview/PreviewFeature.h"
#define NORVELIN_HAS_PREVIEW 1
#endif
#if __has_include("features/templates/TemplatesFeature.h")
#include "features/templates/TemplatesFeature.h"
#define NORVELIN_HAS_TEMPLATES 1
#endif
#if __has_include("features/export/ExportFeature.h")
#include "features/export/ExportFeature.h"
#define NORVELIN_HAS_EXPORT 1
#endif

namespace norvelin {

void installAllFeatures([[maybe_unused]] FeatureContext& context) {
#ifdef NORVELIN_HAS_IMPORT
    installImportFeature(context);
#endif
#ifdef NORVELIN_HAS_TRANSCRIPTION
    installTranscriptionFeature(context);
#endif
#ifdef NORVELIN_HAS_EDITOR
    installEditorFeature(context);
#endif
#ifdef NORVELIN_HAS_PREVIEW
    installPreviewFeature(context);
#endif
#ifdef NORVELIN_HAS_TEMPLATES
    installTemplatesFeature(context);
#endif
#ifdef NORVELIN_HAS_EXPORT
    installExportFeature(context);
#endif
}

} // namespace norvelin
