#pragma once
#include "transcription/WhisperTranscribing.h"

#include <QString>

#include <expected>
#include <vector>

struct whisper_context;

namespace norvelin {

// Segment as whisper.cpp reports it: times in hundredths of a second, raw UTF-8 text.
struct RawWhisperSegment {
    qint64 t0 = 0;
    qint64 t1 = 0;
    QByteArray text;
    float noSpeechProbability = 0;
};

// Turns whisper.cpp's segments into subtitle segments: drops non-speech ones (when filtering, above the
// threshold) and blank ones, trims the text, and keeps the times inside [0, audioSeconds] with
// end >= start (whisper.cpp can report negative starts and ends past the audio).
QList<SubtitleSegment> makeSubtitleSegments(const std::vector<RawWhisperSegment>& raw, bool filterNonSpeech,
                                            float noSpeechThreshold, double audioSeconds);

// The whisper.cpp binding. Each call loads the model into a fresh context and frees it before it
// returns, so one instance serves any thread; calls are meant for worker threads.
class WhisperService final : public WhisperTranscribing {
public:
    static constexpr int detectSampleRate = 16000;
    static constexpr int detectMaxSeconds = 30;
    // whisper.cpp skips input under 100 ms and reads past buffers of up to 200 samples while making
    // the spectrogram: shorter input is padded with silence up to one second.
    static constexpr qsizetype minimumSamples = detectSampleRate;
    static constexpr const char* modelEnvironmentVariable = "NORVELIN_WHISPER_MODEL";

    // modelPath empty: NORVELIN_WHISPER_MODEL when set, otherwise resources/models/ggml-small.bin
    // beside the executable.
    explicit WhisperService(QString modelPath = {});

    // The instance the app hands to every user.
    static const WhisperService& shared();

    static QString defaultModelPath();
    QString modelPath() const { return m_modelPath; }

    // A context the caller frees with whisper_free; modelNotFound when the file is missing, unreadable,
    // malformed or refused by whisper.cpp.
    std::expected<whisper_context*, WhisperError> loadWhisperContext() const;

    std::expected<QList<SubtitleSegment>, WhisperError> transcribe(std::span<const float> samples,
                                                                   const QString& language, bool filterNonSpeech,
                                                                   float noSpeechThreshold,
                                                                   std::stop_token stop = {}) const override;
    std::expected<QString, WhisperError> detectLanguage(std::span<const float> samples,
                                                        std::stop_token stop = {}) const override;
    std::expected<bool, WhisperError> supportsLanguageDetection() const override;

    // Samples of at least minimumSamples: the input, padded with trailing silence when shorter.
    static std::vector<float> paddedSamples(std::span<const float> samples);

private:
    QString m_modelPath;
};

} // namespace norvelin
