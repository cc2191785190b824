/*
 * Tests the SRT codec: decoding bytes into a subtitle document with one default style, the
 * streaming decoder that takes the same bytes in pieces, the time parser and formatter, encoding
 * back to bytes, and choosing a codec by format. The streaming tests decode every input both whole
 * and in several piece sizes and require the same cues, format, metadata and style. They also
 * require the same failure on broken UTF-8 and a search cost that grows only linearly with a long
 * cue.
 */
#include "formats/SRTCodec.h"
#include "formats/SubtitleCodecProtocol.h"

#include <gtest/gtest.h>

using namespace norvelin;

namespace {

// A failed decode is reported through EXPECT and then replaced by an empty document, so the test
// carries on to its own assertions instead of stopping on an empty expected value.
SubtitleDocument decode(const QByteArray& bytes) {
    auto doc = SRTCodec().decode(bytes);
    EXPECT_TRUE(doc.has_value());
    return doc.value_or(SubtitleDocument());
}

Duration ms(qint64 v) { return Duration::fromMilliseconds(v); }

// Two cues, the second with two text lines. The trailing blank line closes the last block, so no
// line feed ends up in its text.
const QByteArray kTwoCues = "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nLine one\nLine two\n\n";

} // namespace

TEST(SRTDecode, TwoCuesWithTheDefaultStyle) {
    const SubtitleDocument doc = decode(kTwoCues);
    EXPECT_EQ(doc.format, SubtitleCodec::srt);
    EXPECT_EQ(doc.metadata.title, "SRT");
    // An SRT file carries no metadata, so the title is fixed and the values are empty.
    EXPECT_TRUE(doc.metadata.values.isEmpty());
    ASSERT_EQ(doc.styles.size(), 1);
    EXPECT_EQ(doc.styles[0].name, "Default");
    // SRT has no styles of its own, so decoding supplies one Default style of Arial at size 40
    // with no alignment, and every event names it.
    EXPECT_EQ(doc.styles[0].fontName, "Arial");
    EXPECT_EQ(doc.styles[0].fontSize, 40.0);
    EXPECT_FALSE(doc.styles[0].alignment.has_value());
    ASSERT_EQ(doc.events.size(), 2);
    EXPECT_EQ(doc.events[0].start, ms(1000));
    EXPECT_EQ(doc.events[0].end, ms(2500));
    EXPECT_EQ(doc.events[0].text, SubtitleText::plain("Hello"));
    EXPECT_EQ(doc.events[1].text.plainText(), "Line one\nLine two");
    EXPECT_EQ(doc.events[1].sourceStyleName, "Default");
    EXPECT_FALSE(doc.events[1].appearanceOverride.has_value());
    // Each decoded event gets its own id.
    EXPECT_NE(doc.events[0].id, doc.events[1].id);
}

TEST(SRTDecode, LineEndingsBlankLinesAndByteOrderMark) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList texts;
    };
    QByteArray crlf = kTwoCues;
    crlf.replace("\n", "\r\n");
    QByteArray cr = kTwoCues;
    cr.replace("\n", "\r");
    // Only a blank line ends a block, so a single trailing line feed stays in the last text
    // ("B\n"). A block needs at least three lines and a second line with exactly one " --> ". The
    // first line is never checked. U+2028 counts as a line break, and a block whose text line is
    // empty is kept with empty text.
    const Case cases[] = {
        {"lf", kTwoCues, {"Hello", "Line one\nLine two"}},
        {"crlf", crlf, {"Hello", "Line one\nLine two"}},
        {"cr", cr, {"Hello", "Line one\nLine two"}},
        {"bom", "\xEF\xBB\xBF" + kTwoCues, {"Hello", "Line one\nLine two"}},
        {"bom crlf", "\xEF\xBB\xBF" + crlf, {"Hello", "Line one\nLine two"}},
        {"extra blank lines", "\n\n1\n00:00:01,000 --> 00:00:02,500\nHello\n\n\n\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {"Hello", "B\n"}},
        {"three blank lines crlf", "1\r\n00:00:01,000 --> 00:00:02,500\r\nA\r\n\r\n\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nB",
         {"A", "B"}},
        {"single trailing line feed", kTwoCues.chopped(1), {"Hello", "Line one\nLine two\n"}},
        {"empty", "", {}},
        {"two-line block skipped", "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nok", {"ok"}},
        {"no arrow skipped", "1\n00:00:01,000 -> 00:00:02,000\nx\n\n2\n0 --> 1 --> 2\ny", {}},
        {"empty text line kept", "1\n00:00:01,000 --> 00:00:02,000\n", {""}},
        {"first line is anything", "cue?\n00:00:01,000 --> 00:00:02,000\nz", {"z"}},
        {"unicode line separator", "1\xE2\x80\xA8" "00:00:01,000 --> 00:00:02,000\xE2\x80\xA8" "a\xE2\x80\xA8" "b", {"a\nb"}},
    };
    for (const Case& c : cases) {
        const SubtitleDocument doc = decode(c.bytes);
        QStringList texts;
        for (const auto& e : doc.events) texts << e.text.plainText();
        EXPECT_EQ(texts, c.texts) << c.name;
        // The start time is checked only for cases that yield two cues, which are the ones built
        // on the first cue's 1 s start.
        if (!doc.events.isEmpty() && c.texts.size() == 2) {
            EXPECT_EQ(doc.events[0].start, ms(1000)) << c.name;
        }
    }
}

