// A quit ends the process while the player warm-up is held for good inside the media framework (an
// audio sink that never opens, as one stuck in an audio server's lock left held by a killed program),
// and only once the writes the user started are done, whatever the warm-up does; when one of them
// failed, only once the user has closed the notice that says so.
#include "QuitNoticeChild.h"
#include "ShellFakes.h"

#include "app/NorvelinApp.h"
#include "app/SessionShellBackend.h"
#include "app/SingleInstance.h"
#include "app/Updater.h"
#include "foundation/AppFileSystem.h"
#include "foundation/Logger.h"
#include "foundation/PendingOutputFile.h"
#include "foundation/ToastManager.h"
#include "media/GroupFileWriter.h"
#include "media/SubtitlesService.h"
#include "state/GlobalAppState.h"
#include "state/SessionKey.h"
#include "storage/ProjectBundle.h"
#include "storage/ProjectSessionArchive.h"
#include "support/HeldAudioSink.h"
#include "support/ImmutableFile.h"
#include "support/SmallFilesystem.h"
#include "support/TestEnvironment.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <future>
#include <iostream>

using namespace norvelin;
using namespace norvelin::test;

namespace {
constexpr const char* kQuitting = "quitting with the player warm-up held";
}

// The child: the window shown, which starts the warm-up, then the quit as the application's entry makes it.
TEST(ShellQuit, DISABLED_QuitsWithThePlayerWarmUpHeld) {
    UpdaterConfig none;
    none.currentVersion = "0.1.0";
    Updater updater(none);
    NorvelinApp app(NorvelinApp::Parts{std::make_unique<FakeBackend>(), nullptr, std::make_unique<RecordingRevealer>(), &updater});
    app.showWindow();
    const QString mark = qEnvironmentVariable(kHeldSinkMark.toLatin1().constData());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(mark); }, 400000)) << "the warm-up never reached the audio sink";
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    const int exitCode = qApp->exec();
    std::cout << kQuitting << std::endl;
    app.finishQuit(exitCode);
}

TEST(ShellQuit, TheProcessEndsWhileThePlayerWarmUpIsHeldInALibrary) {
    const QString mark = QDir(sandboxRoot()).filePath(QStringLiteral("held"));
    const ChildRun child = runWithHeldAudioSink(QStringLiteral("ShellQuit.DISABLED_QuitsWithThePlayerWarmUpHeld"), mark, {}, 560000);
    // The held step never returns: a process that ended did not wait for it.
    ASSERT_TRUE(child.ended) << "the process still runs after the quit:\n" << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(kQuitting)) << "the child did not quit with the warm-up held:\n" << child.output.toStdString();
    EXPECT_EQ(child.status, QProcess::NormalExit);
    EXPECT_EQ(child.code, 0) << child.output.toStdString();
}

