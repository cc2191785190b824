#pragma once
#include "formats/SubtitleCodecProtocol.h"

#include <QByteArrayView>
#include <QStringDecoder>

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

// SubRip decoded as its bytes arrive (an extraction's output, say): the cues whose block is complete
// are decoded while the rest is still on its way. finish() gives what SRTCodec::decode gives for all
// the bytes fed.
class SRTStreamDecoder {
public:
    void feed(QByteArrayView bytes);
    std::expected<SubtitleDocument, SubtitleError> finish();
    // How many characters the search for the ends of blocks has gone over: each character fed about
    // once, however small the pieces.
    qsizetype searchedCharacters() const { return m_searchedCharacters; }

private:
    void cutCues();

    QStringDecoder m_utf8{QStringConverter::Utf8};
    bool m_started = false;            // some text has come out of the UTF-8 decoder
    bool m_heldCarriageReturn = false; // a chunk's last '\r' waits for the next chunk's first character
    QString m_pending;                 // line feeds only; the start of a cue not yet complete
    qsizetype m_searchedTo = 0;        // m_pending before this holds no block's end
    qsizetype m_searchedCharacters = 0;
    QList<SubtitleEvent> m_events;
};

} // namespace norvelin
