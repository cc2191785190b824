#include "features/translation/TranslationFeature.h"

#include "app/SessionShellBackend.h"
#include "app/ShellWorkflows.h"
#include "features/editor/SubtitlesView.h"
#include "features/editor/SubtitlesViewModel.h"
#include "features/translation/TranslationMenu.h"

namespace norvelin {

void installTranslationFeature(FeatureContext& context) {
    GlobalAppState& state = context.backend.session();
    SubtitlesView::setTranslationMenuFactory(
        [&state](SubtitlesViewModel& page, QWidget* parent) -> QWidget* {
            return TranslationMenu::create(state, page.files(), parent);
        });
}

} // namespace norvelin
