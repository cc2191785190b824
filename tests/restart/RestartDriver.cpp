// Starts as the application does (the single-instance claim, with its clean-up of what killed runs
// left), then runs one long job through the application's own services until it is killed:
//   start                      only the start, then exits
//   export <video> <output>    an export of the video with its subtitle file "<video>.ass"
//   transcode <video>          the full playback copy of the video
//   detect <video> <stream>    a language detection of one audio stream
//   bundle <bundle>            a bundle open; the unpacked video stays while the import would run
//   write-bundle <video> <output>  a project bundle export with the video
//   translate <engine>         a translation through a chain of two engine processes
//   edit <video> <caption>     resumes the project of the video's import from the recent list (or imports
//                              it), prints the captions it came back with, adds one and saves
//   edit-as pick|pick-held|resume stay|quit <video> <caption> [<same content>]
//                              the same, importing the video as picked, or resuming the recent entry that
//                              names it (of those, the one that recorded the content of the file given
//                              last); then stays until killed, or quits as the window's closing does.
//                              pick-held: picked, with its copy into the data folder held back until the
//                              driver ends, so that a video the player plays as it is stays in its copy
//   install <executable> <MiB> an update of that size, served by the driver itself over loopback HTTP,
//                              downloaded and put in place of the executable
// Prints "started" once the job runs, and "opened" once a bundle is unpacked.
#include "app/Dialogs.h"
#include "app/GlobalMenuState.h"
#include "app/SessionShellBackend.h"
#include "app/SingleInstance.h"
#include "app/Updater.h"
#include "features/import/ImportFeature.h"
#include "features/import/ImportFlows.h"
#include "features/import/ImporterState.h"
#include "foundation/ToastManager.h"
#include "state/GlobalAppState.h"
#include "features/translation/ApertiumProcessChain.h"
#include "features/transcription/TranscriptionRunner.h"
#include "foundation/BackgroundJob.h"
#include "media/ExportMux.h"
#include "media/MediaThreads.h"
#include "media/MediaThreads.h"
#include "media/MediaToolService.h"
#include "media/VideoProcessService.h"
#include "storage/ProjectBundle.h"
#include "transcription/AudioState.h"
#include "transcription/WhisperService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWidget> // SingleInstance keeps a guarded window pointer

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

using namespace norvelin;

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Runs the blocking call as the app does, as a background job whose answer comes back to the event loop.
// Nothing cancels it (the test kills the process), so it has no stop state.
template <class Compute, class Done> int runJob(QCoreApplication& app, QThreadPool* pool, Compute compute, Done done) {
    BackgroundJob::start(
        &app, pool,
        [compute, done](const JobContext<QCoreApplication>& job) {
            job.post([value = compute(), done](QCoreApplication&) { done(value); });
        },
        std::stop_source(std::nostopstate));
    say("started");
    return app.exec();
}

QStringList captionTexts(const GlobalAppState& appState) {
    QStringList texts;
    for (const SubtitleGroup& group : appState.subtitleGroups())
        for (const SubtitleEvent& event : group.document.events) texts << event.text.plainText();
    return texts;
}

enum class EditStart { firstRecentOrPick, pick, pickHoldingTheCopy, resume };
enum class EditEnd { stay, quit };

