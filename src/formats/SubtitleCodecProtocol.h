#pragma once
#include "model/SubtitleDocument.h"
#include "model/SubtitleError.h"

#include <QByteArray>

#include <expected>
#include <memory>

namespace norvelin {

// Turns subtitle file bytes into a document and back.
class SubtitleCodecProtocol {
public:
    virtual ~SubtitleCodecProtocol() = default;
    virtual std::expected<SubtitleDocument, SubtitleError> decode(const QByteArray& data) const = 0;
    virtual std::expected<QByteArray, SubtitleError> encode(const SubtitleDocument& document) const = 0;
};

// The codec for a format: ass and srt have one; unknown fails with invalidFormat.
std::expected<std::unique_ptr<SubtitleCodecProtocol>, SubtitleError> makeSubtitleCodec(SubtitleCodec format);

} // namespace norvelin
