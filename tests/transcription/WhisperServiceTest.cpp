/*
 * Checks WhisperService and its helpers at several layers: segment post-processing of raw library
 * output, sample padding, model-file validation against corrupted copies, model path resolution,
 * and full recognition with generated tiny models. The generated models replay scripted text and
 * timings, so exact segments, times, language answers and no-speech filtering can be asserted on
 * noise input. Every corrupted model must report modelNotFound through every service entry point.
 * Long runs are checked for window-by-window timing, and cancelled runs for a cancelled result.
 */
#include "TranscriptionFixtures.h"

#include "support/TestEnvironment.h"
#include "transcription/WhisperModelFile.h"
#include "transcription/WhisperService.h"

#include <gtest/gtest.h>

#include <QFile>

#include <thread>

using namespace norvelin;
using norvelin::test::defaultTinyModel;
using norvelin::test::noiseSamples;
using norvelin::test::tinyModel;

namespace {

// Every segment must start at or after 0, not end before it starts, and end within the audio; the
// 1e-9 margin absorbs floating-point rounding.
void expectSaneTimes(const QList<SubtitleSegment>& segments, double audioSeconds) {
    for (const SubtitleSegment& s : segments) {
        EXPECT_GE(s.start, 0.0) << s.text.toStdString();
        EXPECT_GE(s.end, s.start) << s.text.toStdString();
        EXPECT_LE(s.end, audioSeconds + 1e-9) << s.text.toStdString();
    }
}

} // namespace

// ---- segment post-processing ----

struct SegmentCase {
    const char* name;
    RawWhisperSegment raw;
    bool filter;
    double audioSeconds;
    bool kept;
    // Read only for kept cases; dropped cases leave them at their defaults.
    double start = 0, end = 0;
    QString text = {};
};

TEST(WhisperSegments, FilteringTrimmingAndClamping) {
    // Raw times are in hundredths of a second, so {1234, 1500} becomes 12.34 to 15.0 s. In the
    // clamping rows, -100728 clamps to 0 and 3000 (30 s) clamps to the 11 s audio. 150 to 300
    // against 2 s of audio gives 1.5 to 2, and 250 to 300 starts past the audio and collapses to 2
    // to 2. 500 to 400 keeps start 5 and raises end to 5.
    const SegmentCase cases[] = {
        {"blank text dropped when not filtering", {0, 100, "  \n ", 0.0f}, false, 10, false},
        {"blank text dropped when filtering", {0, 100, " \t\n", 0.0f}, true, 10, false},
        {"probability equal to threshold kept", {0, 100, " hi", 0.6f}, true, 10, true, 0, 1, "hi"},
        {"probability above threshold dropped", {0, 100, " hi", 0.61f}, true, 10, false},
        {"probability ignored without filter", {0, 100, " hi", 0.99f}, false, 10, true, 0, 1, "hi"},
        {"hundredths become seconds", {1234, 1500, " Olá mundo \n", 0.0f}, false, 20, true, 12.34, 15.0, "Olá mundo"},
        {"invalid UTF-8 replaced", {0, 50, QByteArray("a\xff" "b"), 0.0f}, false, 10, true, 0, 0.5, QString("a\uFFFDb")},
        {"negative start clamped to zero", {-100728, 3000, " x", 0.0f}, false, 11, true, 0, 11, "x"},
        {"end past the audio clamped", {150, 300, " x", 0.0f}, false, 2, true, 1.5, 2, "x"},
        {"segment entirely past the audio", {250, 300, " x", 0.0f}, false, 2, true, 2, 2, "x"},
        {"end before start raised to start", {500, 400, " x", 0.0f}, false, 10, true, 5, 5, "x"},
    };
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses threshold 0.6. The filter flag decides whether the probability is
        // consulted at all, while blank text is dropped either way.
        const auto out = makeSubtitleSegments({c.raw}, c.filter, 0.6f, c.audioSeconds);
        ASSERT_EQ(out.size(), c.kept ? 1 : 0);
        if (!c.kept) continue;
        EXPECT_DOUBLE_EQ(out[0].start, c.start);
        EXPECT_DOUBLE_EQ(out[0].end, c.end);
        EXPECT_EQ(out[0].text, c.text);
    }
}

