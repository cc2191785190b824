#pragma once
#include "model/SubtitleSegment.h"
#include "transcription/WhisperError.h"

#include <QList>
#include <QString>

#include <expected>
#include <span>
#include <stop_token>

namespace norvelin {

// The speech binding as the transcription pipeline holds it. Both operations block the calling
// thread for the whole recognition: never call them on the GUI thread.
class WhisperTranscribing {
public:
    virtual ~WhisperTranscribing() = default;

    // Timed segments of 16 kHz mono samples in the given language. A stop request ends the run at the
    // next point whisper.cpp checks (between computations, well within a segment) with `cancelled`.
    virtual std::expected<QList<SubtitleSegment>, WhisperError> transcribe(std::span<const float> samples,
                                                                           const QString& language,
                                                                           bool filterNonSpeech,
                                                                           float noSpeechThreshold,
                                                                           std::stop_token stop = {}) const = 0;

    // The language spoken in the first 30 seconds, as whisper.cpp names it ("pt", "en").
    virtual std::expected<QString, WhisperError> detectLanguage(std::span<const float> samples,
                                                                std::stop_token stop = {}) const = 0;

    // Whether detectLanguage means anything: only a multilingual model knows languages.
    // An absent or broken model answers modelNotFound.
    virtual std::expected<bool, WhisperError> supportsLanguageDetection() const = 0;
};

} // namespace norvelin
