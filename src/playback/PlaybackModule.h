#pragma once
#include "playback/PlaybackEngine.h"

#include <QString>

#include <expected>

namespace norvelin {

// The playback module carried inside the program (Qt Multimedia and the media framework behind it),
// loaded on first call from any thread; once loaded, later calls return it at once, and after a failure
// the next call tries again.
std::expected<playback::Module*, QString> loadPlaybackModule();

} // namespace norvelin
