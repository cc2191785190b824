// Stream ends benchmark: the read of a long file's last packets that finds where its streams end when its
// container does not say (Matroska written to a pipe: no DURATION tags, and no cues to seek by), beside the
// probe the preview runs anyway. The file: 1080p H.264 at 1 Mbit/s with AAC, and subtitles running on ten
// minutes past them. Each read is timed with the file in the page cache, and with its pages dropped first
// (as a file just copied from elsewhere, or not opened for a while).
#include "BenchRegistry.h"

#include "media/MediaToolService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace norvelin::bench {

namespace {

// Drops the file's clean pages from the page cache, as far as the kernel lets a user.
void dropFromCache(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// A long file: one minute of pictures and sound encoded once and repeated as they are, with subtitles
// to ten minutes past them; and the same copied through ffmpeg's standard output.
bool makeFiles(const QString& folder, int minutes, const QString& tagged, const QString& piped) {
    const QString clip = QDir(folder).filePath(QStringLiteral("clip.mkv"));
    const QString srt = QDir(folder).filePath(QStringLiteral("tail.srt"));
    QFile cues(srt);
    if (!cues.open(QIODevice::WriteOnly)) return false;
    const auto clock = [](int seconds) {
        return QStringLiteral("%1:%2:%3,000")
            .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    };
    const int end = (minutes + 10) * 60;
    cues.write(QStringLiteral("1\n00:00:05,000 --> 00:00:07,000\nFirst\n\n2\n%1 --> %2\nLast\n")
                   .arg(clock(end - 10), clock(end))
                   .toUtf8());
    cues.close();
    if (!runQuietly(QStringLiteral("ffmpeg"),
                    {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=60", "-f", "lavfi",
                     "-i", "sine=frequency=440:duration=60", "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "1M", "-g",
                     "250", "-pix_fmt", "yuv420p", "-c:a", "aac", clip}))
        return false;
    if (!runQuietly(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-stream_loop", QString::number(minutes - 1), "-i", clip,
                                               "-i", srt, "-map", "0", "-map", "1", "-c", "copy", "-c:s", "srt", tagged}))
        return false;
    QProcess remux;
    remux.setStandardInputFile(QProcess::nullDevice());
    remux.setStandardOutputFile(piped);
    remux.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", tagged, "-map", "0", "-c", "copy", "-f", "matroska", "pipe:1"});
    return remux.waitForFinished(-1) && remux.exitStatus() == QProcess::NormalExit && remux.exitCode() == 0;
}

// The fastest of `rounds` runs, each after `before`.
double best(int rounds, const std::function<void()>& before, const std::function<bool()>& run) {
    double fastest = 1e9;
    for (int i = 0; i < rounds; ++i) {
        before();
        QElapsedTimer timer;
        timer.start();
        if (!run()) return -1;
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e9);
    }
    return fastest;
}

// stream-ends [minutes, default 60] [rounds, default 3]
int streamEndsBench(const QStringList& arguments) {
    const int minutes = std::max(2, arguments.value(0, QStringLiteral("60")).toInt());
    const int rounds = std::max(1, arguments.value(1, QStringLiteral("3")).toInt());
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("norvelin-bench-XXXXXX")));
    if (!dir.isValid()) return 1;
    const QString tagged = dir.filePath(QStringLiteral("tagged.mkv")), piped = dir.filePath(QStringLiteral("piped.mkv"));
    if (!makeFiles(dir.path(), minutes, tagged, piped)) return 1;
    auto taggedProbe = MediaToolService::probe(tagged);
    auto pipedProbe = MediaToolService::probe(piped);
    if (!taggedProbe || !pipedProbe) {
        std::fprintf(stderr, "probe failed\n");
        return 1;
    }
    // The tagged file read as if its tags were not there: the same read, where cues lead the seek.
    FFProbeResult untold = *taggedProbe;
    for (FFProbeStream& s : untold.streams) s.endSeconds.reset();

    const auto warm = [] {};
    const auto coldPiped = [&] { dropFromCache(piped); };
    const auto coldTagged = [&] { dropFromCache(tagged); };
    const auto probe = [&] { return bool(MediaToolService::probe(piped)); };
    const auto found = [](const QString& path, const FFProbeResult& p) {
        return [path, p] { return MediaToolService::withStreamEnds(path, p).soundAndPictureEnd().has_value(); };
    };
    const double probeWarm = best(rounds, warm, probe), probeCold = best(rounds, coldPiped, probe);
    const double pipedWarm = best(rounds, warm, found(piped, *pipedProbe));
    const double pipedCold = best(rounds, coldPiped, found(piped, *pipedProbe));
    const double cuedWarm = best(rounds, warm, found(tagged, untold));
    const double cuedCold = best(rounds, coldTagged, found(tagged, untold));
    const double taggedRead = best(rounds, warm, found(tagged, *taggedProbe));
    if (std::min({probeWarm, probeCold, pipedWarm, pipedCold, cuedWarm, cuedCold, taggedRead}) < 0) {
        std::fprintf(stderr, "a read found no end\n");
        return 1;
    }
    std::printf("stream_ends_file: %d min, %lld MiB\n", minutes, QFileInfo(piped).size() >> 20);
    std::printf("stream_ends_probe: %.3f s\n", probeWarm);
    std::printf("stream_ends_probe_uncached: %.3f s\n", probeCold);
    std::printf("stream_ends_read_piped: %.3f s\n", pipedWarm);
    std::printf("stream_ends_read_piped_uncached: %.3f s\n", pipedCold);
    std::printf("stream_ends_read_with_cues: %.3f s\n", cuedWarm);
    std::printf("stream_ends_read_with_cues_uncached: %.3f s\n", cuedCold);
    std::printf("stream_ends_tagged (no read): %.6f s\n", taggedRead);
    return 0;
}

const Register registration("stream-ends", streamEndsBench,
                            {QStringLiteral("[minutes, default 60] [rounds, default 3]"),
                             [](const QStringList& arguments) { return countsOnly(arguments, 2); }});

} // namespace

} // namespace norvelin::bench
