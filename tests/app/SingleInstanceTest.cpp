#include "ShellFakes.h"

#include "app/DataFolderLock.h"
#include "app/InstanceHandOver.h"
#include "app/LeftoverCleanup.h"
#include "app/NorvelinApp.h"
#include "app/SessionShellBackend.h"
#include "app/ShellToolbar.h"
#include "app/SingleInstance.h"
#include "app/Updater.h"
#include "foundation/AppFileSystem.h"
#include "foundation/DurableFile.h"
#include "foundation/PendingOutputFile.h"
#include "state/GlobalAppState.h"
#include "storage/ProjectSessionArchive.h"
#include "support/OwnTemporaryFolder.h"
#include "support/PatientWait.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QAction>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/poll.h>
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
    QDeadlineTimer deadline(kPatientMs);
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
    auto answered = QtConcurrent::run([&second] { return second.activateRunning(kPatientMs); });
    ASSERT_TRUE(activated.wait(kPatientMs));
    expectAnsweredWithTheWindowShown(answered, window);

    // Another data folder is another instance.
    QTemporaryDir other;
    SingleInstance elsewhere(other.path());
    EXPECT_TRUE(elsewhere.claim());
}

TEST(SingleInstance, ALockLeftByACrashedRunIsTakenOver) {
    QTemporaryDir folder;
    const QString lockPath = DataFolderLock::path(folder.path());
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
// The name a durable write gives its temporary file for the target, as it writes it.
QString temporaryNameOf(const QString& target) {
    QString name;
    const auto written = writeFileDurably(target, [&name](int fd) -> DurableWriteResult {
        name = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd))).fileName();
        return std::unexpected(DurableWriteError::refused("only the name was wanted"));
    });
    EXPECT_FALSE(written);
    return name;
}

