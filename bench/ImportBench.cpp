// Import benchmark: the time from starting an import to the working video, against a bare ffprobe
// of the same file; the background copy against cp; how often the copy reports progress.
#include "BenchRegistry.h"

#include "features/import/ImporterService.h"
#include "features/import/ImporterState.h"
#include "foundation/ToastManager.h"
#include "state/GlobalAppState.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace norvelin::bench {

namespace {

// A playable H.264 MP4 of about the given size: a short lossless clip repeated without re-encoding.
bool makeVideo(const QString& folder, qint64 bytes, const QString& output) {
    // Two ffmpeg passes: a 10 s 1280x720 test clip with a sine tone, encoded losslessly (-qp 0) so
    // every second is large, then that clip repeated into `output`; false if either pass fails.
    const QString clip = QDir(folder).filePath(QStringLiteral("clip.mp4"));
    if (!runQuietly(QStringLiteral("ffmpeg"),
             {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=10", "-f", "lavfi", "-i",
              "sine=frequency=440:duration=10", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt",
              "yuv420p", "-c:a", "aac", clip}))
        return false;
    // -stream_loop -1 repeats the clip without end and -c copy skips re-encoding, so -fs alone
    // ends the file at `bytes`; 1024 MiB arrives here as -fs 1073741824.
    return runQuietly(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-stream_loop", "-1", "-i", clip, "-c", "copy", "-fs",
                                          QString::number(bytes), output});
}

// working and background are in seconds, the two gaps in milliseconds; ok stays false unless the
// import ends with a complete video.
struct ImportTimes {
    double working = 0;    // start to the working video in the store
    double background = 0; // working video to the complete video
    double maxGapMs = 0;   // longest wait between two progress reports
    double firstGapMs = 0; // from the working video's 0 % to the copy's first report
    int reports = 0;
    bool ok = false;
};

// Each call gets its own GlobalAppState with a session file in `storeFolder`, so no round sees an
// earlier round's session; the event loop runs until the import's completion callback quits it.
ImportTimes timeImport(const QString& video, const QString& storeFolder) {
    ImportTimes times;
    GlobalAppState appState(ProjectSessionStore{QDir(storeFolder).filePath(QStringLiteral("project-sessions.json"))});
    ImporterState state;
    ToastManager toasts([](auto, auto) {});
    ImporterService service(state, appState, toasts);
    QElapsedTimer timer;
    std::vector<qint64> reportTimes;
    QObject::connect(&appState, &GlobalAppState::importedVideoChanged, [&] {
        // The zero check keeps only the first moment a video appears; later changes of the
        // imported video leave it alone.
        if (times.working == 0 && appState.importedVideo()) times.working = timer.nsecsElapsed() / 1e9;
    });
    QObject::connect(&state, &ImporterState::importProgressChanged, [&] {
        // Changes where importProgress() tests false are not counted as reports.
        if (state.importProgress()) reportTimes.push_back(timer.nsecsElapsed());
    });
    QEventLoop loop;
    timer.start();
    service.startImport(video, false, [&](const ImportOutcome& outcome) {
        // Success needs the outcome to hold a value, that value to be true, and the importer state
        // to hold a complete video.
        times.ok = outcome && *outcome && state.hasCompleteVideo();
        if (!outcome) std::fprintf(stderr, "import failed: %s\n", qPrintable(outcome.error().description));
        // Measured even on failure; if no working video ever appeared, working is 0 and this is
        // the whole import time.
        times.background = timer.nsecsElapsed() / 1e9 - times.working;
        loop.quit();
    });
    loop.exec();
    // With fewer than two reports both gaps stay 0.
    if (reportTimes.size() > 1) times.firstGapMs = (reportTimes[1] - reportTimes[0]) / 1e6;
    for (size_t i = 1; i < reportTimes.size(); ++i)
        times.maxGapMs = std::max(times.maxGapMs, (reportTimes[i] - reportTimes[i - 1]) / 1e6);
    times.reports = int(reportTimes.size());
    return times;
}

