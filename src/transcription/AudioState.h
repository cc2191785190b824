#pragma once
#include <QObject>
#include <QString>

namespace norvelin {

// The shared transcription status that the transcription panel observes. Lives in the GUI thread;
// every assignment notifies.
class AudioState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isTranscribing READ isTranscribing WRITE setIsTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(QString transcribingLabel READ transcribingLabel WRITE setTranscribingLabel NOTIFY transcribingLabelChanged)

public:
    explicit AudioState(QObject* parent = nullptr);
    static AudioState& shared();

    bool isTranscribing() const { return m_isTranscribing; }
    void setIsTranscribing(bool value);
    QString transcribingLabel() const { return m_transcribingLabel; }
    void setTranscribingLabel(const QString& value);

signals:
    void isTranscribingChanged(bool isTranscribing);
    void transcribingLabelChanged(const QString& transcribingLabel);

private:
    bool m_isTranscribing = false;
    QString m_transcribingLabel;
};

} // namespace norvelin
