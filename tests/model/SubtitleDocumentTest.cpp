/*
 * Checks the JSON form of the subtitle model types: events, text runs and their tags, styles,
 * whole documents and the codec enumeration. Readers return a result holding either the value or
 * an error with a description. The tests pin which inputs fail, which keys are ignored and which
 * optional fields are left out on write. Many checks write and then read back, so a change to
 * either direction of a type must keep the pair consistent.
 */
#include "TestJson.h"
#include "model/SubtitleDocument.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace norvelin;
using norvelin::test::compact;
using norvelin::test::parseJson;

namespace {

// Parses an event and records a test failure with the reader's message if parsing fails, but still
// returns a default event so the calling test can go on.
SubtitleEvent readEvent(const char* text) {
    auto event = SubtitleEvent::fromJson(parseJson(text));
    EXPECT_TRUE(event.has_value()) << text << (event ? "" : qPrintable(event.error().message));
    return event.value_or(SubtitleEvent());
}

} // namespace

TEST(SubtitleEventJson, MissingIdGivesAFreshIdentityEachReadAndIsWrittenBack) {
    // This event has no id key, so each read has to mint one.
    const char* text = R"({"startMilliseconds":0,"endMilliseconds":1,"text":{"runs":[]}})";
    const SubtitleEvent a = readEvent(text), b = readEvent(text);
    EXPECT_FALSE(a.id.isNull());
    EXPECT_NE(a.id, b.id);
    // The minted id is written back, so a later read of that output keeps the same identity.
    EXPECT_EQ(a.toJson().value("id").toString(), json::uuidString(a.id));
}

TEST(SubtitleEventJson, StyleNameFallsBackToTheLegacyKey) {
    struct Case {
        const char* json;
        std::optional<QString> expected;
    };
    // sourceStyleName wins when present, the legacy style key is used when it is missing or null,
    // and with neither key the name stays empty.
    const Case cases[] = {
        {R"({"startMilliseconds":0,"endMilliseconds":0,"text":{"runs":[]},"style":"Default"})", QStringLiteral("Default")},
        {R"({"startMilliseconds":0,"endMilliseconds":0,"text":{"runs":[]},"sourceStyleName":null,"style":"X"})", QStringLiteral("X")},
        {R"({"startMilliseconds":0,"endMilliseconds":0,"text":{"runs":[]},"sourceStyleName":"A","style":"B"})", QStringLiteral("A")},
        {R"({"startMilliseconds":0,"endMilliseconds":0,"text":{"runs":[]}})", std::nullopt},
    };
    for (const Case& c : cases) {
        const SubtitleEvent event = readEvent(c.json);
        EXPECT_EQ(event.sourceStyleName, c.expected) << c.json;
        // Writing uses only the new key and leaves it out when there is no name.
        const QJsonObject written = event.toJson();
        EXPECT_FALSE(written.contains("style"));
        EXPECT_EQ(written.contains("sourceStyleName"), c.expected.has_value());
    }
}

TEST(SubtitleEventJson, TimesAreWholeMillisecondsTruncatedTowardZero) {
    SubtitleEvent event;
    // A 1.2345 s start with the negated value as end: both truncate toward zero, to 1234 and −1234
    // ms.
    event.start = Duration::fromAttoseconds(Duration::Attoseconds(1'234'500'000'000'000'000LL));
    event.end = -event.start;
    const QJsonObject o = event.toJson();
    EXPECT_EQ(o.value("startMilliseconds").toInteger(), 1234);
    EXPECT_EQ(o.value("endMilliseconds").toInteger(), -1234);
    // An event without an appearance override writes no key for it.
    EXPECT_FALSE(o.contains("appearanceOverride"));

    // The largest qint64 millisecond count is accepted and converts back to the same saturated
    // value.
    const SubtitleEvent read = readEvent(R"({"startMilliseconds":1500,"endMilliseconds":9223372036854775807,"text":{"runs":[]}})");
    EXPECT_EQ(read.start, Duration::fromAttoseconds(Duration::Attoseconds(1'500'000'000'000'000'000LL)));
    EXPECT_EQ(read.end.toMillisecondsSaturating(), std::numeric_limits<qint64>::max());
}

