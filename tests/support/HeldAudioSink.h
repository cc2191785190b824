#pragma once
// Child processes whose media framework meets an audio sink that does not open (HeldAudioSink.c): the
// sink an automatic audio sink tries first blocks, as one held in an audio server's lock does.
#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

namespace norvelin::test {

// The file the sink makes when it begins to block, and the one whose coming lets it go on.
inline const QString kHeldSinkMark = QStringLiteral("NORVELIN_HELD_SINK_MARK");
inline const QString kHeldSinkRelease = QStringLiteral("NORVELIN_HELD_SINK_RELEASE");

struct ChildRun {
    bool ended = false; // within the patience given; killed otherwise
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QByteArray output;
};

// Makes `environment` that of a child whose media framework meets the held sink first. `release` empty:
// the sink never lets go.
inline void holdAudioSinkIn(QProcessEnvironment& environment, const QString& mark, const QString& release) {
    environment.insert(QStringLiteral("GST_PLUGIN_PATH"), QStringLiteral(NORVELIN_TEST_HELD_SINK_DIR));
    environment.insert(QStringLiteral("GST_PLUGIN_FEATURE_RANK"), QStringLiteral("heldaudiosink:MAX"));
    environment.insert(kHeldSinkMark, mark);
    if (release.isEmpty()) environment.remove(kHeldSinkRelease);
    else environment.insert(kHeldSinkRelease, release);
}

// Runs one disabled test of this executable in a child process with `environment`. `whileRunning`, given
// the child and what it printed so far, answers whether to wait for its end (a check that already failed
// ends it).
inline ChildRun runDisabledTest(const QString& disabledTest, const QProcessEnvironment& environment, int patienceMs,
                                const std::function<bool(QProcess&, QByteArray&)>& whileRunning = {}) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + disabledTest});
    ChildRun run;
    if (!child.waitForStarted()) return run;
    if (whileRunning && !whileRunning(child, run.output)) child.kill();
    run.ended = child.waitForFinished(patienceMs);
    if (!run.ended) {
        child.kill();
        child.waitForFinished();
    }
    run.status = child.exitStatus();
    run.code = child.exitCode();
    run.output += child.readAllStandardOutput();
    return run;
}

// Runs one disabled test of this executable in a child process with the held sink ranked first. `release`
// empty: the sink never lets go.
inline ChildRun runWithHeldAudioSink(const QString& disabledTest, const QString& mark, const QString& release, int patienceMs) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    holdAudioSinkIn(environment, mark, release);
    return runDisabledTest(disabledTest, environment, patienceMs);
}

} // namespace norvelin::test
