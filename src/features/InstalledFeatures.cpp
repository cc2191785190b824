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
#include "features/editor/SubtitlesView.h"
#include <QPointer>
#define NORVELIN_HAS_EDITOR 1
#endif
#if __has_include("features/translation/TranslationMenu.h")
#include "app/SessionShellBackend.h"
#include "features/translation/ApertiumTranslationService.h"
#include "features/translation/TranslationHost.h"
#include "features/translation/TranslationMenu.h"
#include "features/translation/TranslationViewModel.h"
#include "foundation/Logger.h"
#include "foundation/ToastManager.h"
#define NORVELIN_HAS_TRANSLATION 1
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

namespace {

#if defined(NORVELIN_HAS_EDITOR) && defined(NORVELIN_HAS_TRANSLATION)
// The translation menu of the Subtitle page. One view model and host per window, so a page built
// anew (another appearance, the page closed and opened) shows the run already going.
void installTranslationMenu(FeatureContext& context) {
    SessionShellBackend& backend = context.backend;
    TranslationService& service = ApertiumTranslationService::shared();
    auto* viewModel = new TranslationViewModel(backend.session(), service, ToastManager::shared(), Logger::shared(), &backend);
    auto* host = new TranslationHost(*viewModel, service, ToastManager::shared(), &backend);
    QPointer<TranslationViewModel> model(viewModel);
    QPointer<TranslationHost> runs(host);
    SubtitlesView::setTranslationMenuFactory([model, runs](SubtitlesViewModel&, QWidget* parent) -> QWidget* {
        if (!model || !runs) return nullptr;
        return new TranslationMenu(*model, *runs, parent);
    });
}
#endif

} // namespace

void installAllFeatures([[maybe_unused]] FeatureContext& context) {
#ifdef NORVELIN_HAS_IMPORT
    installImportFeature(context);
#endif
#ifdef NORVELIN_HAS_TRANSCRIPTION
    installTranscriptionFeature(context);
#endif
#ifdef NORVELIN_HAS_EDITOR
    installEditorFeature(context);
#if defined(NORVELIN_HAS_TRANSLATION)
    installTranslationMenu(context);
#endif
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
