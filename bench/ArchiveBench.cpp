// archive: the session archive with 10, 50 and 200 saved projects of 1,000 events each. For each
// size, side by side in one run: the way it was done before (every session decoded at start, the
// whole archive encoded and written on the GUI thread after each edit, re-created here from the
// eager reader and the synchronous writer that remain) and the store as it is now (sessions kept
// as stored text, writes on the writer thread; the median of three runs). Figures: start-up load
// time, GUI-thread time per small edit (an event click) and per style edit (one field of the
// selected event), peak memory.
// Each measure runs in a child process of its own, so that its peak memory is its own.
//
//   norvelin-bench archive [sizes...]      e.g. "norvelin-bench archive 10 50" (default 10 50 200)
//   norvelin-bench archive --write <path> <projects> [--recents]      writes such an archive, for profiling
//                                                     (with the recents the app keeps: the last projects)
//   norvelin-bench archive --measure before|now <path> <projects>      one measure on it
#include "BenchRegistry.h"
#include "Timing.h"

#include "state/GlobalAppState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

using namespace norvelin;

constexpr int kEventsPerProject = 1000;

SubtitleGroup benchGroup(int events) {
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Transcrição — Faixa 1 (Português)");
    group.languageCode = QStringLiteral("pt");
    group.origin = SubtitleGroupOrigin::transcription(1, QStringLiteral("pt"));
    for (int i = 0; i < events; ++i) {
        SubtitleEvent event;
        event.start = Duration::fromMilliseconds(i * 2000);
        event.end = Duration::fromMilliseconds(i * 2000 + 1800);
        event.text = SubtitleText::plain(QStringLiteral("Uma frase de legenda de tamanho comum, número %1.").arg(i));
        if (i % 10 == 0) {
            CaptionAppearanceOverride o;
            o.fontScale = CaptionFieldOverride<double>::set(0.04);
            event.appearanceOverride = o;
        }
        group.document.events.append(event);
    }
    return group;
}

VideoMetadata benchVideo(int n) {
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(QStringLiteral("/videos/clip-%1.mp4").arg(n));
    video.fileName = QStringLiteral("clip-%1.mp4").arg(n);
    video.fileType = QStringLiteral("mp4");
    video.fileSize = 1000000 + n;
    return video;
}

QString benchKey(int n) { return QStringLiteral("/videos/clip-%1.mp4|%2").arg(n).arg(1000000 + n); }

bool writeBenchArchive(const QString& path, int sessions, bool withRecents = false) {
    ProjectSessionArchive archive;
    const SubtitleGroup group = benchGroup(kEventsPerProject);
    for (int n = 0; n < sessions; ++n) {
        VideoWorkSession session = VideoWorkSession::fresh(benchKey(n));
        SubtitleGroup copy = group;
        copy.id = QUuid::createUuid();
        for (SubtitleEvent& event : copy.document.events) event.id = QUuid::createUuid();
        session.subtitleGroups = {copy};
        session.activeSubtitleSelection = SubtitleGroupSelection::userGroup(copy.id);
        archive.sessions.insert(session.videoKey, session);
        if (withRecents && n >= sessions - ProjectSessionArchive::maxStoredRecents) {
            const VideoMetadata video = benchVideo(n);
            archive.recents.prepend(ProjectRecentEntry{session.videoKey, video.fileName, video.url.toLocalFile(),
                                                       video.fileSize, QDateTime::currentDateTimeUtc()});
            archive.lastSessionKey = session.videoKey;
        }
    }
    return bool(ProjectSessionStore{path}.saveArchive(archive));
}

long statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double maximum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.cbegin(), values.cend());
}

using bench::elapsedMs;

// CPU time of the calling thread: on a busy machine the wall time also counts waiting for a core.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The end of the event loop's turn: the store hands what it was asked to save to its writer.
void finishTurn() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

struct Edits {
    std::vector<double> clicks;
    std::vector<double> styles;
    // The same, in CPU time of the GUI thread: without the waits for a core on a busy machine.
    std::vector<double> clicksCpu;
    std::vector<double> stylesCpu;
};

