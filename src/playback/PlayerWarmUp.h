#pragma once
#include <functional>

namespace norvelin {

// The first player of a run pays for loading the playback module (Qt Multimedia and what it brings), for
// the media framework's start (on a fresh profile GStreamer builds its plugin registry: half a second)
// and for the first picture conversion (the graphics driver and its shaders). Started while the start
// screen idles, the warm-up pays for them ahead of time: the slow parts on a worker thread, then the
// cheaper parts that belong to the GUI thread, one per turn of the event loop.
class PlayerWarmUp {
public:
    // Once per process; later calls only add `done`, which runs in the GUI thread once all is warm.
    static void start(std::function<void()> done = {});
    static bool isDone();
    // Blocks until the worker thread has ended (the GUI steps may still be queued). Called before the
    // application goes, so the worker never outlives it.
    static void waitForWorker();
};

} // namespace norvelin
