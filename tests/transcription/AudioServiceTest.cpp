/*
 * Drives AudioService end to end on a generated spoken video and tiny generated models. It records
 * each job signal together with the AudioState busy flag and label seen at that moment. SpyWhisper
 * sits between the service and a real WhisperService to capture the recognition arguments and,
 * when asked, to hold recognition so a cancel can arrive mid-run. The tests cover the success
 * path, extraction and model failures, empty output, cancellation, and owners destroying the job
 * from inside its own signals or leaving reports queued at exit. Each test calls transcribe first
 * and connects a Recorder right after, relying on signals being delivered through the event loop.
 */
#include "TranscriptionFixtures.h"

#include "model/SubtitleTemplate.h"
#include "transcription/AudioService.h"
#include "transcription/WhisperService.h"

#include "foundation/Localization.h"
#include "support/QuitInChild.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QUrl>

#include <mutex>
#include <semaphore>

using namespace norvelin;
using norvelin::test::speechVideo;
using norvelin::test::tinyModel;

namespace {

// Every event-loop wait below uses this limit, so a run that overruns it fails that wait's
// assertion instead of hanging the suite.
constexpr int kTimeoutMs = norvelin::test::kPatientMs;

// Everything a run reports, with the audio state as the consumer sees it at each event.
struct Recorder {
    // One snapshot per signal: the event name plus the AudioState flag and label read at delivery
    // time, so a test can check what a consumer would see inside each handler.
    struct Seen {
        QString event;
        bool isTranscribing;
        QString label;
    };
    QList<Seen> seen;
    // Set by the finished and failed handlers respectively; either one being set is what done()
    // and wait() look for.
    std::optional<SubtitleGroup> group;
    std::optional<TranscriptionError> error;

    // The connections have no context object, so they last as long as the job. The lambdas capture
    // this and a reference to state, so both must outlive every signal the job still emits.
    Recorder(TranscriptionJob& job, const AudioState& state) {
        // Reads the state at the moment of each signal rather than at the end, so transitions such
        // as the label being cleared on finish show up per event.
        auto note = [this, &state](const QString& name) { seen.append({name, state.isTranscribing(), state.transcribingLabel()}); };
        QObject::connect(&job, &TranscriptionJob::started, [=] { note("started"); });
        QObject::connect(&job, &TranscriptionJob::extractingAudio, [=] { note("extractingAudio"); });
        QObject::connect(&job, &TranscriptionJob::detectingLanguage, [=] { note("detectingLanguage"); });
        QObject::connect(&job, &TranscriptionJob::transcribing, [=] { note("transcribing"); });
        QObject::connect(&job, &TranscriptionJob::finished, [this, note](const SubtitleGroup& g) {
            group = g;
            note("finished");
        });
        QObject::connect(&job, &TranscriptionJob::failed, [this, note](const TranscriptionError& e) {
            error = e;
            note("failed");
        });
    }
    bool done() const { return group || error; }
    QStringList events() const {
        QStringList out;
        for (const Seen& s : seen) out << s.event;
        return out;
    }
    // Spins the event loop until finished or failed has arrived or kTimeoutMs passes; returns
    // false on timeout.
    bool wait() { return QTest::qWaitFor([this] { return done(); }, kTimeoutMs); }
};

// Fills only the URL and file name; every other VideoMetadata field keeps its default.
VideoMetadata videoAt(const QString& path) {
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(path);
    video.fileName = QUrl::fromLocalFile(path).fileName();
    return video;
}

// Remembers the arguments the pipeline hands to recognition and can hold the call until released.
class SpyWhisper : public WhisperTranscribing {
public:
    explicit SpyWhisper(const WhisperTranscribing& real, bool hold = false) : m_real(real), m_hold(hold) {}

    // Stores the arguments under the mutex so a reader on another thread sees them as one set. It
    // then optionally blocks until release(), and forwards everything, stop token included, to the
    // real service.
    std::expected<QList<SubtitleSegment>, WhisperError> transcribe(std::span<const float> samples,
                                                                   const QString& language, bool filterNonSpeech,
                                                                   float threshold,
                                                                   std::stop_token stop = {}) const override {
        {
            std::lock_guard lock(m_mutex);
            sampleCount = qsizetype(samples.size());
            this->language = language;
            filter = filterNonSpeech;
            noSpeechThreshold = threshold;
        }
        // The semaphore starts at 0, so with hold set each call blocks here until one release()
        // arrives.
        if (m_hold) m_release.acquire();
        return m_real.transcribe(samples, language, filterNonSpeech, threshold, stop);
    }
    std::expected<QString, WhisperError> detectLanguage(std::span<const float> samples,
                                                        std::stop_token stop = {}) const override {
        return m_real.detectLanguage(samples, stop);
    }
    std::expected<bool, WhisperError> supportsLanguageDetection() const override {
        return m_real.supportsLanguageDetection();
    }
    void release() const { m_release.release(); }

