#include "transcription/AudioService.h"

#include "foundation/BackgroundJob.h"
#include "foundation/Localization.h"
#include "media/VideoProcessService.h"
#include "model/SubtitleBuilders.h"
#include "model/SubtitleTemplate.h"

#include <QMetaObject>
#include <QThreadPool>
#include <QUuid>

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
    // Only the caller holds the job, in this thread: a handle dropped inside one of its own signals
    // must not delete it there.
    std::shared_ptr<TranscriptionJob> job(new TranscriptionJob, [](TranscriptionJob* j) { j->deleteLater(); });
    const Run run{video.url.toLocalFile(), streamIndex, filterNonSpeech, language, &m_whisper, &m_audioState};

    // From the event loop, so the caller connects first; a job dropped by then never starts.
    TranscriptionJob* target = job.get();
    QMetaObject::invokeMethod(
        target,
        [target, run] {
            emit target->started();
            run.state->setIsTranscribing(true);
            run.state->setTranscribingLabel(localized(QStringLiteral("Extraindo áudio...")));
            emit target->extractingAudio();
            BackgroundJob::start(
                target, QThreadPool::globalInstance(), [run](const RunContext& context) { work(context, run); },
                target->stopSource());
        },
        Qt::QueuedConnection);
    return job;
}

} // namespace norvelin
