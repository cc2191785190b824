// "startup": time from launch to the window's first painted frame, the application against a bare Qt
// Widgets window built with the same Qt, alternating, under one X server (Xvfb when no display is set).
// The application runs three times in each turn: on a fresh data folder, and twice on one holding 200
// stored projects with their recents (the archive is read on a worker once the window has painted): to
// the first painted frame, and to the painted list of recent projects on the start screen.
#include "BenchRegistry.h"

#include "foundation/AppInfo.h"
#include "storage/ProjectSessionArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace norvelin::bench {

namespace {

constexpr int kStoredProjects = 200;

// Milliseconds until the program printed "painted", or a negative number when it never did.
double timeToPainted(const QString& program, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    QByteArray out;
    while (!out.contains("painted") && process.waitForReadyRead(20000)) out += process.readAllStandardOutput();
    const double elapsed = out.contains("painted") ? timer.nsecsElapsed() / 1e6 : -1;
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double maximum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.cbegin(), values.cend());
}

// A data and settings folder of its own, as the probe's environment sees it.
QProcessEnvironment environmentIn(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NORVELIN_STARTUP_PROBE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(name), QDir(home).filePath(QString::fromLatin1(name)));
    return environment;
}

// startup [pairs, default 15]
int startupBench(const QStringList& arguments) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        // Measure on a real X server.
        return runOnOwnXServer(QStringList{QStringLiteral("startup")} + arguments);
    }
    const int pairs = std::max(1, arguments.value(0, QStringLiteral("15")).toInt());
    // A fresh data folder (the first start a new user sees), and one with the stored projects.
    QTemporaryDir freshHome, storedHome;
    const QProcessEnvironment fresh = environmentIn(freshHome.path());
    const QProcessEnvironment stored = environmentIn(storedHome.path());
    const QString archive = QDir(stored.value(QStringLiteral("XDG_DATA_HOME")))
                                .filePath(AppInfo::displayName() + QLatin1Char('/') + ProjectSessionStore::defaultFileName());
    QDir().mkpath(QFileInfo(archive).absolutePath());
    if (!runQuietly(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("archive"), QStringLiteral("--write"), archive, QString::number(kStoredProjects),
                     QStringLiteral("--recents")})) {
        std::fprintf(stderr, "startup: the archive of stored projects could not be written\n");
        return 1;
    }
    QProcessEnvironment storedRecents = stored;
    storedRecents.insert(QStringLiteral("NORVELIN_STARTUP_PROBE"), QStringLiteral("recents"));
    const QString app = QStringLiteral(NORVELIN_APP_BINARY);
    const QString bare = QStringLiteral(NORVELIN_MINIMAL_WINDOW);
    timeToPainted(app, stored); // warm the file cache for all three
    timeToPainted(app, fresh);
    timeToPainted(bare, fresh);
    std::vector<double> appTimes, storedTimes, bareTimes, recentsTimes;
    const std::vector<std::pair<std::vector<double>*, std::function<double()>>> sides{
        {&appTimes, [&] { return timeToPainted(app, fresh); }},
        {&bareTimes, [&] { return timeToPainted(bare, fresh); }},
        {&storedTimes, [&] { return timeToPainted(app, stored); }},
        {&recentsTimes, [&] { return timeToPainted(app, storedRecents); }},
    };
    for (int i = 0; i < pairs; ++i) {
        // Each turn starts with another of the three, so none always runs first.
        for (size_t k = 0; k < sides.size(); ++k) {
            const auto& [times, measure] = sides[(k + size_t(i)) % sides.size()];
            const double ms = measure();
            if (ms < 0) {
                std::fprintf(stderr, "startup: a window never reported its first painted frame\n");
                return 1;
            }
            times->push_back(ms);
        }
    }
    const double appMedian = median(appTimes), bareMedian = median(bareTimes), storedMedian = median(storedTimes);
    // Each turn ran back to back, so its own ratio is the least touched by the machine's load drifting.
    std::vector<double> pairRatios, storedRatios;
    for (size_t i = 0; i < appTimes.size(); ++i) {
        pairRatios.push_back(appTimes[i] / bareTimes[i]);
        storedRatios.push_back(storedTimes[i] / bareTimes[i]);
    }
    std::printf("startup to first painted frame, app, fresh data folder (median): %.1f ms\n", appMedian);
    std::printf("startup to first painted frame, app, %d stored projects (median): %.1f ms\n", kStoredProjects, storedMedian);
    std::printf("startup to first painted frame, bare Qt window (median): %.1f ms\n", bareMedian);
    std::printf("startup to first painted frame, app / bare, fresh data folder: %.2f x (%d alternating turns)\n",
                appMedian / bareMedian, pairs);
    std::printf("startup to first painted frame, app / bare, %d stored projects: %.2f x\n", kStoredProjects,
                storedMedian / bareMedian);
    std::printf("startup to the painted recents, app, %d stored projects (median): %.1f ms\n", kStoredProjects,
                median(recentsTimes));
    std::printf("startup to the painted recents, app / bare, %d stored projects: %.2f x\n", kStoredProjects,
                median(recentsTimes) / bareMedian);
    std::printf("startup to first painted frame, median of the turns' ratios, fresh data folder: %.2f x\n",
                median(pairRatios));
    std::printf("startup to first painted frame, median of the turns' ratios, %d stored projects: %.2f x\n",
                kStoredProjects, median(storedRatios));
    std::printf("startup to first painted frame (max): app %.1f ms, app with %d projects %.1f ms, bare %.1f ms\n",
                maximum(appTimes), kStoredProjects, maximum(storedTimes), maximum(bareTimes));
    return 0;
}

const Register registered("startup", startupBench, {QStringLiteral("[turns, default 15]"), [](const QStringList& arguments) {
                              return countsOnly(arguments, 1);
                          }});

} // namespace

} // namespace norvelin::bench
