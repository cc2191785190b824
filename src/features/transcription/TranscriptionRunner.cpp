#include "features/transcription/TranscriptionRunner.h"

#include "media/VideoProcessService.h"
#include "transcription/AudioService.h"

#include <QMetaObject>
#include <QThreadPool>

namespace norvelin {

namespace {
RunFailure failureOf(const TranscriptionError& error) { return {error.description(), error.isCancellation()}; }
} // namespace

TranscriptionRunner::TranscriptionRunner(const WhisperTranscribing& whisper, AudioState& audioState)
    : m_whisper(whisper), m_service(std::make_unique<AudioService>(whisper, audioState)) {}

TranscriptionRunner::~TranscriptionRunner() = default;

void TranscriptionRunner::transcribe(const VideoMetadata& video, int streamIndex, bool filterNonSpeech,
                                     const QString& language, TranscriptionDone done) {
    auto job = m_service->transcribe(video, streamIndex, filterNonSpeech, language);
    // The connections live in the job, which its run releases when it ends.
    QObject::connect(job.get(), &TranscriptionJob::finished, job.get(),
                     [done](const SubtitleGroup& group) { done(group); });
    QObject::connect(job.get(), &TranscriptionJob::failed, job.get(),
                     [done](const TranscriptionError& error) { done(std::unexpected(failureOf(error))); });
}

void TranscriptionRunner::detectLanguage(const QString& videoPath, int streamIndex, QObject* context,
                                         DetectionDone done) {
    const WhisperTranscribing* whisper = &m_whisper;
    QThreadPool::globalInstance()->start([whisper, videoPath, streamIndex, context, done = std::move(done)]() mutable {
        std::expected<QString, RunFailure> outcome;
        // Detection always hears the stream unfiltered, and only as much of it as it reads.
        auto samples = VideoProcessService::extractAudioSamples(videoPath, streamIndex, false, {},
                                                                WhisperService::detectMaxSeconds);
        if (!samples) {
            outcome = std::unexpected(failureOf({samples.error()}));
        } else if (auto code = whisper->detectLanguage(*samples)) {
            outcome = *code;
        } else {
            outcome = std::unexpected(failureOf({code.error()}));
        }
        // The callback moves on: whatever it holds is released in the context's thread.
        QMetaObject::invokeMethod(
            context, [done = std::move(done), outcome = std::move(outcome)] { done(outcome); }, Qt::QueuedConnection);
    });
}

} // namespace norvelin
