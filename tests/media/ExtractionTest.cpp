/*
 * Tests how audio and subtitle streams are pulled out of media fixtures, and how PCM WAV files are
 * read back into float samples. Small local helpers build little-endian WAV bytes in memory and
 * measure loudness as root mean square, so filtering can be checked by comparing energy. The audio
 * tests go through VideoProcessService, whose intermediate WAV in the data folder must never
 * remain after a run, failed or not. The argument tests check the exact ffmpeg argument list that
 * MediaToolService builds, and the subtitle tests compare the service's bytes with a direct ffmpeg
 * run.
 */
#include "MediaFixtures.h"
#include "media/MediaToolService.h"
#include "media/VideoProcessService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <cmath>
#include <thread>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Stores v least significant byte first, as RIFF stores every integer field; e.g. 0x0102 becomes
// the bytes 02 01.
QByteArray le16(quint16 v) {
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v) {
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}

// Builds a whole 16-bit PCM WAV at 16000 Hz from interleaved frames, so with channels = 2 the list
// {100, -5, 200, -5} holds two frames. With extraChunk, a LIST chunk of odd declared size 5 plus
// one pad byte sits before the data chunk, so a reader must skip unknown chunks and keep word
// alignment.
QByteArray wav(const QList<qint16>& samples, int channels = 1, bool extraChunk = false) {
    QByteArray data;
    for (qint16 s : samples) data += le16(quint16(s));
    // The fmt body is 16 bytes: tag 1 (PCM), channels, rate, byte rate = 16000 × 2 × channels
    // (32000 for mono), block align = 2 × channels, and 16 bits per sample.
    QByteArray fmt = le16(1) + le16(quint16(channels)) + le32(16000) + le32(16000 * 2 * channels) +
                     le16(quint16(2 * channels)) + le16(16);
    QByteArray body = "WAVE" + QByteArray("fmt ") + le32(16) + fmt;
    if (extraChunk) body += QByteArray("LIST") + le32(5) + QByteArray("INFOx") + QByteArray(1, 0); // odd size, padded
    body += QByteArray("data") + le32(quint32(data.size())) + data;
    // The RIFF size counts everything after its own field, starting at "WAVE"; for mono with no
    // samples that is 4 + 8 + 16 + 8 = 36.
    return "RIFF" + le32(quint32(body.size())) + body;
}

// Returns the path so the call can be passed straight into loadSamples; a failed open is only a
// non-fatal test failure.
QString write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Root mean square, 0 for an empty vector to avoid dividing by zero; filtered and unfiltered runs
// are compared with it.
double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples) sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

} // namespace

// Checks positions: stream 3 is picked as "-map 0:3" at index 5, the voice-band filter adds
// exactly two entries, and the output is 16 kHz mono signed 16-bit little-endian PCM.
TEST(AudioExtraction, ArgumentsAndFileNames) {
    const QStringList plain = MediaToolService::extractAudioArguments("/v/talk.mov", 3, "/d/talk-3.wav", false);
    const QStringList filtered = MediaToolService::extractAudioArguments("/v/talk.mov", 3, "/d/talk-3.wav", true);
    EXPECT_EQ(plain.size(), 14);
    EXPECT_EQ(filtered.size(), 16);
    EXPECT_EQ(plain.mid(5, 2), (QStringList{"-map", "0:3"}));
    EXPECT_EQ(filtered.mid(5, 4), (QStringList{"-map", "0:3", "-af", "highpass=f=200,lowpass=f=3000"}));
    EXPECT_EQ(plain.mid(7), (QStringList{"-ar", "16000", "-ac", "1", "-c:a", "pcm_s16le", "/d/talk-3.wav"}));
    // Only the start of the stream, as a language detection needs.
    const QStringList head = MediaToolService::extractAudioArguments("/v/talk.mov", 3, "/d/talk-3.wav", false, 30);
    // A limit of 30 becomes "-t 30.0" right after the map and before the output options, which
    // makes the list two entries longer.
    EXPECT_EQ(head.mid(7), (QStringList{"-t", "30.0", "-ar", "16000", "-ac", "1", "-c:a", "pcm_s16le", "/d/talk-3.wav"}));
    // The expected names drop the folder, remove ".mov" wherever it stands as a dotted part while
    // other parts stay, keep a name with no extension whole, and append "-<stream>.wav".
    EXPECT_EQ(VideoProcessService::audioFileName("/v/talk.final.mov", 2), "talk.final-2.wav");
    EXPECT_EQ(VideoProcessService::audioFileName("/v/a.mov.b.mov", 2), "a.b-2.wav");
    EXPECT_EQ(VideoProcessService::audioFileName("/v/README", 0), "README-0.wav");
}