TEST(WhisperSegments, KeepsLibraryOrder) {
    // The blank middle segment is dropped and the other two keep their input order.
    const auto out = makeSubtitleSegments({{0, 100, " a", 0}, {100, 200, " ", 0}, {200, 300, " c", 0}}, false, 0.6f, 5);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].text, "a");
    EXPECT_EQ(out[1].text, "c");
}

TEST(WhisperSamples, ShortInputIsPaddedWithSilence) {
    const std::vector<float> three{0.25f, -0.5f, 1.0f};
    // Input shorter than minimumSamples is copied and zero-filled up to that length. Two seconds
    // of noise comes back unchanged, so 32000 samples is at or above the minimum.
    const auto padded = WhisperService::paddedSamples(three);
    ASSERT_EQ(qsizetype(padded.size()), WhisperService::minimumSamples);
    EXPECT_EQ(padded[0], 0.25f);
    EXPECT_EQ(padded[2], 1.0f);
    for (size_t i = 3; i < padded.size(); ++i) ASSERT_EQ(padded[i], 0.0f);
    const auto long_ = noiseSamples(2.0);
    EXPECT_EQ(WhisperService::paddedSamples(long_), long_);
}

// ---- model file checks ----

TEST(WhisperModelFile, GeneratedModelsPassWithTheirVocabularyLayout) {
    // The default generated model is inspected as multilingual; the english-only spec yields one
    // inspected as not multilingual.
    const auto multilingual = inspectWhisperModelFile(defaultTinyModel());
    ASSERT_TRUE(multilingual.has_value()) << multilingual.error().description().toStdString();
    EXPECT_TRUE(multilingual->multilingual);
    EXPECT_EQ(multilingual->vocabularySize, 51865);

    testmodel::TinyModelSpec english;
    english.multilingual = false;
    const auto englishOnly = inspectWhisperModelFile(tinyModel("english-only", english));
    ASSERT_TRUE(englishOnly.has_value()) << englishOnly.error().description().toStdString();
    EXPECT_FALSE(englishOnly->multilingual);
}

TEST(WhisperModelFile, BrokenFilesFailCleanlyAsModelNotFound) {
    const QByteArray good = test::modelBytes(defaultTinyModel());
    ASSERT_GT(good.size(), 1'000'000);
    QByteArray f32 = good;
    const qint32 ftypeF32 = 0;
    std::memcpy(f32.data() + 4 + 10 * 4, &ftypeF32, 4); // the ftype field of the header
    QByteArray widths = good;
    const qint32 otherWidth = 32;
    std::memcpy(widths.data() + 4 + 6 * 4, &otherWidth, 4); // n_text_state
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("this is not a whisper model\n")},
        {"bad-magic", QByteArray("ggml") + good.mid(4)},
        {"cut-in-header", good.left(20)},
        {"cut-in-vocabulary", good.left(40'000)},
        {"cut-before-tensors", good.left(good.indexOf("encoder.") - 12)},
        {"cut-in-tensors", good.left(3'000'000)},
        {"last-byte-missing", good.left(good.size() - 1)},
        {"trailing-garbage", good + QByteArray("xyz")},
        {"all-f32", f32},
        {"text-width-differs", widths},
    };
    // Each corruption is written to its own file. Inspection must reject it as notAModel, and
    // every WhisperService entry point must answer modelNotFound rather than reach recognition.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = test::brokenModel(QString::fromLatin1(c.name), c.bytes);
        const auto inspected = inspectWhisperModelFile(path);
        ASSERT_FALSE(inspected.has_value());
        EXPECT_EQ(inspected.error().kind, WhisperModelFileError::Kind::notAModel);
        const WhisperService service(path);
        EXPECT_EQ(service.loadWhisperContext().error(), WhisperError::modelNotFound);
        EXPECT_EQ(service.transcribe(noiseSamples(1.0), "en", false, 0.6f).error(), WhisperError::modelNotFound);
        EXPECT_EQ(service.detectLanguage(noiseSamples(1.0)).error(), WhisperError::modelNotFound);
        EXPECT_EQ(service.supportsLanguageDetection().error(), WhisperError::modelNotFound);
    }
}

