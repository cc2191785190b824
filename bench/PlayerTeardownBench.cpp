// "player-teardown": players made and destroyed in a row, as the app does when a video is closed or the
// app quits: make a player, set the source, pause or play, wait for the first picture, destroy; half of
// them while playing, some a little later than the first picture, and a quarter on clips of two pictures
// as the colour checks make them (sizes, ranges, 10-bit and 4:4:4 pictures, MKV, MP4 and MOV), which
// the decoder has drained by the time the first one shows. The players run in child processes
// (this program again, "player-teardown --child"), several at once, so that a process that ends early
// is counted and the run goes on from the next player. Only a process ended by a signal of its own counts
// as a crash; one ended for saying nothing for too long, or exiting early without a signal, is counted
// apart.
#include "BenchRegistry.h"
#include "playback/MediaPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>

namespace norvelin::bench {

namespace {

constexpr int kPlayersPerChild = 250;
constexpr int kPictureTimeoutMs = 30000;
constexpr int kSilentChildMs = 120000; // a child that reports nothing for this long is stuck

// How player number `index` lives before it goes.
enum class Life { PausedAtFirstPicture, PlayingAtFirstPicture, PlayingAfterFirstPicture, PausedOnAClipOfTwoPictures };

Life lifeOf(int index) { return Life(index % 4); }

// Whether a picture came before the timeout.
bool runOnePlayer(const QUrl& video, const QUrl& clip, Life life) {
    auto player = std::make_unique<MediaPlayer>();
    if (!player->isAvailable()) return false;
    QEventLoop loop;
    QObject::connect(player.get(), &MediaPlayer::frameChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(kPictureTimeoutMs, &loop, &QEventLoop::quit);
    const bool paused = life == Life::PausedAtFirstPicture || life == Life::PausedOnAClipOfTwoPictures;
    player->setSource(life == Life::PausedOnAClipOfTwoPictures ? clip : video);
    if (paused) player->pause();
    else player->play();
    loop.exec();
    const bool shown = !player->lastFrame().isNull();
    if (shown && life == Life::PlayingAfterFirstPicture) {
        // Up to a few pictures later, so the teardown meets the decoder at every point of its work.
        QEventLoop later;
        QTimer::singleShot(int(QRandomGenerator::global()->bounded(200)), &later, &QEventLoop::quit);
        later.exec();
    }
    player.reset();
    return shown;
}

// Prints "done <index>" or "nopicture <index>" after each player is destroyed.
int child(const QString& video, const QString& clipFolder, int first, int count) {
    const QUrl videoUrl = QUrl::fromLocalFile(video);
    QList<QUrl> clips;
    for (const QFileInfo& clip : QDir(clipFolder).entryInfoList(QDir::Files, QDir::Name))
        clips << QUrl::fromLocalFile(clip.absoluteFilePath());
    if (clips.isEmpty()) return 1;
    for (int index = first; index < first + count; ++index) {
        const bool shown = runOnePlayer(videoUrl, clips[(index / 4) % clips.size()], lifeOf(index));
        std::printf("%s %d\n", shown ? "done" : "nopicture", index);
        std::fflush(stdout);
    }
    return 0;
}

double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

// The children: each runs a range of players; one that ends early is started again after the player it
// ended on.
class Runner {
public:
    Runner(QString video, QString clip, int players, int parallel)
        : m_video(std::move(video)), m_clip(std::move(clip)), m_parallel(parallel), m_players(players) {
        for (int first = 0; first < players; first += kPlayersPerChild)
            m_ranges.push_back({first, std::min(kPlayersPerChild, players - first)});
    }

    void run() {
        for (int i = 0; i < m_parallel; ++i) startNext();
        if (m_running > 0) m_loop.exec();
    }

    int destroyed = 0, withoutPicture = 0;
    // How the processes that ended before their last player ended.
    int crashes = 0;   // by a signal, not ours
    int stuck = 0;     // killed here after no word for kSilentChildMs
    int failed = 0;    // an exit code other than 0
    int quitEarly = 0; // exit code 0
    int endedEarly() const { return crashes + stuck + failed + quitEarly; }

private:
    struct Range {
        int first;
        int count;
    };
    struct Child {
        QProcess process;
        QTimer watchdog;
        Range range{};
        int last = -1; // the last player it reported
        bool killedSilent = false;
        QByteArray output, errors;
    };

    void startNext() {
        if (m_ranges.empty()) {
            if (m_running == 0) m_loop.quit();
            return;
        }
        const Range range = m_ranges.front();
        m_ranges.pop_front();
        auto* child = new Child;
        child->range = range;
        child->last = range.first - 1;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!environment.contains(QStringLiteral("PULSE_SERVER")))
            environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("none"));
        child->process.setProcessEnvironment(environment);
        child->process.setStandardInputFile(QProcess::nullDevice());
        // A crash is counted, not kept: no core files.
        child->process.setChildProcessModifier([] {
            const rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
        });
        child->watchdog.setSingleShot(true);
        child->watchdog.setInterval(kSilentChildMs);
        QObject::connect(&child->watchdog, &QTimer::timeout, &child->process, [child] {
            child->killedSilent = true;
            child->process.kill();
        });
        QObject::connect(&child->process, &QProcess::readyReadStandardOutput, &child->process, [this, child] { read(*child); });
        QObject::connect(&child->process, &QProcess::readyReadStandardError, &child->process, [child] {
            child->errors = (child->errors + child->process.readAllStandardError()).right(4000);
        });
        QObject::connect(&child->process, &QProcess::finished, &child->process,
                         [this, child](int, QProcess::ExitStatus status) { finished(child, status); });
        ++m_running;
        child->watchdog.start();
        child->process.start(QCoreApplication::applicationFilePath(),
                             {"player-teardown", "--child", m_video, m_clip, QString::number(range.first),
                              QString::number(range.count)});
    }

