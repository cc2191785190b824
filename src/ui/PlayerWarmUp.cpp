#include "ui/PlayerWarmUp.h"

#include "foundation/OnDemandLibrary.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <cstring>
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

// A small black picture in the decoders' usual format, converted the way the player's frames are.
void convertSamplePicture() {
    QVideoFrame frame(QVideoFrameFormat(QSize(320, 180), QVideoFrameFormat::Format_YUV420P));
    if (!frame.map(QVideoFrame::WriteOnly)) return;
    std::memset(frame.bits(0), 16, size_t(frame.mappedBytes(0)));
    for (int plane = 1; plane < frame.planeCount(); ++plane)
        std::memset(frame.bits(plane), 128, size_t(frame.mappedBytes(plane)));
    frame.unmap();
    (void)frame.toImage();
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
    QTimer::singleShot(0, qApp, [] {
        { QVideoSink sink; }
        QTimer::singleShot(0, qApp, [] {
            {
                QMediaPlayer player;
                player.setAudioOutput(new QAudioOutput(&player));
            }
            QTimer::singleShot(0, qApp, [] {
                convertSamplePicture();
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
    QThread* worker = QThread::create([] {
        startGStreamer();
        convertSamplePicture(); // loads the graphics driver and fills its shader cache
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