void expectOnlyLeftoversRemoved(const std::function<void(SingleInstance&)>& claim) {
    QTemporaryDir folder;
    auto at = [&](const QString& name) { return QDir(folder.path()).filePath(name); };
    // A group's subtitle file whose name takes all 255 bytes.
    const QString longGroupFile = QString(255 - 37 - 4, QChar('v')) + "-0C1D2E3F-0000-4000-8000-000000000000.ass";
    const QStringList leftovers{"project-sessions.json.Ab12Cd", "clip.mp4.part", "clip-0123456789ab.mp4.part",
                                "clip-Grupo-1234.ass.x9Y8z7", "clip-9f86d081884c-norvelin.mp4.source.json.QwErTy",
                                "clip-Grupo-1234.srt.Zq3Wx9", temporaryNameOf(at(longGroupFile)),
                                // A preview clip no saved work reaches any more.
                                "clip-preview.mp4"};
    const QStringList kept{"project-sessions.json", "project-sessions.json.unreadable-20240305T140709Z",
                           "clip.mp4", "notes.json", "held.mp4.part", "held.json.Zz99Yy"};
    for (const QString& name : leftovers + kept) ASSERT_TRUE(writeFile(at(name), "x"));
    // A readable archive that names none of them (an unreadable one keeps every name a video could have).
    ASSERT_TRUE(ProjectSessionStore{at("project-sessions.json")}.saveArchive(ProjectSessionArchive{}));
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
    auto answered = QtConcurrent::run([&second] { return second.activateRunning(kPatientMs); });
    QDeadlineTimer starting(400);
    while (!starting.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(answered.isFinished());
    EXPECT_EQ(activated.count(), 0);

    first.answerLaterStarts();
    first.answerLaterStarts(); // only the first call listens
    ASSERT_TRUE(activated.count() > 0 || activated.wait(kPatientMs));
    expectAnsweredWithTheWindowShown(answered, window);
    first.awaitLeftovers();
}

namespace {

// A record of an export's temporary file as the export writes it: the path and the file's identity.
QByteArray exportRecord(const QString& temporary, std::optional<QString> recordedPath = std::nullopt) {
    struct stat made {};
    EXPECT_EQ(::lstat(QFile::encodeName(temporary).constData(), &made), 0) << temporary.toStdString();
    return QJsonDocument(QJsonObject{{"temporary", recordedPath.value_or(temporary)},
                                     {"device", QString::number(qulonglong(made.st_dev))},
                                     {"inode", QString::number(qulonglong(made.st_ino))}})
        .toJson();
}

QString recordName() { return QUuid::createUuid().toString(QUuid::Id128) + ".json"; }

} // namespace

// Playback copies, preview clips and audio extractions a killed run left unfinished, the temporary
// file of an export beside the chosen file, and a bundle unpacked for an open: all go at the next
// start, while the same kinds of names stay when saved work names them or a record was tampered with.
TEST(SingleInstance, StartUpRemovesUnfinishedMediaExportsAndUnpackedBundles) {
    // The clean-up's count leaves out what other processes leave in the shared temporary folder.
    const OwnTemporaryFolder temporary;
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
    // ... and the temporary file of its durable write.
    const QString timedTextWrite = timedText + ".Ab12Cd";
    ASSERT_TRUE(writeFile(timedTextWrite, "1\n"));
    ASSERT_TRUE(writeFile(at("pending-exports/" + recordName()), exportRecord(part)));
    // One killed as it was made: recorded, still empty, its identity not yet recorded.
    const QString justMade = beside(".clip.0123456789ab.part.mp4");
    ASSERT_TRUE(writeFile(justMade, ""));
    ASSERT_TRUE(writeFile(at("pending-exports/" + recordName()), QString(R"({"temporary":"%1"})").arg(justMade).toUtf8()));
    // A record naming anything but such a temporary file removes nothing.
    const QString userFile = beside("film.mkv");
    ASSERT_TRUE(writeFile(userFile, "finished"));
    ASSERT_TRUE(writeFile(at("pending-exports/" + recordName()), exportRecord(userFile)));
    // A bundle unpacked for an open, and an audio extraction's folder.
    const QString unpacked = at("norvelin-bundle-open-0C1D2E3F-0000-4000-8000-000000000000");
    ASSERT_TRUE(writeFile(unpacked + "/media/clip.mov", "VIDEO"));
    ASSERT_TRUE(writeFile(unpacked + "/project.json", "{}"));
    const QString extraction = at("norvelin-audio-0C1D2E3F-0000-4000-8000-000000000000");
    ASSERT_TRUE(writeFile(extraction + "/clip-1.wav", "RIFF"));

    SingleInstance instance(folder.path());
    ASSERT_TRUE(instance.claim());
    for (const QString& name : leftovers) EXPECT_FALSE(QFile::exists(at(name))) << name.toStdString();
    for (const QString& name : kept) EXPECT_TRUE(QFile::exists(at(name))) << name.toStdString();
    EXPECT_FALSE(QFile::exists(part));
    EXPECT_FALSE(QFile::exists(timedText));
    EXPECT_FALSE(QFile::exists(timedTextWrite));
    EXPECT_FALSE(QFile::exists(justMade));
    EXPECT_TRUE(QFile::exists(userFile));
    EXPECT_FALSE(QFileInfo::exists(unpacked));
    EXPECT_FALSE(QFileInfo::exists(extraction));
    EXPECT_TRUE(QDir(at("pending-exports")).isEmpty());
    EXPECT_TRUE(QFile::exists(at("project-sessions.json")));

    // While the archive cannot be read, nothing a video could be named is removed, an unfinished
    // copy's name included: saved work may name it.
    QTemporaryDir damaged;
    const QStringList videos{"song-1.wav", "talk.mp4.part", "clip.tmp.mp4"};
    for (const QString& name : videos) ASSERT_TRUE(writeFile(QDir(damaged.path()).filePath(name), "x"));
    ASSERT_TRUE(writeFile(QDir(damaged.path()).filePath("project-sessions.json"), "{not json"));
    EXPECT_EQ(LeftoverCleanup::removeLeftovers(damaged.path()), 0);
    for (const QString& name : videos) EXPECT_TRUE(QFile::exists(QDir(damaged.path()).filePath(name))) << name.toStdString();
}

// Records tampered with or damaged remove nothing but the file the export made: not a file of the
// temporary files' name elsewhere or since put under the name, not one reached through a link, not
// one saved work names, and nothing at all through a "pending-exports" that is a link.
TEST(SingleInstance, TamperedExportRecordsRemoveNothingTheyDidNotMake) {
    struct Case {
        const char* what;
        // Makes the files and the record in the data folder and the chosen folder; gives the files
        // that must stay.
        std::function<QStringList(const QString& data, const QString& chosen)> make;
    };
    auto record = [](const QString& data, const QByteArray& bytes) {
        EXPECT_TRUE(writeFile(QDir(data).filePath("pending-exports/" + recordName()), bytes));
    };
    auto made = [](const QString& path) {
        EXPECT_TRUE(writeFile(path, "partial"));
        return path;
    };
    const QString name = ".film.0123456789ab.part.mkv";
    const Case cases[] = {
        {"a temporary file's name on a file made since",
         [&](const QString& data, const QString& chosen) {
             const QString part = made(chosen + "/" + name);
             const QByteArray bytes = exportRecord(part);
             EXPECT_TRUE(QFile::rename(part, chosen + "/moved"));
             made(part);
             made(part + ".0.srt");
             record(data, bytes);
             return QStringList{part, part + ".0.srt"};
         }},
        {"a file of a temporary file's name elsewhere",
         [&](const QString& data, const QString& chosen) {
             const QString part = made(chosen + "/" + name);
             const QString other = made(chosen + "/other/" + name);
             record(data, exportRecord(part, other));
             return QStringList{part, other};
         }},
        {"a file saved work names",
         [&](const QString& data, const QString& chosen) {
             const QString part = made(chosen + "/" + name);
             ProjectSessionArchive archive;
             archive.sessions.insert(part + "|7", VideoWorkSession::fresh(part + "|7"));
             EXPECT_TRUE(ProjectSessionStore{QDir(data).filePath("project-sessions.json")}.saveArchive(archive));
             record(data, exportRecord(part));
             return QStringList{part};
         }},
        {"the file reached through a linked folder",
         [&](const QString& data, const QString& chosen) {
             const QString part = made(chosen + "/real/" + name);
             EXPECT_TRUE(QFile::link(chosen + "/real", chosen + "/link"));
             record(data, exportRecord(part, chosen + "/link/" + name));
             return QStringList{part};
         }},
        {"a path with a parent step",
         [&](const QString& data, const QString& chosen) {
             const QString part = made(chosen + "/" + name);
             EXPECT_TRUE(QDir().mkpath(chosen + "/sub"));
             record(data, exportRecord(part, chosen + "/sub/../" + name));
             return QStringList{part};
         }},
        {"a file of any other name",
         [&](const QString& data, const QString& chosen) {
             const QString film = made(chosen + "/film.mkv");
             const QString hidden = made(chosen + "/.film.mkv.part");
             record(data, exportRecord(film));
             record(data, exportRecord(hidden));
             return QStringList{film, hidden};
         }},
        {"a record without the file's identity",
         [&](const QString& data, const QString& chosen) {
             const QString part = made(chosen + "/" + name);
             record(data, QString(R"({"temporary":"%1"})").arg(part).toUtf8());
             return QStringList{part};
         }},
        {"files beside whose names only match a pattern made of the recorded name",
         [&](const QString& data, const QString& chosen) {
             const QString part = made(chosen + "/.f*.0123456789ab.part.mkv");
             const QString other = made(chosen + "/.film.0123456789ab.part.mkv.0.srt");
             const QString notACopy = made(part + ".0.srt.bak");
             record(data, exportRecord(part));
             return QStringList{other, notACopy};
         }},
        {"a record that is a link",
         [&](const QString& data, const QString& chosen) {
             const QString part = made(chosen + "/" + name);
             made(chosen + "/elsewhere.json");
             EXPECT_TRUE(writeFile(chosen + "/elsewhere.json", exportRecord(part)));
             EXPECT_TRUE(QFile::link(chosen + "/elsewhere.json", QDir(data).filePath("pending-exports/" + recordName())));
             return QStringList{part, chosen + "/elsewhere.json"};
         }},
        {"a pending-exports folder that is a link",
         [&](const QString& data, const QString& chosen) {
             QDir(data).rmdir("pending-exports");
             const QString part = made(chosen + "/" + name);
             const QString mine = made(chosen + "/records/notes.txt");
             EXPECT_TRUE(writeFile(chosen + "/records/" + recordName(), exportRecord(part)));
             EXPECT_TRUE(QFile::link(chosen + "/records", QDir(data).filePath("pending-exports")));
             QStringList kept{part, mine};
             for (const QString& file : QDir(chosen + "/records").entryList({"*.json"})) kept << chosen + "/records/" + file;
             return kept;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir data, chosen;
        QDir().mkpath(QDir(data.path()).filePath("pending-exports"));
        const QStringList kept = c.make(data.path(), chosen.path());
        ASSERT_FALSE(kept.isEmpty());
        LeftoverCleanup::removeLeftovers(data.path());
        for (const QString& path : kept) EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    }
}

TEST(SingleInstance, ClearingTheStorageFromTheOptionsMenuKeepsTheInstanceLock) {
    const auto folder = AppFileSystem::appDataDirectory();
    ASSERT_TRUE(folder);
    SingleInstance first;
    ASSERT_TRUE(first.claim());
    const QString lockPath = DataFolderLock::path(*folder);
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
    auto answered = QtConcurrent::run([&second] { return second.activateRunning(kPatientMs); });
    QDeadlineTimer deadline(kPatientMs);
    while (!answered.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(answered.isFinished());
    EXPECT_TRUE(answered.result());
}

namespace {

// A later start of an older version: Qt's local socket, the same line and answer.
QByteArray askWithQtLocalSocket(const QString& name, const QByteArray& line) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kPatientMs)) return "not connected";
    socket.write(line);
    socket.waitForBytesWritten(kPatientMs);
    while (!socket.canReadLine() && socket.waitForReadyRead(kPatientMs)) {
    }
    return socket.canReadLine() ? socket.readLine(64) : QByteArray("closed");
}

} // namespace

// Qt's local sockets, as versions that used them spoke, are answered at this one's path, a request
// that is not the one line is closed unanswered, and the socket is reachable by its user only.
TEST(SingleInstance, StartsOfVersionsOnQtLocalSocketsAreAnswered) {
    RunningInstance running;
    auto& [folder, first, window, activated] = running;
    ASSERT_TRUE(first.claim());
    const QString name = InstanceHandOver::serverName(folder.path());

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
        auto answer = QtConcurrent::run([&] { return askWithQtLocalSocket(InstanceHandOver::socketPath(folder.path()), c.sent); });
        QDeadlineTimer deadline(kPatientMs);
        while (!answer.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(answer.isFinished()) << c.what;
        EXPECT_EQ(answer.result(), c.answer) << c.what;
        QCoreApplication::processEvents();
        EXPECT_EQ(activated.count(), c.answer == "ok\n" ? 1 : 0) << c.what;
    }
    EXPECT_TRUE(window.isVisible());

    // In the user's runtime folder, left as Qt's server leaves its file.
    const QString path = InstanceHandOver::socketPath(folder.path());
    EXPECT_EQ(path, QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR")) + '/' + name);
    struct stat ours {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &ours), 0);
    EXPECT_TRUE(S_ISSOCK(ours.st_mode));
    EXPECT_EQ(ours.st_mode & 07777, mode_t(S_IRWXU));
    EXPECT_EQ(ours.st_uid, ::getuid());
    QTemporaryDir otherFolder;
    QLocalServer qtServer;
    qtServer.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(qtServer.listen(InstanceHandOver::serverName(otherFolder.path())));
    EXPECT_EQ(qtServer.fullServerName(), InstanceHandOver::legacySocketPath(otherFolder.path()));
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
        ASSERT_TRUE(older.listen(InstanceHandOver::serverName(folder.path())));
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
        auto answered = QtConcurrent::run([&later] { return later.activateRunning(kPatientMs); });
        QDeadlineTimer deadline(kPatientMs);
        while (!answered.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(answered.isFinished());
        EXPECT_EQ(answered.result(), answers);
        EXPECT_EQ(asked, "activate\n");
    }
}

// A socket file left by a killed run is replaced; once the instance goes, its socket goes with it.
TEST(SingleInstance, ASocketLeftByAKilledRunIsReplacedAndRemovedOnExit) {
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(InstanceHandOver::socketPath(folder.path()));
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
        auto answered = QtConcurrent::run([&second] { return second.activateRunning(kPatientMs); });
        ASSERT_TRUE(activated.wait(kPatientMs));
        QDeadlineTimer deadline(kPatientMs);
        while (!answered.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(answered.isFinished());
        EXPECT_TRUE(answered.result());
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(path)));
}

