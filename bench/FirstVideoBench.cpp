// "first-video": the longest the window stops answering while the first video of a fresh profile
// (GStreamer's registry not yet built) opens in a player view, until its first picture is shown:
// without the player warm-up ("cold") and once the warm-up has run while the start screen idled
// ("warm"). Each run is a new process with an empty cache folder, under one X server (Xvfb when no
// display is set), so the picture conversion goes through the graphics driver as in the app. And the
// first video opened through the preview right after the first frame, as the warm-up starts ("early"),
// without an audio server (as on a machine that has none) and with one: a PulseAudio server of the bench's
// own, when pulseaudio is installed. The cold and warm runs have no audio server.
#include "BenchRegistry.h"
#include "features/preview/PreviewPlayerBackend.h"
#include "playback/PlayerWarmUp.h"
#include "ui/PlayerView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWindow>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace norvelin::bench {

namespace {

// The longest gap between turns of the event loop while `work` runs until `finished` is called.
double longestStallMs(const std::function<void(std::function<void()> finished)>& work) {
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    QTimer::singleShot(0, [&] { work([&loop] { QTimer::singleShot(300, &loop, &QEventLoop::quit); }); });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return longest / 1e6;
}

// The start screen's first frame is drawn, the warm-up starts (as the app starts it then) and the video is
// opened at once through the preview's backend, until its first picture is shown.
int earlyChild(const QString& video) {
    QWidget window; // the start screen
    window.resize(900, 600);
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    QtPreviewPlayerBackend backend;
    std::unique_ptr<PreviewPlayer> player;
    bool shown = false;
    const double stall = longestStallMs([&](std::function<void()> finished) {
        PlayerWarmUp::start();
        auto* view = new PlayerView(nullptr, &window);
        view->resize(800, 450);
        view->show();
        QObject::connect(view->surface(), &VideoSurface::frameChanged, view, [&shown, finished] {
            if (!std::exchange(shown, true)) finished();
        });
        // In the preview's order: players can be made, the file is playable, the player is made.
        backend.whenPlayersCanBeMade(&window, [&, view, finished] {
            backend.checkPlayable(video, &window, [&, view, finished](std::expected<bool, QString>) {
                player = backend.makePlayer(video);
                if (!player) return finished();
                view->setPlayer(player->mediaPlayer());
            });
        });
    });
    std::printf("early %.1f 0 %d\n", stall, shown ? 1 : 0);
    std::fflush(stdout);
    player.reset();
    PlayerWarmUp::waitForWorker();
    return shown ? 0 : 1;
}

int child(const QString& mode, const QString& video) {
    if (mode == QLatin1String("early")) return earlyChild(video);
    QWidget window; // the start screen
    window.resize(900, 600);
    window.show();
    QEventLoop idle;
    QTimer::singleShot(300, &idle, &QEventLoop::quit);
    idle.exec();
    double warmUpStall = 0;
    if (mode == QLatin1String("warm"))
        warmUpStall = longestStallMs([](std::function<void()> finished) { PlayerWarmUp::start(finished); });

    PlayerView* view = nullptr;
    MediaPlayer* player = nullptr;
    bool shown = false;
    const double openStall = longestStallMs([&](std::function<void()> finished) {
        player = new MediaPlayer(&window); // cold: loads the playback module here, as the app would
        view = new PlayerView(nullptr, &window);
        view->resize(800, 450);
        QObject::connect(view->surface(), &VideoSurface::frameChanged, view, [&shown, finished] {
            if (!std::exchange(shown, true)) finished();
        });
        player->setSource(QUrl::fromLocalFile(video));
        view->setPlayer(player);
        view->show();
        view->pause(); // shows the first picture
    });
    std::printf("%s %.1f %.1f %d\n", qPrintable(mode), openStall, warmUpStall, shown ? 1 : 0);
    std::fflush(stdout);
    PlayerWarmUp::waitForWorker();
    return shown ? 0 : 1;
}

// A PulseAudio server of the bench's own, with one sink that plays into nothing, for the runs with an
// audio server; stopped with this object. Its address is empty, with the reason in `problem`, when none starts.
struct PrivateAudioServer {
    PrivateAudioServer() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty()) {
            problem = QStringLiteral("pulseaudio is not installed");
            return;
        }
        const QString socket = folder.filePath(QStringLiteral("native"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "HOME"})
            environment.insert(QString::fromLatin1(name), folder.path());
        server.setProcessEnvironment(environment);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(program, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--load=module-null-sink",
                               QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(socket) && server.state() != QProcess::NotRunning && waited.elapsed() < 10000)
            server.waitForFinished(50);
        if (QFileInfo::exists(socket) && server.state() == QProcess::Running) {
            address = QStringLiteral("unix:") + socket;
            return;
        }
        problem = QStringLiteral("pulseaudio did not start: ") + QString::fromLocal8Bit(server.readAll()).simplified();
    }
    ~PrivateAudioServer() {
        if (server.state() == QProcess::NotRunning) return;
        server.terminate();
        if (!server.waitForFinished(5000)) server.kill();
        server.waitForFinished();
    }
    QTemporaryDir folder;
    QProcess server;
    QString address;
    QString problem;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// first-video [runs, default 3]
