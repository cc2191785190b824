#include "playback/PlaybackModule.h"

#include "foundation/EmbeddedModule.h"

#include <mutex>

extern "C" const unsigned char norvelin_playback_module_image_begin[];
extern "C" const unsigned char norvelin_playback_module_image_end[];

namespace norvelin {

std::expected<playback::Module*, QString> loadPlaybackModule() {
    // A second thread asking meanwhile waits for the first one's answer. Only the module is kept: after
    // a failure the next call tries again.
    static std::mutex mutex;
    static playback::Module* module = nullptr;
    const std::lock_guard lock(mutex);
    if (module) return module;
    const EmbeddedModuleImage image{"norvelin-playback", norvelin_playback_module_image_begin,
                                    norvelin_playback_module_image_end};
    const auto entry = loadEmbeddedModule(image, playback::kModuleEntry);
    if (!entry) return std::unexpected(entry.error());
    module = reinterpret_cast<playback::ModuleEntry>(*entry)();
    if (!module) return std::unexpected(QStringLiteral("norvelin-playback gave no module"));
    return module;
}

} // namespace norvelin
