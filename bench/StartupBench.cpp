// "startup": time from launch to the window first on screen, the application against a bare Qt Widgets
// window built with the same Qt, alternating, under one X server (Xvfb when no display is set).
#include "BenchRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace norvelin::bench {

namespace {

// Milliseconds until the program printed "mapped", or a negative number when it never did.
double timeToMapped(const QString& program, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    QByteArray out;
    while (!out.contains("mapped") && process.waitForReadyRead(20000)) out += process.readAllStandardOutput();
    const double elapsed = out.contains("mapped") ? timer.nsecsElapsed() / 1e6 : -1;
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

// startup [pairs, default 15]
int startupBench(const QStringList& arguments) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        // Measure on a real X server: run again under xvfb-run.
        QStringList args{QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"),
                         QCoreApplication::applicationFilePath(), QStringLiteral("startup")};
        return QProcess::execute(QStringLiteral("xvfb-run"), args + arguments);
    }
    const int pairs = std::max(1, arguments.value(0, QStringLiteral("15")).toInt());
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NORVELIN_STARTUP_PROBE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A fresh data and settings folder: the first start a new user sees.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name)));
    const QString app = QStringLiteral(NORVELIN_APP_BINARY);
    const QString bare = QStringLiteral(NORVELIN_MINIMAL_WINDOW);
    timeToMapped(app, environment); // warm the file cache for both
    timeToMapped(bare, environment);
    std::vector<double> appTimes, bareTimes;
    for (int i = 0; i < pairs; ++i) {
        const double a = timeToMapped(app, environment);
        const double b = timeToMapped(bare, environment);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "startup: a window never reported being on screen\n");
            return 1;
        }
        appTimes.push_back(a);
        bareTimes.push_back(b);
    }
    const double appMedian = median(appTimes), bareMedian = median(bareTimes);
    // Each pair ran back to back, so its own ratio is the least touched by the machine's load drifting.
    std::vector<double> pairRatios;
    for (size_t i = 0; i < appTimes.size(); ++i) pairRatios.push_back(appTimes[i] / bareTimes[i]);
    std::printf("startup app median: %.1f ms\n", appMedian);
    std::printf("startup bare Qt window median: %.1f ms\n", bareMedian);
    std::printf("startup ratio: %.2f x (%d alternating pairs)\n", appMedian / bareMedian, pairs);
    std::printf("startup median of the pairs' ratios: %.2f x\n", median(pairRatios));
    return 0;
}

const Register registered("startup", startupBench);

} // namespace

} // namespace norvelin::bench
