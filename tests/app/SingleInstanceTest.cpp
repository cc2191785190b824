#include "ShellFakes.h"

#include "app/NorvelinApp.h"
#include "app/SessionShellBackend.h"
#include "app/ShellToolbar.h"
#include "app/SingleInstance.h"
#include "app/Updater.h"
#include "foundation/AppFileSystem.h"
#include "foundation/DurableFile.h"
#include "state/GlobalAppState.h"
#include "storage/ProjectSessionArchive.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QAction>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// An instance that claimed a data folder of its own, with its window and the requests to bring it forward.
struct RunningInstance {
    QTemporaryDir folder;
    SingleInstance instance{folder.path()};
    QWidget window;
    QSignalSpy activated{&instance, &SingleInstance::activationRequested};
    RunningInstance() { instance.setWindow(&window); }
};

// Serves the event loop until the later start's wait ends: it was answered, and the window shows.
void expectAnsweredWithTheWindowShown(const QFuture<bool>& answered, const QWidget& window) {
    QDeadlineTimer deadline(20000);
    while (!answered.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(answered.isFinished());
    EXPECT_TRUE(answered.result());
    EXPECT_TRUE(window.isVisible());
}

} // namespace

TEST(SingleInstance, ASecondStartBringsTheFirstWindowForward) {
    RunningInstance running;
    auto& [folder, first, window, activated] = running;
    ASSERT_TRUE(first.claim());

    SingleInstance second(folder.path());
    EXPECT_FALSE(second.claim());
    // The second start waits for the answer; the first answers from its event loop.
    auto answered = QtConcurrent::run([&second] { return second.activateRunning(20000); });
    ASSERT_TRUE(activated.wait(20000));
    expectAnsweredWithTheWindowShown(answered, window);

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

namespace {

// A data folder holding what killed runs leave behind and what must stay; `claim` takes the folder and
// returns once the start-up's removal is over. Writes in progress are locked by their writers.
void expectOnlyLeftoversRemoved(const std::function<void(SingleInstance&)>& claim) {
    QTemporaryDir folder;
    auto at = [&](const QString& name) { return QDir(folder.path()).filePath(name); };
    const QStringList leftovers{"project-sessions.json.Ab12Cd", "clip.mp4.part", "clip-0123456789ab.mp4.part",
                                "clip-Grupo-1234.ass.x9Y8z7", "clip-9f86d081884c-norvelin.mp4.source.json.QwErTy"};
    const QStringList kept{"project-sessions.json", "project-sessions.json.unreadable-20240305T140709Z",
                           "clip.mp4", "clip-preview.mp4", "notes.json", "held.mp4.part", "held.json.Zz99Yy"};
    for (const QString& name : leftovers + kept) ASSERT_TRUE(writeFile(at(name), "x"));
    const int copy = ::open(QFile::encodeName(at("held.mp4.part")).constData(), O_RDWR | O_CLOEXEC);
    const int save = ::open(QFile::encodeName(at("held.json.Zz99Yy")).constData(), O_RDWR | O_CLOEXEC);
    markAsBeingWritten(copy);
    markAsBeingWritten(save);

    SingleInstance instance(folder.path());
    claim(instance);
    ::close(copy);
    ::close(save);
    for (const QString& name : leftovers) EXPECT_FALSE(QFile::exists(at(name))) << name.toStdString();
    for (const QString& name : kept) EXPECT_TRUE(QFile::exists(at(name))) << name.toStdString();
}

} // namespace

TEST(SingleInstance, StartUpRemovesWhatKilledRunsLeftBehindOnly) {
    expectOnlyLeftoversRemoved([](SingleInstance& instance) { ASSERT_TRUE(instance.claim()); });
}

// The app's start removes the same files on a worker while its window is built; once awaited, they are
// gone, writes in progress still stay, and the instance answers later starts as with claim().
TEST(SingleInstance, StartUpRemovingLeftoversAsideRemovesTheSameOnceAwaited) {
    expectOnlyLeftoversRemoved([](SingleInstance& instance) {
        ASSERT_TRUE(instance.claimForStartUp());
        instance.awaitLeftovers();
        instance.awaitLeftovers(); // a second wait has nothing left to wait for
    });

    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claimForStartUp());
    SingleInstance second(folder.path());
    EXPECT_FALSE(second.claimForStartUp());
    QTemporaryDir other;
    SingleInstance elsewhere(other.path());
    EXPECT_TRUE(elsewhere.claimForStartUp());
    // Going without being awaited, the instance still waits for its worker.
}