namespace {

// What the quitting child is told by its parent, through its environment.
const QString kDataHome = QStringLiteral("NORVELIN_TEST_QUIT_DATA_HOME"); // its data home, which outlives it
const QString kRuntime = QStringLiteral("NORVELIN_TEST_QUIT_RUNTIME");    // the parent's, for the hand-over socket
const QString kBundle = QStringLiteral("NORVELIN_TEST_QUIT_BUNDLE");      // where the bundle is written; none: no bundle
// "1": group files are written too; "fail": into a folder that does not exist; "locked": once more,
// not held, over a file nobody may replace, which fails while the window is still up.
const QString kGroupFiles = QStringLiteral("NORVELIN_TEST_QUIT_GROUP_FILES");
// Set: the session archive is written, then marked so that nobody may replace it.
const QString kArchiveLocked = QStringLiteral("NORVELIN_TEST_QUIT_ARCHIVE_LOCKED");
// A file whose coming lets the held writes go on; none: they go on once the quit's notice shows.
const QString kRelease = QStringLiteral("NORVELIN_TEST_QUIT_RELEASE");
// Set: the held writes go on as soon as the window is gone, before the notice would show.
const QString kReleaseAtQuit = QStringLiteral("NORVELIN_TEST_QUIT_RELEASE_AT_QUIT");
// How the user closes a notice that says what was not written: "button" or "window".
const QString kCloseNotice = QStringLiteral("NORVELIN_TEST_QUIT_CLOSE_NOTICE");
// Set: as the window goes, a group is added to the session, which asks for a save.
const QString kLateEdit = QStringLiteral("NORVELIN_TEST_QUIT_LATE_EDIT");
constexpr const char* kQuittingWhileWriting = "quitting while writing";
constexpr const char* kLogged = "logged: ";
constexpr const char* kGroupFileFailure = "Failed to write a group's subtitle file";

// Prints each error the child logs, for its parent to count.
class PrintingSink : public LogSink {
public:
    bool accepts(int) const override { return true; }
    void write(int, const QString& text) override {
        if (!text.contains(QStringLiteral("ERROR"))) return;
        std::cout << kLogged << text.split(QLatin1Char('\n')).value(3).toStdString() << std::endl;
    }
};

const QUuid kGroupId = QUuid::fromString(QStringLiteral("{6f1c2a8e-3b4d-4e5f-8a9b-0c1d2e3f4a5b}"));

VideoMetadata clipAt(const QString& path) {
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(path);
    video.fileName = QFileInfo(path).fileName();
    video.fileType = QStringLiteral("mp4");
    video.fileSize = QFileInfo(path).size();
    return video;
}

SubtitleGroup groupOf(int captions) {
    SubtitleGroup group;
    group.id = kGroupId;
    group.name = QStringLiteral("Grupo");
    for (int i = 0; i < captions; ++i)
        group.document.events.append(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(i * 1000),
                                                   Duration::fromMilliseconds(i * 1000 + 900), std::nullopt,
                                                   std::nullopt, SubtitleText::plain(QStringLiteral("legenda %1").arg(i))));
    return group;
}

QString env(const QString& name) { return qEnvironmentVariable(name.toLatin1().constData()); }

// Runs the writing child with the folders and files given; `whileRunning` as runDisabledTest takes it.
ChildRun runQuittingChild(const QProcessEnvironment& environment,
                          const std::function<bool(QProcess&, QByteArray&)>& whileRunning = {}) {
    return runDisabledTest(QStringLiteral("ShellQuit.DISABLED_QuitsWhileWriting"), environment, kPatientMs, whileRunning);
}

QProcessEnvironment quittingEnvironment(const QString& home, const QString& bundle, bool heldWarmUp) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kDataHome, QDir(home).filePath(QStringLiteral("data")));
    environment.insert(kBundle, bundle);
    if (heldWarmUp) holdAudioSinkIn(environment, QDir(home).filePath(QStringLiteral("held")), {});
    return environment;
}

// The bundle, read with the project's own reader: the record and the whole video.
void expectWholeBundle(const QString& bundle, qint64 videoSize) {
    const auto opened = openProjectBundle(bundle);
    ASSERT_TRUE(opened) << "no whole bundle at its path: " << opened.error().description().toStdString();
    EXPECT_EQ(opened->project.sourceFileName, QStringLiteral("clip.mp4"));
    EXPECT_EQ(QFileInfo(opened->mediaPath).size(), videoSize);
    QDir(opened->extractDirectory).removeRecursively();
}

constexpr qint64 kVideoSize = 256 * 1024;

// The data folder of a quitting child whose home is `home`.
QString childDataFolder(const QString& home) {
    return QDir(QDir(home).filePath(QStringLiteral("data"))).filePath(AppFileSystem::folderName());
}

// The captions in the group's file the child wrote in its data folder.
qsizetype groupFileCaptions(const QString& home) {
    const QString data = childDataFolder(home);
    const QByteArray file = readAll(QDir(data).filePath(
        SubtitlesService::groupSubtitleFileName(kGroupId, clipAt(QDir(data).filePath(QStringLiteral("clip.mp4"))))));
    return file.count("Dialogue:");
}

} // namespace

