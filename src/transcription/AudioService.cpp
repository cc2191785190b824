#include "transcription/AudioService.h"

#include "foundation/BackgroundJob.h"
#include "foundation/Localization.h"
#include "media/VideoProcessService.h"
#include "model/SubtitleBuilders.h"
#include "model/SubtitleTemplate.h"

#include <QMetaObject>
#include <QThreadPool>
#include <QUuid>

#include <memory>

namespace norvelin {

namespace {

// Reports reach the job in its (GUI) thread while it lives, the failure of a cancelled run too.
using RunContext = JobContext<TranscriptionJob>;

struct Run {
    QString videoPath;
    int streamIndex = 0;
    bool filterNonSpeech = false;
    QString language;
    const WhisperTranscribing* whisper = nullptr;
    AudioState* state = nullptr;
};

void resetState(AudioState& state) {
    state.setIsTranscribing(false);
    state.setTranscribingLabel(QString());
}

void postFailure(const RunContext& job, const Run& run, TranscriptionError error) {
    job.post([state = run.state, error = std::move(error)](TranscriptionJob& j) {
        resetState(*state);
        emit j.failed(error);
    });
}

SubtitleGroup makeGroup(const Run& run, const QList<SubtitleSegment>& segments) {
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = transcriptionGroupName(run.streamIndex, run.language);
    group.languageCode = run.language;
    group.origin = SubtitleGroupOrigin::transcription(run.streamIndex, run.language);
    group.document = makeTranscriptionDocument(segments);
    group.defaultStyle =
        SubtitleTemplate::defaultTemplate().appearance.sanitized(CaptionAppearance::defaultAppearance());
    return group;
}

// The worker's part: extraction and recognition, which block for as long as they take.
void work(const RunContext& job, const Run& run) {
    const std::stop_token stop = job.stopToken();
    auto samples = VideoProcessService::extractAudioSamples(run.videoPath, run.streamIndex, run.filterNonSpeech, stop);
    if (!samples) return postFailure(job, run, {samples.error()});

    job.post([state = run.state](TranscriptionJob& j) {
        state->setTranscribingLabel(localized(QStringLiteral("Transcrevendo...")));
        emit j.transcribing();
    });
    auto segments = run.whisper->transcribe(*samples, run.language, run.filterNonSpeech,
                                            AudioService::noSpeechThreshold, stop);
    std::vector<float>().swap(*samples); // the samples of a long video are large: free them now
    if (!segments) return postFailure(job, run, {segments.error()});

    job.post([run, segments = std::move(*segments)](TranscriptionJob& j) {
        // Built here: the group name goes through the localisation lookup, which belongs to this thread.
        const SubtitleGroup group = makeGroup(run, segments);
        resetState(*run.state);
        emit j.finished(group);
    });
}

} // namespace

AudioService::AudioService(const WhisperTranscribing& whisperService, AudioState& audioState)
    : m_whisper(whisperService), m_audioState(audioState) {}

std::shared_ptr<TranscriptionJob> AudioService::transcribe(const VideoMetadata& video, int streamIndex,
                                                           bool filterNonSpeech, const QString& language) {
    // Only the caller holds the job, in this thread; it is deleted when the last handle goes, also
    // inside one of its own signals.
    auto job = std::make_shared<TranscriptionJob>();
    const Run run{video.url.toLocalFile(), streamIndex, filterNonSpeech, language, &m_whisper, &m_audioState};

    // From the event loop, so the caller connects first; a job dropped by then never starts. The call
    // waits in Qt's queue with a weak handle only: what Qt destroys there at quit must not delete the
    // job. While it runs it holds the job, because it touches the job again after `started`, where the
    // caller may drop its handle; the job then goes at the end of this step, after `extractingAudio`.
    TranscriptionJob* target = job.get();
    QMetaObject::invokeMethod(
        target,
        [weak = std::weak_ptr<TranscriptionJob>(job), run] {
            const std::shared_ptr<TranscriptionJob> held = weak.lock();
            if (!held) return;
            TranscriptionJob* j = held.get();
            emit j->started();
            run.state->setIsTranscribing(true);
            run.state->setTranscribingLabel(localized(QStringLiteral("Extraindo áudio...")));
            emit j->extractingAudio();
            BackgroundJob::start(
                j, QThreadPool::globalInstance(), [run](const RunContext& context) { work(context, run); },
                j->stopSource());
        },
        Qt::QueuedConnection);
    return job;
}

} // namespace norvelin