// The app's own start answers later starts only once its first frame is drawn: a later start made
// meanwhile keeps trying, and is answered then.
TEST(SingleInstance, ALaterStartIsAnsweredOnceTheStartingInstanceAnswers) {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claimForStartUp());
    QWidget window;
    first.setWindow(&window);
    QSignalSpy activated(&first, &SingleInstance::activationRequested);

    SingleInstance second(folder.path());
    EXPECT_FALSE(second.claim());
    auto answered = QtConcurrent::run([&second] { return second.activateRunning(20000); });
    QDeadlineTimer starting(400);
    while (!starting.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(answered.isFinished());
    EXPECT_EQ(activated.count(), 0);

    first.answerLaterStarts();
    first.answerLaterStarts(); // only the first call listens
    ASSERT_TRUE(activated.count() > 0 || activated.wait(20000));
    expectAnsweredWithTheWindowShown(answered, window);
    first.awaitLeftovers();
}

// Playback copies, preview clips and audio extractions a killed run left unfinished, the temporary
// file of an export beside the chosen file, and a bundle unpacked for an open: all go at the next
// start, while the same kinds of names stay when saved work names them or a record was tampered with.
TEST(SingleInstance, StartUpRemovesUnfinishedMediaExportsAndUnpackedBundles) {
    QTemporaryDir folder, chosen;
    auto at = [&](const QString& name) { return QDir(folder.path()).filePath(name); };
    auto beside = [&](const QString& name) { return QDir(chosen.path()).filePath(name); };
    // A finished preview clip that no saved work reaches goes too.
    const QStringList leftovers{"clip-0123456789ab-norvelin.mp4.tmp.mp4", "clip-preview.mp4.tmp.mp4", "clip-1.wav",
                                "long name-12.wav", "clip-preview.mp4"};
    // Videos imported under names like those, which saved work still uses.
    const QStringList kept{"song-1.wav", "talk.tmp.mp4", "clip-0123456789ab-norvelin.mp4", "clip.wav"};
    for (const QString& name : leftovers + kept) ASSERT_TRUE(writeFile(at(name), "x"));
    ProjectSessionArchive archive;
    archive.sessions.insert(at("song-1.wav") + "|1", VideoWorkSession::fresh(at("song-1.wav") + "|1"));
    ProjectRecentEntry recent;
    recent.sessionKey = at("talk.tmp.mp4") + "|1";
    recent.displayName = "talk";
    recent.videoPath = at("talk.tmp.mp4");
    recent.fileSize = 1;
    recent.updatedAt = QDateTime::currentDateTimeUtc();
    archive.recents << recent;
    ASSERT_TRUE(ProjectSessionStore{at("project-sessions.json")}.saveArchive(archive));
    // An export's hidden temporary file beside the chosen one, recorded in the data folder.
    const QString part = beside(".film.0123456789ab.part.mkv");
    ASSERT_TRUE(writeFile(part, "partial"));
    // The timed-text copy an MP4 or MOV export makes beside it.
    const QString timedText = part + ".0.srt";
    ASSERT_TRUE(writeFile(timedText, "1\n00:00:01,000 --> 00:00:02,000\n3\n"));
    ASSERT_TRUE(writeFile(at("pending-exports/7f3e.json"), QString(R"({"temporary":"%1"})").arg(part).toUtf8()));
    // A record naming anything but such a temporary file removes nothing.
    const QString userFile = beside("film.mkv");
    ASSERT_TRUE(writeFile(userFile, "finished"));
    ASSERT_TRUE(writeFile(at("pending-exports/9a1c.json"), QString(R"({"temporary":"%1"})").arg(userFile).toUtf8()));
    // A bundle unpacked for an open.
    const QString unpacked = at("norvelin-bundle-open-0C1D2E3F-0000-4000-8000-000000000000");
    ASSERT_TRUE(writeFile(unpacked + "/media/clip.mov", "VIDEO"));
    ASSERT_TRUE(writeFile(unpacked + "/project.json", "{}"));

    SingleInstance instance(folder.path());
    ASSERT_TRUE(instance.claim());
    for (const QString& name : leftovers) EXPECT_FALSE(QFile::exists(at(name))) << name.toStdString();
    for (const QString& name : kept) EXPECT_TRUE(QFile::exists(at(name))) << name.toStdString();
    EXPECT_FALSE(QFile::exists(part));
    EXPECT_FALSE(QFile::exists(timedText));
    EXPECT_TRUE(QFile::exists(userFile));
    EXPECT_FALSE(QFileInfo::exists(unpacked));
    EXPECT_TRUE(QDir(at("pending-exports")).isEmpty());
    EXPECT_TRUE(QFile::exists(at("project-sessions.json")));

    // While the archive cannot be read, nothing a video could be named is removed.
    QTemporaryDir damaged;
    const QString wav = QDir(damaged.path()).filePath("song-1.wav");
    ASSERT_TRUE(writeFile(wav, "x"));
    ASSERT_TRUE(writeFile(QDir(damaged.path()).filePath("project-sessions.json"), "{not json"));
    EXPECT_EQ(SingleInstance::removeLeftovers(damaged.path()), 0);
    EXPECT_TRUE(QFile::exists(wav));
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

namespace {

// A later start of an older version: Qt's local socket, the same line and answer.
QByteArray askWithQtLocalSocket(const QString& name, const QByteArray& line) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(20000)) return "not connected";
    socket.write(line);
    socket.waitForBytesWritten(20000);
    while (!socket.canReadLine() && socket.waitForReadyRead(20000)) {
    }
    return socket.canReadLine() ? socket.readLine(64) : QByteArray("closed");
}

} // namespace

