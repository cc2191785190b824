#pragma once
#include "formats/SubtitleCodecProtocol.h"

#include <QStringList>

#include <optional>

namespace norvelin {

// Advanced SubStation Alpha ("[V4+ Styles]") scripts: script information, style names, fonts and sizes,
// and the raw text of each dialogue line. Override tags are carried as written, never interpreted.
class ASSCodec final : public SubtitleCodecProtocol {
public:
    std::expected<SubtitleDocument, SubtitleError> decode(const QByteArray& data) const override;
    // Script information pairs are written in sorted key order, so equal documents give equal bytes.
    std::expected<QByteArray, SubtitleError> encode(const SubtitleDocument& document) const override;

    static void parseStyleLine(QStringView line, QList<SubtitleStyle>& styles);
    static void parseEventLine(QStringView line, QStringList& fields, QList<SubtitleEvent>& events);
    // "h:mm:ss.cc"; nothing unless the text has exactly three non-empty ":" pieces.
    static std::optional<Duration> parseTime(QStringView text);
    // "%01lld:%02lld:%02lld.%02lld", centiseconds truncated.
    static QString formatTime(const Duration& duration);
};

} // namespace norvelin