TEST(SubtitleEventJson, RequiredFieldsAndTypesFailTheRead) {
    // Each entry breaks one rule: missing start, missing text, fractional, string or null
    // milliseconds, an unparsable id, a braced id, and a text run whose payload is not a string.
    const char* bad[] = {
        R"({"endMilliseconds":0,"text":{"runs":[]}})",
        R"({"startMilliseconds":0,"endMilliseconds":0})",
        R"({"startMilliseconds":1.5,"endMilliseconds":0,"text":{"runs":[]}})",
        R"({"startMilliseconds":"0","endMilliseconds":0,"text":{"runs":[]}})",
        R"({"startMilliseconds":null,"endMilliseconds":0,"text":{"runs":[]}})",
        R"({"id":"not-a-uuid","startMilliseconds":0,"endMilliseconds":0,"text":{"runs":[]}})",
        R"({"id":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","startMilliseconds":0,"endMilliseconds":0,"text":{"runs":[]}})",
        R"({"startMilliseconds":0,"endMilliseconds":0,"text":{"runs":[{"text":{"_0":1}}]}})",
    };
    for (const char* text : bad) EXPECT_FALSE(SubtitleEvent::fromJson(parseJson(text)).has_value()) << text;
}

TEST(SubtitleEventJson, IdentitiesAreWrittenUpperCaseAndReadInEitherCase) {
    // A lower-case id is accepted and comes back in upper case on write.
    const SubtitleEvent event = readEvent(
        R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","startMilliseconds":0,"endMilliseconds":0,"text":{"runs":[]}})");
    EXPECT_EQ(event.toJson().value("id").toString(), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
}

TEST(SubtitleRunJson, EnumerationObjectsNeedExactlyOneCaseKey) {
    // Two case keys, no case key, and a tag holding two cases all give the same one-key error.
    const char* failing[] = {
        R"({"text":{"_0":"a"},"tag":{"_0":{"bold":{"_0":true}}}})",
        R"({})",
        R"({"tag":{"_0":{"bold":{"_0":true},"italic":{"_0":false}}}})",
    };
    for (const char* text : failing) {
        auto run = SubtitleRun::fromJson(parseJson(text));
        ASSERT_FALSE(run.has_value()) << text;
        EXPECT_EQ(run.error().description(), QStringLiteral("Invalid number of keys found, expected one.")) << text;
    }
    // Unknown keys inside the payload or beside the case key are ignored.
    auto extra = SubtitleRun::fromJson(parseJson(R"({"text":{"_0":"a","x":2},"note":1})"));
    ASSERT_TRUE(extra.has_value());
    EXPECT_EQ(*extra, SubtitleRun::text("a"));
    // A case without its _0 payload, or a bold tag whose payload is not a boolean, fails.
    EXPECT_FALSE(SubtitleRun::fromJson(parseJson(R"({"text":{}})")).has_value());
    EXPECT_FALSE(SubtitleRun::fromJson(parseJson(R"({"tag":{"_0":{"bold":{"_0":1}}}})")).has_value());
}

TEST(SubtitleRunJson, EveryTagRoundTrips) {
    // One run for each tag case, including a negative karaoke value and an unknown tag carrying a
    // string.
    const SubtitleTag tags[] = {SubtitleTag::karaoke(-7), SubtitleTag::bold(true), SubtitleTag::italic(false),
                                SubtitleTag::alignment(9007199254740993LL), SubtitleTag::unknown("\\fad")};
    for (const SubtitleTag& tag : tags) {
        const QJsonObject written = SubtitleRun::tag(tag).toJson();
        auto read = SubtitleRun::fromJson(written);
        ASSERT_TRUE(read.has_value()) << qPrintable(compact(written));
        EXPECT_EQ(*read, SubtitleRun::tag(tag));
    }
    // The tag is nested as a second case object inside the run's _0 payload.
    EXPECT_EQ(compact(SubtitleRun::tag(SubtitleTag::bold(true)).toJson()), R"({"tag":{"_0":{"bold":{"_0":true}}}})");
    // Tags of different cases differ even when their payloads match.
    EXPECT_NE(SubtitleTag::bold(true), SubtitleTag::italic(true));
}

TEST(SubtitleText, PlainTextJoinsTextRunsOnly) {
    // Tag runs add nothing, so the text runs on either side join directly.
    const SubtitleText text{{SubtitleRun::text("a"), SubtitleRun::tag(SubtitleTag::bold(true)), SubtitleRun::text("b")}};
    EXPECT_EQ(text.plainText(), QStringLiteral("ab"));
    // Empty text gives an empty string, and plain wraps a string in exactly one text run.
    EXPECT_EQ(SubtitleText().plainText(), QString());
    EXPECT_EQ(SubtitleText::plain("x").runs.size(), 1);
}

TEST(SubtitleStyleJson, OptionalFieldsAreWrittenOnlyWhenPresent) {
    SubtitleStyle style{QUuid::createUuid(), "Default", std::nullopt, std::nullopt, std::nullopt};
    // With the optional fields absent, only id and name are written.
    EXPECT_EQ(style.toJson().keys(), (QStringList{"id", "name"}));
    style.fontName = "Arial";
    style.fontSize = 20.5;
    style.alignment = 2;
    auto read = SubtitleStyle::fromJson(style.toJson());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, style);
    // A size that is not a finite number is never written (it would come back as null).
    style.fontSize = std::nan("");
    EXPECT_FALSE(style.toJson().contains("fontSize"));
    EXPECT_NE(style, style) << "a NaN size never equals itself";
}

