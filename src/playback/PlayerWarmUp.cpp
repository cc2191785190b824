#include "playback/PlayerWarmUp.h"

#include "foundation/OnDemandLibrary.h"
#include "playback/PlaybackModule.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <thread>
#include <utility>
#include <vector>

namespace norvelin {

namespace {

// Far longer than any warm-up takes, even the first start's plugin registry on a loaded machine.
constexpr int kPatienceMs = 60000;

struct WarmUpState {
    bool started = false;
    bool done = false;
    bool overdue = false;
    QPointer<QThread> worker;
    std::vector<std::function<void()>> waiting;
    std::vector<std::function<void()>> waitingWhileOverdue;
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

// Where no audio sink opens (no audio server, no sound card), Qt's player falls back to the media framework's
// automatic sink, which tries every audio sink again, the audio server first, for each player, in the GUI
// thread: a tenth of a second and more each time, only to end on a sink that plays into nothing. Tried once
// here instead: when only that fallback is left, the framework's own silent audio sink is ranked first, so
// a player takes it at once.
void rankSilentSinkFirstWithoutAudio() {
    OnDemandLibrary library(QStringLiteral("gstreamer-1.0"), 0);
    using FactoryMake = void* (*)(const char*, const char*);
    using SetState = int (*)(void*, int);
    using ChildByIndex = void* (*)(void*, unsigned);
    using Factory = void* (*)(void*);
    using Name = char* (*)(void*);
    using Free = void (*)(void*);
    using Unref = void (*)(void*);
    using FactoryFind = void* (*)(const char*);
    using SetRank = void (*)(void*, unsigned);
    FactoryMake make = nullptr;
    SetState setState = nullptr;
    ChildByIndex childByIndex = nullptr;
    Factory factoryOf = nullptr;
    Name nameOf = nullptr;
    Free freeText = nullptr;
    Unref unref = nullptr;
    FactoryFind find = nullptr;
    SetRank setRank = nullptr;
    library.resolve(make, "gst_element_factory_make");
    library.resolve(setState, "gst_element_set_state");
    library.resolve(childByIndex, "gst_child_proxy_get_child_by_index");
    library.resolve(factoryOf, "gst_element_get_factory");
    library.resolve(nameOf, "gst_object_get_name");
    library.resolve(freeText, "g_free");
    library.resolve(unref, "gst_object_unref");
    library.resolve(find, "gst_element_factory_find");
    library.resolve(setRank, "gst_plugin_feature_set_rank");
    if (!library.error().isEmpty()) return;
    constexpr int kNull = 1, kReady = 2;
    void* automatic = make("autoaudiosink", nullptr);
    if (!automatic) return;
    setState(automatic, kReady); // picks the first sink that opens, or its fallback
    bool silentOnly = false;
    if (void* chosen = childByIndex(automatic, 0)) {
        char* name = factoryOf(chosen) ? nameOf(factoryOf(chosen)) : nullptr;
        silentOnly = qstrcmp(name, "fakesink") == 0; // its fallback (a silent sink ranked first is taken as is)
        freeText(name);
        unref(chosen);
    }
    setState(automatic, kNull);
    unref(automatic);
    if (!silentOnly) return;
    if (void* silent = find("fakeaudiosink")) {
        constexpr unsigned kAbovePrimary = 512; // GST_RANK_PRIMARY is 256
        setRank(silent, kAbovePrimary);
        unref(silent);
    }
}

void run(std::vector<std::function<void()>>& callbacks) {
    for (const auto& callback : std::exchange(callbacks, {}))
        if (callback) callback();
}

void finish() {
    state().done = true;
    state().waitingWhileOverdue.clear();
    run(state().waiting);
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
        m->makeAndDropPlayer();
        QTimer::singleShot(0, qApp, [m] {
            m->convertSamplePicture();
            finish();
        });
    });
}

} // namespace

void PlayerWarmUp::start(std::function<void()> done, std::function<void()> overdue) {
    WarmUpState& s = state();
    if (s.done) {
        if (done) done();
        return;
    }
    s.waiting.push_back(std::move(done));
    if (s.overdue) {
        if (overdue) overdue();
        return;
    }
    s.waitingWhileOverdue.push_back(std::move(overdue));
    if (s.started) return;
    s.started = true;
    QTimer::singleShot(kPatienceMs, qApp, [] {
        if (state().done) return;
        state().overdue = true;
        run(state().waitingWhileOverdue);
    });
    // A thread of its own, not a BackgroundJob: the picture conversion leaves Qt's per-thread frame
    // converter in its thread, which must end now, while Qt stands, not when a pool ends it at exit.
    QThread* worker = QThread::create([] {
        // The module maps Qt Multimedia and every library it brings: here, not in the GUI thread.
        const auto module = loadPlaybackModule();
        if (!module) return;
        startGStreamer();
        // Qt's media back end starts with its first object, and with it the framework's device watch, which
        // asks the audio server for its devices. Made on a thread without an event loop of its own, the
        // watch is attached to the default main context, which the GUI thread runs, as if made there.
        std::thread([m = *module] { m->startMediaBackend(); }).join();
        rankSilentSinkFirstWithoutAudio();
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

bool PlayerWarmUp::isOverdue() { return state().overdue && !state().done; }

bool PlayerWarmUp::waitForWorker(QDeadlineTimer deadline) {
    QThread* worker = state().worker;
    return !worker || worker->wait(deadline);
}

} // namespace norvelin
