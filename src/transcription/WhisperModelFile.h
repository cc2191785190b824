#pragma once
#include <QString>

#include <expected>

namespace norvelin {

// What a check of a whisper.cpp model file (legacy ggml layout) found out without loading it.
struct WhisperModelInfo {
    int vocabularySize = 0;
    bool multilingual = false; // whisper_is_multilingual: the vocabulary holds the language tokens
};

// Walks the whole file as whisper.cpp's loader would, without reading the weights: header ranges,
// mel filters, vocabulary, and every tensor's name, shape, type and data extent. whisper.cpp does not
// check short reads and aborts or throws on some malformed files, so a file that fails here is never
// handed to it. The reason is for logs only.
std::expected<WhisperModelInfo, QString> inspectWhisperModelFile(const QString& path);

} // namespace norvelin
