#include "transcription/AudioState.h"

namespace norvelin {

AudioState::AudioState(QObject* parent) : QObject(parent) {}

AudioState& AudioState::shared() {
    static AudioState* instance = new AudioState; // kept for the life of the process
    return *instance;
}

void AudioState::setIsTranscribing(bool value) {
    m_isTranscribing = value;
    emit isTranscribingChanged(value);
}

void AudioState::setTranscribingLabel(const QString& value) {
    m_transcribingLabel = value;
    emit transcribingLabelChanged(value);
}

} // namespace norvelin
