/*
 * Checks ASSCodec: decoding of script info, styles and events under different line endings, Format
 * lines and malformed fields, parsing and formatting of times, the exact bytes the encoder writes,
 * and a decode-encode round trip. The decode helper expects success and falls back to an empty
 * document, so a failed decode shows up as failed expectations instead of a crash. expectDemo
 * holds the expected reading of kScript and is shared by every line-ending variant.
 */
#include "formats/ASSCodec.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstdio>

using namespace norvelin;

namespace {

// The dialogue text holds a comma, which shows that the last Format field takes the rest of the
// line.
const QByteArray kScript = "[Script Info]\n"
                           "Title: Demo\n"
                           "WrapStyle: 0\n"
                           "\n"
                           "[V4+ Styles]\n"
                           "Format: Name, Fontname, Fontsize, PrimaryColour\n"
                           "Style: Default,Arial,20,&H00FFFFFF\n"
                           "\n"
                           "[Events]\n"
                           "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                           "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hello, world\n";

SubtitleDocument decode(const QByteArray& bytes) {
    auto doc = ASSCodec().decode(bytes);
    EXPECT_TRUE(doc.has_value());
    // On a failed decode the empty document keeps the later checks running, and the EXPECT above
    // reports the failure.
    return doc.value_or(SubtitleDocument());
}

void expectDemo(const SubtitleDocument& doc, const char* name) {
    // Labels each failure with the variant being checked.
    SCOPED_TRACE(name);
    EXPECT_EQ(doc.format, SubtitleCodec::ass);
    EXPECT_EQ(doc.metadata.title, "Demo");
    EXPECT_EQ(doc.metadata.values, (QMap<QString, QString>{{"Title", "Demo"}, {"WrapStyle", "0"}}));
    ASSERT_EQ(doc.styles.size(), 1);
    EXPECT_EQ(doc.styles[0].name, "Default");
    EXPECT_EQ(doc.styles[0].fontName, "Arial");
    EXPECT_EQ(doc.styles[0].fontSize, 20.0);
    ASSERT_EQ(doc.events.size(), 1);
    EXPECT_EQ(doc.events[0].start, Duration::fromSeconds(1));
    EXPECT_EQ(doc.events[0].end, Duration::fromMilliseconds(2500));
    EXPECT_EQ(doc.events[0].sourceStyleName, "Default");
    EXPECT_EQ(doc.events[0].text, SubtitleText::plain("Hello, world"));
}

} // namespace

TEST(ASSDecode, ScriptInfoStylesAndEventsInEveryLineEnding) {
    QByteArray crlf = kScript;
    crlf.replace("\n", "\r\n");
    expectDemo(decode(kScript), "lf");
    expectDemo(decode(crlf), "crlf");
    // Prefixing the byte order mark must not change the first section header or any value.
    expectDemo(decode("\xEF\xBB\xBF" + kScript), "bom");
    expectDemo(decode("\xEF\xBB\xBF" + crlf), "bom crlf");
}