TEST(WhisperService, MissingModelFailsBeforeRecognitionWithAReadableText) {
    const WhisperService service(test::sandboxRoot() + "/nowhere/ggml-small.bin");
    EXPECT_EQ(service.transcribe(noiseSamples(1.0), "en", false, 0.6f).error(), WhisperError::modelNotFound);
    EXPECT_EQ(service.detectLanguage({}).error(), WhisperError::modelNotFound); // the model is checked first
    EXPECT_EQ(service.supportsLanguageDetection().error(), WhisperError::modelNotFound);
    // The readable description must name the expected model file.
    const QString text = description(WhisperError::modelNotFound);
    EXPECT_TRUE(text.contains("ggml-small.bin")) << text.toStdString();
}

TEST(WhisperService, ModelPathComesFromTheEnvironmentOrBesideTheExecutable) {
    // The environment variable takes priority while set. Once it is unset, the path falls back to
    // resources/models/ggml-small.bin beside the executable, and an explicit constructor argument
    // is used as given.
    qputenv(WhisperService::modelEnvironmentVariable, "/somewhere/model.bin");
    EXPECT_EQ(WhisperService().modelPath(), "/somewhere/model.bin");
    qunsetenv(WhisperService::modelEnvironmentVariable);
    EXPECT_TRUE(WhisperService().modelPath().endsWith("/resources/models/ggml-small.bin"));
    EXPECT_EQ(WhisperService("/explicit.bin").modelPath(), "/explicit.bin");
}

// ---- recognition with generated models ----

TEST(WhisperService, TranscribesTheScriptedTextWithSaneTimes) {
    testmodel::TinyModelSpec spec;
    spec.language = "pt";
    spec.segments = {{0.2, 1.4, "Olá mundo"}, {1.4, 2.6, "tudo bem com você"}};
    const WhisperService service(tinyModel("pt-script", spec));
    // Noise input still yields the scripted text and times, which is what lets the checks be exact
    // to 1e-9.
    const auto samples = noiseSamples(4.0);
    const auto segments = service.transcribe(samples, "pt", false, 0.6f);
    ASSERT_TRUE(segments.has_value()) << description(segments.error()).toStdString();
    ASSERT_EQ(segments->size(), 2);
    EXPECT_EQ((*segments)[0].text, "Olá mundo");
    EXPECT_NEAR((*segments)[0].start, 0.2, 1e-9);
    EXPECT_NEAR((*segments)[0].end, 1.4, 1e-9);
    EXPECT_EQ((*segments)[1].text, "tudo bem com você");
    EXPECT_NEAR((*segments)[1].end, 2.6, 1e-9);
}

TEST(WhisperService, ShortInputIsPaddedAndTimesStayInsideTheAudio) {
    const WhisperService service(defaultTinyModel());
    // Empty input succeeds with no segments rather than failing.
    const auto empty = service.transcribe({}, "en", false, 0.6f);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    // 1 to 200 samples made whisper.cpp read past the buffer; under 100 ms it recognised nothing.
    for (size_t count : {size_t(1), size_t(150), size_t(1599), size_t(16000 * 2)}) {
        SCOPED_TRACE(count);
        const std::vector<float> samples(count, 0.1f);
        const auto segments = service.transcribe(samples, "en", false, 0.6f);
        ASSERT_TRUE(segments.has_value()) << description(segments.error()).toStdString();
        ASSERT_FALSE(segments->isEmpty());
        expectSaneTimes(*segments, double(count) / 16000.0);
        EXPECT_EQ(segments->first().text, "Hello world");
    }
}