// The child: a video open, its bundle being written when asked (and a group file's write running with
// the last edit's waiting behind it), all held, when the window closes; the quit as the application's
// entry makes it.
TEST(ShellQuit, DISABLED_QuitsWhileWriting) {
    // Folders the parent reads after this process is gone, and shares with a second start.
    qputenv("XDG_DATA_HOME", QFile::encodeName(env(kDataHome)));
    if (!env(kRuntime).isEmpty()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(env(kRuntime)));
    SingleInstance instance;
    ASSERT_TRUE(instance.claim());
    const auto data = AppFileSystem::appDataDirectory();
    ASSERT_TRUE(data);
    const QString videoPath = QDir(*data).filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(writeFile(videoPath, QByteArray(kVideoSize, 'v')));
    const VideoMetadata video = clipAt(videoPath);
    GlobalAppState& state = GlobalAppState::shared();
    state.setImportedVideo(video, sessionKey(video));

    // Every write waits until let go.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> groupWrites{0};
    std::atomic<bool> bundleBegun{false};
    SessionShellBackend::Probes holdBundle;
    holdBundle.writingBundle = [&bundleBegun, released] {
        bundleBegun = true;
        released.wait();
    };
    auto backend = std::make_unique<SessionShellBackend>(state, holdBundle);
    SessionShellBackend* const session = backend.get();
    GroupFileWriter::Probes holdGroupFiles;
    holdGroupFiles.writing = [&groupWrites, released] {
        ++groupWrites;
        released.wait();
    };
    Logger log(std::make_shared<PrintingSink>());
    holdGroupFiles.log = &log;
    const bool lockedGroupFile = env(kGroupFiles) == QLatin1String("locked");
    if (lockedGroupFile) holdGroupFiles.writing = {};
    auto* files = new GroupFileWriter(ToastManager::shared(), holdGroupFiles, session);
    UpdaterConfig none;
    none.currentVersion = "0.1.0";
    Updater updater(none);
    NorvelinApp app(NorvelinApp::Parts{std::move(backend), nullptr, std::make_unique<RecordingRevealer>(), &updater});
    QObject::connect(&app, &NorvelinApp::quitNoticeShown, &instance, &SingleInstance::setWindow);
    app.showWindow();
    instance.setWindow(app.window());
    if (const QString mark = env(kHeldSinkMark); !mark.isEmpty()) {
        ASSERT_TRUE(waitFor([&] { return QFile::exists(mark); })) << "the warm-up never reached the audio sink";
    }

    if (!env(kBundle).isEmpty()) {
        session->writeProjectBundle(env(kBundle), [](const std::expected<QString, QString>& written) {
            std::cout << "bundle written: " << (written ? "yes" : written.error().toStdString()) << std::endl;
        });
        ASSERT_TRUE(waitFor([&] { return bundleBegun.load(); })) << "the bundle's write never began";
    }
    std::unique_ptr<ImmutableFile> locked;
    if (lockedGroupFile) {
        ASSERT_TRUE(SubtitlesService::saveGroupSubtitleFile(groupOf(3), video));
        locked = std::make_unique<ImmutableFile>(*SubtitlesService::groupSubtitleFilePath(kGroupId, video));
        ASSERT_TRUE(locked->isSet()) << locked->whyNot().toStdString();
        files->save(groupOf(5), video);
        // Its failure comes, and its toast shows, in the window, just before the quit.
        ASSERT_TRUE(waitFor([&] { return files->isIdle(); })) << "the group file's write never ended";
    } else if (const QString groupFiles = env(kGroupFiles); !groupFiles.isEmpty()) {
        VideoMetadata target = video;
        if (groupFiles == QLatin1String("fail")) target.fileName = QStringLiteral("missing-folder/clip.mp4");
        files->save(groupOf(3), target);
        ASSERT_TRUE(waitFor([&] { return groupWrites == 1; })) << "the group file's first write never started";
        files->save(groupOf(5), target);
    }
    if (!env(kArchiveLocked).isEmpty()) {
        SubtitleGroup first = groupOf(1);
        first.id = QUuid::createUuid();
        state.addSubtitleGroup(first);
        state.flushPendingSave();
        locked = std::make_unique<ImmutableFile>(QDir(*data).filePath(ProjectSessionStore::defaultFileName()));
        ASSERT_TRUE(locked->isSet()) << locked->whyNot().toStdString();
    }
    if (!env(kLateEdit).isEmpty())
        QObject::connect(app.window(), &QObject::destroyed, [&state] { state.addSubtitleGroup(groupOf(2)); });

    // The holds are let go once the quit shows its notice, or as soon as the window is gone (and the
    // parent says so, when it is to); a notice that says what was not written is then closed.
    QTimer watch;
    bool noticed = false, let = false, closed = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QuitNotice* notice = shownQuitNotice();
        if (notice && !std::exchange(noticed, true))
            std::cout << kNoticeShown << notice->pendingText().toStdString() << std::endl;
        const bool mayGoOn = env(kReleaseAtQuit).isEmpty() ? notice != nullptr : app.window() == nullptr;
        if (!let && mayGoOn && (env(kRelease).isEmpty() || QFile::exists(env(kRelease)))) {
            let = true;
            release.set_value();
        }
        if (notice && !closed) closed = closeQuitNoticeWhenItWaits(*notice, env(kCloseNotice));
    });
    watch.start(20);
    QTimer::singleShot(0, app.window(), &QWidget::close);
    const int exitCode = qApp->exec();
    std::cout << kQuittingWhileWriting << std::endl;
    app.finishQuit(exitCode);
    // Whatever was held and never let go (the quit did not wait for it) goes on before the process ends.
    if (!let) release.set_value();
}

