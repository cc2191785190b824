#pragma once
#include <QString>

namespace norvelin {

// Failures of the subtitle codecs; they carry no text of their own.
enum class SubtitleError {
    invalidData,     // the bytes are not valid UTF-8 text
    invalidFormat,   // no codec exists for the requested format
    serializerError, // the produced text cannot be turned into UTF-8 bytes
};

// A short developer-facing name of the case (not shown to users).
QString description(SubtitleError error);

} // namespace norvelin
