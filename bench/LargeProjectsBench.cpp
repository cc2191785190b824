// large: the GUI-thread waits of work on long groups, with the editor page and the style inspector
// shown side by side in one window, at 10,000 and 50,000 events: select all (Ctrl+A on the list),
// a look applied to every selected event, one step of the font-size slider on the selection, and one
// event saved, and 20 saves 0.3 s apart (the writers may still hold the group from the save before).
// Each figure is the time from the action until the window is painted again, the end of the
// event-loop turn (the archive hand-over) included; medians and maxima of several rounds.
//
// The editor's opening on 10,000, 50,000 and 100,000 events (the page built, shown and painted) against
// a QListView with uniform item sizes over the same texts, alternately, medians of five rounds each.
// An embedded SRT stream of 10,000 events picked in the page, until its rows are painted, against
// ffmpeg's extraction of the same stream alone (the same command line), alternately, medians of five;
// with the service's own extraction and decoding alone, and the moment the stream is back, beside.
// Beside them, the rows measured by the other subcommands' child runs, printed under this issue's
// names with their anchors: the session archive's load at 200 and 500 stored projects (per MB, so
// that linear shows as 1.00) and the longest gap between progress reports of a 1 GiB import copy.
//
// Resuming a project of a long group from the recent list: the longest GUI-thread stall, by a 10 ms ticker.
//
//   norvelin-bench large [editing] [open] [srt] [archive] [import] [resume] [event counts...]
//       e.g. "norvelin-bench large editing 10000" (default: every part; 10000 and 50000 events)
#include "BenchRegistry.h"
#include "NoDialogs.h"
#include "Timing.h"

#include "features/editor/EventListModel.h"
#include "features/editor/EventListView.h"
#include "features/editor/SubtitlesView.h"
#include "features/editor/SubtitlesViewModel.h"
#include "features/templates/TemplatesView.h"
#include "foundation/FontLoader.h"
#include "foundation/ToastManager.h"
#include "media/GroupFileWriter.h"
#include "media/MediaToolService.h"
#include "media/SubtitlesService.h"
#include "media/VideoProcessService.h"
#include "state/GlobalAppState.h"
#include "state/SessionKey.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QSlider>
#include <QStringListModel>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace norvelin;

using bench::NoDialogs;

struct Figures {
    std::vector<double> values;
    double median() const {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double max() const { return *std::max_element(values.begin(), values.end()); }
};

SubtitleGroup longGroup(int events) {
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Nova legenda");
    group.origin = SubtitleGroupOrigin::manual();
    group.document.format = SubtitleCodec::ass;
    group.defaultStyle = SubtitlesViewModel::defaultGroupLook();
    group.document.events.reserve(events);
    for (int i = 0; i < events; ++i) {
        SubtitleEvent event(QUuid::createUuid(), Duration::fromMilliseconds(qint64(i) * 2000),
                            Duration::fromMilliseconds(qint64(i) * 2000 + 1800), QStringLiteral("Default"), {},
                            SubtitleText::plain(QStringLiteral("Uma frase de legenda de tamanho comum, número %1.").arg(i)));
        // Some events carry a look of their own, as in a styled film.
        if (i % 10 == 0) {
            CaptionAppearanceOverride o;
            o.fontScale = CaptionFieldOverride<double>::set(0.04);
            event.appearanceOverride = o;
        }
        group.document.events.append(event);
    }
    return group;
}

// Counts the paints of a widget, to tell that a measure waited for one.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

