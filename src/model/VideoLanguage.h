#pragma once
#include "model/VideoMetadata.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace norvelin {

// The languages offered for transcription and translation; the code is the raw value.
enum class VideoLanguage { pt, en, es, fr, de };
inline constexpr VideoLanguage kAllVideoLanguages[] = {VideoLanguage::pt, VideoLanguage::en, VideoLanguage::es,
                                                       VideoLanguage::fr, VideoLanguage::de};

QString code(VideoLanguage language);
// The localised name ("language.pt" and so on).
QString localizedName(VideoLanguage language);
// Exact, case-sensitive match of the raw value.
std::optional<VideoLanguage> videoLanguageFromCode(const QString& code);
inline size_t qHash(VideoLanguage language, size_t seed = 0) { return qHash(code(language), seed); }

// Lower-case codes mapped to two-letter codes ("por" -> "pt", ...).
const QHash<QString, QString>& languageCodeAliases();

// Lower-cased and mapped through the alias table, else a two-character code lower-cased, else nothing.
std::optional<QString> normalizedLanguageCode(const std::optional<QString>& code);

// The language to transcribe in: the stream's tag, else the detected code, else the fallback.
QString resolvedTranscriptionLanguage(const std::optional<AudioStream>& stream, const std::optional<QString>& detected,
                                      const QString& fallback);

// How likely a stream is to carry speech (-5 to 6).
int audioStreamScore(const AudioStream& stream);
// The stream index of the recommended stream (first of equal maxima); a single stream is taken as is.
std::optional<int> bestAudioStreamIndex(const QList<AudioStream>& streams);

} // namespace norvelin
