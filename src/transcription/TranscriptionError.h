#pragma once
#include "media/MediaError.h"
#include "transcription/WhisperError.h"

#include <QMetaType>
#include <QString>

#include <variant>

namespace norvelin {

// What ended a transcription run: the audio extraction's error or the speech binding's.
struct TranscriptionError {
    std::variant<MediaError, WhisperError> value;

    QString description() const;
    // A cancelled run: never shown, never reported.
    bool isCancellation() const;
};

} // namespace norvelin

Q_DECLARE_METATYPE(norvelin::TranscriptionError)