int firstVideoBench(const QStringList& arguments) {
    if (arguments.value(0) == QLatin1String("--child")) return child(arguments.value(1), arguments.value(2));
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return runOnOwnXServer(QStringList{QStringLiteral("first-video")} + arguments);
    }
    const int runs = std::max(1, arguments.value(0, QStringLiteral("3")).toInt());
    QTemporaryDir folder;
    const QString video = folder.filePath(QStringLiteral("first.mp4"));
    if (!runQuietly(QStringLiteral("ffmpeg"),
                    {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=3", "-f", "lavfi", "-i",
                     "sine=duration=3", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                     "-shortest", video}))
        return 1;
    // The early open without an audio server (as on a machine that has none) and with one.
    PrivateAudioServer audioServer;
    // cold, warm, early without an audio server, early with one
    std::vector<double> open[4], warmUp;
    for (int run = 0; run < runs; ++run) {
        for (int m = 0; m < 4; ++m) {
            if (m == 3 && audioServer.address.isEmpty()) continue;
            const QString mode = QString::fromLatin1(std::array{"cold", "warm", "early", "early"}[size_t(m)]);
            QTemporaryDir cache; // GStreamer's registry is built anew
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("PULSE_SERVER"), m == 3 ? audioServer.address : QStringLiteral("none"));
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setStandardInputFile(QProcess::nullDevice());
            process.start(QCoreApplication::applicationFilePath(), {"first-video", "--child", mode, video});
            process.waitForFinished(120000);
            const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
            if (process.exitCode() != 0 || fields.size() != 4) {
                std::fprintf(stderr, "first-video %s failed\n", qPrintable(mode));
                return 1;
            }
            open[m].push_back(fields[1].toDouble());
            if (m == 1) warmUp.push_back(fields[2].toDouble());
        }
    }
    auto report = [](const char* name, const std::vector<double>& values) {
        std::printf("%s median: %.0f ms\n%s max: %.0f ms\n", name, median(values), name,
                    *std::max_element(values.begin(), values.end()));
    };
    report("first-video cold open longest stall", open[0]);
    report("first-video warm open longest stall", open[1]);
    report("first-video warm-up longest stall", warmUp);
    std::printf("first video opened right after the first frame, longest GUI stall, without an audio server: %.0f ms "
                "(the longest of %d runs)\n",
                *std::max_element(open[2].begin(), open[2].end()), runs);
    if (open[3].empty())
        std::printf("first video opened right after the first frame, longest GUI stall, with an audio server: not measured (%s)\n",
                    qPrintable(audioServer.problem));
    else
        std::printf("first video opened right after the first frame, longest GUI stall, with an audio server: %.0f ms "
                    "(the longest of %d runs)\n",
                    *std::max_element(open[3].begin(), open[3].end()), runs);
    return 0;
}

// Each run starts this program again as "first-video --child <cold|warm> <video>".
const Register registration("first-video", firstVideoBench,
                            {QStringLiteral("[runs, default 3]"), [](const QStringList& arguments) {
                                 if (arguments.value(0) == QLatin1String("--child"))
                                     return arguments.size() == 3 && (arguments[1] == QLatin1String("cold") || arguments[1] == QLatin1String("warm")
                                                                   || arguments[1] == QLatin1String("early"));
                                 return countsOnly(arguments, 1);
                             }});

} // namespace

} // namespace norvelin::bench