// The window closes while the bundle and a group file are written; with the warm-up held the process
// still ends, and without it too, each only once both are on disk.
TEST(ShellQuit, AQuitEndsOnlyOnceTheBundleAndTheGroupFilesAreWritten) {
    for (const bool heldWarmUp : {true, false}) {
        SCOPED_TRACE(heldWarmUp ? "with the warm-up held" : "with the warm-up done");
        QTemporaryDir home;
        const QString bundle = QDir(home.path()).filePath(QStringLiteral("quit.norvelinbundle"));
        QProcessEnvironment environment = quittingEnvironment(home.path(), bundle, heldWarmUp);
        environment.insert(kGroupFiles, QStringLiteral("1"));
        const ChildRun child = runQuittingChild(environment);
        ASSERT_TRUE(child.ended) << "the process still runs after the quit:\n" << child.output.toStdString();
        EXPECT_TRUE(child.output.contains(kQuittingWhileWriting)) << child.output.toStdString();
        EXPECT_TRUE(child.output.contains(kNoticeShown)
                    && child.output.mid(child.output.indexOf(kNoticeShown)).contains(QFileInfo(bundle).fileName().toUtf8()))
            << "the quit never showed what it still wrote:\n" << child.output.toStdString();
        EXPECT_EQ(child.status, QProcess::NormalExit);
        EXPECT_EQ(child.code, 0) << child.output.toStdString();
        EXPECT_FALSE(child.output.contains(kNoticeTells)) << "nothing failed, yet the notice says so";
        expectWholeBundle(bundle, kVideoSize);
        // The last edit's five captions, not the first write's three.
        EXPECT_EQ(groupFileCaptions(home.path()), 5);
    }
}