    // The fields are mutable because transcribe is const. sampleCount and noSpeechThreshold start
    // at -1, so a test can tell that recognition was never reached.
    mutable std::mutex m_mutex;
    mutable qsizetype sampleCount = -1;
    mutable QString language;
    mutable bool filter = false;
    mutable float noSpeechThreshold = -1;

private:
    const WhisperTranscribing& m_real;
    bool m_hold;
    mutable std::binary_semaphore m_release{0};
};

// tinyModel caches by name, so every test calling this shares one model file written on first use.
QString portugueseModel() {
    testmodel::TinyModelSpec spec;
    spec.language = "pt";
    // The second segment ends after the spoken audio: its end must be clamped.
    spec.segments = {{0.0, 1.2, "Olá mundo"}, {1.2, 9.0, "tudo bem"}};
    return tinyModel("pipeline-pt", spec);
}

} // namespace

TEST(AudioService, TranscribesASpokenVideoIntoAGroup) {
    const auto& video = speechVideo();
    ASSERT_GT(video.audioSeconds, 1.0);
    AudioState state;
    const WhisperService whisper(portugueseModel());
    const SpyWhisper spy(whisper);
    AudioService service(spy, state);

    auto job = service.transcribe(videoAt(video.path), 1, true, "pt");
    Recorder recorder(*job, state);
    EXPECT_TRUE(recorder.seen.isEmpty()) << "events wait for the event loop, so the caller can connect first";
    ASSERT_TRUE(recorder.wait());

    // Stream 1 with the language given as "pt": the expected order has no detectingLanguage event.
    ASSERT_EQ(recorder.events(), (QStringList{"started", "extractingAudio", "transcribing", "finished"}))
        << (recorder.error ? recorder.error->description().toStdString() : "");
    // Index 0 (started) is not checked. During extraction and recognition the state is busy with
    // the matching localized label; after finished it is idle with an empty label.
    EXPECT_TRUE(recorder.seen[1].isTranscribing);
    EXPECT_EQ(recorder.seen[1].label, localized("Extraindo áudio..."));
    EXPECT_TRUE(recorder.seen[2].isTranscribing);
    EXPECT_EQ(recorder.seen[2].label, localized("Transcrevendo..."));
    EXPECT_FALSE(recorder.seen[3].isTranscribing);
    EXPECT_TRUE(recorder.seen[3].label.isEmpty());

    // Recognition got the extracted 16 kHz samples and the pipeline's settings.
    EXPECT_NEAR(double(spy.sampleCount) / 16000.0, video.audioSeconds, 0.05);
    EXPECT_EQ(spy.language, "pt");
    EXPECT_TRUE(spy.filter);
    // The test passes only the filter flag; 0.6 is the no-speech threshold the service itself
    // hands to recognition.
    EXPECT_FLOAT_EQ(spy.noSpeechThreshold, 0.6f);

    const SubtitleGroup& group = *recorder.group;
    EXPECT_FALSE(group.id.isNull());
    EXPECT_EQ(group.name, transcriptionGroupName(1, "pt"));
    EXPECT_EQ(group.languageCode, QString("pt"));
    EXPECT_EQ(group.origin, SubtitleGroupOrigin::transcription(1, "pt"));
    EXPECT_EQ(group.defaultStyle,
              SubtitleTemplate::defaultTemplate().appearance.sanitized(CaptionAppearance::defaultAppearance()));
    ASSERT_EQ(group.document.events.size(), 2);
    EXPECT_EQ(group.document.events[0].text.plainText(), "Olá mundo");
    EXPECT_EQ(group.document.events[1].text.plainText(), "tudo bem");
    EXPECT_EQ(group.document.events[0].start.toSecondsDouble(), 0.0);
    EXPECT_NEAR(group.document.events[0].end.toSecondsDouble(), 1.2, 1e-6);
    EXPECT_NEAR(group.document.events[1].start.toSecondsDouble(), 1.2, 1e-6);
    // The model scripts 9.0 s for this segment but the audio lasts 3.0 s, so the end must fall
    // between the segment's start and about 3.1 s.
    const double end = group.document.events[1].end.toSecondsDouble();
    EXPECT_GE(end, 1.2);
    EXPECT_LE(end, video.audioSeconds + 0.1) << "segment end clamped to the audio";

    // A second run of the same stream makes a new group.
    auto again = service.transcribe(videoAt(video.path), 1, true, "pt");
    // A second Recorder on the same AudioState; the earlier run has already finished, so only the
    // new job's events reach it.
    Recorder second(*again, state);
    ASSERT_TRUE(second.wait());
    ASSERT_TRUE(second.group.has_value());
    EXPECT_NE(second.group->id, group.id);
}