    void read(Child& child) {
        child.watchdog.start();
        child.output += child.process.readAllStandardOutput();
        for (qsizetype end = child.output.indexOf('\n'); end >= 0; end = child.output.indexOf('\n')) {
            const QList<QByteArray> fields = child.output.left(end).split(' ');
            child.output.remove(0, end + 1);
            if (fields.size() != 2) continue;
            child.last = fields[1].toInt();
            ++destroyed;
            if (fields[0] == "nopicture") ++withoutPicture;
            if (destroyed % 200 == 0) {
                std::fprintf(stderr,
                             "player-teardown: %d of %d players, %d crashes, %d timed out, %d other early ends, %.0f s, "
                             "load %.1f\n",
                             destroyed, m_players, crashes, stuck, failed + quitEarly, m_clock.elapsed() / 1000.0,
                             loadAverage());
                std::fflush(stderr);
            }
        }
    }

    void finished(Child* child, QProcess::ExitStatus status) {
        read(*child);
        const int end = child->range.first + child->range.count;
        const int code = child->process.exitCode();
        if (status == QProcess::CrashExit || code != 0 || child->last + 1 < end) {
            // Counted by how the process ended, and the range goes on after the player it ended on.
            QByteArray how;
            if (child->killedSilent) {
                ++stuck;
                how = "timed out: its process said nothing for " + QByteArray::number(kSilentChildMs / 1000) +
                      " s and was killed";
            } else if (status == QProcess::CrashExit) {
                ++crashes;
                how = "crashed: its process was ended by a signal";
            } else if (code != 0) {
                ++failed;
                how = "not finished: its process exited with " + QByteArray::number(code);
            } else {
                ++quitEarly;
                how = "not finished: its process exited with 0 before it";
            }
            std::fprintf(stderr, "player-teardown: player %d %s; its last output:\n%s\n", child->last + 1, how.constData(),
                         child->errors.right(1500).constData());
            std::fflush(stderr);
            const int next = child->last + 2;
            if (next < end) m_ranges.push_front({next, end - next});
        }
        --m_running;
        child->process.disconnect();
        child->watchdog.stop();
        QTimer::singleShot(0, [child] { delete child; });
        startNext();
    }

