#pragma once
#include "model/VideoMetadata.h"
#include "transcription/AudioState.h"
#include "transcription/TranscriptionJob.h"
#include "transcription/WhisperService.h"

#include <QString>

#include <memory>

namespace norvelin {

// Turns one audio stream of the open video into a new subtitle group: audio extraction, speech
// recognition and the document builder, reported through a TranscriptionJob. Lives in the GUI thread;
// the extraction and the recognition run on a worker thread.
class AudioService {
public:
    // The no-speech probability above which a segment is dropped when filtering non-speech.
    static constexpr float noSpeechThreshold = 0.6f;

    explicit AudioService(const WhisperTranscribing& whisperService = WhisperService::shared(),
                          AudioState& audioState = AudioState::shared());

    // Starts a run and returns its job at once; the events begin once control returns to the event
    // loop, so connect to the job first. The run reports to the job while the caller holds it; dropping
    // the last handle cancels the run.
    std::shared_ptr<TranscriptionJob> transcribe(const VideoMetadata& video, int streamIndex, bool filterNonSpeech,
                                                 const QString& language);

    const WhisperTranscribing& whisperService() const { return m_whisper; }
    AudioState& audioState() const { return m_audioState; }

private:
    const WhisperTranscribing& m_whisper;
    AudioState& m_audioState;
};

} // namespace norvelin