TEST(ASSDecode, LinesAreReadAsTheFormatSays) {
    struct Case {
        const char* name;
        QByteArray events;
        QStringList texts;
    };
    const QByteArray format = "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    // Each case lists the plain texts of the decoded events: tags stay raw, a Dialogue before any
    // Format line is dropped, lines with too few fields and Comment lines give no event, and
    // without a Text field the text is empty.
    const Case cases[] = {
        {"tags kept", format + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\i1}a\\Nb\n", {"{\\i1}a\\Nb"}},
        {"before format", "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,early\n" + format +
                              "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,late\n", {"late"}},
        {"too few fields", format + "Dialogue: 0,0:00:01.00,0:00:02.00,Default\n", {}},
        {"comment lines", format + "Comment: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,c\n", {}},
        {"text not last", "Format: Layer, Start, End, Text, Style\nDialogue: 0,0:00:01.00,0:00:02.00,t,S, with, commas\n", {"t"}},
        {"no text field", "Format: Start, End\nDialogue: 0:00:01.00,0:00:02.00\n", {""}},
        {"empty text", format + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,\n", {""}},
    };
    for (const Case& c : cases) {
        const SubtitleDocument doc = decode("[Events]\n" + c.events);
        QStringList texts;
        for (const auto& e : doc.events) texts << e.text.plainText();
        EXPECT_EQ(texts, c.texts) << c.name;
    }
    // When Text is not the last Format field, the last one, Style, takes the rest of the line,
    // commas included.
    const SubtitleDocument notLast = decode("[Events]\nFormat: Layer, Start, End, Text, Style\nDialogue: 0,0:00:01.00,0:00:02.00,t,S, with, commas\n");
    EXPECT_EQ(notLast.events.value(0).sourceStyleName, "S, with, commas");
    const SubtitleDocument noStyle = decode("[Events]\nFormat: Start, End\nDialogue: 0:00:01.00,0:00:02.00\n");
    EXPECT_FALSE(noStyle.events.value(0).sourceStyleName.has_value());
}

TEST(ASSDecode, StyleLinesAreReadByPosition) {
    struct Case {
        const char* line;
        int count;
        QString font;
        std::optional<double> size;
    };
    // Fields are read by position after empty ones are dropped: "X,,20" leaves only X and 20 and
    // gives no style, "X,,20,30" reads font "20" and size 30, while " " is kept and then trimmed
    // to an empty font. A size that is not a finite number gives no size.
    const Case cases[] = {
        {"Style: X,,20", 0, {}, {}},
        {"Style: X,,20,30", 1, "20", 30.0},
        {"Style: X, ,20", 1, "", 20.0},
        {"Style: X,Arial,big", 1, "Arial", std::nullopt},
        {"Style: X,Arial,nan", 1, "Arial", std::nullopt},
        {"Style: X,Arial,inf", 1, "Arial", std::nullopt},
        {"Style: X,Arial,1e400", 1, "Arial", std::nullopt},
        {"Style: X,Arial,-infinity", 1, "Arial", std::nullopt},
        {"Style:X , Arial Bold , 12.5 ", 1, "Arial Bold", 12.5},
        {"Format: Name, Fontname, Fontsize", 0, {}, {}},
    };
    for (const Case& c : cases) {
        const SubtitleDocument doc = decode(QByteArray("[V4+ Styles]\n") + c.line);
        ASSERT_EQ(doc.styles.size(), c.count) << c.line;
        if (c.count == 0) continue;
        EXPECT_EQ(doc.styles[0].name, "X") << c.line;
        EXPECT_EQ(doc.styles[0].fontName, c.font) << c.line;
        EXPECT_EQ(doc.styles[0].fontSize, c.size) << c.line;
    }
    // Only the V4+ styles section is read.
    EXPECT_TRUE(decode("[V4 Styles]\nStyle: X,Arial,20").styles.isEmpty());
}

TEST(ASSDecode, ScriptInfoKeepsEveryKeyValueLine) {
    const SubtitleDocument doc = decode("; outside\n[Script Info]\n; note: x\nTitle: A\nTitle : B\nnocolon\n[Other]\nKey: v");
    // Only lines inside Script Info count: a "; note" line keeps its key, "Title : B" is trimmed
    // and replaces the earlier Title, and the line without a colon is skipped.
    EXPECT_EQ(doc.metadata.values, (QMap<QString, QString>{{"; note", "x"}, {"Title", "B"}}));
    EXPECT_EQ(doc.metadata.title, "B");
    EXPECT_FALSE(decode("[Events]\n").metadata.title.has_value());
}

TEST(ASSDecode, MalformedTimesSkipTheLineAndAreReported) {
    const QByteArray format = "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    // Flushing before and after capture keeps earlier output out of the capture and brings all of
    // this decode's output into it.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    const SubtitleDocument doc = decode(format + "Dialogue: 0,0:00,0:00:02.00,Default,,0,0,0,,a\n"
                                                 "Dialogue: 0,0:00:01.00,1:2,Default,,0,0,0,,b\n"
                                                 "Dialogue: 0,0:00:nan,0:00:inf,Default,,0,0,0,,c\n");
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    // Both reports print the line's start field, even for the second line, whose end is the bad
    // one.
    EXPECT_EQ(out, "ERRO START: 0:00\nERRO START: 0:00:01.00\n");
    ASSERT_EQ(doc.events.size(), 1);
    // The third line is kept, with nan and inf read as zero.
    EXPECT_EQ(doc.events[0].start, Duration()); // non-finite pieces count as 0
    EXPECT_EQ(doc.events[0].end, Duration());
}