    QString m_video;
    QString m_clip;
    int m_parallel;
    int m_players;
    std::deque<Range> m_ranges;
    int m_running = 0;
    QEventLoop m_loop;
    QElapsedTimer m_clock = [] {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }();
};

// player-teardown [players, default 20000] [children at once, default 4]
int playerTeardownBench(const QStringList& arguments) {
    if (arguments.value(0) == QLatin1String("--child"))
        return child(arguments.value(1), arguments.value(2), arguments.value(3).toInt(), arguments.value(4).toInt());
    const int players = std::max(1, arguments.value(0, QStringLiteral("20000")).toInt());
    const int parallel = std::max(1, arguments.value(1, QStringLiteral("4")).toInt());
    QTemporaryDir folder;
    // H.264 with B-frames at 720p, long enough that every played player is still decoding when it goes.
    const QString video = folder.filePath(QStringLiteral("teardown.mkv"));
    if (!runQuietly(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=20",
                                               "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", video}))
        return 1;
    // Two pictures at 10 fps, as the colour checks' clips are.
    const QString clips = folder.filePath(QStringLiteral("clips"));
    const struct {
        const char* name;
        const char* size;
        const char* encode;
    } kinds[] = {
        {"480.mkv", "640x480", "-pix_fmt yuv420p"},
        {"full-720.mp4", "1280x720", "-vf scale=out_range=pc -pix_fmt yuv420p -color_range pc -colorspace bt709"},
        {"full-1080.mov", "1920x1080", "-vf scale=out_range=pc -pix_fmt yuv420p -color_range pc -colorspace bt709"},
        {"10bit-720.mkv", "1280x720", "-pix_fmt yuv420p10le"},
        {"444-480.mkv", "640x480", "-pix_fmt yuv444p"},
    };
    if (!QDir().mkpath(clips)) return 1;
    for (const auto& kind : kinds)
        if (!runQuietly(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-f", "lavfi", "-i",
                                                              QStringLiteral("testsrc2=size=%1:rate=10:duration=0.2").arg(kind.size)} +
                                                      QString::fromLatin1(kind.encode).split(' ') +
                                                      QStringList{"-c:v", "libx264", "-preset", "ultrafast",
                                                                  QDir(clips).filePath(QString::fromLatin1(kind.name))}))
            return 1;
    const double loadBefore = loadAverage();
    QElapsedTimer clock;
    clock.start();
    Runner runner(video, clips, players, parallel);
    runner.run();
    const double seconds = clock.elapsed() / 1000.0;
    // A process that ends early ends on one player, which is skipped.
    std::printf("player teardown, players made and destroyed: %d\n", runner.destroyed + runner.endedEarly());
    std::printf("player teardown, crashes (processes ended by a signal): %d\n", runner.crashes);
    std::printf("player teardown, timed out, processes killed after no word for %d s: %d\n", kSilentChildMs / 1000,
                runner.stuck);
    std::printf("player teardown, processes that exited with a code other than 0: %d\n", runner.failed);
    std::printf("player teardown, processes that exited with 0 before their last player: %d\n", runner.quitEarly);
    std::printf("player teardown, players that showed no picture in %d s: %d\n", kPictureTimeoutMs / 1000,
                runner.withoutPicture);
    std::printf("player teardown, processes at once: %d\n", parallel);
    std::printf("player teardown, wall time: %.0f s\n", seconds);
    std::printf("player teardown, load average at the start / at the end: %.1f / %.1f\n", loadBefore, loadAverage());
    return runner.endedEarly() == 0 ? 0 : 1;
}

const Register registration("player-teardown", playerTeardownBench,
                            {QStringLiteral("[players, default 20000] [processes at once, default 4]"),
                             [](const QStringList& arguments) {
                                 if (arguments.value(0) == QLatin1String("--child"))
                                     return arguments.size() == 5 && isCount(arguments[3]) && isCount(arguments[4]);
                                 return countsOnly(arguments, 2);
                             }});

} // namespace

} // namespace norvelin::bench