// The two-stream video has no stream 7, so the run fails in extraction with a MediaError, never
// emits transcribing, and leaves the state idle.
TEST(AudioService, ExtractionFailureEndsWithoutRecognition) {
    AudioState state;
    const WhisperService whisper(portugueseModel());
    AudioService service(whisper, state);
    auto job = service.transcribe(videoAt(speechVideo().path), 7, false, "pt"); // no stream 7
    Recorder recorder(*job, state);
    ASSERT_TRUE(recorder.wait());
    EXPECT_EQ(recorder.events(), (QStringList{"started", "extractingAudio", "failed"}));
    ASSERT_TRUE(recorder.error.has_value());
    EXPECT_TRUE(std::holds_alternative<MediaError>(recorder.error->value));
    EXPECT_FALSE(recorder.error->isCancellation());
    EXPECT_FALSE(recorder.seen.last().isTranscribing);
    EXPECT_TRUE(recorder.seen.last().label.isEmpty());
}

// Extraction succeeds, so the failure surfaces only after transcribing, as
// WhisperError::modelNotFound with a non-empty description, and the state is reset.
TEST(AudioService, MissingModelFailsWithAReadableMessage) {
    AudioState state;
    const WhisperService whisper(test::sandboxRoot() + "/no-model/ggml-small.bin");
    AudioService service(whisper, state);
    auto job = service.transcribe(videoAt(speechVideo().path), 1, false, "en");
    Recorder recorder(*job, state);
    ASSERT_TRUE(recorder.wait());
    EXPECT_EQ(recorder.events(), (QStringList{"started", "extractingAudio", "transcribing", "failed"}));
    ASSERT_TRUE(recorder.error.has_value());
    EXPECT_EQ(std::get<WhisperError>(recorder.error->value), WhisperError::modelNotFound);
    EXPECT_FALSE(recorder.error->description().isEmpty());
    EXPECT_FALSE(state.isTranscribing());
    EXPECT_TRUE(state.transcribingLabel().isEmpty());
}

// With filtering on, 0.95 exceeds the 0.6 threshold, so every scripted segment is dropped, yet the
// run still ends in finished rather than failed. The English-only layout is the one in which the
// no-speech probability is read.
TEST(AudioService, NoSegmentsStillFinishesWithAnEmptyDocument) {
    testmodel::TinyModelSpec silent;
    silent.multilingual = false;
    silent.noSpeechProbability = 0.95; // every segment is above the threshold
    AudioState state;
    const WhisperService whisper(tinyModel("pipeline-no-speech", silent));
    AudioService service(whisper, state);
    auto job = service.transcribe(videoAt(speechVideo().path), 1, true, "en");
    Recorder recorder(*job, state);
    ASSERT_TRUE(recorder.wait());
    ASSERT_TRUE(recorder.group.has_value());
    EXPECT_TRUE(recorder.group->document.events.isEmpty());
}

TEST(AudioService, CancelledRunStopsAndResetsTheState) {
    AudioState state;
    const WhisperService whisper(portugueseModel());
    // Holding recognition pins the run in its transcribing phase, so the cancel below lands while
    // the state is busy.
    const SpyWhisper held(whisper, true);
    AudioService service(held, state);
    auto job = service.transcribe(videoAt(speechVideo().path), 1, false, "pt");
    Recorder recorder(*job, state);
    // The wait also stops on done(), so an early failure ends it at once and the next assertion
    // reports it instead of a timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events().contains("transcribing") || recorder.done(); }, kTimeoutMs));
    ASSERT_TRUE(state.isTranscribing());
    // Cancel is requested while the held call blocks, and only then is the hold released so the
    // run can reach its end. It must end in failed with a cancellation error and an idle state.
    job->cancel();
    held.release();
    ASSERT_TRUE(recorder.wait());
    EXPECT_EQ(recorder.events(), (QStringList{"started", "extractingAudio", "transcribing", "failed"}));
    ASSERT_TRUE(recorder.error.has_value());
    EXPECT_TRUE(recorder.error->isCancellation());
    EXPECT_FALSE(state.isTranscribing());
    EXPECT_TRUE(state.transcribingLabel().isEmpty());
}