TEST(ASSTime, ParseAndFormat) {
    EXPECT_EQ(ASSCodec::parseTime(u"0:00:01.50"), Duration::fromMilliseconds(1500));
    // Empty pieces are skipped: 1, 2, 3 read as 3600 + 120 + 3 = 3723 seconds; a piece that is not
    // a number counts as 0, and an overflowing one gives zero.
    EXPECT_EQ(ASSCodec::parseTime(u"1::2:3"), Duration::fromSeconds(3723));
    EXPECT_EQ(ASSCodec::parseTime(u"x:00:05"), Duration::fromSeconds(5));
    EXPECT_EQ(ASSCodec::parseTime(u"1e300:00:00"), Duration());
    // Two non-empty pieces, four, or none give no value.
    EXPECT_FALSE(ASSCodec::parseTime(u"0:00").has_value());
    EXPECT_FALSE(ASSCodec::parseTime(u"0:0:0:0").has_value());
    EXPECT_FALSE(ASSCodec::parseTime(u"").has_value());
    // Milliseconds are cut to hundredths, not rounded: 1999 ms gives 1.99. Hours are not capped,
    // so 360000 s gives 100.
    EXPECT_EQ(ASSCodec::formatTime(Duration::fromMilliseconds(1999)), "0:00:01.99");
    EXPECT_EQ(ASSCodec::formatTime(Duration::fromSeconds(36000 * 10)), "100:00:00.00");
}

TEST(ASSEncode, MinimalScriptAndDialogueLines) {
    EXPECT_EQ(ASSCodec().encode(SubtitleDocument()).value(),
              "[Script Info]\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize\n\n[Events]\n"
              "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text");
    SubtitleDocument doc;
    // The title is written first from metadata.title, the Title entry of values is left out, and
    // the other keys follow in QMap key order.
    doc.metadata = {QStringLiteral("T"), {{"WrapStyle", "0"}, {"Title", "ignored"}, {"A", "1"}, {"ScriptType", "v4.00+"}}};
    doc.styles = {SubtitleStyle{QUuid::createUuid(), "S1", std::nullopt, std::nullopt, std::nullopt},
                  SubtitleStyle{QUuid::createUuid(), "S2", "Mono", 20.5, std::nullopt},
                  SubtitleStyle{QUuid::createUuid(), "S3", "Big", 1e16, std::nullopt},
                  SubtitleStyle{QUuid::createUuid(), "S4", "Small", 0.00001, std::nullopt}};
    doc.events = {SubtitleEvent(std::nullopt, Duration::fromMilliseconds(1999), Duration::fromMilliseconds(3661500),
                                std::nullopt, std::nullopt, SubtitleText::plain("a\nb\r\nc\rd"))};
    // A style without font or size is written as Arial 40.0, each event uses the Default style,
    // and every kind of line break becomes \N; 3661500 ms gives 1:01:01.50.
    EXPECT_EQ(QString::fromUtf8(ASSCodec().encode(doc).value()),
              "[Script Info]\nTitle: T\nA: 1\nScriptType: v4.00+\nWrapStyle: 0\n\n[V4+ Styles]\n"
              "Format: Name, Fontname, Fontsize\nStyle: S1,Arial,40.0\nStyle: S2,Mono,20.5\nStyle: S3,Big,1e+16\n"
              "Style: S4,Small,1e-05\n\n[Events]\n"
              "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
              "Dialogue: 0,0:00:01.99,1:01:01.50,Default,,0,0,0,,a\\Nb\\Nc\\Nd");
}

TEST(ASSRoundTrip, DecodingTheEncoderOutputKeepsWhatTheModelHolds) {
    SubtitleDocument doc = decode(kScript);
    doc.styles.push_back(SubtitleStyle{QUuid::createUuid(), "Bare", std::nullopt, std::nullopt, std::nullopt});
    doc.events.push_back(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(12345), Duration::fromMilliseconds(23456),
                                       std::nullopt, std::nullopt, SubtitleText::plain("x\ny")));
    const QByteArray first = ASSCodec().encode(doc).value();
    const SubtitleDocument again = decode(first);
    EXPECT_EQ(again.metadata, doc.metadata);
    ASSERT_EQ(again.styles.size(), 2);
    EXPECT_EQ(again.styles[1].fontName, "Arial");
    EXPECT_EQ(again.styles[1].fontSize, 40.0);
    ASSERT_EQ(again.events.size(), 2);
    // 12345 ms comes back as 12340 because times are written in hundredths.
    EXPECT_EQ(again.events[1].start, Duration::fromMilliseconds(12340));
    EXPECT_EQ(again.events[1].sourceStyleName, "Default");
    // The decoder keeps \N as written, so the plain text that had a newline returns with a literal
    // \N.
    EXPECT_EQ(again.events[1].text.plainText(), "x\\Ny");
    // Same document, same bytes.
    EXPECT_EQ(ASSCodec().encode(again).value(), ASSCodec().encode(decode(first)).value());
}

TEST(ASSDecode, InvalidUtf8) {
    // One byte that is not valid UTF-8 makes the whole decode fail with invalidData, with no
    // partial document.
    auto doc = ASSCodec().decode("[Script Info]\nTitle: \xFF\n");
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error(), SubtitleError::invalidData);
}
