#pragma once
#include "formats/SubtitleCodecProtocol.h"

namespace norvelin {

// SubRip: numbered cues of an index line, a time line and text lines, separated by blank lines.
class SRTCodec final : public SubtitleCodecProtocol {
public:
    // Accepts LF, CR LF and CR line endings, any number of blank lines between cues and a leading BOM.
    std::expected<SubtitleDocument, SubtitleError> decode(const QByteArray& data) const override;
    std::expected<QByteArray, SubtitleError> encode(const SubtitleDocument& document) const override;

    // "hh:mm:ss,mmm" (or with a full stop) as seconds; malformed or non-finite text reads as 0.
    static double parseTime(QStringView text);
    // "%02d:%02d:%02d,%03d" of the whole milliseconds, truncated.
    static QString formatTime(const Duration& duration);
};

} // namespace norvelin