    // Runs the event loop until the widget has painted after `since`, for at most a second. Qt holds
    // the updates of a window the server has not mapped yet until its expose: settle() alone would
    // end a measure before that paint.
    bool waitForPaintAfter(int since) const {
        QElapsedTimer waited;
        waited.start();
        while (paints == since && waited.elapsed() < 1000) QApplication::processEvents();
        return paints != since;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

using bench::elapsedMs;
using bench::showAndPaint;

double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the rest of the event-loop turn (the archive hand-over is queued to its end) and paints what
// the change made dirty, as the next frame does.
void settle(GlobalAppState& state) {
    QApplication::processEvents();
    while (state.hasPendingSave()) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void sendCtrlA(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &release);
}

// Makes `window` the active window with `target` focused, as the user's click would, so that keys reach the
// page's shortcuts (Ctrl+A is one for the page and what it holds, and Qt matches it only in the active
// window). Offscreen a shown window is active at once; under X a window manager activates it, and without
// one the window takes the input focus itself. False when it never becomes active.
bool activateForKeys(QWidget& window, QWidget& target) {
    window.raise();
    window.activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (QApplication::activeWindow() != &window && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    target.setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    return QApplication::activeWindow() == &window && target.hasFocus();
}

// The open video of a long group: two seconds per event.
VideoMetadata longVideo(const QTemporaryDir& dir, int events) {
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("filme.mp4")));
    video.fileName = QStringLiteral("filme.mp4");
    video.fileType = QStringLiteral("mp4");
    video.fileSize = 1000;
    video.duration = MediaTime::fromSeconds(qint64(events) * 2 + 10);
    return video;
}

// A private data folder for one measure, with the shipped fonts loaded as the running app has them by
// then (the inspector offers their templates); the previous data folder comes back at the end.
struct Sandbox {
    Sandbox() {
        static const bool fonts = FontLoader::loadFonts();
        Q_UNUSED(fonts);
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    }
    ~Sandbox() { qputenv("XDG_DATA_HOME", previousData); }
    QTemporaryDir dir;
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
};

// A store with a long group open and saved, and what the editor page needs beside it.
struct LongGroupSession {
    LongGroupSession(const QTemporaryDir& dir, const SubtitleGroup& group, int events)
        : state(ProjectSessionStore{dir.filePath(QStringLiteral("project-sessions.json"))}) {
        state.setImportedVideo(longVideo(dir, events));
        state.addSubtitleGroup(group);
        state.flushPendingSave();
    }
    ToastManager toasts{[](std::chrono::milliseconds, std::function<void()>) {}};
    GlobalAppState state;
    GroupFileWriter files{toasts};
    NoDialogs dialogs;
};

// The medians of the applied look and the slider step per event count, for their growth.
QMap<int, std::pair<double, double>> editingMedians;

void measure(int events) {
    const Sandbox sandbox;
    {
        LongGroupSession session(sandbox.dir, longGroup(events), events);
        auto& [toasts, state, files, dialogs] = session;

        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* page = new SubtitlesView(SubtitlesView::Services{state, files, dialogs, toasts, [] { return true; }}, &window);
        auto* inspector = new TemplatesView(state, &TemplatesInspectorModel::availableTemplates, dialogs, &window);
        row->addWidget(page, 1);
        row->addWidget(inspector, 1);
        EventListView& list = page->listView();
        auto* listPaints = new PaintCounter(list.viewport());
        window.resize(1000, 900);
        window.show();
        settle(state);
        // The measures start with the window on screen: its first paint waits for the server's expose.
        if (!listPaints->waitForPaintAfter(0)) std::fprintf(stderr, "large: the list was not painted once shown\n");
        if (!activateForKeys(window, list)) {
            std::fprintf(stderr,
                         "large: the window never became active on the \"%s\" platform, so Ctrl+A would select nothing; "
                         "the editing lines are left out (run offscreen, or under an X server that gives the window the focus)\n",
                         qPrintable(QGuiApplication::platformName()));
            state.flushPendingSave();
            return;
        }
        int unpainted = 0;
        int lastPaints = 0;
        // Marks where a measure starts: only a paint after it ends the measure.
        const auto startMeasure = [&](QElapsedTimer& timer) {
            lastPaints = listPaints->paints;
            timer.start();
        };
        const auto expectPaint = [&] {
            if (!listPaints->waitForPaintAfter(lastPaints)) ++unpainted;
        };

        const int rounds = 5;
        Figures selectAll, applyLook, sliderStep, save;
        for (int round = 0; round < rounds; ++round) {
            state.clearSubtitleEventSelection();
            settle(state);
            QElapsedTimer timer;
            startMeasure(timer);
            sendCtrlA(&list);
            settle(state);
            expectPaint();
            selectAll.values.push_back(elapsedMs(timer));
        }
        if (state.selectedSubtitleEventIds().size() != events)
            std::fprintf(stderr, "large: select all reached %lld of %d events\n",
                         qlonglong(state.selectedSubtitleEventIds().size()), events);

        for (int round = 0; round < rounds; ++round) {
            // A different look each round, so that every round changes every selected event.
            CaptionAppearance look = SubtitlesViewModel::defaultGroupLook();
            look.fontScale = 0.03 + round / 1000.0;
            look.textColor = CaptionColor::fromHex(round % 2 ? QStringLiteral("#FFFF00") : QStringLiteral("#00FFFF"));
            QElapsedTimer timer;
            startMeasure(timer);
            state.applyAppearanceToSelectedEvents(look);
            settle(state);
            expectPaint();
            applyLook.values.push_back(elapsedMs(timer));
        }

        QSlider* fontSize = inspector->slider(TemplatesInspectorModel::NumericField::fontScale);
        for (int round = 0; round < rounds * 2; ++round) {
            QElapsedTimer timer;
            startMeasure(timer);
            fontSize->setValue(30 + round);
            settle(state);
            expectPaint();
            sliderStep.values.push_back(elapsedMs(timer));
        }
        const auto firstOverride = state.activeSubtitleGroup()->document.events.first().appearanceOverride;
        if (!firstOverride || !firstOverride->fontScale.isSet() || firstOverride->fontScale.value() != (30 + rounds * 2 - 1) / 1000.0)
            std::fprintf(stderr, "large: the slider's last step did not reach the selected events\n");

        // One event selected by a click, its text changed and saved as the card does.
        state.clearSubtitleEventSelection();
        settle(state);
        for (int round = 0; round < rounds * 2; ++round) {
            const int at = int(page->listModel().rowCount()) / 2 + round;
            SubtitleEvent edited = page->listModel().eventAt(at);
            state.selectSubtitleEvent(edited.id, false, false);
            settle(state);
            // Saves a person makes are seconds apart: the one before is on disk by now. A save that comes
            // while the writer still encodes the group copies its events, as the writer reads them.
            state.flushPendingSave();
            edited.text = SubtitleText::plain(QStringLiteral("Texto editado %1").arg(round));
            QElapsedTimer timer;
            startMeasure(timer);
            page->viewModel().saveEvent(edited);
            settle(state);
            expectPaint();
            save.values.push_back(elapsedMs(timer));
            while (!files.isIdle()) QApplication::processEvents(QEventLoop::AllEvents, 1);
        }

        // Saves 0.3 s apart, as a person editing one event after another makes them: the writers of the
        // archive and of the group's file may still hold the group from the save before.
        state.flushPendingSave();
        while (!files.isIdle()) QApplication::processEvents(QEventLoop::AllEvents, 1);
        Figures quickSaves;
        QElapsedTimer sinceSave;
        for (int round = 0; round < 20; ++round) {
            // A row in view, so that the save repaints it.
            const int at = std::max(0, list.indexAt(QPoint(1, 1)).row()) + round % 6;
            SubtitleEvent edited = page->listModel().eventAt(at);
            edited.text = SubtitleText::plain(QStringLiteral("Texto salvo logo depois %1").arg(round));
            // The rest of the 0.3 s since the last save, with the event loop running as the app's does.
            while (round > 0 && sinceSave.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 5);
            QElapsedTimer timer;
            startMeasure(timer);
            sinceSave.start();
            page->viewModel().saveEvent(edited);
            settle(state);
            expectPaint();
            quickSaves.values.push_back(elapsedMs(timer));
        }
        state.flushPendingSave();
        while (!files.isIdle()) QApplication::processEvents(QEventLoop::AllEvents, 1);

        if (unpainted > 0) std::fprintf(stderr, "large: %d measures ended without painting the list\n", unpainted);
        const auto print = [events](const char* what, const Figures& figures) {
            std::printf("%s, %d events: %.2f ms\n", what, events, figures.median());
            std::printf("%s, %d events (max of %zu): %.2f ms\n", what, events, figures.values.size(), figures.max());
        };
        print("editor select all, page and inspector shown", selectAll);
        print("apply a look to every selected event", applyLook);
        print("one style slider step on every selected event", sliderStep);
        print("save an event with the page shown", save);
        std::printf("save an event with the page shown, saves 0.3 s apart, %d events (the longest of %zu): %.2f ms\n", events,
                    quickSaves.values.size(), quickSaves.max());
        std::printf("save an event with the page shown, saves 0.3 s apart, %d events (median): %.2f ms\n", events,
                    quickSaves.median());
        editingMedians[events] = {applyLook.median(), sliderStep.median()};
        std::fflush(stdout);
        state.flushPendingSave();
        while (!files.isIdle()) QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

void measureEditorOpen(int events) {
    const Sandbox sandbox;
    {
        const SubtitleGroup group = longGroup(events);
        LongGroupSession session(sandbox.dir, group, events);
        auto& [toasts, state, files, dialogs] = session;
        QStringList texts;
        for (const SubtitleEvent& event : group.document.events) texts << event.text.plainText();
        {
            // Style, fonts and the item view machinery are loaded once for both.
            QStringListModel warm(texts.mid(0, 50));
            QListView first;
            first.setModel(&warm);
            showAndPaint(first);
            SubtitlesView page(SubtitlesView::Services{state, files, dialogs, toasts, [] { return true; }});
            showAndPaint(page);
        }
        QApplication::processEvents();
        std::vector<double> bare, page, ratios;
        for (int round = 0; round < 5; ++round) {
            {
                QElapsedTimer timer;
                timer.start();
                QStringListModel model(texts);
                QListView list;
                list.setUniformItemSizes(true);
                list.setModel(&model);
                showAndPaint(list);
                bare.push_back(elapsedMs(timer));
            }
            QApplication::processEvents();
            {
                QElapsedTimer timer;
                timer.start();
                SubtitlesView view(SubtitlesView::Services{state, files, dialogs, toasts, [] { return true; }});
                showAndPaint(view);
                page.push_back(elapsedMs(timer));
            }
            QApplication::processEvents();
            ratios.push_back(page.back() / bare.back());
        }
        std::printf("editor open, %d events (built, shown and painted, median of %zu): %.2f ms\n", events, page.size(),
                    medianOf(page));
        std::printf("editor open anchor: QListView with uniform item sizes, %d texts (median): %.2f ms\n", events,
                    medianOf(bare));
        std::printf("editor open ratio, %d events: %.2f x\n", events, medianOf(page) / medianOf(bare));
        std::printf("editor open ratio, %d events (median of the rounds' ratios): %.2f x\n", events, medianOf(ratios));
        std::printf("editor open, %d events, page / uniform QListView: %.2f x\n", events, medianOf(page) / medianOf(bare));
        std::fflush(stdout);
        state.flushPendingSave();
    }
}

void measureEmbeddedOpen(int events) {
    const Sandbox sandbox;
    const QTemporaryDir& dir = sandbox.dir;
    const QString srt = dir.filePath(QStringLiteral("falas.srt"));
    {
        QFile file(srt);
        if (!file.open(QIODevice::WriteOnly)) return;
        const auto stamp = [](qint64 ms) {
            return QStringLiteral("%1:%2:%3,%4")
                .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms % 1000, 3, 10, QLatin1Char('0'));
        };
        QByteArray text;
        for (int i = 0; i < events; ++i)
            text += QStringLiteral("%1\n%2 --> %3\nUma frase de legenda de tamanho comum, número %1.\n\n")
                        .arg(i + 1)
                        .arg(stamp(qint64(i) * 2000), stamp(qint64(i) * 2000 + 1800))
                        .toUtf8();
        file.write(text);
    }
    const QString video = dir.filePath(QStringLiteral("filme.mkv"));
    if (!bench::runQuietly(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "color=size=320x240:rate=5:duration=10",
                                               "-i", srt, "-map", "0:v", "-map", "1:s", "-c:v", "libx264", "-preset", "ultrafast",
                                               "-c:s", "srt", video})) {
        std::fprintf(stderr, "large: could not make the video with an SRT stream\n");
        return;
    }
    auto metadata = VideoProcessService::loadVideoMetadata(video);
    if (!metadata || metadata->subtitles.isEmpty()) {
        std::fprintf(stderr, "large: the video's SRT stream was not found\n");
        return;
    }
    const qint64 streamIndex = metadata->subtitles.first().streamIndex;
    std::vector<double> page, listed, delivered, service, alone, ratios;
    for (int round = 0; round < 5; ++round) {
        double seconds = 0;
        // The command line the service runs, its quiet options included.
        if (!bench::runQuietly(QStringLiteral("ffmpeg"),
                               MediaToolService::quietArguments(
                                   MediaToolService::extractSubtitleArguments(video, int(streamIndex), QStringLiteral("srt"))),
                               &seconds))
            return;
        alone.push_back(seconds * 1000);
        {
            QElapsedTimer timer;
            timer.start();
            const auto loaded = SubtitlesService::loadEmbeddedSubtitle(video, metadata->subtitles.first());
            service.push_back(elapsedMs(timer));
            if (!loaded) std::fprintf(stderr, "large: the stream could not be loaded\n");
        }
        {
            ToastManager toasts([](std::chrono::milliseconds, std::function<void()>) {});
            QTemporaryDir store;
            GlobalAppState state(ProjectSessionStore{store.filePath(QStringLiteral("project-sessions.json"))});
            GroupFileWriter files(toasts);
            NoDialogs dialogs;
            state.setImportedVideo(*metadata);
            // A group of the user's own is open, as when the stream is picked from the list: alone, the
            // stream would be loaded as the page opens, before the pick starts the clock.
            SubtitleGroup own;
            own.id = QUuid::createUuid();
            own.name = QStringLiteral("Nova legenda");
            own.origin = SubtitleGroupOrigin::manual();
            own.defaultStyle = SubtitlesViewModel::defaultGroupLook();
            state.addSubtitleGroup(own);
            state.flushPendingSave();
            SubtitlesView view(SubtitlesView::Services{state, files, dialogs, toasts, [] { return true; }});
            showAndPaint(view);
            auto* paints = new PaintCounter(view.listView().viewport());
            QElapsedTimer timer;
            double arrived = 0;
            QObject::connect(&view.viewModel(), &SubtitlesViewModel::isLoadingSubtitleChanged, &view, [&] {
                if (!view.viewModel().isLoadingSubtitle()) arrived = elapsedMs(timer);
            });
            if (view.viewModel().isLoadingSubtitle() || view.listModel().rowCount() != 0)
                std::fprintf(stderr, "large: the stream was loading before the pick\n");
            timer.start();
            view.viewModel().setPickerSelection(SubtitlesViewModel::embeddedPickerId(streamIndex));
            view.viewModel().applyPickerSelection();
            // Idle until the stream arrives, as the app does (a busy wait would take a CPU from ffmpeg).
            QTimer guard;
            guard.start(1000);
            while (view.listModel().rowCount() < events && timer.elapsed() < 60000)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            listed.push_back(elapsedMs(timer));
            delivered.push_back(arrived);
            const int before = paints->paints;
            while (state.hasPendingSave()) QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            if (paints->paints == before) view.listView().viewport()->repaint();
            page.push_back(elapsedMs(timer));
            if (view.listModel().rowCount() != events)
                std::fprintf(stderr, "large: the page listed %d of %d events\n", view.listModel().rowCount(), events);
            state.flushPendingSave();
        }
        ratios.push_back(page.back() / alone.back());
    }
    std::printf("embedded SRT stream of %d events, pick to rows painted (median of %zu): %.2f ms\n", events, page.size(),
                medianOf(page));
    std::printf("embedded SRT stream of %d events, pick to the decoded stream back on the GUI thread (median): %.2f ms\n",
                events, medianOf(delivered));
    std::printf("embedded SRT stream of %d events, pick to rows listed, before their paint (median): %.2f ms\n", events,
                medianOf(listed));
    std::printf("embedded SRT stream of %d events, extracted and decoded by the service alone (median): %.2f ms\n", events,
                medianOf(service));
    std::printf("embedded SRT stream anchor: ffmpeg's extraction alone (median): %.2f ms\n", medianOf(alone));
    std::printf("embedded SRT open ratio, %d events: %.2f x\n", events, medianOf(page) / medianOf(alone));
    std::printf("embedded SRT open ratio, %d events (median of the rounds' ratios): %.2f x\n", events, medianOf(ratios));
    std::fflush(stdout);
}

// Resuming a project of a long group from the recent list, with the editor page shown: the longest
// wait between the ticks of a 10 ms timer on the GUI thread, from the click until the page has listed
// and painted the project's events. The video's probe is answered at once (in the app it runs off the
// GUI thread). Median and maximum of three rounds, each on a store that has just read the archive.
void measureResume(int events) {
    const Sandbox sandbox;
    const QString archive = sandbox.dir.filePath(QStringLiteral("project-sessions.json"));
    const VideoMetadata video = longVideo(sandbox.dir, events);
    {
        QFile file(videoFilePath(video));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(int(video.fileSize), 'v')) != video.fileSize) return;
        GlobalAppState writer(ProjectSessionStore{archive});
        writer.setImportedVideo(video);
        writer.addSubtitleGroup(longGroup(events));
        writer.closeCurrentVideo();
        writer.flushPendingSave();
    }
    Figures stalls;
    for (int round = 0; round < 3; ++round) {
        ToastManager toasts{[](std::chrono::milliseconds, std::function<void()>) {}};
        GlobalAppState state(ProjectSessionStore{archive});
        state.setVideoMetadataLoader([video](const QString&, std::stop_token, auto done) {
            QTimer::singleShot(0, [video, done = std::move(done)] { done(video); });
        });
        GroupFileWriter files{toasts};
        NoDialogs dialogs;
        SubtitlesView page(SubtitlesView::Services{state, files, dialogs, toasts, [] { return true; }});
        showAndPaint(page);
        auto* listPaints = new PaintCounter(page.listView().viewport());
        QApplication::processEvents();
        if (state.recentProjects().isEmpty()) return;

        QElapsedTimer clock;
        qint64 lastTick = 0, longest = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - lastTick);
            lastTick = now;
        });
        clock.start();
        ticker.start(10);
        bool opened = false;
        state.resumeRecentProject(state.recentProjects().first(),
                                  [&](ResumeOutcome outcome) { opened = outcome == ResumeOutcome::opened; });
        QElapsedTimer waited;
        waited.start();
        while ((page.listModel().rowCount() < events || listPaints->paints == 0) && waited.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        // The rest of the work's turns, and a few ticks after them.
        const int paintsThen = listPaints->paints;
        listPaints->waitForPaintAfter(paintsThen);
        waited.restart();
        while (waited.elapsed() < 200) QApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        ticker.stop();
        if (!opened || page.listModel().rowCount() != events)
            std::fprintf(stderr, "large: the resumed project listed %d of %d events\n", page.listModel().rowCount(), events);
        stalls.values.push_back(longest / 1e6);
        state.flushPendingSave();
    }
    std::printf("resume a project of %d events, longest GUI stall: %.1f ms\n", events, stalls.median());
    std::printf("resume a project of %d events, longest GUI stall (max of %zu): %.1f ms\n", events,
                stalls.values.size(), stalls.max());
    std::fflush(stdout);
}

