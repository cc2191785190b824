#pragma once
#include <QString>

#include <expected>

namespace norvelin {

// What a check of a whisper.cpp model file (legacy ggml layout) found out without loading it.
struct WhisperModelInfo {
    int vocabularySize = 0;
    bool multilingual = false; // whisper_is_multilingual: the vocabulary holds the language tokens
};

// Why a file is no model to hand to whisper.cpp: it could not be read, or it is not one whisper.cpp
// loads safely. The text is for logs only.
struct WhisperModelFileError {
    enum class Kind { unreadable, notAModel };
    Kind kind = Kind::notAModel;
    QString reason;
    QString description() const;
};

// Walks the whole file as whisper.cpp's loader would, without reading the weights: header ranges,
// mel filters, vocabulary, and every tensor's name, shape, type and data extent. whisper.cpp does not
// check short reads and aborts or throws on some malformed files, so a file that fails here is never
// handed to it.
std::expected<WhisperModelInfo, WhisperModelFileError> inspectWhisperModelFile(const QString& path);

} // namespace norvelin
