// editor-core: on a 10,000-event group, the search filter and one event save (the store's update, the
// session archive write and the group's ASS mirror file), medians of several runs; then the same save
// with the editor page shown: until the page has painted it, and until the group's file and the session
// archive are both on disk.
#include "BenchRegistry.h"
#include "NoDialogs.h"

#include "features/editor/SubtitlesView.h"
#include "features/editor/SubtitlesViewModel.h"
#include "foundation/ToastManager.h"
#include "media/GroupFileWriter.h"
#include "state/GlobalAppState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using namespace norvelin;

SubtitleGroup longGroup(int events) {
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Nova legenda");
    group.origin = SubtitleGroupOrigin::manual();
    group.document.format = SubtitleCodec::ass;
    for (int i = 0; i < events; ++i) {
        SubtitleEvent event;
        event.start = Duration::fromMilliseconds(i * 2000);
        event.end = Duration::fromMilliseconds(i * 2000 + 1800);
        event.sourceStyleName = QStringLiteral("Default");
        event.text = SubtitleText::plain(QStringLiteral("Uma frase de legenda de tamanho comum, número %1.").arg(i));
        group.document.events.append(event);
    }
    return group;
}

using bench::NoDialogs;

double maximum(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int run(const QStringList&) {
    QTemporaryDir dir;
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());

    ToastManager toasts([](std::chrono::milliseconds, std::function<void()>) {});
    GlobalAppState state(ProjectSessionStore{dir.filePath(QStringLiteral("project-sessions.json"))});
    GroupFileWriter files(toasts);
    std::optional<SubtitlesViewModel> viewModel(std::in_place, state, files, [] { return true; }, toasts);
    SubtitlesViewModel& model = *viewModel;
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("aula.mp4")));
    video.fileName = QStringLiteral("aula.mp4");
    video.fileType = QStringLiteral("mp4");
    video.fileSize = 1000;
    state.setImportedVideo(video);
    state.addSubtitleGroup(longGroup(10000));
    state.flushPendingSave();

    // Search: typing a query, then clearing it; each filter runs over every event.
    std::vector<double> search;
    qsizetype kept = 0;
    const QStringList queries = {QStringLiteral("f"), QStringLiteral("frase"), QStringLiteral("NÚMERO 99"),
                                 QStringLiteral("9999."), QStringLiteral("nada disso")};
    for (int round = 0; round < 5; ++round)
        for (const QString& query : queries) {
            QElapsedTimer timer;
            timer.start();
            model.setSearchText(query);
            kept += model.filteredEvents().size();
            search.push_back(timer.nsecsElapsed() / 1e6);
        }
    model.setSearchText(QString());

    // Save: one edited event, then the archive and the mirror file written.
    std::vector<double> storeOnly;
    std::vector<double> archive;
    std::vector<double> guiThread;
    std::vector<double> total;
    for (int round = 0; round < 15; ++round) {
        SubtitleEvent edited = state.activeSubtitleGroup()->document.events.at(round * 500);
        edited.text = SubtitleText::plain(QStringLiteral("Texto editado %1").arg(round));
        QElapsedTimer timer;
        timer.start();
        model.saveEvent(edited);
        storeOnly.push_back(timer.nsecsElapsed() / 1e6);
        // The end of the event-loop turn hands the archive to its writer thread.
        while (state.hasPendingSave()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        guiThread.push_back(timer.nsecsElapsed() / 1e6);
        QElapsedTimer archiveTimer;
        archiveTimer.start();
        state.flushPendingSave();
        archive.push_back(archiveTimer.nsecsElapsed() / 1e6);
        while (!files.isIdle()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        total.push_back(timer.nsecsElapsed() / 1e6);
    }

    // The mirror file alone: the whole group encoded as ASS and written durably, off the GUI thread.
    std::vector<double> mirror;
    for (int round = 0; round < 15; ++round) {
        const SubtitleGroup group = *state.activeSubtitleGroup();
        QElapsedTimer timer;
        timer.start();
        files.save(group, video);
        while (!files.isIdle()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        mirror.push_back(timer.nsecsElapsed() / 1e6);
    }

    // The save with the page shown, as the user makes it: the page's own view model is the only one.
    viewModel.reset();
    NoDialogs dialogs;
    SubtitlesView page(SubtitlesView::Services{state, files, dialogs, toasts, [] { return true; }});
    page.resize(420, 900);
    page.show();
    QApplication::processEvents();
    page.repaint();
    std::vector<double> pagePainted;
    std::vector<double> onDisk;
    for (int round = 0; round < 15; ++round) {
        SubtitleEvent edited = state.activeSubtitleGroup()->document.events.at(round * 500 + 1);
        edited.text = SubtitleText::plain(QStringLiteral("Texto editado na página %1").arg(round));
        QElapsedTimer timer;
        timer.start();
        page.viewModel().saveEvent(edited);
        // The rest of the turn (the page follows the store), then the frame that shows it.
        QApplication::processEvents();
        page.repaint();
        pagePainted.push_back(timer.nsecsElapsed() / 1e6);
        while (state.hasPendingSave() || !files.isIdle()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.flushPendingSave(); // returns once the writer thread has the archive on disk
        onDisk.push_back(timer.nsecsElapsed() / 1e6);
    }

    std::printf("editor-core ASS mirror file of 10000 events, off the GUI thread (median of %zu): %.2f ms\n",
                mirror.size(), median(mirror));
    std::printf("editor-core search over 10000 events (median of %zu): %.2f ms\n", search.size(), median(search));
    std::printf("editor-core search over 10000 events (max): %.2f ms\n", *std::max_element(search.begin(), search.end()));
    std::printf("editor-core save, store update and mirror write queued (median of %zu): %.2f ms\n", storeOnly.size(),
                median(storeOnly));
    std::printf("editor-core save, session archive written off the GUI thread (median of %zu): %.2f ms\n", archive.size(), median(archive));
    std::printf("editor-core save on the GUI thread incl. the archive hand-over (median of %zu): %.2f ms\n", guiThread.size(),
                median(guiThread));
    std::printf("editor-core save until the ASS mirror file is written (median of %zu): %.2f ms\n", total.size(),
                median(total));
    std::printf("editor-core save with the page shown, until the page has painted it (median of %zu): %.2f ms\n",
                pagePainted.size(), median(pagePainted));
    std::printf("editor-core save with the page shown, until the page has painted it (max): %.2f ms\n",
                maximum(pagePainted));
    std::printf("editor-core save with the page shown, until the group's file and the archive are on disk (median of %zu): "
                "%.2f ms\n",
                onDisk.size(), median(onDisk));
    std::printf("editor-core save with the page shown, until the group's file and the archive are on disk (max): %.2f ms\n",
                maximum(onDisk));
    std::printf("editor-core search results seen: %lld\n", qlonglong(kept));
    qputenv("XDG_DATA_HOME", previousData);
    return 0;
}

const norvelin::bench::Register registered("editor-core", run);

} // namespace
