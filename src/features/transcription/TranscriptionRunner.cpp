#include "features/transcription/TranscriptionRunner.h"

#include "foundation/BackgroundJob.h"
#include "media/VideoProcessService.h"
#include "transcription/AudioService.h"
#include "transcription/TranscriptionJob.h"

#include <QThreadPool>

namespace norvelin {

namespace {
RunFailure failureOf(const TranscriptionError& error) { return {error.description(), error.isCancellation()}; }
} // namespace

TranscriptionRunner::TranscriptionRunner(const WhisperTranscribing& whisper, AudioState& audioState)
    : m_whisper(whisper), m_service(std::make_unique<AudioService>(whisper, audioState)) {}

TranscriptionRunner::~TranscriptionRunner() {
    // The runs' callbacks reach into this runner: none may run once it is gone.
    for (const auto& job : std::as_const(m_running)) QObject::disconnect(job.get(), nullptr, nullptr, nullptr);
}

void TranscriptionRunner::transcribe(const VideoMetadata& video, int streamIndex, bool filterNonSpeech,
                                     const QString& language, TranscriptionDone done) {
    auto job = m_service->transcribe(video, streamIndex, filterNonSpeech, language);
    // Held here until the run ends: the run reports only to a job someone holds. The connections live
    // in the job, so `done` and what it captures go with it.
    TranscriptionJob* key = job.get();
    m_running.insert(key, job);
    QObject::connect(key, &TranscriptionJob::finished, key, [this, key, done](const SubtitleGroup& group) {
        m_running.remove(key);
        done(group);
    });
    QObject::connect(key, &TranscriptionJob::failed, key, [this, key, done](const TranscriptionError& error) {
        m_running.remove(key);
        done(std::unexpected(failureOf(error)));
    });
}

void TranscriptionRunner::detectLanguage(const QString& videoPath, int streamIndex, QObject* context,
                                         DetectionDone done) {
    const WhisperTranscribing* whisper = &m_whisper;
    BackgroundJob::run(
        context, QThreadPool::globalInstance(),
        [whisper, videoPath, streamIndex](std::stop_token) -> std::expected<QString, RunFailure> {
            // Detection always hears the stream unfiltered, and only as much of it as it reads.
            auto samples = VideoProcessService::extractAudioSamples(videoPath, streamIndex, false, {},
                                                                    WhisperService::detectMaxSeconds);
            if (!samples) return std::unexpected(failureOf({samples.error()}));
            auto code = whisper->detectLanguage(*samples);
            if (!code) return std::unexpected(failureOf({code.error()}));
            return *code;
        },
        [done = std::move(done)](QObject&, const std::expected<QString, RunFailure>& outcome) { done(outcome); });
}

} // namespace norvelin