TEST(SRTDecode, InvalidUtf8FailsWithoutAPartialDocument) {
    // \xC3\x28 is a lead byte followed by a byte that cannot continue it, so the whole decode
    // fails with invalidData.
    auto doc = SRTCodec().decode("1\n00:00:01,000 --> 00:00:02,000\n\xC3\x28\n");
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error(), SubtitleError::invalidData);
}

// Fed in pieces of every size, as an extraction's output arrives, the decoder gives what decoding all
// the bytes at once gives: a "\r\n", a UTF-8 sequence or a byte order mark cut between two pieces
// included.
TEST(SRTStreamDecode, PiecesOfAnySizeGiveTheWholeDecoding) {
    QByteArray crlf = kTwoCues;
    crlf.replace("\n", "\r\n");
    QByteArray cr = kTwoCues;
    cr.replace("\n", "\r");
    const QByteArray cases[] = {
        kTwoCues,
        crlf,
        cr,
        "\xEF\xBB\xBF" + crlf,
        "\xEF\xBB\xBF\xEF\xBB\xBF" + kTwoCues,
        // Without its two marks, this is a block of two lines and no cue.
        "\xEF\xBB\xBF\xEF\xBB\xBF\n00:00:01,000 --> 00:00:02,000\nx",
        "\n\n1\n00:00:01,000 --> 00:00:02,500\nHello\n\n\n\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
        "1\r\n00:00:01,000 --> 00:00:02,500\r\nA\r\n\r\n\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nB",
        "1\r\r\n00:00:01,000 --> 00:00:02,000\r\rx\r\n\r\n2\n00:00:03,000 --> 00:00:04,000\ny\r",
        "1\n00:00:01,000 --> 00:00:02,000\nOl\xC3\xA1 \xE2\x80\x94 \xF0\x9F\x98\x80\n\n",
        "1\xE2\x80\xA8" "00:00:01,000 --> 00:00:02,000\xE2\x80\xA8" "a\xE2\x80\xA8" "b",
        "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nok",
        "1\n00:00:01,000 -> 00:00:02,000\nx\n\n2\n0 --> 1 --> 2\ny",
        "",
        "\n",
        "\r",
        "\xEF\xBB\xBF",
    };
    // Ids are left out of the comparison because each decode gives fresh ones.
    const auto cues = [](const SubtitleDocument& doc) {
        QList<std::tuple<Duration, Duration, QString, SubtitleText>> out;
        for (const SubtitleEvent& e : doc.events) out.append({e.start, e.end, e.sourceStyleName.value_or(QString()), e.text});
        return out;
    };
    for (const QByteArray& bytes : cases) {
        const SubtitleDocument whole = decode(bytes);
        // Piece sizes 1, 2, 3, 5, 7 and 13 cut a "\r\n", a multi-byte sequence or the byte order
        // mark at every possible offset, and 64 covers whole lines.
        for (const qsizetype size : {1, 2, 3, 5, 7, 13, 64}) {
            SRTStreamDecoder decoder;
            // The last piece is shortened to the bytes that remain, so no slice runs past the end.
            for (qsizetype at = 0; at < bytes.size(); at += size) decoder.feed(QByteArrayView(bytes).sliced(at, std::min(size, bytes.size() - at)));
            const auto pieces = decoder.finish();
            ASSERT_TRUE(pieces.has_value()) << bytes.toStdString() << " in pieces of " << size;
            EXPECT_EQ(cues(*pieces), cues(whole)) << bytes.toStdString() << " in pieces of " << size;
            EXPECT_EQ(pieces->format, whole.format);
            EXPECT_EQ(pieces->metadata, whole.metadata);
            ASSERT_EQ(pieces->styles.size(), 1);
            EXPECT_EQ(pieces->styles[0].name, whole.styles[0].name);
            EXPECT_EQ(pieces->styles[0].fontName, whole.styles[0].fontName);
        }
    }
    // Broken UTF-8 fails in pieces as it fails whole, a sequence cut short at the very end included.
    for (const QByteArray& broken : {QByteArray("1\n00:00:01,000 --> 00:00:02,000\n\xC3\x28\n"),
                                     QByteArray("1\n00:00:01,000 --> 00:00:02,000\nfim \xE2\x80"),
                                     QByteArray("\xF0\x9F\x98")}) {
        // Whole-buffer decoding must fail first, so the piecewise failure below is compared
        // against a known failure.
        EXPECT_FALSE(SRTCodec().decode(broken).has_value());
        for (const qsizetype size : {1, 2, 3, 64}) {
            SRTStreamDecoder decoder;
            for (qsizetype at = 0; at < broken.size(); at += size) decoder.feed(QByteArrayView(broken).sliced(at, std::min(size, broken.size() - at)));
            const auto pieces = decoder.finish();
            ASSERT_FALSE(pieces.has_value()) << broken.toStdString() << " in pieces of " << size;
            EXPECT_EQ(pieces.error(), SubtitleError::invalidData);
        }
    }
}