// The bundle's disk fills while the quit waits for it: the notice says so, and why, and the process
// ends only once the user has closed it, by its button or the window's close; a group file written
// beside it is not among what the notice names.
TEST(ShellQuit, ABundleThatFailsDuringTheQuitIsToldUntilTheUserClosesTheNotice) {
    SmallFilesystem disk(128); // half the video
    if (!disk.isMounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    struct Case {
        const char* name;
        bool groupFiles;
        const char* closeBy;
    };
    for (const Case& c : {Case{"alone, closed by its button", false, "button"},
                          Case{"beside a group file, closed by the window's close", true, "window"}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString bundle = disk.path(QStringLiteral("quit.norvelinbundle"));
        QProcessEnvironment environment = quittingEnvironment(home.path(), bundle, false);
        if (c.groupFiles) environment.insert(kGroupFiles, QStringLiteral("1"));
        environment.insert(kCloseNotice, QString::fromLatin1(c.closeBy));
        const ChildRun child = runQuittingChild(environment);
        // Named by the file the user chose, with why in their words.
        expectToldUntilClosed(child, {{localizedFormat(QStringLiteral("Projeto com vídeo “%@”"), {QFileInfo(bundle).fileName()}),
                                       localized(QStringLiteral("O disco está cheio. Libere espaço e tente de novo."))}});
        EXPECT_TRUE(child.output.contains("bundle written: ") && !child.output.contains("bundle written: yes"))
            << child.output.toStdString();
        EXPECT_TRUE(QDir(disk.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            << "the failed bundle left a file behind";
        if (c.groupFiles) {
            EXPECT_EQ(groupFileCaptions(home.path()), 5);
        }
    }
}

// A group's file cannot be written while the quit waits for it (its folder is missing): the notice
// says so, also when the failure comes before it would have shown, and the process ends only once the
// user has closed it; a bundle written beside it is whole.
TEST(ShellQuit, AGroupFileThatFailsDuringTheQuitIsToldUntilTheUserClosesTheNotice) {
    struct Case {
        const char* name;
        bool releaseAtQuit;
        bool bundle;
        const char* closeBy;
    };
    for (const Case& c : {Case{"at once, closed by its button", true, false, "button"},
                          Case{"beside a bundle, closed by the window's close", false, true, "window"}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString bundle = c.bundle ? QDir(home.path()).filePath(QStringLiteral("quit.norvelinbundle")) : QString();
        QProcessEnvironment environment = quittingEnvironment(home.path(), bundle, false);
        environment.insert(kGroupFiles, QStringLiteral("fail"));
        if (c.releaseAtQuit) environment.insert(kReleaseAtQuit, QStringLiteral("1"));
        environment.insert(kCloseNotice, QString::fromLatin1(c.closeBy));
        const ChildRun child = runQuittingChild(environment);
        // Its two writes failed; the notice names the file once, for the last.
        expectToldUntilClosed(child, {{GroupFileWriter::fileText(QStringLiteral("Grupo")),
                                       localized(QStringLiteral("A pasta onde ele seria gravado não existe mais."))}});
        if (c.bundle) expectWholeBundle(bundle, kVideoSize);
    }
}

// What failed just before the quit, its toast gone with the window, and what fails as the quit writes
// the session's last save, are told until the user closes the notice, though the quit waited for no
// write; each failure is logged once.
TEST(ShellQuit, WhatIsStillNotWrittenAtTheQuitIsToldThoughItFailedBeforeIt) {
    {
        QTemporaryDir probe;
        const QString file = QDir(probe.path()).filePath(QStringLiteral("probe"));
        ASSERT_TRUE(writeFile(file, "x"));
        const ImmutableFile immutable(file);
        if (!immutable.isSet()) GTEST_SKIP() << immutable.whyNot().toStdString();
    }
    const QString noPermission =
        localized(QStringLiteral("Sem permissão para gravar: o arquivo ou a pasta está protegido contra gravação."));
    const struct {
        const char* name;
        QString variable;
        QString value;
        WritesInFlight::Failure told;
        qsizetype groupFileFailuresLogged;
    } cases[] = {
        {"a group file refused just before the quit", kGroupFiles, QStringLiteral("locked"),
         {GroupFileWriter::fileText(QStringLiteral("Grupo")), noPermission}, 1},
        {"the session's last save refused during the quit", kArchiveLocked, QStringLiteral("1"),
         {localized(QStringLiteral("Projetos salvos")), noPermission}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        QProcessEnvironment environment = quittingEnvironment(home.path(), QString(), false);
        environment.insert(c.variable, c.value);
        environment.insert(kLateEdit, QStringLiteral("1"));
        environment.insert(kCloseNotice, QStringLiteral("button"));
        const ChildRun child = runQuittingChild(environment);
        expectToldUntilClosed(child, {c.told});
        EXPECT_EQ(child.output.count(QByteArray(kLogged) + kGroupFileFailure), c.groupFileFailuresLogged) << child.output.toStdString();
    }
}

// The session was saved as the quit began; a save asked for since, as the window goes, is on disk
// once the process has ended.
TEST(ShellQuit, ASaveAskedForDuringTheQuitIsOnDiskOnceTheProcessEnds) {
    QTemporaryDir home;
    QProcessEnvironment environment = quittingEnvironment(home.path(), QString(), false);
    environment.insert(kLateEdit, QStringLiteral("1"));
    const ChildRun child = runQuittingChild(environment);
    ASSERT_TRUE(child.ended) << "the process still runs after the quit:\n" << child.output.toStdString();
    EXPECT_EQ(child.code, 0) << child.output.toStdString();
    const auto archive =
        ProjectSessionStore{QDir(childDataFolder(home.path())).filePath(ProjectSessionStore::defaultFileName())}.loadArchive();
    ASSERT_TRUE(archive) << archive.error().description().toStdString();
    ASSERT_EQ(archive->sessions.size(), 1) << "the session of the open video is not on disk";
    const QList<SubtitleGroup>& groups = archive->sessions.first().subtitleGroups;
    ASSERT_EQ(groups.size(), 1) << "the group added as the window went is not on disk";
    EXPECT_EQ(groups.first().id, kGroupId);
    EXPECT_EQ(groups.first().document.events.size(), 2);
}

// A second start while the quitting first still writes its bundle: the folder is still claimed, the
// first's notice is asked forward, and the bundle's pending file stays and becomes the whole bundle.
TEST(ShellQuit, ASecondStartLeavesTheQuittingInstancesWriteAlone) {
    QTemporaryDir home;
    const QString bundle = QDir(home.path()).filePath(QStringLiteral("quit.norvelinbundle"));
    const QString release = QDir(home.path()).filePath(QStringLiteral("release"));
    QProcessEnvironment environment = quittingEnvironment(home.path(), bundle, false);
    environment.insert(kRuntime, qEnvironmentVariable("XDG_RUNTIME_DIR"));
    environment.insert(kRelease, release);
    const QString data = QDir(QDir(home.path()).filePath(QStringLiteral("data"))).filePath(AppFileSystem::folderName());
    const auto pendingFiles = [&] {
        return QDir(home.path()).entryList({QStringLiteral(".quit.*.part.norvelinbundle")}, QDir::Files | QDir::Hidden);
    };
    const ChildRun child = runQuittingChild(environment, [&](QProcess& running, QByteArray& output) {
        // Until the first shows its notice, or (as a quit that let the folder go early would) lets it go.
        const bool waited = waitFor([&] {
            running.waitForReadyRead(20);
            output += running.readAllStandardOutput();
            return output.contains(kNoticeShown)
                   || (output.contains(kQuittingWhileWriting) && !QFile::exists(DataFolderLock::path(data)));
        });
        EXPECT_TRUE(waited) << "the first never quit:\n" << output.toStdString();
        EXPECT_EQ(pendingFiles().size(), 1) << "the bundle is not being written";
        SingleInstance second(data);
        const bool claimed = second.claimForStartUp();
        if (claimed) {
            second.awaitLeftovers();
            ADD_FAILURE() << "a second start took the folder while the first still wrote";
        } else {
            EXPECT_TRUE(second.activateRunning(kPatientMs)) << "the quitting instance did not answer the second start";
        }
        EXPECT_EQ(pendingFiles().size(), 1) << "the second start removed the bundle being written";
        EXPECT_TRUE(writeFile(release, "go"));
        return waited && !claimed;
    });
    ASSERT_TRUE(child.ended) << "the process still runs after the quit:\n" << child.output.toStdString();
    EXPECT_EQ(child.code, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains("bundle written: yes")) << child.output.toStdString();
    expectWholeBundle(bundle, kVideoSize);
    EXPECT_TRUE(pendingFiles().isEmpty());
}