TEST(AudioExtraction, RealStreamBecomes16kMonoSamples) {
    const QString multi = mediaFixture("multi.mkv");
    auto samples = VideoProcessService::extractAudioSamples(multi, 2, false);
    ASSERT_TRUE(samples) << samples.error().description().toStdString();
    // Six seconds at 16000 samples a second is 96000 samples; the tolerance of 1600 allows a tenth
    // of a second either way.
    EXPECT_NEAR(double(samples->size()), 6.0 * 16000, 16000 * 0.1);
    // Samples are normalised, so any value outside [-1, 1] means they were scaled wrongly.
    for (float s : *samples) ASSERT_TRUE(s >= -1.0f && s <= 1.0f);
    EXPECT_GT(rms(*samples), 0.05);
    // A run for the start of the stream extracts that much only.
    auto head = VideoProcessService::extractAudioSamples(multi, 2, false, {}, 2.0);
    ASSERT_TRUE(head) << head.error().description().toStdString();
    EXPECT_NEAR(double(head->size()), 2.0 * 16000, 16000 * 0.05);
    // The WAV file is only a step: it is gone once the samples are read, also after a failed run.
    const QString wavPath = QDir(dataFolder()).filePath("multi-2.wav");
    EXPECT_FALSE(QFileInfo::exists(wavPath));
    EXPECT_TRUE(VideoProcessService::extractAudioSamples(multi, 2, false));
    // Stream 0 holds video, so this run fails, and the checks that follow show it leaves no file
    // named after its stream.
    EXPECT_FALSE(VideoProcessService::extractAudioSamples(multi, 0, false)); // a video stream
    EXPECT_FALSE(QFileInfo::exists(wavPath));
    EXPECT_FALSE(QFileInfo::exists(QDir(dataFolder()).filePath("multi-0.wav")));
}

TEST(AudioExtraction, AVideoWithALongNameIsExtractedUnderANameThatFits) {
    // 251 characters plus ".mkv" make 255 bytes, so appending "-2.wav" to the stem as it stands
    // would pass a 255-byte name limit.
    const QString stem = QString(251, QChar('v')); // 255 bytes with ".mkv"
    const QString video = copyTo(mediaFixture("multi.mkv"), QDir(scratchFolder("long-audio")).filePath(stem + ".mkv"));
    ASSERT_FALSE(video.isEmpty());
    const QString name = VideoProcessService::audioFileName(video, 2);
    EXPECT_LE(QFile::encodeName(name).size(), 255);
    EXPECT_TRUE(name.endsWith("-2.wav"));
    // chopped(6) strips "-2.wav"; what is left must be a prefix of the stem, so the name is
    // shortened by cutting the stem.
    EXPECT_TRUE(stem.startsWith(name.chopped(6)));
    auto samples = VideoProcessService::extractAudioSamples(video, 2, false);
    ASSERT_TRUE(samples) << samples.error().description().toStdString();
    EXPECT_FALSE(samples->empty());
}

