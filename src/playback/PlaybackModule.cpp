#include "playback/PlaybackModule.h"

#include "foundation/EmbeddedModule.h"

extern "C" const unsigned char norvelin_playback_module_image_begin[];
extern "C" const unsigned char norvelin_playback_module_image_end[];

namespace norvelin {

std::expected<playback::Module*, QString> loadPlaybackModule() {
    // A second thread asking meanwhile waits for the first one's answer.
    static const std::expected<playback::Module*, QString> answer = []() -> std::expected<playback::Module*, QString> {
        const EmbeddedModuleImage image{"norvelin-playback", norvelin_playback_module_image_begin,
                                        norvelin_playback_module_image_end};
        const auto entry = loadEmbeddedModule(image, playback::kModuleEntry);
        if (!entry) return std::unexpected(entry.error());
        playback::Module* module = reinterpret_cast<playback::ModuleEntry>(*entry)();
        if (!module) return std::unexpected(QStringLiteral("norvelin-playback gave no module"));
        return module;
    }();
    return answer;
}

} // namespace norvelin
