#include "ShellFakes.h"

#include "app/NorvelinApp.h"
#include "app/SessionShellBackend.h"
#include "app/ShellToolbar.h"
#include "app/SingleInstance.h"
#include "app/Updater.h"
#include "foundation/AppFileSystem.h"
#include "foundation/DurableFile.h"
#include "state/GlobalAppState.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QAction>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvelin;
using namespace norvelin::test;

TEST(SingleInstance, ASecondStartBringsTheFirstWindowForward) {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    QWidget window;
    first.setWindow(&window);
    QSignalSpy activated(&first, &SingleInstance::activationRequested);

    SingleInstance second(folder.path());
    EXPECT_FALSE(second.claim());
    // The second start waits for the answer; the first answers from its event loop.
    auto answered = QtConcurrent::run([&second] { return second.activateRunning(20000); });
    ASSERT_TRUE(activated.wait(20000));
    QDeadlineTimer deadline(20000);
    while (!answered.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(answered.isFinished());
    EXPECT_TRUE(answered.result());
    EXPECT_TRUE(window.isVisible());

    // Another data folder is another instance.
    QTemporaryDir other;
    SingleInstance elsewhere(other.path());
    EXPECT_TRUE(elsewhere.claim());
}

TEST(SingleInstance, ALockLeftByACrashedRunIsTakenOver) {
    QTemporaryDir folder;
    const QString lockPath = QDir(folder.path()).filePath(SingleInstance::kLockFileName);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Takes the lock and dies without letting it go.
        QLockFile lock(lockPath);
        ::_exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(lockPath));
    SingleInstance instance(folder.path());
    EXPECT_TRUE(instance.claim());
    // No one answers for a folder whose instance is gone.
    QTemporaryDir empty;
    EXPECT_FALSE(SingleInstance(empty.path()).activateRunning(300));
}

TEST(SingleInstance, StartUpRemovesWhatKilledRunsLeftBehindOnly) {
    QTemporaryDir folder;
    auto at = [&](const QString& name) { return QDir(folder.path()).filePath(name); };
    const QStringList leftovers{"project-sessions.json.Ab12Cd", "clip.mp4.part", "clip-0123456789ab.mp4.part",
                                "clip-Grupo-1234.ass.x9Y8z7", "clip-9f86d081884c-norvelin.mp4.source.json.QwErTy"};
    const QStringList kept{"project-sessions.json", "project-sessions.json.unreadable-20240305T140709Z",
                           "clip.mp4", "clip-preview.mp4", "notes.json", "held.mp4.part", "held.json.Zz99Yy"};
    for (const QString& name : leftovers + kept) ASSERT_TRUE(writeFile(at(name), "x"));
    // Writes in progress are locked by their writers.
    const int copy = ::open(QFile::encodeName(at("held.mp4.part")).constData(), O_RDWR | O_CLOEXEC);
    const int save = ::open(QFile::encodeName(at("held.json.Zz99Yy")).constData(), O_RDWR | O_CLOEXEC);
    markAsBeingWritten(copy);
    markAsBeingWritten(save);

    SingleInstance instance(folder.path());
    ASSERT_TRUE(instance.claim());
    ::close(copy);
    ::close(save);
    for (const QString& name : leftovers) EXPECT_FALSE(QFile::exists(at(name))) << name.toStdString();
    for (const QString& name : kept) EXPECT_TRUE(QFile::exists(at(name))) << name.toStdString();
}

TEST(SingleInstance, ClearingTheStorageFromTheOptionsMenuKeepsTheInstanceLock) {
    const auto folder = AppFileSystem::appDataDirectory();
    ASSERT_TRUE(folder);
    SingleInstance first;
    ASSERT_TRUE(first.claim());
    const QString lockPath = QDir(*folder).filePath(SingleInstance::kLockFileName);
    ASSERT_TRUE(QFile::exists(lockPath));
    ASSERT_TRUE(writeFile(QDir(*folder).filePath("copy.mp4"), QByteArray(5000, 'c')));
    ASSERT_TRUE(writeFile(QDir(*folder).filePath("sub/clip-Grupo.ass"), "x"));

    GlobalAppState state(ProjectSessionStore{QDir(*folder).filePath("project-sessions.json")});
    UpdaterConfig none;
    none.currentVersion = "0.1.0";
    Updater updater(none);
    auto scripted = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs& dialogs = *scripted;
    NorvelinApp app(NorvelinApp::Parts{std::make_unique<SessionShellBackend>(state), std::move(scripted),
                                       std::make_unique<RecordingRevealer>(), &updater});
    app.showWindow();
    dialogs.alertAnswers = {0}; // "Limpar"
    app.toolbar()->clearStorageAction()->trigger();
    ASSERT_EQ(dialogs.alerts.size(), 1);

    EXPECT_FALSE(QFile::exists(QDir(*folder).filePath("copy.mp4")));
    EXPECT_FALSE(QFileInfo::exists(QDir(*folder).filePath("sub")));
    EXPECT_TRUE(QFile::exists(lockPath));
    // A second start still finds the first one and hands over to it.
    SingleInstance second;
    EXPECT_FALSE(second.claim());
    auto answered = QtConcurrent::run([&second] { return second.activateRunning(20000); });
    QDeadlineTimer deadline(20000);
    while (!answered.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(answered.isFinished());
    EXPECT_TRUE(answered.result());
}
