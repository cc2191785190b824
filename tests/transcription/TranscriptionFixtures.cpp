/*
 * Builds on-disk inputs for the transcription tests inside the sandbox's transcription-fixtures
 * folder. These are generated tiny models cached by name, raw files for broken-model cases,
 * deterministic 16 kHz noise, and a speech video made once with ffmpeg.
 */
#include "TranscriptionFixtures.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>

#include <cmath>

namespace norvelin::test {

namespace {
// Creates the folder on every call, so no helper depends on another having run first.
QString folder() {
    const QString dir = sandboxRoot() + QStringLiteral("/transcription-fixtures");
    QDir().mkpath(dir);
    return dir;
}
} // namespace

QString tinyModel(const QString& name, const testmodel::TinyModelSpec& spec) {
    // Keyed by name only: a later call with the same name gets the first path back and its spec is
    // ignored. A failed write is still cached and returned.
    static QHash<QString, QString> made;
    if (made.contains(name)) return made.value(name);
    const QString path = folder() + "/" + name + ".bin";
    const auto written = testmodel::writeTinyWhisperModel(path.toStdString(), spec);
    EXPECT_TRUE(written.has_value()) << (written ? std::string() : written.error());
    made.insert(name, path);
    return path;
}

QString defaultTinyModel() { return tinyModel(QStringLiteral("default"), {}); }

QString brokenModel(const QString& name, const QByteArray& bytes) {
    const QString path = folder() + "/" + name + ".bin";
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

QByteArray modelBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// A fixed-seed linear congruential generator, so every call yields the same samples. The top 24
// bits are scaled to [0, 1) and shifted by 0.5, which lands in [-0.5, 0.5); the length is seconds
// times 16000, truncated.
std::vector<float> noiseSamples(double seconds) {
    std::vector<float> samples(size_t(seconds * 16000));
    quint32 state = 12345;
    for (float& s : samples) {
        state = state * 1664525u + 1013904223u;
        s = float(state >> 8) / float(1 << 24) - 0.5f;
    }
    return samples;
}

const SpeechVideo& speechVideo() {
    // Generated on the first call only; later calls return the same file and duration. The -t 3
    // output limit matches audioSeconds.
    static SpeechVideo video = [] {
        SpeechVideo v;
        v.path = folder() + QStringLiteral("/speech.mkv");
        // The speech is padded with silence to a known length, so the test knows the audio's duration.
        v.audioSeconds = 3.0;
        QString error;
        const bool ok = runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                                   "-f", "lavfi", "-i",
                                   "flite=text='Hello world. This is a test.':voice=slt,apad=whole_dur=3",
                                   "-map", "0:v", "-map", "1:a", "-t", "3",
                                   "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                   "-c:a", "pcm_s16le", v.path},
                                  &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return v;
    }();
    return video;
}

} // namespace norvelin::test
