// "playing": the longest the window stops answering while a video plays in a player view (a 10 ms
// ticker on the GUI thread; the stall is the longest gap between ticks beyond those 10 ms), for 1080p and
// 4K pictures. Each size plays in a new process on the offscreen platform, where Qt converts pictures on
// the processor (under Xvfb the player shows only the first picture).
#include "BenchRegistry.h"
#include "ui/PlayerView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace norvelin::bench {

namespace {

constexpr int kTickMs = 10;
constexpr int kMeasuredMs = 3000;

// Plays the video and prints "<longest stall ms> <pictures shown>" over the 3 s from its first picture.
int child(const QString& video) {
    QWidget window;
    window.resize(1000, 640);
    MediaPlayer player;
    if (!player.isAvailable()) return 1;
    auto* view = new PlayerView(&player, &window);
    view->resize(960, 600);
    window.show();
    // Played once loaded: a play before that is dropped.
    QObject::connect(&player, &MediaPlayer::mediaStatusChanged, [&](MediaPlayer::MediaStatus status) {
        if (status == MediaPlayer::MediaStatus::Loaded && player.playbackState() != MediaPlayer::PlaybackState::Playing)
            QMetaObject::invokeMethod(&player, [&] { player.play(); }, Qt::QueuedConnection);
    });
    player.setSource(QUrl::fromLocalFile(video));

    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0, measureFrom = -1;
    int shown = 0;
    // Measured from the first picture on (opening the file is another figure: first-video).
    QObject::connect(view->surface(), &VideoSurface::frameChanged, [&] {
        if (++shown == 1) measureFrom = clock.nsecsElapsed();
    });
    QTimer ticker;
    ticker.setInterval(kTickMs);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (measureFrom >= 0 && last >= measureFrom) longest = std::max(longest, now - last);
        last = now;
        if (measureFrom >= 0 && now - measureFrom > qint64(kMeasuredMs) * 1000000) loop.quit();
    });
    ticker.start();
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("%.1f %d\n", std::max(0.0, longest / 1e6 - kTickMs), shown);
    std::fflush(stdout);
    return measureFrom >= 0 ? 0 : 1;
}

// playing [runs, default 1]
int playingBench(const QStringList& arguments) {
    if (arguments.value(0) == QLatin1String("--child")) return child(arguments.value(1));
    const int runs = std::max(1, arguments.value(0, QStringLiteral("1")).toInt());
    QTemporaryDir folder;
    for (const QString& size : {QStringLiteral("1920x1080"), QStringLiteral("3840x2160")}) {
        const QString video = folder.filePath(size + QStringLiteral(".mp4"));
        if (!runQuietly(QStringLiteral("ffmpeg"),
                        {"-v", "error", "-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1:rate=25:duration=6").arg(size),
                         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", video}))
            return 1;
        for (int run = 0; run < runs; ++run) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            if (!environment.contains(QStringLiteral("PULSE_SERVER")))
                environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("none"));
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setStandardInputFile(QProcess::nullDevice());
            process.start(QCoreApplication::applicationFilePath(), {"playing", "--child", video});
            process.waitForFinished(120000);
            const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
            if (process.exitCode() != 0 || fields.size() != 2) {
                std::fprintf(stderr, "playing %s failed\n", qPrintable(size));
                return 1;
            }
            std::printf("playing %s, longest GUI stall: %.1f ms\n", qPrintable(size), fields[0].toDouble());
            std::printf("playing %s, pictures shown in 3 s: %d\n", qPrintable(size), fields[1].toInt());
            std::fflush(stdout);
        }
    }
    return 0;
}

// Each size plays in this program started again as "playing --child <video>".
const Register registration("playing", playingBench,
                            {QStringLiteral("[runs, default 1]"), [](const QStringList& arguments) {
                                 if (arguments.value(0) == QLatin1String("--child")) return arguments.size() == 2;
                                 return countsOnly(arguments, 1);
                             }});

} // namespace

} // namespace norvelin::bench
