// "playing": the longest the window stops answering while a video plays in a player view (a 10 ms
// ticker on the GUI thread; the stall is the longest gap between ticks beyond those 10 ms), how many of
// the frames the player hands over reach the view and how many different pictures the view paints, for
// 1080p and 4K pictures at 25 and 60 fps. Beside each: GStreamer's decode-only rate for the same file, the
// most any player could show on this machine. Each video plays in a new process on the offscreen
// platform, where Qt converts pictures on the processor and the view paints into memory, not onto a
// screen (under Xvfb the player shows only the first picture); the videos have no sound track, so nothing
// is played beside the pictures. Every line of the player's figures says so in its name.
#include "BenchRegistry.h"
#include "ui/PlayerView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace norvelin::bench {

namespace {

constexpr int kTickMs = 10;
constexpr int kMeasuredMs = 3000;

// Counts the paints of the surface that draw a picture it had not painted yet.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(VideoSurface* surface) : QObject(surface), m_surface(surface) { surface->installEventFilter(this); }
    int painted = 0;
    bool counting = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_surface && event->type() == QEvent::Paint && !m_surface->currentFrame().isNull()) {
            const qint64 key = m_surface->currentFrame().cacheKey();
            if (key != std::exchange(m_lastKey, key) && counting) ++painted;
        }
        return false;
    }

private:
    VideoSurface* m_surface;
    qint64 m_lastKey = 0;
};

// Opens the video as the preview does, paused on its first picture, plays it a second later as a user
// would, and prints "<longest stall ms> <pictures given to the view> <those after the first>
// <frames handed over meanwhile> <seconds> <new pictures painted>" over the 3 s from the first picture
// played.
int child(const QString& video) {
    QWidget window;
    window.resize(1000, 640);
    MediaPlayer player;
    if (!player.isAvailable()) return 1;
    auto* view = new PlayerView(&player, &window);
    view->resize(960, 600);
    window.show();
    player.setSource(QUrl::fromLocalFile(video));
    player.pause();

    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0, measureFrom = -1, measuredUntil = -1, handedAtFirst = 0, handedAtEnd = 0;
    int shown = 0, shownAtEnd = 0, paintedAtEnd = 0;
    auto* paints = new PaintCounter(view->surface());
    // Measured from the first picture played on (opening the file is another figure: first-video).
    bool playAsked = false;
    QObject::connect(view->surface(), &VideoSurface::frameChanged, [&] {
        if (player.playbackState() != MediaPlayer::PlaybackState::Playing) {
            if (!std::exchange(playAsked, true)) QTimer::singleShot(1000, &player, [&] { player.play(); });
            return;
        }
        if (++shown > 1) return;
        measureFrom = clock.nsecsElapsed();
        handedAtFirst = player.framesHandedOver();
        paints->counting = true;
    });
    QTimer ticker;
    ticker.setInterval(kTickMs);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (measureFrom >= 0 && last >= measureFrom) longest = std::max(longest, now - last);
        last = now;
        if (measureFrom < 0 || now - measureFrom <= qint64(kMeasuredMs) * 1000000) return;
        measuredUntil = now;
        shownAtEnd = shown;
        handedAtEnd = player.framesHandedOver();
        paintedAtEnd = paints->painted;
        loop.quit();
    });
    ticker.start();
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    if (measuredUntil < 0) return 1;
    std::printf("%.1f %d %d %lld %.3f %d\n", std::max(0.0, longest / 1e6 - kTickMs), shownAtEnd, shownAtEnd - 1,
                static_cast<long long>(handedAtEnd - handedAtFirst), double(measuredUntil - measureFrom) / 1e9, paintedAtEnd);
    std::fflush(stdout);
    return 0;
}

// Frames per second GStreamer decodes the file at when nothing is shown (no clock, no conversion);
// negative when it cannot be measured.
double decodeOnlyRate(const QString& video, int frames) {
    double seconds = 0;
    if (!runQuietly(QStringLiteral("gst-launch-1.0"),
                    {"-q", "filesrc", "location=" + video, "!", "decodebin", "!", "fakesink", "sync=false"}, &seconds) ||
        seconds <= 0)
        return -1;
    return frames / seconds;
}

// One run of the child: its printed fields, empty when it failed.
QList<QByteArray> playOnce(const QString& video) {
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
    return process.exitCode() == 0 && fields.size() == 6 ? fields : QList<QByteArray>();
}

// playing [runs, default 1]
int playingBench(const QStringList& arguments) {
    if (arguments.value(0) == QLatin1String("--child")) return child(arguments.value(1));
    const int runs = std::max(1, arguments.value(0, QStringLiteral("1")).toInt());
    constexpr int kSeconds = 6;
    QTemporaryDir folder;
    for (const int rate : {25, 60}) {
        for (const QString& size : {QStringLiteral("1920x1080"), QStringLiteral("3840x2160")}) {
            const QString video = folder.filePath(QStringLiteral("%1-%2.mp4").arg(size).arg(rate));
            if (!runQuietly(QStringLiteral("ffmpeg"),
                            {"-v", "error", "-f", "lavfi", "-i",
                             QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3").arg(size).arg(rate).arg(kSeconds), "-c:v",
                             "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", video}))
                return 1;
            // The 25 fps lines keep the names they were first printed with.
            const QString name = rate == 25 ? size : QStringLiteral("%1 at %2 fps").arg(size).arg(rate);
            std::printf("playing %s, GStreamer's decode-only rate: %.1f frames per second\n", qPrintable(name),
                        decodeOnlyRate(video, rate * kSeconds));
            // How the player ran, in every line of its figures.
            const QString ran = name + QStringLiteral(" offscreen, without sound");
            std::fflush(stdout);
            for (int run = 0; run < runs; ++run) {
                const QList<QByteArray> fields = playOnce(video);
                if (fields.isEmpty()) {
                    std::fprintf(stderr, "playing %s failed\n", qPrintable(name));
                    return 1;
                }
                const int after = fields[2].toInt();
                const long long handed = fields[3].toLongLong();
                const double seconds = fields[4].toDouble();
                const int painted = fields[5].toInt();
                std::printf("playing %s, longest GUI stall: %.1f ms\n", qPrintable(ran), fields[0].toDouble());
                std::printf("playing %s, pictures given to the view in 3 s: %d\n", qPrintable(ran), fields[1].toInt());
                std::printf("playing %s, pictures given to the view / frames handed over by the player: %.3f\n",
                            qPrintable(ran), handed > 0 ? double(after) / double(handed) : 0.0);
                std::printf("playing %s, pictures given to the view per second / the video's frame rate: %.3f\n",
                            qPrintable(ran), seconds > 0 ? after / seconds / rate : 0.0);
                std::printf("playing %s, pictures painted into memory in 3 s: %d\n", qPrintable(ran), painted);
                // As for the pictures given, the first one played starts the clock and is left out.
                std::printf("playing %s, pictures painted into memory per second / the video's frame rate: %.3f\n",
                            qPrintable(ran), seconds > 0 ? std::max(0, painted - 1) / seconds / rate : 0.0);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}

// Each video plays in this program started again as "playing --child <video>".
const Register registration("playing", playingBench,
                            {QStringLiteral("[runs, default 1]"), [](const QStringList& arguments) {
                                 if (arguments.value(0) == QLatin1String("--child")) return arguments.size() == 2;
                                 return countsOnly(arguments, 1);
                             }});

} // namespace

} // namespace norvelin::bench
