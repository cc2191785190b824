#pragma once
#include "model/SubtitleGroup.h"
#include "model/VideoMetadata.h"

#include <QHash>
#include <QString>

#include <expected>
#include <functional>
#include <memory>

class QObject;

namespace norvelin {

class AudioService;
class AudioState;
class TranscriptionJob;
class WhisperTranscribing;

// Why a run ended without a result: the readable text, or a cancellation (never shown).
struct RunFailure {
    QString description;
    bool cancelled = false;
};

// The recognition work the Audio page starts, with outcomes in plain values: the pipeline's own
// error types stay inside this file's implementation.
class TranscriptionRunner {
public:
    TranscriptionRunner(const WhisperTranscribing& whisper, AudioState& audioState);
    ~TranscriptionRunner();

    using TranscriptionDone = std::function<void(const std::expected<SubtitleGroup, RunFailure>&)>;
    using DetectionDone = std::function<void(const std::expected<QString, RunFailure>&)>;

    // Runs the transcription pipeline (which reports its steps through the audio state). `done` runs
    // once in the GUI thread; what it captures is held until then, also when the caller has gone.
    void transcribe(const VideoMetadata& video, int streamIndex, bool filterNonSpeech, const QString& language,
                    TranscriptionDone done);

    // The language spoken in one stream, from its unfiltered audio, worked out off the GUI thread.
    // `done` runs once in the thread of `context` if `context` is still alive then; destroying it
    // drops the outcome.
    void detectLanguage(const QString& videoPath, int streamIndex, QObject* context, DetectionDone done);

private:
    const WhisperTranscribing& m_whisper;
    std::unique_ptr<AudioService> m_service;
    QHash<TranscriptionJob*, std::shared_ptr<TranscriptionJob>> m_running;
};

} // namespace norvelin