// A block that arrives in many pieces is searched once for its end, not once per piece: the work
// grows with the text, not with its square.
TEST(SRTStreamDecode, ALongCueInSmallPiecesIsSearchedOnce) {
    struct Case {
        qsizetype textSize;
        qsizetype pieceSize;
    };
    // The cases pair a 16 KiB cue in 1-byte pieces, a 1 MiB cue in 4 KiB pieces, and a 64 KiB cue
    // in 7-byte pieces that split lines unevenly.
    for (const Case c : {Case{16 * 1024, 1}, Case{1024 * 1024, 4096}, Case{64 * 1024, 7}}) {
        QByteArray bytes = "1\n00:00:01,000 --> 00:09:00,000\n";
        // Letters fill the cue with a line feed after every 60 of them (i % 61 == 60), so the text
        // has many single line feeds but no blank line.
        for (qsizetype i = 0; bytes.size() < c.textSize; ++i) bytes += i % 61 == 60 ? '\n' : char('a' + i % 26);
        bytes += "\n\n2\n00:09:01,000 --> 00:09:02,000\nfim";
        SRTStreamDecoder decoder;
        for (qsizetype at = 0; at < bytes.size(); at += c.pieceSize)
            decoder.feed(QByteArrayView(bytes).sliced(at, std::min(c.pieceSize, bytes.size() - at)));
        // Each piece may look again at the one line feed before it, which may start a blank line.
        const qsizetype pieces = (bytes.size() + c.pieceSize - 1) / c.pieceSize;
        // Example: 16 KiB in 1-byte pieces gives about 16 Ki pieces, so at most about 32 Ki
        // characters are searched.
        EXPECT_LE(decoder.searchedCharacters(), bytes.size() + pieces)
            << bytes.size() << " bytes in pieces of " << c.pieceSize;
        const auto doc = decoder.finish();
        ASSERT_TRUE(doc.has_value());
        ASSERT_EQ(doc->events.size(), 2);
        // The first cue's text runs from just after ",000\n" (5 characters) at the end of its time
        // line to the first blank line.
        EXPECT_EQ(doc->events[0].text.plainText().size(), bytes.indexOf("\n\n") - bytes.indexOf(",000\n") - 5);
        EXPECT_EQ(doc->events[1].text.plainText(), "fim");
    }
}