TEST(SubtitleDocumentJson, RoundTripsAndRejectsUnknownFormats) {
    SubtitleDocument doc;
    doc.format = SubtitleCodec::ass;
    doc.metadata.title = "Demo";
    doc.metadata.values = {{"Title", "Demo"}, {"WrapStyle", "0"}};
    doc.styles.push_back(SubtitleStyle{QUuid::createUuid(), "Default", "Arial", 20.0, std::nullopt});
    CaptionAppearanceOverride override;
    override.fontScale = CaptionFieldOverride<double>::set(0.05);
    doc.events.push_back(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(1000), Duration::fromMilliseconds(2500),
                                       "Default", override, SubtitleText::plain("Hello, world")));
    auto read = SubtitleDocument::fromJson(doc.toJson());
    ASSERT_TRUE(read.has_value());
    // The override, metadata values and style all survive a write and read.
    EXPECT_EQ(*read, doc);

    // Format names must match exactly in lower case; an unknown name, upper case or a number
    // fails.
    for (const char* format : {"\"vtt\"", "\"ASS\"", "1"}) {
        const QByteArray text = QByteArray(R"({"format":)") + format + R"(,"metadata":{"values":{}},"styles":[],"events":[]})";
        EXPECT_FALSE(SubtitleDocument::fromJson(parseJson(text.constData())).has_value()) << format;
    }
    // Metadata without values fails, while a null title reads as absent.
    EXPECT_FALSE(SubtitleDocument::fromJson(parseJson(R"({"format":"srt","metadata":{},"styles":[],"events":[]})")).has_value());
    auto minimal = SubtitleDocument::fromJson(parseJson(R"({"format":"srt","metadata":{"values":{},"title":null},"styles":[],"events":[]})"));
    ASSERT_TRUE(minimal.has_value());
    EXPECT_FALSE(minimal->metadata.title.has_value());
}

TEST(SubtitleEvent, DuplicatedDiffersOnlyInIdentity) {
    CaptionAppearanceOverride override;
    override.alignment = CaptionFieldOverride<CaptionAlignment>::set(CaptionAlignment::leading);
    const SubtitleEvent event(std::nullopt, Duration::fromMilliseconds(1), Duration::fromMilliseconds(2), "S", override,
                              SubtitleText::plain("t"));
    // duplicated copies everything but the id; once the id is copied back the two are equal.
    SubtitleEvent copy = event.duplicated();
    EXPECT_NE(copy, event);
    EXPECT_NE(copy.id, event.id);
    copy.id = event.id;
    EXPECT_EQ(copy, event);
}

TEST(SubtitleCodecEnum, CasesAndTextValues) {
    QStringList names;
    // kAllSubtitleCodecs lists the cases in this order, each with its lower-case text.
    for (SubtitleCodec c : kAllSubtitleCodecs) names << toString(c);
    EXPECT_EQ(names, (QStringList{"ass", "srt", "unknown"}));
    EXPECT_EQ(subtitleCodecFromString("srt"), SubtitleCodec::srt);
    // Reading a codec from text is case-sensitive.
    EXPECT_FALSE(subtitleCodecFromString("SRT").has_value());
}