// Times `rounds` clicks and style edits on `state`; `afterEdit` runs inside the timing (what the GUI
// thread did after each edit), `settle` outside it (waiting for the disk, so edits do not pile up).
Edits timeEdits(GlobalAppState& state, int rounds, const std::function<void()>& afterEdit,
                const std::function<void()>& settle) {
    Edits edits;
    const auto active = state.activeSubtitleGroup();
    if (!active) return edits;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMs();
        state.selectSubtitleEvent(active->document.events.at(i).id, false, false);
        afterEdit();
        edits.clicks.push_back(elapsedMs(timer));
        edits.clicksCpu.push_back(threadCpuMs() - cpu);
        settle();
    }
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMs();
        state.setSelectedEventsOverride(&CaptionAppearanceOverride::positionY,
                                        CaptionFieldOverride<double>::set(0.5 + i / 100.0));
        afterEdit();
        edits.styles.push_back(elapsedMs(timer));
        edits.stylesCpu.push_back(threadCpuMs() - cpu);
        settle();
    }
    return edits;
}

void print(const char* key, double value) { std::printf("%s=%.3f\n", key, value); }

void printEdits(const Edits& edits) {
    print("click", median(edits.clicks));
    print("click-max", maximum(edits.clicks));
    print("style", median(edits.styles));
    print("style-max", maximum(edits.styles));
    print("click-cpu", median(edits.clicksCpu));
    print("click-cpu-max", maximum(edits.clicksCpu));
    print("style-cpu", median(edits.stylesCpu));
    print("style-cpu-max", maximum(edits.stylesCpu));
}

void printMemory(long startKiB) {
    const long peak = statusKiB("VmHWM:");
    print("peak", peak / 1024.0);
    print("peak-above-start", (peak - startKiB) / 1024.0);
}

int rounds(int sessions) { return sessions >= 200 ? 10 : 20; }

// Before: the archive decoded whole at start; each edit re-encodes and writes it on the GUI thread.
int measureBefore(const QString& path, int sessions) {
    const long start = statusKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadCpuMs();
    auto archive = ProjectSessionStore{path}.loadArchive();
    if (!archive) return 1;
    print("load", elapsedMs(timer));
    print("load-cpu", threadCpuMs() - cpu);
    // The edits run on a store of their own; their cost is the same in both ways.
    QTemporaryDir scratch;
    GlobalAppState state(ProjectSessionStore{scratch.filePath(QStringLiteral("edits.json"))});
    NorvelinProjectFile project;
    project.session = archive->sessions.value(benchKey(0));
    state.openProjectFile(project, benchVideo(0));
    state.flushPendingSave();
    const QString key = state.currentVideoKey().value();
    ProjectSessionEncodingCache cache;
    const ProjectSessionStore store{path};
    auto saveWhole = [&] {
        finishTurn();
        archive->sessions.insert(key, state.storedSession(key).value());
        archive->lastSessionKey = state.lastSessionKey();
        archive->recents = state.recentProjects();
        if (!store.saveArchive(*archive, &cache)) std::fprintf(stderr, "save failed\n");
    };
    saveWhole(); // fills the encoding cache as the first save after start did
    printEdits(timeEdits(state, rounds(sessions), saveWhole, [&] { state.flushPendingSave(); }));
    printMemory(start);
    return 0;
}

// Now: sessions stay as stored text until opened; the writer thread encodes and writes.
int measureNow(const QString& path, int sessions) {
    const long start = statusKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadCpuMs();
    GlobalAppState state(ProjectSessionStore{path});
    print("load", elapsedMs(timer));
    print("load-cpu", threadCpuMs() - cpu);
    if (state.storedSessionKeys().size() != sessions) return 1;
    timer.restart();
    state.setImportedVideo(benchVideo(0));
    print("open", elapsedMs(timer));
    state.flushPendingSave();
    std::vector<double> writes;
    auto settle = [&] {
        QElapsedTimer write;
        write.start();
        state.flushPendingSave();
        writes.push_back(elapsedMs(write));
    };
    printEdits(timeEdits(state, rounds(sessions), finishTurn, settle));
    print("write", median(writes));
    printMemory(start);
    return 0;
}

QMap<QString, double> runChild(const QString& mode, const QString& path, int sessions) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("archive"), QStringLiteral("--measure"), mode, path, QString::number(sessions)});
    QMap<QString, double> figures;
    if (!child.waitForFinished(-1) || child.exitCode() != 0) return figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const qsizetype at = line.indexOf('=');
        if (at > 0) figures.insert(QString::fromUtf8(line.left(at)), line.mid(at + 1).toDouble());
    }
    return figures;
}