// A video kept in the data folder under the name an extraction of another video would take (a bundle
// whose media is "talk-2.wav", then a detection on "talk.mkv") is neither overwritten nor removed, and
// the extraction leaves nothing behind.
TEST(AudioExtraction, AVideoKeptUnderTheWavFilesNameStaysWhole) {
    const QString video = copyTo(mediaFixture("multi.mkv"), QDir(scratchFolder("kept-wav")).filePath("talk.mkv"));
    ASSERT_FALSE(video.isEmpty());
    // The kept file sits exactly where a WAV named by audioFileName would go, and holds known text
    // so any overwrite shows.
    const QString kept = QDir(dataFolder()).filePath(VideoProcessService::audioFileName(video, 2));
    ASSERT_EQ(QFileInfo(kept).fileName(), "talk-2.wav");
    ASSERT_TRUE(writeFile(kept, "the session's own video"));
    auto samples = VideoProcessService::extractAudioSamples(video, 2, false);
    ASSERT_TRUE(samples) << samples.error().description().toStdString();
    EXPECT_FALSE(samples->empty());
    EXPECT_EQ(readAll(kept), "the session's own video");
    // No entry matching "norvelin-audio-*", hidden ones included, may remain in the data folder
    // after the run.
    EXPECT_TRUE(QDir(dataFolder()).entryList({"norvelin-audio-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    QFile::remove(kept);
}

TEST(AudioExtraction, VoiceBandFilterRemovesLowHum) {
    const QString tone = mediaFixture("tone100.mkv");
    auto plain = VideoProcessService::extractAudioSamples(tone, 0, false);
    auto filtered = VideoProcessService::extractAudioSamples(tone, 0, true);
    ASSERT_TRUE(plain && filtered);
    // The filter passes 200 to 3000 Hz, so low hum must lose at least half its RMS.
    EXPECT_LT(rms(*filtered), rms(*plain) * 0.5);
}

TEST(AudioExtraction, ConcurrentRunsOfOneStreamKeepTheirOwnSamples) {
    // A language detection (unfiltered) and a transcription (filtered) of the same stream at once:
    // each must read the audio it asked for, never the other's file.
    const QString tone = mediaFixture("tone100.mkv");
    // Several rounds make an overlap of the two runs more likely; equal sizes plus the RMS gap
    // show that each thread read its own audio.
    for (int round = 0; round < 3; ++round) {
        std::vector<float> plain, filtered;
        std::thread a([&] { plain = VideoProcessService::extractAudioSamples(tone, 0, false).value_or(std::vector<float>{}); });
        std::thread b([&] { filtered = VideoProcessService::extractAudioSamples(tone, 0, true).value_or(std::vector<float>{}); });
        a.join();
        b.join();
        ASSERT_FALSE(plain.empty());
        ASSERT_EQ(plain.size(), filtered.size());
        EXPECT_LT(rms(filtered), rms(plain) * 0.5);
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(dataFolder()).filePath("tone100-0.wav")));
}

TEST(AudioExtraction, FailureExplainsItself) {
    // Both a video stream and an index past the last stream must fail with a ToolError of domain
    // "FFmpeg", a non-zero code and a non-blank description.
    for (int stream : {0, 9}) { // a video stream, a missing stream
        auto samples = VideoProcessService::extractAudioSamples(mediaFixture("multi.mkv"), stream, false);
        ASSERT_FALSE(samples);
        const ToolError* error = samples.error().as<ToolError>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, "FFmpeg");
        EXPECT_NE(error->code, 0);
        EXPECT_FALSE(error->description.trimmed().isEmpty());
    }
}

TEST(WavReading, SamplesChunksAndDamage) {
    const QString dir = scratchFolder("wav");
    // Samples scale by 1/32768 even after the padded LIST chunk: 16384 becomes 0.5, -32768 exactly
    // -1.0, and 32767 stays just under 1.
    auto samples = VideoProcessService::loadSamples(write(dir + "/a.wav", wav({0, 16384, -32768, 32767}, 1, true)));
    ASSERT_TRUE(samples);
    EXPECT_EQ(*samples, (std::vector<float>{0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f}));
    auto stereo = VideoProcessService::loadSamples(write(dir + "/s.wav", wav({100, -5, 200, -5}, 2)));
    ASSERT_TRUE(stereo);
    // Only channel 0 of each frame is kept: frames (100, -5) and (200, -5) give 100/32768 and
    // 200/32768.
    EXPECT_EQ(*stereo, (std::vector<float>{100 / 32768.0f, 200 / 32768.0f})); // channel 0
    auto empty = VideoProcessService::loadSamples(write(dir + "/e.wav", wav({})));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Cut to 20 bytes, the file ends right after the fmt chunk's size field, before its body, and
    // reading must fail rather than return empty samples.
    EXPECT_FALSE(VideoProcessService::loadSamples(write(dir + "/t.wav", wav({1, 2}).left(20))));
    EXPECT_FALSE(VideoProcessService::loadSamples(write(dir + "/x.wav", "not a wave file at all")));
    EXPECT_FALSE(VideoProcessService::loadSamples(dir + "/missing.wav"));
}

TEST(SubtitleExtraction, StreamsComeOutAsTextBytes) {
    const QString multi = mediaFixture("multi.mkv");
    auto srt = MediaToolService::extractSubtitleStream(multi, 3, "srt");
    ASSERT_TRUE(srt) << srt.error().description().toStdString();
    // Exactly what ffmpeg itself writes.
    QProcess direct;
    // "-f srt" with "pipe:1" makes ffmpeg write the subtitle to standard output, the reference the
    // service's bytes must match exactly.
    direct.start("ffmpeg", {"-v", "error", "-i", multi, "-map", "0:3", "-f", "srt", "pipe:1"});
    ASSERT_TRUE(direct.waitForFinished(kPatientMs));
    EXPECT_EQ(*srt, direct.readAllStandardOutput());
    EXPECT_TRUE(srt->startsWith("1\n00:00:00,"));
    EXPECT_TRUE(srt->contains("Ol\xc3\xa1 mundo"));
    auto ass = MediaToolService::extractSubtitleStream(multi, 4, "ass");
    ASSERT_TRUE(ass);
    EXPECT_TRUE(ass->startsWith("[Script Info]"));
    EXPECT_TRUE(ass->contains("Hello there"));
    auto movText = MediaToolService::extractSubtitleStream(mediaFixture("short.mp4"), 2, "srt");
    ASSERT_TRUE(movText);
    EXPECT_TRUE(movText->contains("Segunda linha"));
    // An unknown format fails with a ToolError whose domain is lowercase "ffmpeg", unlike the
    // "FFmpeg" of audio failures, and whose description names the format.
    auto unknown = MediaToolService::extractSubtitleStream(multi, 3, "unknown");
    ASSERT_FALSE(unknown);
    ASSERT_NE(unknown.error().as<ToolError>(), nullptr);
    EXPECT_EQ(unknown.error().as<ToolError>()->domain, "ffmpeg");
    EXPECT_TRUE(unknown.error().description().contains("unknown"));
}
