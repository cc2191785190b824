#pragma once
#include <QMetaType>
#include <QString>

namespace norvelin {

// Failures of the speech binding. `cancelled` is never shown and never reported.
enum class WhisperError { modelNotFound, noDataResult, languageDetectionFailed, cancelled };

// A readable, localised text for the transcription panel.
QString description(WhisperError error);

} // namespace norvelin

Q_DECLARE_METATYPE(norvelin::WhisperError)