// The owner may let go of the job inside any of its signals, the first one included: the run touches
// the job again after `started` in the same step. Nothing is reported after that step.
TEST(AudioServiceLifetime, AnOwnerMayDropTheJobInsideItsReports) {
    // The missing model makes recognition fail and stream 7 makes extraction fail, so failed is
    // reached from both phases.
    const QString missingModel = test::sandboxRoot() + "/no-model/ggml-small.bin";
    struct Case {
        const char* name;
        QString model;
        int stream;
        QString dropAt;
        QStringList events;
    };
    // Each expected list is what the Recorder sees before the job dies. For example, dropping at
    // started still records extractingAudio, which is sent in the same step, but never
    // transcribing.
    const std::vector<Case> cases{
        {"started", portugueseModel(), 1, "started", {"started", "extractingAudio"}},
        {"extractingAudio", portugueseModel(), 1, "extractingAudio", {"started", "extractingAudio"}},
        {"transcribing", portugueseModel(), 1, "transcribing", {"started", "extractingAudio", "transcribing"}},
        {"finished", portugueseModel(), 1, "finished", {"started", "extractingAudio", "transcribing", "finished"}},
        {"failed recognition", missingModel, 1, "failed", {"started", "extractingAudio", "transcribing", "failed"}},
        {"failed extraction", portugueseModel(), 7, "failed", {"started", "extractingAudio", "failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioState state;
        const WhisperService whisper(c.model);
        AudioService service(whisper, state);
        auto job = service.transcribe(videoAt(speechVideo().path), c.stream, false, "pt");
        bool destroyed = false;
        // Becomes true only when job.reset() actually deletes the job, which is what the wait
        // below looks for.
        QObject::connect(job.get(), &QObject::destroyed, [&] { destroyed = true; });
        // Connected before the drop handlers, so for each signal Qt calls the Recorder first and
        // the event is recorded before the job can be reset in that same emission.
        Recorder recorder(*job, state);
        // Builds a handler that captures the name by value and the rest by reference, and resets
        // the owner's pointer only on the case's chosen signal.
        auto dropOn = [&](const QString& name) {
            return [&, name] {
                if (name == c.dropAt) job.reset();
            };
        };
        QObject::connect(job.get(), &TranscriptionJob::started, dropOn("started"));
        QObject::connect(job.get(), &TranscriptionJob::extractingAudio, dropOn("extractingAudio"));
        QObject::connect(job.get(), &TranscriptionJob::transcribing, dropOn("transcribing"));
        QObject::connect(job.get(), &TranscriptionJob::finished, dropOn("finished"));
        QObject::connect(job.get(), &TranscriptionJob::failed, dropOn("failed"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return destroyed; }, kTimeoutMs));
        // The dropped run stops; whatever it still posts reaches nobody.
        QThreadPool::globalInstance()->waitForDone();
        // After the pool's workers have all finished, processEvents delivers whatever they posted,
        // so any late report would show up in the comparison below.
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.events(), c.events);
    }
}

// Run in a child process by the test below: the process quits while the runs' queued reports are still
// waiting and the callers have let go of the jobs.
TEST(AudioServiceLifetime, DISABLED_QuitsWithReportsWaiting) {
    // With a missing model the first run fails in recognition; waiting for its started signal
    // ensures it is under way before the second run is created.
    AudioState state;
    const WhisperService whisper(test::sandboxRoot() + "/no-model/ggml-small.bin");
    AudioService service(whisper, state);
    auto failing = service.transcribe(videoAt(speechVideo().path), 1, false, "en");
    bool started = false;
    QObject::connect(failing.get(), &TranscriptionJob::started, [&] { started = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started; }, kTimeoutMs));
    // The event loop is not spun again after this, so the second run's first report and the first
    // run's failure both stay queued.
    auto notStarted = service.transcribe(videoAt(speechVideo().path), 1, false, "en");
    QThreadPool::globalInstance()->waitForDone(); // the failure waits in the queue
    // Both owners let go while their reports are still queued, and the test ends in that state.
    failing.reset();
    notStarted.reset();
}

// Runs the disabled test above by name through test::expectDisabledTestQuitsCleanly.
TEST(AudioServiceLifetime, QuittingWithReportsWaitingEndsTheProcess) { test::expectDisabledTestQuitsCleanly(QStringLiteral("AudioServiceLifetime.DISABLED_QuitsWithReportsWaiting")); }

// Setting true twice counts two notifications, so the setters emit without comparing against the
// current value. shared() hands back the same instance on each call.
TEST(AudioState, EveryAssignmentNotifies) {
    AudioState state;
    EXPECT_FALSE(state.isTranscribing());
    EXPECT_TRUE(state.transcribingLabel().isEmpty());
    QSignalSpy busy(&state, &AudioState::isTranscribingChanged);
    QSignalSpy label(&state, &AudioState::transcribingLabelChanged);
    state.setIsTranscribing(true);
    state.setIsTranscribing(true);
    state.setTranscribingLabel("x");
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(label.count(), 1);
    EXPECT_EQ(&AudioState::shared(), &AudioState::shared());
}