// The app's import feature on the data folder's archive. Once the project is open it prints
// "video: <the open file>" and "captions: <texts joined by |>", adds the caption, saves and prints
// "edited"; the import's copy goes on until the process is killed, or it quits. A toast (a failure) ends it.
int importAndEdit(QCoreApplication& app, const QString& video, const QString& caption,
                  EditStart start = EditStart::firstRecentOrPick, EditEnd end = EditEnd::stay,
                  const QString& sameContentAs = {}) {
    // Held until the driver ends.
    std::optional<PathLock> heldCopy;
    GlobalAppState appState(ProjectSessionStore{});
    SessionShellBackend backend(appState);
    QtDialogs dialogs;
    ImporterState state;
    ToastManager toasts([](auto, auto) {});
    auto* feature = new ImportFeature(backend, dialogs, state, appState, toasts, GlobalMenuState::shared());
    QObject::connect(&toasts, &ToastManager::toastChanged, &app, [&toasts] {
        if (!toasts.toast()) return;
        std::printf("toast: %s: %s\n", qPrintable(toasts.toast()->title), qPrintable(toasts.toast()->message));
        std::fflush(stdout);
        // Queued: a resume may fail before the event loop runs, where an exit would be lost.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    });
    bool edited = false;
    QObject::connect(&appState, &GlobalAppState::importedVideoChanged, &app, [&] {
        if (edited || !appState.importedVideo()) return;
        edited = true;
        std::printf("video: %s\n", qPrintable(appState.importedVideo()->url.toLocalFile()));
        std::printf("captions: %s\n", qPrintable(captionTexts(appState).join(QLatin1Char('|'))));
        const SubtitleEvent event(std::nullopt, Duration::fromMilliseconds(1000), Duration::fromMilliseconds(2000),
                                  std::nullopt, {}, SubtitleText::plain(caption));
        if (const auto group = appState.activeSubtitleGroup()) {
            appState.insertSubtitleEvent(group->id, group->document.events.size(), event);
        } else {
            SubtitleGroup added;
            added.id = QUuid::createUuid();
            added.name = QStringLiteral("Legendas");
            added.origin = SubtitleGroupOrigin::manual();
            added.document.format = SubtitleCodec::ass;
            added.document.events << event;
            appState.addSubtitleGroup(added);
        }
        appState.flushPendingSave();
        say("edited");
        if (end == EditEnd::quit) QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const auto recents = appState.recentProjects();
    if (start == EditStart::resume) {
        const QString content = sameContentAs.isEmpty() ? QString() : VideoProcessService::contentKey(sameContentAs).value_or(QString());
        const auto entry = std::find_if(recents.cbegin(), recents.cend(), [&](const ProjectRecentEntry& e) {
            return e.videoPath == video && (sameContentAs.isEmpty() || e.contentKey == content);
        });
        if (entry == recents.cend()) {
            say("no recent entry names the video");
            return 1;
        }
        feature->flows().openRecentProject(*entry);
    } else if (start == EditStart::firstRecentOrPick && !recents.isEmpty()) {
        feature->flows().openRecentProject(recents.first());
    } else {
        // The copy waits for the lock on the path it copies to, as for another copy to that path.
        if (start == EditStart::pickHoldingTheCopy) {
            const auto destination = VideoProcessService::workspaceDestination(video);
            if (!destination) {
                say("the copy's destination is not known");
                return 1;
            }
            heldCopy.emplace(*destination);
        }
        feature->flows().handleVideoImport(video, true);
    }
    // On return the import stops with its feature, a child of the shell's backend, as when the window closes.
    return app.exec();
}

// Serves `size` zero bytes to every connection, and installs them as a release through the updater.
int installUpdate(QCoreApplication& app, const QString& executable, qint64 size) {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) return 3;
    QObject::connect(&server, &QTcpServer::newConnection, &app, [&server, size] {
        QTcpSocket* socket = server.nextPendingConnection();
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                      + QByteArray::number(size) + "\r\n\r\n");
        auto left = std::make_shared<qint64>(size);
        auto feed = [socket, left] {
            const QByteArray chunk(1 << 20, '\0');
            while (*left > 0 && socket->bytesToWrite() < (qint64(4) << 20)) {
                const qint64 n = std::min<qint64>(*left, chunk.size());
                socket->write(chunk.constData(), n);
                *left -= n;
            }
            if (*left == 0 && socket->state() == QAbstractSocket::ConnectedState) socket->disconnectFromHost();
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
        feed();
    });
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray chunk(1 << 20, '\0');
    for (qint64 left = size; left > 0; left -= chunk.size())
        hash.addData(QByteArrayView(chunk).first(std::min<qint64>(left, chunk.size())));
    UpdateRelease release;
    release.version = QStringLiteral("9.0.0");
    release.url = QUrl(QStringLiteral("http://127.0.0.1:%1/release").arg(server.serverPort()));
    release.size = size;
    release.sha256 = hash.result();
    UpdaterConfig config;
    config.feedUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(server.serverPort()));
    config.publicKey = "unused: the release is not taken from a feed";
    config.currentVersion = QStringLiteral("0.1.0");
    config.executablePath = executable;
    config.allowLoopbackHttp = true;
    Updater updater(config);
    QObject::connect(&updater, &Updater::installed, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&updater, &Updater::installFailed, &app, [](UpdateError error) {
        std::fprintf(stderr, "%s\n", qPrintable(description(error)));
        QCoreApplication::exit(1);
    });
    updater.downloadAndInstall(release);
    say("started");
    return app.exec();
}

int usage() {
    std::fprintf(stderr, "usage: norvelin_restart_driver start|export|transcode|detect|bundle|write-bundle|translate|edit|edit-as|install ...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Norvelin"));
    QCoreApplication::setApplicationName(QStringLiteral("Norvelin"));
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return usage();

    SingleInstance instance;
    if (!instance.claim()) return 3;
    const QString mode = args[0];
    if (mode == QLatin1String("start")) return 0;

    if (mode == QLatin1String("export") && args.size() == 3) {
        VideoMetadata video;
        video.url = QUrl::fromLocalFile(args[1]);
        ExportSubtitleStream stream{args[1] + QStringLiteral(".ass"), QStringLiteral("Português"), QStringLiteral("pt"), {}};
        auto job = ExportMux::exportWithSubtitles(video, {stream}, args[2], {});
        QObject::connect(job.get(), &ExportJob::started, [] { say("started"); });
        QObject::connect(job.get(), &ExportJob::finished, &app, [] { QCoreApplication::exit(0); });
        QObject::connect(job.get(), &ExportJob::error, &app, [](const std::optional<QString>& text) {
            std::fprintf(stderr, "%s\n", qPrintable(text.value_or(QStringLiteral("?"))));
            QCoreApplication::exit(1);
        });
        return app.exec();
    }
    if (mode == QLatin1String("transcode") && args.size() == 2) {
        const QString source = args[1];
        return runJob(
            app, mediaThreadPool(),
            [source] { return MediaToolService::prepareFullPlaybackProxy(source, 0, {}); },
            [](const MediaResult<QString>& result) { QCoreApplication::exit(result ? 0 : 1); });
    }
    if (mode == QLatin1String("detect") && args.size() == 3) {
        TranscriptionRunner runner(WhisperService::shared(), AudioState::shared());
        runner.detectLanguage(args[1], args[2].toInt(), &app,
                              [](const std::expected<QString, RunFailure>& outcome) { QCoreApplication::exit(outcome ? 0 : 1); });
        say("started");
        return app.exec();
    }
    if (mode == QLatin1String("bundle") && args.size() == 2) {
        const QString bundle = args[1];
        return runJob(
            app, QThreadPool::globalInstance(), [bundle] { return openProjectBundle(bundle); },
            [](const std::expected<NorvelinProjectBundleContents, StorageError>& opened) {
                if (!opened) QCoreApplication::exit(1);
                else say("opened"); // the import of the unpacked video would run now
            });
    }
    if (mode == QLatin1String("write-bundle") && args.size() == 3) {
        NorvelinProjectFile project;
        project.displayName = QStringLiteral("film");
        project.exportedAt = QDateTime::currentDateTimeUtc();
        project.session = VideoWorkSession::fresh(args[1] + QStringLiteral("|1"));
        return runJob(
            app, QThreadPool::globalInstance(),
            [project, video = args[1], output = args[2]] { return writeProjectBundle(output, project, video); },
            [](const std::expected<void, StorageError>& written) { QCoreApplication::exit(written ? 0 : 1); });
    }
    if (mode == QLatin1String("edit") && args.size() == 3) return importAndEdit(app, args[1], args[2]);
    if (mode == QLatin1String("edit-as") && (args.size() == 5 || args.size() == 6)) {
        const EditStart start = args[1] == QLatin1String("resume")      ? EditStart::resume
                                : args[1] == QLatin1String("pick-held") ? EditStart::pickHoldingTheCopy
                                                                        : EditStart::pick;
        const EditEnd end = args[2] == QLatin1String("quit") ? EditEnd::quit : EditEnd::stay;
        return importAndEdit(app, args[3], args[4], start, end, args.value(5));
    }
    if (mode == QLatin1String("install") && args.size() == 3)
        return installUpdate(app, args[1], args[2].toLongLong() << 20);
    if (mode == QLatin1String("translate") && args.size() == 2) {
        ApertiumProcessChain chain;
        QObject::connect(&chain, &ApertiumProcessChain::finished, &app,
                         [](const ApertiumProcessChain::Result& result) { QCoreApplication::exit(result ? 0 : 1); });
        chain.start({{args[1], {}}, {args[1], {}}}, "Bom dia.\n", std::chrono::minutes(5));
        say("started");
        return app.exec();
    }
    return usage();
}
