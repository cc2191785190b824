/*
 * Holds the shared transcription status: the running-state setters and reset assign and notify,
 * while the non-speech filter is read from QSettings at construction and written back on every
 * change.
 */
#include "transcription/AudioState.h"

#include "foundation/Utils.h"

#include <QSettings>

namespace norvelin {

AudioState::AudioState(QObject* parent)
    : QObject(parent), m_filterNonSpeech(Utils::storedFlag(QSettings(), kFilterNonSpeechKey)) {}

AudioState& AudioState::shared() {
    // Allocated and never deleted, so no exit-time destruction order can reach it.
    static AudioState* instance = new AudioState; // kept for the life of the process
    return *instance;
}

void AudioState::setIsTranscribing(bool value) {
    m_isTranscribing = value;
    // Emitted even when the value is unchanged.
    emit isTranscribingChanged(value);
}

void AudioState::setTranscribingLabel(const QString& value) {
    m_transcribingLabel = value;
    emit transcribingLabelChanged(value);
}

void AudioState::setFilterNonSpeech(bool value) {
    m_filterNonSpeech = value;
    emit filterNonSpeechChanged(value);
    QSettings().setValue(kFilterNonSpeechKey, value);
}

void AudioState::reset() {
    setIsTranscribing(false);
    setTranscribingLabel(QString());
}

} // namespace norvelin