TEST(WhisperService, NonSpeechFilterDropsSegmentsAboveTheThreshold) {
    // Only the English-only layout lets whisper.cpp read the no-speech probability from the right place.
    testmodel::TinyModelSpec noisy;
    noisy.multilingual = false;
    noisy.noSpeechProbability = 0.9;
    testmodel::TinyModelSpec quiet = noisy;
    quiet.noSpeechProbability = 0.3;
    const WhisperService noisyService(tinyModel("no-speech-0.9", noisy));
    const WhisperService quietService(tinyModel("no-speech-0.3", quiet));
    // The noisy model's 0.9 is above the 0.6 threshold, so filtering drops both scripted segments
    // and turning the filter off keeps them. The quiet model's 0.3 passes the filter.
    const auto samples = noiseSamples(3.0);
    EXPECT_EQ(noisyService.transcribe(samples, "en", true, 0.6f)->size(), 0);
    EXPECT_EQ(noisyService.transcribe(samples, "en", false, 0.6f)->size(), 2);
    EXPECT_EQ(quietService.transcribe(samples, "en", true, 0.6f)->size(), 2);
}

TEST(WhisperService, DetectsTheLanguageOnlyWithAMultilingualModel) {
    testmodel::TinyModelSpec french;
    french.language = "fr";
    const WhisperService multilingual(tinyModel("fr", french));
    EXPECT_EQ(multilingual.supportsLanguageDetection(), true);
    EXPECT_EQ(multilingual.detectLanguage(noiseSamples(10.0)), "fr");
    EXPECT_EQ(multilingual.detectLanguage(noiseSamples(40.0)), "fr"); // only the first 30 s are read
    EXPECT_EQ(multilingual.detectLanguage(std::vector<float>(100, 0.2f)), "fr"); // padded, no overread
    // With a loadable model, empty input fails as languageDetectionFailed, not modelNotFound.
    EXPECT_EQ(multilingual.detectLanguage({}).error(), WhisperError::languageDetectionFailed);

    testmodel::TinyModelSpec english;
    english.multilingual = false;
    const WhisperService englishOnly(tinyModel("english-only", english));
    // An English-only model reports no detection support and fails detection even when given
    // audio.
    EXPECT_EQ(englishOnly.supportsLanguageDetection(), false);
    EXPECT_EQ(englishOnly.detectLanguage(noiseSamples(5.0)).error(), WhisperError::languageDetectionFailed);
}

TEST(WhisperService, CancellationEndsTheRunAsCancelled) {
    const WhisperService service(defaultTinyModel());
    std::stop_source before;
    // A stop requested before the call is already seen by both transcribe and detectLanguage.
    before.request_stop();
    EXPECT_EQ(service.transcribe(noiseSamples(2.0), "en", false, 0.6f, before.get_token()).error(),
              WhisperError::cancelled);
    EXPECT_EQ(service.detectLanguage(noiseSamples(2.0), before.get_token()).error(), WhisperError::cancelled);

    // Requested while a long recognition (several 30 s windows) runs.
    std::stop_source during;
    const auto samples = noiseSamples(150.0);
    std::expected<QList<SubtitleSegment>, WhisperError> result;
    std::thread worker([&] { result = service.transcribe(samples, "en", false, 0.6f, during.get_token()); });
    // The stop is requested right after the worker starts, so it may land before recognition
    // begins or during one of the windows; either way the result must be cancelled.
    during.request_stop();
    worker.join();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), WhisperError::cancelled);
}

TEST(WhisperService, LongInputIsRecognisedWindowByWindow) {
    const WhisperService service(defaultTinyModel());
    // 65 s of noise spans windows starting at 0, 30 and 60 s. The default script's two segments,
    // at 0 and 1.5 s, repeat in each window offset by its start, giving six segments.
    const auto segments = service.transcribe(noiseSamples(65.0), "en", false, 0.6f);
    ASSERT_TRUE(segments.has_value()) << description(segments.error()).toStdString();
    ASSERT_EQ(segments->size(), 6);
    const double starts[] = {0.0, 1.5, 30.0, 31.5, 60.0, 61.5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR((*segments)[i].start, starts[i], 1e-9) << i;
        EXPECT_EQ((*segments)[i].text, i % 2 == 0 ? "Hello world" : "this is a test");
    }
    // The last window holds only 5 s, and its second segment, 61.5 to 63 s, still ends inside the
    // 65 s total.
    expectSaneTimes(*segments, 65.0);
}