// The upper middle for an even count: {1, 2, 3, 4} gives values[2] = 3; an empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// import [size in MiB, default 1024] [folder, default the current one]
int importBench(const QStringList& arguments) {
    // The shift below turns MiB into bytes: 1024 becomes 1073741824.
    const qint64 mib = arguments.value(0, QStringLiteral("1024")).toLongLong();
    // The temporary folder sits inside the chosen folder, so the copies and cp run on that
    // folder's file system; it is removed when `dir` goes out of scope.
    QTemporaryDir dir(QDir(arguments.value(1, QDir::currentPath())).filePath(QStringLiteral("norvelin-bench-XXXXXX")));
    if (!dir.isValid()) return 1;
    // A private data folder: the copies never land in the user's.
    const QString dataHome = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(dataHome);
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString video = dir.filePath(QStringLiteral("Benchmark.mp4"));
    if (!makeVideo(dir.path(), mib << 20, video)) return 1;

    std::vector<double> probes, workings, backgrounds, cps, gaps, firstGaps;
    int reports = 0;
    for (int round = 0; round < 3; ++round) {
        // Clearing the previous round's folder makes each import copy the video anew.
        QDir(QDir(dataHome).filePath(QStringLiteral("Norvelin"))).removeRecursively();
        // Flushes earlier writes so they are not charged to the probe or the import timed next.
        runQuietly(QStringLiteral("sync"), {});
        double probe = 0;
        // `probe` receives how long ffprobe ran, reported below in seconds.
        if (!runQuietly(QStringLiteral("ffprobe"), {"-v", "error", "-show_format", "-show_streams", video}, &probe)) return 1;
        probes.push_back(probe);
        const QString store = dir.filePath(QStringLiteral("store%1").arg(round));
        QDir().mkpath(store);
        const ImportTimes times = timeImport(video, store);
        if (!times.ok) return 1;
        workings.push_back(times.working);
        backgrounds.push_back(times.background);
        gaps.push_back(times.maxGapMs);
        firstGaps.push_back(times.firstGapMs);
        // Only the last round's report count is kept.
        reports = times.reports;
        runQuietly(QStringLiteral("sync"), {});
        const QString cpTarget = dir.filePath(QStringLiteral("cp.mp4"));
        double cp = 0;
        if (!runQuietly(QStringLiteral("cp"), {video, cpTarget}, &cp)) return 1;
        cps.push_back(cp);
        QFile::remove(cpTarget);
    }
    // Medians over the three rounds; each ratio divides an import median by the matching tool's
    // median.
    const double probe = median(probes), working = median(workings), background = median(backgrounds), cp = median(cps);
    std::printf("import_size: %lld MiB\n", QFileInfo(video).size() >> 20);
    std::printf("import_ffprobe: %.3f s\n", probe);
    std::printf("import_working_video: %.3f s\n", working);
    std::printf("import_working_ratio: %.3f x\n", working / probe);
    std::printf("import_background_copy: %.3f s\n", background);
    std::printf("import_cp: %.3f s\n", cp);
    std::printf("import_copy_ratio: %.3f x\n", background / cp);
    std::printf("import_progress_reports: %d\n", reports);
    // Both gap lines report the worst round, not a median.
    std::printf("import_progress_max_gap: %.1f ms\n", *std::max_element(gaps.begin(), gaps.end()));
    std::printf("import_progress_first_gap: %.1f ms\n", *std::max_element(firstGaps.begin(), firstGaps.end()));
    return 0;
}

const Register importRegistration(
    "import", importBench,
    {QStringLiteral("[MiB, default 1024] [folder, default the current one]"), [](const QStringList& arguments) {
         // At most two arguments: the first a count, the second a folder.
         return arguments.size() <= 2 && (arguments.isEmpty() || isCount(arguments[0])) &&
                (arguments.size() < 2 || isFolder(arguments[1]));
     }});

} // namespace

} // namespace norvelin::bench
