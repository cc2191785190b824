#include "playback/PlayerWarmUp.h"

#include "foundation/OnDemandLibrary.h"
#include "playback/PlaybackModule.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <utility>
#include <vector>

namespace norvelin {

namespace {

struct WarmUpState {
    bool started = false;
    bool done = false;
    QPointer<QThread> worker;
    std::vector<std::function<void()>> waiting;
};

WarmUpState& state() {
    static WarmUpState s;
    return s;
}

// GStreamer's own start, which Qt's media backend would otherwise run in the GUI thread. It is safe
// from any thread, and a later start only waits for this one.
void startGStreamer() {
    OnDemandLibrary library(QStringLiteral("gstreamer-1.0"), 0);
    using InitCheck = int (*)(int*, char***, void**);
    InitCheck initCheck = nullptr;
    library.resolve(initCheck, "gst_init_check");
    if (initCheck) initCheck(nullptr, nullptr, nullptr);
}

void finish() {
    WarmUpState& s = state();
    s.done = true;
    for (const auto& done : std::exchange(s.waiting, {}))
        if (done) done();
}

// What stays for the GUI thread, each step in its own turn so that none holds the window long.
void runGuiSteps() {
    const auto module = loadPlaybackModule(); // loaded by the worker: this only reads its answer
    if (!module) {
        finish(); // nothing to warm; the players made later say why
        return;
    }
    playback::Module* m = *module;
    QTimer::singleShot(0, qApp, [m] {
        m->makeAndDropVideoSink();
        QTimer::singleShot(0, qApp, [m] {
            m->makeAndDropPlayer();
            QTimer::singleShot(0, qApp, [m] {
                m->convertSamplePicture();
                finish();
            });
        });
    });
}

} // namespace

void PlayerWarmUp::start(std::function<void()> done) {
    WarmUpState& s = state();
    if (s.done) {
        if (done) done();
        return;
    }
    s.waiting.push_back(std::move(done));
    if (s.started) return;
    s.started = true;
    // A thread of its own, not a BackgroundJob: the picture conversion leaves Qt's per-thread frame
    // converter in its thread, which must end now, while Qt stands, not when a pool ends it at exit.
    QThread* worker = QThread::create([] {
        // The module maps Qt Multimedia and every library it brings: here, not in the GUI thread.
        const auto module = loadPlaybackModule();
        if (!module) return;
        startGStreamer();
        (*module)->convertSamplePicture(); // loads the graphics driver and fills its shader cache
    });
    s.worker = worker;
    QObject::connect(worker, &QThread::finished, qApp, [worker] {
        worker->deleteLater();
        runGuiSteps();
    });
    worker->start(QThread::LowPriority);
}

bool PlayerWarmUp::isDone() { return state().done; }

void PlayerWarmUp::waitForWorker() {
    if (QThread* worker = state().worker) worker->wait();
}

} // namespace norvelin