// Runs this program's subcommand as a child; its "key=value" and "key: value unit" lines.
QMap<QString, double> childFigures(const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QMap<QString, double> figures;
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "large: %s failed\n", qPrintable(arguments.join(QLatin1Char(' '))));
        return figures;
    }
    for (const QByteArray& raw : child.readAllStandardOutput().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        qsizetype at = line.indexOf(QLatin1Char('='));
        if (at < 0) at = line.lastIndexOf(QStringLiteral(": "));
        if (at <= 0) continue;
        const QString value = line.mid(at + 1).trimmed().section(QLatin1Char(' '), 0, 0);
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok) figures.insert(line.left(at).trimmed(), number);
    }
    return figures;
}

// The archive's load at start-up with 200 and 500 stored projects of 1,000 events each.
void measureArchive() {
    QTemporaryDir dir;
    QMap<int, std::pair<double, double>> loads; // projects -> median ms, MB
    for (const int projects : {200, 500}) {
        const QString original = dir.filePath(QStringLiteral("archive-%1.json").arg(projects));
        childFigures({QStringLiteral("archive"), QStringLiteral("--write"), original, QString::number(projects)});
        if (!QFileInfo::exists(original)) return;
        std::vector<double> runs, maxima;
        for (int round = 0; round < 3; ++round) {
            // Each run writes its edits back: every run starts from the same file.
            const QString path = dir.filePath(QStringLiteral("run.json"));
            QFile::remove(path);
            QFile::copy(original, path);
            const auto figures = childFigures({QStringLiteral("archive"), QStringLiteral("--measure"), QStringLiteral("now"), path,
                                               QString::number(projects)});
            if (!figures.contains(QStringLiteral("load"))) return;
            runs.push_back(figures.value(QStringLiteral("load")));
        }
        const double mb = QFileInfo(original).size() / 1e6;
        loads.insert(projects, {medianOf(runs), mb});
        std::printf("archive load at %d projects (%.1f MB, median of %zu): %.2f ms\n", projects, mb, runs.size(),
                    medianOf(runs));
        std::printf("archive load at %d projects (max of %zu): %.2f ms\n", projects, runs.size(),
                    *std::max_element(runs.begin(), runs.end()));
    }
    const auto perMb = [&](int projects) { return loads.value(projects).first / loads.value(projects).second; };
    std::printf("archive load time per MB, 500 projects against 200 (1.00 is linear): %.2f x\n", perMb(500) / perMb(200));
    std::fflush(stdout);
}