namespace {

// An environment variable set (or unset, given no value) for the life of the object.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const std::optional<QByteArray>& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        if (value) qputenv(name, *value);
        else qunsetenv(name);
    }
    ~EnvironmentOverride() {
        if (m_had) qputenv(m_name, m_old);
        else qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

struct OtherUser {
    uid_t uid = 0;
    gid_t gid = 0;
};

// A second user of this machine, made here when the tests run as root (as CI does); none otherwise.
std::optional<OtherUser> otherUser() {
    if (::getuid() != 0) return std::nullopt;
    const char* name = "norvelin-test-other";
    if (!::getpwnam(name))
        QProcess::execute("useradd", {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name});
    const passwd* entry = ::getpwnam(name);
    if (!entry) return std::nullopt;
    return OtherUser{entry->pw_uid, entry->pw_gid};
}

// A process listening at the path, as another user when one is given, that answers "ok" to whatever
// it is sent, or says nothing and keeps the connection.
class PlantedServer {
public:
    PlantedServer(const QByteArray& path, std::optional<OtherUser> as, bool answers) : m_path(path) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only system calls from here on: the parent has threads.
            ::close(ready[0]);
            if (as && (::setgroups(0, nullptr) != 0 || ::setgid(as->gid) != 0 || ::setuid(as->uid) != 0)) ::_exit(1);
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(server, 64) != 0)
                ::_exit(2);
            ::chmod(address.sun_path, 0777);
            if (::write(ready[1], "r", 1) != 1) ::_exit(3);
            for (;;) {
                const int connection = ::accept(server, nullptr, nullptr);
                if (connection < 0 || !answers) continue;
                char line[64];
                if (::read(connection, line, sizeof line) > 0 && ::write(connection, "ok\n", 3) == 3) ::close(connection);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        m_listening = m_pid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~PlantedServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::unlink(m_path.constData());
    }
    bool isListening() const { return m_listening; }

private:
    QByteArray m_path;
    pid_t m_pid = -1;
    bool m_listening = false;
};

