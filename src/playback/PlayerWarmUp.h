#pragma once
#include <QDeadlineTimer>

#include <functional>

namespace norvelin {

// The first player of a run pays for loading the playback module (Qt Multimedia and what it brings), for
// the media framework's start (on a fresh profile GStreamer builds its plugin registry: half a second)
// and for the first picture conversion (the graphics driver and its shaders). Started while the start
// screen idles, the warm-up pays for them ahead of time: the slow parts on a worker thread, then the
// cheaper parts that belong to the GUI thread, one per turn of the event loop.
class PlayerWarmUp {
public:
    // Once per process; later calls only add their callbacks. `done` runs in the GUI thread once all is
    // warm, however late; `overdue` meanwhile, once the warm-up is overdue (at once if it already is).
    static void start(std::function<void()> done = {}, std::function<void()> overdue = {});
    static bool isDone();
    // Started a minute ago or more and not done: held inside a library that does not return (an audio
    // server's lock left held by a killed program), or slowed down by a loaded machine. A player made
    // meanwhile would hang the GUI thread in the same library. Done later, it is warm as usual.
    static bool isOverdue();
    // Blocks until the worker thread has ended (the GUI steps may still be queued), or until the deadline;
    // whether it ended. Called before the application goes: the worker must not run on while Qt is taken
    // down (NorvelinApp::finishQuit ends the process instead).
    static bool waitForWorker(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
};

} // namespace norvelin