// Versions that used Qt's local sockets find this one at the same path and are answered, a request
// that is not the one line is closed unanswered, and the socket is reachable by its user only.
TEST(SingleInstance, StartsOfVersionsOnQtLocalSocketsAreAnswered) {
    RunningInstance running;
    auto& [folder, first, window, activated] = running;
    ASSERT_TRUE(first.claim());
    const QString name = SingleInstance::serverName(folder.path());

    struct Case {
        const char* what;
        QByteArray sent;
        QByteArray answer;
    };
    const Case cases[] = {
        {"the request", "activate\n", "ok\n"},
        {"another line", "quit\n", "closed"},
        {"the request with more on its line", "activate now\n", "closed"},
        {"a long request without an end", QByteArray(200, 'a'), "closed"},
    };
    for (const Case& c : cases) {
        activated.clear();
        auto answer = QtConcurrent::run([&] { return askWithQtLocalSocket(name, c.sent); });
        QDeadlineTimer deadline(20000);
        while (!answer.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(answer.isFinished()) << c.what;
        EXPECT_EQ(answer.result(), c.answer) << c.what;
        QCoreApplication::processEvents();
        EXPECT_EQ(activated.count(), c.answer == "ok\n" ? 1 : 0) << c.what;
    }
    EXPECT_TRUE(window.isVisible());

    // Where Qt's server puts the name and how it leaves the file: ours is the same.
    const QString path = SingleInstance::socketPath(folder.path());
    EXPECT_EQ(path, QDir::cleanPath(QDir::tempPath()) + '/' + name);
    struct stat ours {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &ours), 0);
    EXPECT_TRUE(S_ISSOCK(ours.st_mode));
    EXPECT_EQ(ours.st_mode & 07777, mode_t(S_IRWXU));
    EXPECT_EQ(ours.st_uid, ::getuid());
    QTemporaryDir otherFolder;
    QLocalServer qtServer;
    qtServer.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(qtServer.listen(SingleInstance::serverName(otherFolder.path())));
    EXPECT_EQ(qtServer.fullServerName(), SingleInstance::socketPath(otherFolder.path()));
    struct stat qts {};
    ASSERT_EQ(::lstat(QFile::encodeName(qtServer.fullServerName()).constData(), &qts), 0);
    EXPECT_EQ(qts.st_mode & 07777, ours.st_mode & 07777);
}

// A running instance of an older version, on Qt's local server, is found and asked to come forward;
// one that closes without the answer is not taken for an answer.
TEST(SingleInstance, ARunningVersionOnQtLocalSocketsIsAskedToComeForward) {
    for (const bool answers : {true, false}) {
        QTemporaryDir folder;
        QLocalServer older;
        older.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(older.listen(SingleInstance::serverName(folder.path())));
        QByteArray asked;
        QObject::connect(&older, &QLocalServer::newConnection, [&] {
            QLocalSocket* socket = older.nextPendingConnection();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [&asked, socket, answers] {
                if (!socket->canReadLine()) return;
                asked = socket->readLine(64);
                if (answers) socket->write("ok\n");
                socket->flush();
                socket->disconnectFromServer();
            });
        });
        SingleInstance later(folder.path());
        auto answered = QtConcurrent::run([&later] { return later.activateRunning(20000); });
        QDeadlineTimer deadline(20000);
        while (!answered.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(answered.isFinished());
        EXPECT_EQ(answered.result(), answers);
        EXPECT_EQ(asked, "activate\n");
    }
}

// A socket file left by a killed run is replaced; once the instance goes, its socket goes with it.
TEST(SingleInstance, ASocketLeftByAKilledRunIsReplacedAndRemovedOnExit) {
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(SingleInstance::socketPath(folder.path()));
    {
        const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(dead);
    }
    ASSERT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(path)));
    EXPECT_FALSE(SingleInstance(folder.path()).activateRunning(300));
    {
        SingleInstance first(folder.path());
        ASSERT_TRUE(first.claim());
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        SingleInstance second(folder.path());
        auto answered = QtConcurrent::run([&second] { return second.activateRunning(20000); });
        ASSERT_TRUE(activated.wait(20000));
        QDeadlineTimer deadline(20000);
        while (!answered.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(answered.isFinished());
        EXPECT_TRUE(answered.result());
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(path)));
}
