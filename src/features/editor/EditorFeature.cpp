#include "features/editor/EditorFeature.h"

#include "app/SessionShellBackend.h"
#include "app/ShellWorkflows.h"
#include "features/editor/SubtitlesView.h"
#include "features/editor/SubtitlesViewModel.h"
#include "foundation/ToastManager.h"
#include "media/GroupFileWriter.h"

#include <QPointer>

namespace norvelin {

void installEditorFeature(FeatureContext& context) {
    SessionShellBackend& backend = context.backend;
    auto* files = new GroupFileWriter(ToastManager::shared(), &backend);
    Dialogs* dialogs = &context.dialogs;
    // The page shows the group menu another feature gave the shell (translation, installed later), asked
    // for when each page is built; a page outliving its backend gets none.
    SubtitlesView::setTranslationMenuFactory(
        [backend = QPointer<SessionShellBackend>(&backend)](SubtitlesViewModel& page, QWidget* parent) -> EditorGroupMenu* {
            if (!backend || !backend->editorGroupMenu()) return nullptr;
            return backend->editorGroupMenu()(page.files(), parent);
        });
    backend.registerPlace(ShellPlace::subtitlesPage, [&backend, files, dialogs](QWidget* parent) -> QWidget* {
        SubtitlesView::Services services{backend.session(), *files, *dialogs, ToastManager::shared(),
                                         [&backend] { return backend.hasCompleteVideo(); }};
        auto* page = new SubtitlesView(services, parent);
        // Embedded streams are offered once the video is complete: follow the import's progress. The
        // active source may stay the same meanwhile, so the picker's entries are checked too.
        QObject::connect(&backend, &ShellBackend::changed, page, [page] { page->viewModel().refreshSources(); });
        return page;
    });
}

} // namespace norvelin
