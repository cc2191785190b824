/*
 * Installs a factory that gives each subtitle editor group header a `TranslationMenu` bound to the
 * session state and that group's file writer.
 */
#include "features/translation/TranslationFeature.h"

#include "app/SessionShellBackend.h"
#include "app/ShellWorkflows.h"
#include "features/translation/TranslationMenu.h"

namespace norvelin {

void installTranslationFeature(FeatureContext& context) {
    GlobalAppState& state = context.backend.session();
    context.backend.setEditorGroupMenu([&state](GroupFileWriter& files, QWidget* parent) -> EditorGroupMenu* {
        return TranslationMenu::create(state, files, parent);
    });
}

} // namespace norvelin