TEST(SRTTime, ParseTime) {
    struct Case {
        const char* text;
        double seconds;
    };
    // A comma or a dot may separate milliseconds, fields may have one digit, and surrounding
    // whitespace is trimmed. Anything other than three colon-separated fields reads as 0, empty
    // fields count as 0, signs are allowed, and NaN, infinity or values too large read as 0.
    const Case cases[] = {
        {"00:00:01,500", 1.5}, {"00:00:01.500", 1.5}, {"1:2:3", 3723},  {" \t00:01:00,000\t", 60},
        {"00:01", 0},          {"a:b:c", 0},          {"00:00:01,000 X1:40 X2:600", 0},
        {"::5", 5},            {"00:00:nan", 0},      {"inf:00:00", 0}, {"00:00:1e400", 0},
        {"-1:00:00", -3600},   {"00: 00:01", 1},      {"+1:00:00", 3600},
        {"1e300:0:0", 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(SRTCodec::parseTime(QString::fromUtf8(c.text)), c.seconds) << c.text;
}

TEST(SRTTime, NonFiniteAndHugeTimesReadAsZero) {
    // Non-finite or huge times in either position give a zero duration, and the cue is still kept.
    const SubtitleDocument doc = decode("1\nnan:00:00 --> 1e400:00:00\nx\n\n2\n9e300:00:00,000 --> 00:00:inf\ny");
    ASSERT_EQ(doc.events.size(), 2);
    for (const auto& e : doc.events) {
        EXPECT_EQ(e.start, Duration());
        EXPECT_EQ(e.end, Duration());
    }
}

TEST(SRTEncode, FormatsWholeMillisecondsAndJoinsWithLineFeeds) {
    SubtitleDocument doc;
    // Only text runs are written, so the bold tag adds nothing. 3725047 ms formats as
    // 01:02:05,047.
    doc.events.push_back(SubtitleEvent(std::nullopt, ms(3725047), ms(3726000), std::nullopt, std::nullopt,
                                       SubtitleText{{SubtitleRun::text("a\nb"), SubtitleRun::tag(SubtitleTag::bold(true))}}));
    // 5.048e18 attoseconds is 5.048 s. 360000 s is 100 hours, so the hours field grows past two
    // digits.
    doc.events.push_back(SubtitleEvent(std::nullopt, Duration::fromAttoseconds(Duration::Attoseconds(5'048'000'000'000'000'000LL)),
                                       Duration::fromSeconds(360000), {}, {}, SubtitleText::plain("c")));
    auto bytes = SRTCodec().encode(doc);
    ASSERT_TRUE(bytes.has_value());
    // Cues are numbered from 1 and separated by a blank line, and the file ends with a single line
    // feed.
    EXPECT_EQ(*bytes, "1\n01:02:05,047 --> 01:02:06,000\na\nb\n\n2\n00:00:05,048 --> 100:00:00,000\nc\n");
    // A document without events encodes to empty bytes.
    EXPECT_EQ(SRTCodec().encode(SubtitleDocument()).value(), QByteArray());
    EXPECT_EQ(SRTCodec::formatTime(ms(-1500)), "00:00:-1,-500");
}

TEST(SRTEncode, TextThatIsNoUnicodeFailsToSerialize) {
    SubtitleDocument doc;
    // A lone high surrogate cannot be encoded as UTF-8, so encoding fails with serializerError
    // instead of writing replacement bytes.
    doc.events.push_back(SubtitleEvent(std::nullopt, {}, {}, {}, {}, SubtitleText::plain(QString(QChar(0xD800)))));
    auto bytes = SRTCodec().encode(doc);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error(), SubtitleError::serializerError);
}

TEST(SRTRoundTrip, EncodedDocumentsDecodeBack) {
    const SubtitleDocument doc = decode(kTwoCues);
    const SubtitleDocument again = decode(SRTCodec().encode(doc).value());
    ASSERT_EQ(again.events.size(), doc.events.size());
    for (qsizetype i = 0; i < doc.events.size(); ++i) {
        EXPECT_EQ(again.events[i].start, doc.events[i].start);
        EXPECT_EQ(again.events[i].end, doc.events[i].end);
        // The encoder ends the file with one line feed after the last text, which reads back as part of it.
        const QString expected = doc.events[i].text.plainText() + (i + 1 == doc.events.size() ? "\n" : "");
        EXPECT_EQ(again.events[i].text.plainText(), expected);
    }
}

TEST(SubtitleCodecChoice, ByFormat) {
    EXPECT_TRUE(makeSubtitleCodec(SubtitleCodec::srt).has_value());
    EXPECT_TRUE(makeSubtitleCodec(SubtitleCodec::ass).has_value());
    // There is no codec for the unknown format, and the error names it as invalidFormat.
    auto unknown = makeSubtitleCodec(SubtitleCodec::unknown);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error(), SubtitleError::invalidFormat);
    auto doc = (*makeSubtitleCodec(SubtitleCodec::srt))->decode(kTwoCues);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->events.size(), 2);
}
