#pragma once
#include <QObject>
#include <QString>

namespace norvelin {

// The shared transcription status that the transcription panel observes, and the stored non-speech
// filter preference. Lives in the GUI thread; every assignment notifies.
class AudioState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isTranscribing READ isTranscribing WRITE setIsTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(QString transcribingLabel READ transcribingLabel WRITE setTranscribingLabel NOTIFY transcribingLabelChanged)
    Q_PROPERTY(bool filterNonSpeech READ filterNonSpeech WRITE setFilterNonSpeech NOTIFY filterNonSpeechChanged)

public:
    static inline const QString kFilterNonSpeechKey = QStringLiteral("AudioState:FilterNonSpeech");

    // Reads the stored filter preference once, here.
    explicit AudioState(QObject* parent = nullptr);
    static AudioState& shared();

    bool isTranscribing() const { return m_isTranscribing; }
    void setIsTranscribing(bool value);
    QString transcribingLabel() const { return m_transcribingLabel; }
    void setTranscribingLabel(const QString& value);
    // Stored on every assignment, also of an equal value, after the change is published.
    bool filterNonSpeech() const { return m_filterNonSpeech; }
    void setFilterNonSpeech(bool value);

    // The session closed or was reset: no transcription is shown as running.
    void reset();

signals:
    void isTranscribingChanged(bool isTranscribing);
    void transcribingLabelChanged(const QString& transcribingLabel);
    void filterNonSpeechChanged(bool filterNonSpeech);

private:
    bool m_isTranscribing = false;
    QString m_transcribingLabel;
    bool m_filterNonSpeech = true;
};

} // namespace norvelin