int run(const QStringList& arguments) {
    if (arguments.value(0) == QLatin1String("--measure")) {
        const QString path = arguments.value(2);
        const int sessions = arguments.value(3).toInt();
        return arguments.value(1) == QLatin1String("before") ? measureBefore(path, sessions) : measureNow(path, sessions);
    }
    if (arguments.value(0) == QLatin1String("--write"))
        return writeBenchArchive(arguments.value(1), arguments.value(2).toInt(), arguments.value(3) == QLatin1String("--recents")) ? 0 : 1;
    QList<int> sizes;
    for (const QString& argument : arguments) sizes.append(argument.toInt());
    if (sizes.isEmpty()) sizes = {10, 50, 200};
    for (int sessions : sizes) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("project-sessions.json"));
        if (!writeBenchArchive(path, sessions)) return 1;
        const double archiveMB = QFileInfo(path).size() / 1e6;
        // Both start from the same file: each run writes it back with the same content.
        const QByteArray original = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        auto restore = [&] {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(original) == original.size();
        };
        const auto before = runChild(QStringLiteral("before"), path, sessions);
        // The new way is quick enough to run three times: each figure is the median of the three,
        // maxima and peak memory the highest, so one stall of a shared machine does not decide a
        // typical figure and none is hidden.
        QList<QMap<QString, double>> nowRuns;
        for (int i = 0; i < 3; ++i) {
            if (!restore()) return 1;
            nowRuns.append(runChild(QStringLiteral("now"), path, sessions));
            if (nowRuns.last().isEmpty()) return 1;
        }
        QMap<QString, double> now;
        for (const QString& key : nowRuns.first().keys()) {
            std::vector<double> values;
            for (const auto& run : nowRuns) values.push_back(run.value(key));
            const bool highest = key.startsWith(QLatin1String("peak")) || key.endsWith(QLatin1String("-max"));
            now.insert(key, highest ? maximum(values) : median(values));
        }
        if (before.isEmpty()) return 1;
        std::printf("archive size, %d projects x %d events: %.2f MB\n", sessions, kEventsPerProject, archiveMB);
        auto line = [&](const char* what, const char* key, const char* unit) {
            std::printf("archive %s, %d projects (before / now): %.2f / %.2f %s\n", what, sessions, before.value(key),
                        now.value(key), unit);
        };
        line("start-up load", "load", "ms");
        line("start-up load, CPU time of the GUI thread", "load-cpu", "ms");
        line("GUI-thread time per small edit (median)", "click", "ms");
        line("GUI-thread time per small edit (max)", "click-max", "ms");
        line("GUI-thread time per style edit (median)", "style", "ms");
        line("GUI-thread time per style edit (max)", "style-max", "ms");
        line("GUI-thread CPU time per small edit (median)", "click-cpu", "ms");
        line("GUI-thread CPU time per small edit (max)", "click-cpu-max", "ms");
        line("GUI-thread CPU time per style edit (median)", "style-cpu", "ms");
        line("GUI-thread CPU time per style edit (max)", "style-cpu-max", "ms");
        line("peak memory", "peak", "MiB");
        line("peak memory above the process at start", "peak-above-start", "MiB");
        std::printf("archive opening one project, %d projects (now): %.2f ms\n", sessions, now.value("open"));
        std::printf("archive write on the writer thread, %d projects (now, median): %.2f ms\n", sessions,
                    now.value("write"));
    }
    return 0;
}

bool acceptsArchiveArguments(const QStringList& arguments) {
    using norvelin::bench::isCount;
    const QString first = arguments.value(0);
    if (first == QLatin1String("--write"))
        return (arguments.size() == 3 || (arguments.size() == 4 && arguments[3] == QLatin1String("--recents"))) &&
               norvelin::bench::isFolder(QFileInfo(arguments[1]).absolutePath()) && isCount(arguments[2]);
    if (first == QLatin1String("--measure"))
        return arguments.size() == 4 && (arguments[1] == QLatin1String("before") || arguments[1] == QLatin1String("now")) &&
               QFileInfo(arguments[2]).isFile() && isCount(arguments[3]);
    return norvelin::bench::countsOnly(arguments, arguments.size());
}

const norvelin::bench::Register registration(
    "archive", run,
    {QStringLiteral("[projects...] | --write <file> <projects> [--recents] | --measure before|now <file> <projects>"),
     acceptsArchiveArguments});

} // namespace
