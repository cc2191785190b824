// Kills a real process in the middle of a long job (SIGKILL: nothing of it runs on), starts it again
// on the same data folder, and looks for tools still running and files left behind.
#include "FakeTools.h"
#include "foundation/AppFileSystem.h"
#include "storage/ProjectBundle.h"
#include "support/PatientWait.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <functional>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Made once per test process: 2 s of picture and sound.
const QString& sampleVideo() {
    static const QString path = [] {
        const QString file = sandboxRoot() + QStringLiteral("/restart-inputs/film.mp4");
        QDir().mkpath(QFileInfo(file).path());
        QString error;
        const bool made = runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=2", "-f", "lavfi", "-i",
                                     "sine=frequency=440:duration=2", "-c:v", "libx264", "-preset", "ultrafast",
                                     "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", file},
                                    &error);
        EXPECT_TRUE(made) << error.toStdString();
        return file;
    }();
    return path;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

// Every file and folder below the folder, by path relative to it, as one readable line.
std::string everythingIn(const QString& folder, const QStringList& ignored = {}) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(folder).relativeFilePath(it.next());
        if (!ignored.contains(relative)) found << relative;
    }
    found.sort();
    return found.join(QStringLiteral(", ")).toStdString();
}

QStringList matching(const QString& folder, const QString& pattern) {
    return QDir(folder).entryList({pattern}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// One user's home for the driver: data folder, temporary folder, the folder an export goes to, and
// a stand-in for ffmpeg that writes a little of its output, then takes its time.
struct Home {
    QString root;
    QString data;
    QString temporary;
    QString chosen;
    QString bin; // the program's folder: the executable an update replaces, and a copy the user keeps
    QString executable;
    QString pids;
    QString engine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    explicit Home(const QString& name) : root(sandboxRoot() + QStringLiteral("/restart-") + name) {
        QDir(root).removeRecursively();
        for (const char* sub : {"xdg", "tmp", "chosen", "tools", "bin"}) QDir(root).mkpath(QString::fromLatin1(sub));
        data = root + QStringLiteral("/xdg/") + AppFileSystem::folderName();
        temporary = root + QStringLiteral("/tmp");
        chosen = root + QStringLiteral("/chosen");
        bin = root + QStringLiteral("/bin");
        executable = bin + QStringLiteral("/norvelin");
        writeFile(executable, "old binary");
        writeFile(bin + QStringLiteral("/norvelin.backup"), "the user's copy");
        pids = root + QStringLiteral("/tools/pids");
        const QString ffmpeg = root + QStringLiteral("/tools/ffmpeg");
        writeFile(ffmpeg, "#!/bin/sh\n"
                          "for last; do :; done\n"
                          "echo $$ >> \"$FAKE_TOOL_PIDS\"\n"
                          "printf partial > \"$last\"\n"
                          "exec sleep " + kFakeToolSeconds + "\n");
        QFile::setPermissions(ffmpeg, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A translation engine that reads its input, then takes its time.
        engine = root + QStringLiteral("/tools/apertium");
        writeFile(engine, "#!/bin/sh\n"
                          "echo $$ >> \"$FAKE_TOOL_PIDS\"\n"
                          "exec sleep " + kFakeToolSeconds + "\n");
        QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/xdg"));
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        environment.insert(QStringLiteral("NORVELIN_FFMPEG"), ffmpeg);
        environment.insert(QStringLiteral("FAKE_TOOL_PIDS"), pids);
    }

    QList<qint64> toolPids() const { return fakeToolPids(pids); }

    void start(QProcess& driver, const QStringList& arguments) const {
        driver.setProcessEnvironment(environment);
        driver.setProgram(QStringLiteral(NORVELIN_RESTART_DRIVER));
        driver.setArguments(arguments);
        driver.start();
    }
};

struct KillCase {
    const char* job;
    std::function<QStringList(const Home&)> arguments;
    // True once the job is under way far enough that a kill leaves something behind.
    std::function<bool(const Home&, QProcess&)> working;
};

bool toolWrote(const Home& home, const QString& folder, const QString& pattern) {
    return !home.toolPids().isEmpty() && !matching(folder, pattern).isEmpty();
}

} // namespace

TEST(RestartAfterKill, NoToolRunsOnAndNothingIsLeftBehind) {
    const QString video = sampleVideo();
    ASSERT_FALSE(video.isEmpty());
    ASSERT_TRUE(writeFile(video + ".ass", "[Script Info]\nScriptType: v4.00+\n"));
    const QString bundle = sandboxRoot() + QStringLiteral("/restart-inputs/film.norvelinbundle");
    NorvelinProjectFile project;
    project.displayName = QStringLiteral("film");
    project.exportedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    project.session = VideoWorkSession::fresh(QStringLiteral("/x/film.mp4|1"));
    ASSERT_TRUE(writeProjectBundle(bundle, project, video));
    const QString largeVideo = sandboxRoot() + QStringLiteral("/restart-inputs/large.mp4");
    {
        QFile large(largeVideo);
        ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.resize(qint64(8) << 30));
    }

    const QList<KillCase> cases{
        {"export", [&](const Home& home) { return QStringList{"export", video, home.chosen + "/film.mkv"}; },
         [](const Home& home, QProcess&) { return toolWrote(home, home.chosen, ".film.*.part.mkv"); }},
        {"transcode", [&](const Home&) { return QStringList{"transcode", video}; },
         [](const Home& home, QProcess&) { return toolWrote(home, home.data, "*.tmp.mp4"); }},
        {"detect", [&](const Home&) { return QStringList{"detect", video, "1"}; },
         [](const Home& home, QProcess&) {
             return !home.toolPids().isEmpty()
                    && QDirIterator(home.data, {"*.wav"}, QDir::Files, QDirIterator::Subdirectories).hasNext();
         }},
        {"translate", [&](const Home& home) { return QStringList{"translate", home.engine}; },
         [](const Home& home, QProcess&) { return home.toolPids().size() == 2; }},
        // A video large enough that the bundle takes a while: sparse, so it costs no disk to make.
        {"bundle export", [&](const Home& home) { return QStringList{"write-bundle", largeVideo, home.chosen + "/film.norvelinbundle"}; },
         [](const Home& home, QProcess&) { return !matching(home.chosen, "*norvelinbundle*").isEmpty(); }},
        // An update's install: the release grows beside the executable.
        {"install", [](const Home& home) { return QStringList{"install", home.executable, "128"}; },
         [](const Home& home, QProcess&) { return QDir(home.bin).entryList(QDir::Files | QDir::Hidden).size() > 2; }},
        {"bundle", [&](const Home&) { return QStringList{"bundle", bundle}; },
         [](const Home&, QProcess& driver) {
             driver.waitForReadyRead(10);
             return driver.peek(4096).contains("opened\n");
         }},
    };
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.job);
        const Home home(QString::fromLatin1(c.job));
        const FakeToolReaper reaper(home.pids);
        QProcess driver;
        home.start(driver, c.arguments(home));
        ASSERT_TRUE(driver.waitForStarted(kPatientMs)) << "the driver did not start: " << driver.errorString().toStdString();
        const bool working = waitUntil([&] { return c.working(home, driver) || driver.state() == QProcess::NotRunning; }, kPatientMs)
                             && driver.state() == QProcess::Running;
        ASSERT_TRUE(working) << "the job never got under way: " << driver.readAllStandardError().toStdString();
        ::kill(pid_t(driver.processId()), SIGKILL);
        ASSERT_TRUE(driver.waitForFinished(kPatientMs)) << "the killed driver never ended";

        // The tools die with the app that started them. A tool that outlives it ends the test here: each
        // later case would wait as long again, past ctest's limit, where nothing ends the tools.
        const QList<qint64> tools = home.toolPids();
        const bool toolsEnded = waitUntil([&] { return std::none_of(tools.begin(), tools.end(), isRunning); }, kPatientMs);
        ASSERT_TRUE(toolsEnded) << "a tool outlives the app that started it";

        QProcess restart;
        home.start(restart, {"start"});
        ASSERT_TRUE(restart.waitForFinished(kPatientMs)) << "the restart never ended";
        EXPECT_EQ(restart.exitCode(), 0) << restart.readAllStandardError().toStdString();

        // The data folder keeps only the instance lock (and the empty folder of export records).
        EXPECT_EQ(everythingIn(home.data, {".norvelin-instance.lock", "pending-exports"}), "");
        EXPECT_EQ(everythingIn(home.temporary), "");
        EXPECT_EQ(everythingIn(home.chosen), "");
        EXPECT_EQ(everythingIn(home.bin), "norvelin, norvelin.backup");
        EXPECT_EQ(readAll(home.executable), "old binary");
    }
}
