// editor: the subtitle editor page on a 10,000-event group next to a bare QListView over the same
// texts (uniform item sizes, so it lays out only the rows in view), in one run: opening (for the page
// from the stored project: its group decoded from the archive, then the page built, shown and
// painted), 100 selection moves by click, keystrokes in a card, a search filter, and the memory each adds.
#include "BenchRegistry.h"
#include "NoDialogs.h"
#include "Timing.h"

#include "features/editor/EventListModel.h"
#include "features/editor/EventListView.h"
#include "features/editor/SubtitleItemBoxView.h"
#include "features/editor/SubtitlesView.h"
#include "features/editor/SubtitlesViewModel.h"
#include "foundation/ToastManager.h"
#include "media/GroupFileWriter.h"
#include "state/GlobalAppState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace norvelin;

using bench::NoDialogs;

// Current resident size in KiB from /proc/self/status; mid(6) skips the six characters of "VmRSS:"
// before the number. Gives -1 when the file or the field is missing.
long currentRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Takes the vector by value, so sorting leaves the caller's data untouched; for an even count it
// returns the upper of the two middle values, e.g. element 50 of 100 moves.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using bench::elapsedMs;
using bench::showAndPaint;

// A left press with the button held, then a release with no button, both sent synchronously to the
// viewport, so the click is fully handled before the caller reads its timer.
void click(QWidget* viewport, const QPoint& at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

int run(const QStringList&) {
    QTemporaryDir dir;
    // Points XDG_DATA_HOME into the temporary directory, so lookups that follow it land there; the
    // old value is put back at the end.
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());

    QStringList texts;
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Nova legenda");
    group.origin = SubtitleGroupOrigin::manual();
    group.document.format = SubtitleCodec::ass;
    // 10,000 events 2000 ms apart and 1800 ms long; the same strings go into `texts`, so both
    // lists show identical text.
    for (int i = 0; i < 10000; ++i) {
        const QString text = QStringLiteral("Uma frase de legenda de tamanho comum, número %1.").arg(i);
        texts << text;
        group.document.events.append(SubtitleEvent(QUuid::createUuid(), Duration::fromMilliseconds(i * 2000),
                                                   Duration::fromMilliseconds(i * 2000 + 1800), QStringLiteral("Default"),
                                                   {}, SubtitleText::plain(text)));
    }
    // The toast scheduler drops its delay and callback, so no timed toast fires during the run.
    ToastManager toasts([](std::chrono::milliseconds, std::function<void()>) {});
    const ProjectSessionStore store{dir.filePath(QStringLiteral("project-sessions.json"))};
    GroupFileWriter files(toasts);
    NoDialogs dialogs;
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("aula.mp4")));
    video.fileName = QStringLiteral("aula.mp4");
    video.fileType = QStringLiteral("mp4");
    video.fileSize = 1000;
    // 30000 s covers the last event, which ends at 9999*2000+1800 = 19,999,800 ms.
    video.duration = MediaTime::fromSeconds(30000);
    {
        // An earlier run of the app stored the project; this one opens it from the archive.
        GlobalAppState earlier(store);
        // `earlier` saves the group and is destroyed at the end of this scope, before `state` is
        // built over the same store file, so `state` starts from what is stored.
        earlier.setImportedVideo(video);
        earlier.addSubtitleGroup(group);
        earlier.flushPendingSave();
    }
    GlobalAppState state(store);
    QApplication::processEvents();

    {
        // Style, fonts and the item view machinery are loaded once for both lists.
        QStringListModel warm(texts.mid(0, 50));
        QListView first;
        first.setModel(&warm);
        showAndPaint(first);
    }
    QApplication::processEvents();

    // The bare list first.
    const long rssStart = currentRssKiB();
    double bareOpen = 0, bareSearch = 0;
    long bareRss = 0;
    {
        QStringListModel model(texts);
        QSortFilterProxyModel filter;
        filter.setSourceModel(&model);
        QListView bare;
        bare.setUniformItemSizes(true);
        bare.setModel(&filter);
        bareOpen = showAndPaint(bare);
        // The bare list's memory is resident growth since rssStart, read while the list still
        // exists.
        bareRss = currentRssKiB() - rssStart;
        QElapsedTimer timer;
        timer.start();
        // The filter time includes event processing and a synchronous repaint, so it covers the
        // visible update and not only the proxy's refiltering.
        filter.setFilterFixedString(QStringLiteral("número 99"));
        QApplication::processEvents();
        bare.repaint();
        bareSearch = elapsedMs(timer);
    }
    QApplication::processEvents();

    const long rssBeforePage = currentRssKiB();
    QElapsedTimer openTimer;
    openTimer.start();
    state.setImportedVideo(video); // the stored session's group decoded
    // Exits with 1 unless exactly one group of 10,000 events came back, since every later figure
    // would otherwise describe a different page.
    if (state.subtitleGroups().size() != 1 || state.subtitleGroups().first().document.events.size() != texts.size()) {
        std::fprintf(stderr, "editor: the stored project did not open\n");
        return 1;
    }
    // `decoded` covers only setImportedVideo; openTimer keeps running, so pageOpenWithModel covers
    // the decode plus showAndPaint.
    const double decoded = elapsedMs(openTimer);
    SubtitlesView page(SubtitlesView::Services{state, files, dialogs, toasts, [] { return true; }});
    const double pageOpen = showAndPaint(page);
    const double pageOpenWithModel = elapsedMs(openTimer);
    const long pageRss = currentRssKiB() - rssBeforePage;

    // 100 selection moves by click on the rows in view, each repainted; the archive write that each
    // move asks for is timed apart.
    EventListView& list = page.listView();
    std::vector<double> moves, archive;
    int moved = 0;
    for (int i = 0; i < 100; ++i) {
        // Rows cycle 0 to 7, so consecutive clicks always land on a different row (e.g. 7 then 0)
        // and each one moves the selection.
        const int row = i % 8;
        QElapsedTimer timer;
        timer.start();
        click(list.viewport(), list.rowRect(row).center() - QPoint(60, 0));
        list.viewport()->repaint();
        moves.push_back(elapsedMs(timer));
        // A move counts only when the store's focused event is the one at the clicked row, so the
        // click reached GlobalAppState and not only the view.
        moved += state.focusedSubtitleEventId() == page.listModel().eventAt(row).id ? 1 : 0;
        timer.restart();
        // The save the move asked for is forced and timed here on its own, so the move figures
        // leave out the disk write.
        state.flushPendingSave();
        archive.push_back(elapsedMs(timer));
        QApplication::processEvents();
    }

    // Keystrokes in the card of the selected event.
    page.viewModel().beginEditingEvent(page.listModel().eventAt(2));
    QApplication::processEvents();
    std::vector<double> keys;
    if (SubtitleItemBoxView* card = page.editingCard()) {
        QPlainTextEdit* editor = card->textEditor();
        editor->setFocus();
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer timer;
            timer.start();
            // Each keystroke is a press and a release carrying "a", then pending events and a
            // synchronous repaint, so each figure covers the edit reaching the screen.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(editor, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(editor, &release);
            QApplication::processEvents();
            page.repaint();
            keys.push_back(elapsedMs(timer));
        }
    }
    // Ends editing, so the search runs on the plain list.
    state.setEditingSubtitleEventId(std::nullopt);
    QApplication::processEvents();

    // Search: typing a query filters the list, then clearing it shows all again.
    auto* search = page.findChild<QLineEdit*>(QStringLiteral("eventSearch"));
    QElapsedTimer timer;
    timer.start();
    // The same query as the bare list's filter, so the two filter figures compare like with like.
    search->setText(QStringLiteral("número 99"));
    QApplication::processEvents();
    page.repaint();
    const double pageSearch = elapsedMs(timer);
    timer.restart();
    search->clear();
    QApplication::processEvents();
    page.repaint();
    const double pageClear = elapsedMs(timer);

    std::printf("editor bare QListView open (uniform item sizes), 10000 texts: %.2f ms\n", bareOpen);
    std::printf("editor page open, 10000 events (group decoded from the archive, built, shown and painted): %.2f ms\n",
                pageOpenWithModel);
    // Ratio of the full open from the archive to the bare list's open; e.g. 120 ms against 40 ms
    // prints 3.00 x.
    std::printf("editor page open from the archive / bare QListView open: %.2f x\n", pageOpenWithModel / bareOpen);
    std::printf("editor group decoded from the archive, 10000 events: %.2f ms\n", decoded);
    std::printf("editor page open, 10000 events (shown and painted): %.2f ms\n", pageOpen);
    std::printf("editor bare QListView filter: %.2f ms\n", bareSearch);
    std::printf("editor page search filter: %.2f ms\n", pageSearch);
    std::printf("editor page search cleared: %.2f ms\n", pageClear);
    std::printf("editor selection move by click (median of %zu): %.2f ms\n", moves.size(), median(moves));
    std::printf("editor selection move by click (max): %.2f ms\n", *std::max_element(moves.begin(), moves.end()));
    std::printf("editor selection moves that reached the store: %d of %zu\n", moved, moves.size());
    std::printf("editor archive write after a move (median): %.2f ms\n", median(archive));
    if (!keys.empty()) {
        std::printf("editor keystroke in a card (median of %zu): %.2f ms\n", keys.size(), median(keys));
        std::printf("editor keystroke in a card (max): %.2f ms\n", *std::max_element(keys.begin(), keys.end()));
    }
    std::printf("editor memory of the bare list: %ld KiB\n", bareRss);
    std::printf("editor memory of the page: %ld KiB\n", pageRss);
    std::printf("editor peak resident memory of the run: %ld KiB\n", bench::peakRssKiB());
    // Restores the XDG_DATA_HOME read at the start.
    qputenv("XDG_DATA_HOME", previousData);
    return 0;
}

// Registers "editor" as a subcommand that takes no arguments.
const norvelin::bench::Register registered("editor", run);

} // namespace
