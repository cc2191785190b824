// transcribe: wall time of the transcription pipeline (audio extraction + recognition + document) on a
// five-minute video, against what a user would run by hand for the same result: ffmpeg extracting
// 16 kHz mono WAV from the video, then whisper.cpp's own command-line tool on it with the same model
// and thread count (medians of alternating runs). Always measured with a generated tiny model (our
// overhead); also with the real model when one is installed (the whole job).
#include "BenchRegistry.h"

#include "transcription/AudioService.h"
#include "transcription/WhisperModelFile.h"
#include "transcription/WhisperService.h"

#ifdef NORVELIN_TINY_WHISPER_MODEL
#include "TinyWhisperModel.h"
#endif

#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace norvelin::bench {

namespace {

bool ffmpeg(const QStringList& arguments) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-nostdin", "-loglevel", "error", "-y"} + arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The audio stream of the bench video.
constexpr int kAudioStream = 1;

// Seconds for one pipeline run, or a negative value when it failed.
double pipelineSeconds(const QString& model, const QString& videoPath, const QString& language) {
    const WhisperService whisper(model);
    AudioState state;
    AudioService service(whisper, state);
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(videoPath);
    QEventLoop loop;
    bool ok = false;
    QElapsedTimer timer;
    timer.start();
    auto job = service.transcribe(video, kAudioStream, false, language);
    QObject::connect(job.get(), &TranscriptionJob::finished, &loop, [&] { ok = true; loop.quit(); });
    QObject::connect(job.get(), &TranscriptionJob::failed, &loop, [&](const TranscriptionError& error) {
        std::fprintf(stderr, "transcribe: pipeline failed: %s\n", qPrintable(error.description()));
        loop.quit();
    });
    loop.exec();
    return ok ? double(timer.nsecsElapsed()) / 1e9 : -1;
}

// The same by hand: ffmpeg's extraction, then whisper.cpp's CLI on the WAV file.
double cliSeconds(const QString& model, const QString& videoPath, const QString& language, int threads) {
#ifdef NORVELIN_WHISPER_CLI
    const QString audio = QFileInfo(videoPath).dir().filePath(QStringLiteral("by-hand.wav"));
    QElapsedTimer timer;
    timer.start();
    if (!ffmpeg({"-i", videoPath, "-map", "0:" + QString::number(kAudioStream), "-ar", "16000", "-ac", "1", "-c:a",
                 "pcm_s16le", audio}))
        return -1;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // Greedy decoding with the library's defaults, as the pipeline runs it.
    p.start(QStringLiteral(NORVELIN_WHISPER_CLI), {"-m", model, "-f", audio, "-t", QString::number(threads), "-l",
                                                   language, "-bs", "1", "-fa", "-np"});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QFile::remove(audio);
    return seconds;
#else
    Q_UNUSED(model);
    Q_UNUSED(videoPath);
    Q_UNUSED(language);
    Q_UNUSED(threads);
    return -1;
#endif
}

void report(const char* label, double pipeline, double cli) {
    std::printf("transcribe.%s.pipeline: %.3f s\n", label, pipeline);
    if (cli > 0) {
        std::printf("transcribe.%s.cli: %.3f s\n", label, cli);
        std::printf("transcribe.%s.ratio: %.3f x\n", label, pipeline / cli);
    } else {
        std::printf("transcribe.%s.cli: unavailable\n", label);
    }
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    if (values.front() < 0) return -1; // a failed run
    return values[values.size() / 2];
}

// Runs both sides `runs` times, alternating which goes first, and keeps the medians: the machine's
// load moves single figures by tens of percent.
void measure(const char* label, const QString& model, const QString& video, int threads, int runs) {
    std::vector<double> pipeline, cli;
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            pipeline.push_back(pipelineSeconds(model, video, "en"));
            cli.push_back(cliSeconds(model, video, "en", threads));
        } else {
            cli.push_back(cliSeconds(model, video, "en", threads));
            pipeline.push_back(pipelineSeconds(model, video, "en"));
        }
    }
    report(label, median(pipeline), median(cli));
}

int run(const QStringList& arguments) {
    double minutes = 5;
    int runs = 3;
    if (const qsizetype i = arguments.indexOf("--minutes"); i >= 0 && i + 1 < arguments.size())
        minutes = arguments.at(i + 1).toDouble();
    if (const qsizetype i = arguments.indexOf("--runs"); i >= 0 && i + 1 < arguments.size())
        runs = std::max(1, arguments.at(i + 1).toInt());
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    // A video as users bring them: a picture stream and compressed stereo speech at 48 kHz.
    const QString video = dir.filePath("speech.mkv");
    const QString seconds = QString::number(minutes * 60);
    if (!ffmpeg({"-f", "lavfi", "-i",
                 "flite=text='Hello world. This is a test of the subtitle editor.':voice=slt,apad=pad_dur=1",
                 dir.filePath("phrase.wav")}) ||
        !ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-stream_loop", "-1", "-i",
                 dir.filePath("phrase.wav"), "-t", seconds, "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset",
                 "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "48000", "-ac", "2", video})) {
        std::fprintf(stderr, "transcribe: could not make the video with ffmpeg\n");
        return 1;
    }
    const int threads = std::min(4, int(std::thread::hardware_concurrency()));
    std::printf("transcribe.audio: %.1f s\n", minutes * 60);
    std::printf("transcribe.threads: %d\n", threads);
    std::printf("transcribe.runs: %d\n", runs);

#ifdef NORVELIN_TINY_WHISPER_MODEL
    const QString tiny = dir.filePath("tiny.bin");
    if (!testmodel::writeTinyWhisperModel(tiny.toStdString(), {})) return 1;
    measure("generated", tiny, video, threads, runs);
#else
    std::printf("transcribe.generated: unavailable (build with tests for the model generator)\n");
#endif

    const QString real = WhisperService::defaultModelPath();
    if (QFileInfo(real).isFile() && inspectWhisperModelFile(real)) {
        measure("real", real, video, threads, runs);
    } else {
        std::printf("transcribe.real: no model at %s\n", qPrintable(real));
    }
    return 0;
}

bool acceptsTranscribeArguments(const QStringList& arguments) {
    if (arguments.size() % 2) return false;
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        bool ok = false;
        if (arguments[i] == QLatin1String("--minutes")) {
            if (arguments[i + 1].toDouble(&ok) <= 0 || !ok) return false;
        } else if (arguments[i] != QLatin1String("--runs") || !isCount(arguments[i + 1])) {
            return false;
        }
    }
    return true;
}

const Register registration("transcribe", run,
                            {QStringLiteral("[--minutes <minutes, default 5>] [--runs <runs, default 3>]"),
                             acceptsTranscribeArguments});

} // namespace

} // namespace norvelin::bench