// The longest gap between two progress reports while a 1 GiB video is copied in (the import
// subcommand's figure; its anchor, cp's time for the same file, beside it).
void measureImport() {
    QTemporaryDir dir;
    const auto figures = childFigures({QStringLiteral("import"), QStringLiteral("1024"), dir.path()});
    if (figures.isEmpty()) return;
    std::printf("import: longest gap between progress reports, 1 GiB copy: %.1f ms\n",
                figures.value(QStringLiteral("import_progress_max_gap")));
    std::printf("import: background copy against cp, 1 GiB: %.3f s / %.3f s\n",
                figures.value(QStringLiteral("import_background_copy")), figures.value(QStringLiteral("import_cp")));
    std::fflush(stdout);
}

int run(const QStringList& arguments) {
    QList<int> counts;
    QStringList parts;
    for (const QString& argument : arguments) {
        if (const int n = argument.toInt(); n > 0)
            counts << n;
        else
            parts << argument;
    }
    if (counts.isEmpty()) counts = {10000, 50000};
    if (parts.isEmpty())
        parts = {QStringLiteral("editing"), QStringLiteral("open"), QStringLiteral("srt"), QStringLiteral("archive"),
                 QStringLiteral("import"), QStringLiteral("resume")};
    if (parts.contains(QStringLiteral("editing"))) {
        for (const int n : counts) measure(n);
        // How the selection's edits grow from 50,000 to 100,000 events (2.00 is linear).
        if (editingMedians.contains(50000) && editingMedians.contains(100000)) {
            const auto [look50, slider50] = editingMedians.value(50000);
            const auto [look100, slider100] = editingMedians.value(100000);
            std::printf("apply a look to every selected event, 100000 against 50000 events: %.2f x\n", look100 / look50);
            std::printf("one style slider step on every selected event, 100000 against 50000 events: %.2f x\n",
                        slider100 / slider50);
        }
    }
    if (parts.contains(QStringLiteral("open")))
        for (const int n : {10000, 50000, 100000}) measureEditorOpen(n);
    if (parts.contains(QStringLiteral("srt"))) measureEmbeddedOpen(10000);
    if (parts.contains(QStringLiteral("archive"))) measureArchive();
    if (parts.contains(QStringLiteral("import"))) measureImport();
    if (parts.contains(QStringLiteral("resume")))
        for (const int n : counts) measureResume(n);
    return 0;
}

const norvelin::bench::Register registered(
    "large", run,
    {QStringLiteral("[editing] [open] [srt] [archive] [import] [resume] [event counts, default 10000 50000]"),
     [](const QStringList& arguments) {
         const QStringList parts{QStringLiteral("editing"), QStringLiteral("open"), QStringLiteral("srt"),
                                 QStringLiteral("archive"), QStringLiteral("import"), QStringLiteral("resume")};
         return std::all_of(arguments.cbegin(), arguments.cend(), [&](const QString& argument) {
             return parts.contains(argument) || (norvelin::bench::isCount(argument) && argument.toInt() > 0);
         });
     }});

} // namespace
