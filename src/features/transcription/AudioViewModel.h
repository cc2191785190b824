#pragma once
#include "features/transcription/TranscriptionRunner.h"
#include "model/SubtitleGroup.h"
#include "model/VideoMetadata.h"

#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace norvelin {

class AudioState;
class GeneralState;
class GlobalAppState;
class GlobalMenuState;
class ShellBackend;
class ToastManager;
class WhisperTranscribing;

// The transcription panel's view model: chooses the audio stream of the open video, settles the
// language (the stream's tag, on-device detection or the default-language setting), runs the
// transcription off the GUI thread and turns its group into a stored group, its ASS file and the
// subtitle editor page. GUI thread only.
//
// A running detection or transcription holds the view model (see create()), so it ends and takes
// effect after the panel that started it has gone.
class AudioViewModel : public QObject, public std::enable_shared_from_this<AudioViewModel> {
    Q_OBJECT

public:
    // What the panel works with; every member must outlive the view model's tasks. The importer is
    // asked whether the import has the complete video and tells of changes with changed().
    struct Dependencies {
        GlobalAppState& session;
        AudioState& audioState;
        GeneralState& generalState;
        ShellBackend& importer;
        GlobalMenuState& menuState;
        ToastManager& toasts;
        const WhisperTranscribing& whisper;
        // Run on the pool as the transcription's group file is written, for tests to hold the write.
        std::function<void()> writingGroupFile = {};
    };
    // The application's shared instances around the given importer.
    static Dependencies sharedDependencies(ShellBackend& importer);

    // The only way to make one: released with deleteLater() once the panel and every task let go.
    static std::shared_ptr<AudioViewModel> create(const Dependencies& dependencies);
    ~AudioViewModel() override;

    // --- published state
    int selectedStreamIndex() const { return m_selectedStreamIndex; }
    void setSelectedStreamIndex(int index);
    const std::optional<QString>& detectedLanguage() const { return m_detectedLanguage; }
    const std::optional<QString>& selectedLanguageOverride() const { return m_selectedLanguageOverride; }
    void setSelectedLanguageOverride(const std::optional<QString>& code);
    bool isDetectingLanguage() const { return m_isDetectingLanguage; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // --- derived values
    QList<AudioStream> audioStreams() const;
    bool isBusy() const;
    bool hasCompleteVideo() const;
    QString resolvedLanguage() const;
    std::optional<QString> selectedTrackLabel() const;
    QString detectedLanguageLabel() const;
    static QString trackLabel(const AudioStream& stream);
    static QString languageDisplayName(const QString& code);

    // --- operations
    void prepareStreamSelection();
    void selectAudioStream();
    void refreshLanguage();
    void refreshLanguage(const QString& defaultLanguage);
    void detectLanguage();
    void transcribe();

    const Dependencies& dependencies() const { return m_deps; }

signals:
    void selectedStreamIndexChanged();
    // Any published value, or a shared input of a derived value, changed.
    void changed();

private:
    explicit AudioViewModel(const Dependencies& dependencies);
    void connectInputs();

    void setDetectedLanguage(const std::optional<QString>& code);
    void setIsDetectingLanguage(bool value);
    void setErrorMessage(const std::optional<QString>& text);
    std::optional<AudioStream> streamWithIndex(int index) const;

    struct DetectionRequest {
        quint64 token = 0;
        QString sessionKey;
        int streamIndex = -1;
    };
    void finishDetection(const DetectionRequest& request, const std::optional<AudioStream>& stream,
                         const std::expected<QString, RunFailure>& result);
    void finishTranscription(const SubtitleGroup& group, const VideoMetadata& video, const QString& sessionKey);
    void failTranscription(const RunFailure& failure);
    void saveTranscriptionFile(const SubtitleGroup& group, const VideoMetadata& video);

    Dependencies m_deps;
    TranscriptionRunner m_runner;

    int m_selectedStreamIndex = -1;
    std::optional<QString> m_detectedLanguage;
    std::optional<QString> m_selectedLanguageOverride;
    bool m_isDetectingLanguage = false;
    std::optional<QString> m_errorMessage;

    // Only the newest detection request may set the language; a request in flight for the same
    // stream of the same session is reused rather than run again.
    quint64 m_detectionToken = 0;
    std::optional<DetectionRequest> m_detectionInFlight;
};

} // namespace norvelin