// While the first instance builds its window, something planted where Qt's local sockets put the name
// (in the shared temporary folder) waits for the later start: the later start must ask no one but the
// first instance, and reach it once it answers.
void expectOnlyTheFirstInstanceAsked(const std::function<bool(const QByteArray& plantedPath)>& plant) {
    QTemporaryDir shared(QStringLiteral("/tmp/norvelin-shared-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const EnvironmentOverride temporary("TMPDIR", QFile::encodeName(shared.path()));
    RunningInstance running;
    auto& [folder, first, window, activated] = running;
    ASSERT_TRUE(first.claimForStartUp());
    ASSERT_TRUE(plant(QFile::encodeName(QDir::cleanPath(QDir::tempPath()) + '/' + InstanceHandOver::serverName(folder.path()))));

    SingleInstance second(folder.path());
    EXPECT_FALSE(second.claim());
    auto answered = QtConcurrent::run([&second] { return second.activateRunning(kPatientMs); });
    // A later start that took the planted answer would be done by now.
    QDeadlineTimer starting(1000);
    while (!answered.isFinished() && !starting.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    first.answerLaterStarts();
    ASSERT_TRUE(activated.count() > 0 || activated.wait(kPatientMs));
    expectAnsweredWithTheWindowShown(answered, window);
    first.awaitLeftovers();
}

} // namespace

TEST(SingleInstance, AnotherUsersSocketIsNeverAsked) {
    const auto other = otherUser();
    if (!other) GTEST_SKIP() << "a second user can be made only by root";
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answering" : "silent");
        std::optional<PlantedServer> planted;
        expectOnlyTheFirstInstanceAsked([&](const QByteArray& path) {
            planted.emplace(path, other, answers);
            return planted->isListening();
        });
    }
}

TEST(SingleInstance, APlantedLinkIsNeverFollowed) {
    const auto other = otherUser();
    QTemporaryDir elsewhere(QStringLiteral("/tmp/norvelin-elsewhere-XXXXXX"));
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere.path()).constData(), 01777), 0);
    const QByteArray target = QFile::encodeName(elsewhere.filePath("s"));
    std::optional<PlantedServer> planted;
    expectOnlyTheFirstInstanceAsked([&](const QByteArray& path) {
        // Behind the link, a socket that answers: another user's when there is one, else our own.
        planted.emplace(target, other, true);
        return planted->isListening() && ::symlink(target.constData(), path.constData()) == 0;
    });
}

