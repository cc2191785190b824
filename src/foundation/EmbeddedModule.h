#pragma once
#include <QString>

#include <expected>

namespace norvelin {

// Code the application carries in its own file but loads only when first needed. A linked library is
// loaded and relocated on every start, with everything it brings (the media framework brings the sound
// server's client and a dozen codecs); the updater replaces one file, so the module travels inside it.
// The image is written once per build into a private folder of the user's cache and opened from there, so
// debuggers and profilers find its code and symbols; where that folder cannot map code (a noexec home) it
// is opened from an anonymous in-memory file instead.
struct EmbeddedModuleImage {
    const char* name;           // for errors and the process's map
    const unsigned char* begin; // the module's bytes, as norvelin_embedded_module() in CMake lays them out
    const unsigned char* end;
};

// Loads the image (once per process, from any thread) and returns the address of its entry function, or
// why it cannot be used. The module stays loaded until the process ends; a failed load is tried again by
// the next call.
std::expected<void*, QString> loadEmbeddedModule(const EmbeddedModuleImage& image, const char* entry);

} // namespace norvelin
