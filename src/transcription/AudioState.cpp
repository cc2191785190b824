#include "transcription/AudioState.h"

#include <QSettings>

namespace norvelin {

namespace {
// Only a stored boolean counts (INI files hand booleans back as "true"/"false" texts); anything
// else reads as the default, on.
bool storedFilterFlag() {
    const QVariant stored = QSettings().value(AudioState::kFilterNonSpeechKey);
    if (stored.typeId() == QMetaType::Bool) return stored.toBool();
    if (stored.typeId() == QMetaType::QString) {
        if (stored.toString() == QLatin1String("true")) return true;
        if (stored.toString() == QLatin1String("false")) return false;
    }
    return true;
}
} // namespace

AudioState::AudioState(QObject* parent) : QObject(parent), m_filterNonSpeech(storedFilterFlag()) {}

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