namespace {

int openDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size()); }

} // namespace

// Connections that never say anything are dropped after a few seconds, never hold more than a few
// dozen descriptors, and never keep a real later start out.
TEST(SingleInstance, IdleConnectionsAreDroppedAndKeepNoStartOut) {
    RunningInstance running;
    auto& [folder, first, window, activated] = running;
    ASSERT_TRUE(first.claim());
    const QByteArray path = QFile::encodeName(InstanceHandOver::socketPath(folder.path()));
    const int before = openDescriptors();
    constexpr int kIdle = 300;
    auto opened = QtConcurrent::run([path] {
        QList<int> sockets;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        for (int i = 0; i < kIdle; ++i) {
            const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ::close(socket);
                break;
            }
            sockets << socket;
        }
        return sockets;
    });
    QDeadlineTimer deadline(kPatientMs);
    while (!opened.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(opened.isFinished());
    const QList<int> idle = opened.result();
    ASSERT_EQ(idle.size(), kIdle);

    // Answered after them: every idle connection has been taken by then.
    SingleInstance second(folder.path());
    auto answered = QtConcurrent::run([&second] { return second.activateRunning(kPatientMs); });
    ASSERT_TRUE(activated.wait(kPatientMs));
    expectAnsweredWithTheWindowShown(answered, window);
    EXPECT_LE(openDescriptors() - before, kIdle + 32 + 8);

    // Each idle connection is closed by the instance.
    auto closed = [&idle] {
        for (int socket : idle) {
            pollfd entry{socket, POLLIN, 0};
            if (::poll(&entry, 1, 0) != 1) return false;
        }
        return true;
    };
    QDeadlineTimer dropping(kPatientMs);
    while (!closed() && !dropping.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(closed());
    for (int socket : idle) ::close(socket);
}

// An instance that could not listen at its path (something of the user's own in the way) listens once
// the way is clear: a later start still reaches its window.
TEST(SingleInstance, AnInstanceRefusedItsSocketPathIsReachedOnceThePathIsFree) {
    RunningInstance running;
    auto& [folder, first, window, activated] = running;
    const QString path = InstanceHandOver::socketPath(folder.path());
    ASSERT_TRUE(writeFile(path + "/in-the-way", "x")); // a folder that is not empty cannot be replaced
    ASSERT_TRUE(first.claim());
    ASSERT_TRUE(QDir(path).removeRecursively());
    SingleInstance second(folder.path());
    auto answered = QtConcurrent::run([&second] { return second.activateRunning(kPatientMs); });
    ASSERT_TRUE(activated.wait(kPatientMs));
    expectAnsweredWithTheWindowShown(answered, window);
}

// The socket's folder: the user's runtime folder when it is the user's alone, else a private folder
// made in the temporary folder; never one that is a link or someone else's.
TEST(SingleInstance, TheSocketIsInAFolderOnlyTheUserCanEnter) {
    QTemporaryDir folder, temporary, open;
    const QString name = InstanceHandOver::serverName(folder.path());
    EXPECT_EQ(InstanceHandOver::socketPath(folder.path()), QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR")) + '/' + name);

    const EnvironmentOverride temporaryFolder("TMPDIR", QFile::encodeName(temporary.path()));
    const QString own = QDir::cleanPath(temporary.path()) + QStringLiteral("/norvelin-%1").arg(::getuid());
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0755), 0);
    for (const std::optional<QByteArray>& runtime : {std::optional<QByteArray>(), std::optional(QFile::encodeName(open.path()))}) {
        SCOPED_TRACE(runtime.value_or("no runtime folder").toStdString());
        const EnvironmentOverride runtimeFolder("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(InstanceHandOver::socketPath(folder.path()), own + '/' + name);
        struct stat made {};
        ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &made), 0);
        EXPECT_TRUE(S_ISDIR(made.st_mode));
        EXPECT_EQ(made.st_mode & 07777, mode_t(S_IRWXU));
        EXPECT_EQ(made.st_uid, ::getuid());
    }

    const EnvironmentOverride noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    ASSERT_TRUE(QDir(own).removeRecursively());
    QTemporaryDir target;
    ASSERT_TRUE(QFile::link(target.path(), own));
    EXPECT_EQ(InstanceHandOver::socketPath(folder.path()), QString());
    // Without a place for the socket the instance still runs, and later starts are not answered.
    {
        SingleInstance first(folder.path());
        EXPECT_TRUE(first.claim());
        EXPECT_FALSE(SingleInstance(folder.path()).activateRunning(300));
    }
    if (const auto other = otherUser()) {
        ASSERT_TRUE(QFile::remove(own));
        ASSERT_TRUE(QDir().mkdir(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_EQ(::chown(QFile::encodeName(own).constData(), other->uid, other->gid), 0);
        EXPECT_EQ(InstanceHandOver::socketPath(folder.path()), QString());
        ::rmdir(QFile::encodeName(own).constData());
    }
}

// A start that finds the folder free while another process still writes an export there (its lock lost,
// or let go too early) leaves the file and its record alone: the writer holds the file locked. Once the
// writer is gone without its own clean-up, as a kill leaves it, the next start removes both.
TEST(SingleInstance, AStartLeavesAnExportFileItsWriterStillHolds) {
    QTemporaryDir chosen;
    const auto data = AppFileSystem::appDataDirectory();
    ASSERT_TRUE(data);
    auto pending = PendingOutputFile::create(PendingOutputFile::temporaryPathFor(QDir(chosen.path()).filePath("film.norvelinbundle")));
    ASSERT_TRUE(pending) << pending.error().description().toStdString();
    ASSERT_EQ(::write((*pending)->fd(), "PK", 2), 2);
    const QString part = (*pending)->path();
    {
        SingleInstance instance(*data);
        ASSERT_TRUE(instance.claim());
    }
    EXPECT_TRUE(QFile::exists(part)) << "the start removed a file its writer still writes";
    EXPECT_EQ(QDir(QDir(*data).filePath("pending-exports")).entryList(QDir::Files).size(), 1);

    // The writer's descriptor goes, its object (and so its clean-up) never runs.
    PendingOutputFile* killed = pending->release();
    ::close(killed->fd());
    SingleInstance next(*data);
    ASSERT_TRUE(next.claim());
    EXPECT_FALSE(QFile::exists(part));
    EXPECT_TRUE(QDir(QDir(*data).filePath("pending-exports")).entryList(QDir::Files).isEmpty());
}
