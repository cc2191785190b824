/*
 * Tests the two builders that produce subtitle data. makeTranscriptionDocument turns timed text
 * segments into an ASS document with a single Default style. makeTranslatedGroup copies a source
 * group under new identities and swaps in translated text by source event id. Both keep times and
 * looks, and the tests spell out which inputs are dropped or normalised.
 */
#include "model/SubtitleBuilders.h"
#include "foundation/Localization.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace norvelin;

TEST(TranscriptionDocument, OneEventPerSegmentUnderOneDefaultStyle) {
    // With no segments the document still carries its format, localised title and the single
    // Default style, but no metadata values.
    const SubtitleDocument empty = makeTranscriptionDocument({});
    EXPECT_EQ(empty.format, SubtitleCodec::ass);
    EXPECT_EQ(empty.metadata.title, localized("Transcrição"));
    EXPECT_TRUE(empty.metadata.values.isEmpty());
    ASSERT_EQ(empty.styles.size(), 1);
    EXPECT_EQ(empty.styles[0].name, "Default");
    EXPECT_EQ(empty.styles[0].fontName, "Arial");
    EXPECT_EQ(empty.styles[0].fontSize, 40.0);
    EXPECT_TRUE(empty.events.isEmpty());

    // Segments of start seconds, end seconds and text: an identical pair, an end before its start,
    // and a non-finite pair.
    const SubtitleDocument doc = makeTranscriptionDocument(
        {{0.29, 1.5, " hi "}, {0.29, 1.5, " hi "}, {5, 3, ""}, {std::nan(""), HUGE_VAL, "x"}});
    ASSERT_EQ(doc.events.size(), 4);
    // Identical segments still get distinct event ids.
    EXPECT_NE(doc.events[0].id, doc.events[1].id);
    EXPECT_EQ(doc.events[0].start.toMillisecondsSaturating(), 290);
    // Transcribed text is kept as given, surrounding spaces included.
    EXPECT_EQ(doc.events[0].text, SubtitleText::plain(" hi "));
    EXPECT_EQ(doc.events[0].sourceStyleName, "Default");
    EXPECT_FALSE(doc.events[0].appearanceOverride.has_value());
    // An end before its start is stored unchanged, neither swapped nor clamped.
    EXPECT_EQ(doc.events[2].start, Duration::fromSeconds(5));
    EXPECT_EQ(doc.events[2].end, Duration::fromSeconds(3));
    // A NaN start becomes the zero duration instead of failing the build.
    EXPECT_EQ(doc.events[3].start, Duration());
}

TEST(TranslatedGroup, KeepsTimesAndLooksUnderNewIdentities) {
    CaptionAppearanceOverride override;
    override.positionY = CaptionFieldOverride<double>::set(0.1);
    // Builds a one-to-two-second Default event that can carry the override, so the copied look can
    // be traced.
    const auto event = [&](const QString& text, bool withOverride = false) {
        return SubtitleEvent(std::nullopt, Duration::fromSeconds(1), Duration::fromSeconds(2), "Default",
                             withOverride ? std::optional(override) : std::nullopt, SubtitleText::plain(text));
    };
    SubtitleGroup source;
    source.id = QUuid::createUuid();
    source.name = "Faixa";
    source.origin = SubtitleGroupOrigin::embedded(3);
    source.defaultStyle.fontScale = 9; // out of range
    source.document.format = SubtitleCodec::ass;
    source.document.metadata = {QStringLiteral("Old"), {{"WrapStyle", "0"}}};
    source.document.styles.push_back(SubtitleStyle{QUuid::createUuid(), "Default", "Arial", 40.0, std::nullopt});
    // Five sources: padded text, whitespace only, the overridden event, spaced text, and a
    // tag-only event with no times or style.
    source.document.events = {event("  one \n"), event(" \n\t "), event("two", true), event(" three "),
                              SubtitleEvent(std::nullopt, {}, {}, {}, {}, SubtitleText{{SubtitleRun::tag(SubtitleTag::bold(true))}})};
    // Translations are keyed by source event id; the entry with a fresh id matches no event and is
    // ignored.
    const QHash<QUuid, QString> translations{{source.document.events[2].id, " dois"}, {QUuid::createUuid(), "ignored"}};

    const SubtitleGroup group = makeTranslatedGroup(source, "pt", translations);
    EXPECT_NE(group.id, source.id);
    EXPECT_EQ(group.name, translationGroupName("pt"));
    EXPECT_EQ(group.document.metadata.title, group.name);
    EXPECT_EQ(group.document.metadata.values, source.document.metadata.values);
    EXPECT_EQ(group.document.styles, source.document.styles);
    EXPECT_EQ(group.languageCode, "pt");
    EXPECT_EQ(group.origin, SubtitleGroupOrigin::translation(source.id, "pt"));
    // The copied default style is sanitised, so the scale of 9 comes back as 0.25.
    EXPECT_EQ(group.defaultStyle.fontScale, 0.25);

    // Whitespace-only and tag-only events are dropped, leaving three. Kept source text is trimmed,
    // while the translated text keeps its leading space.
    ASSERT_EQ(group.document.events.size(), 3);
    QStringList texts;
    for (const auto& e : group.document.events) texts << e.text.plainText();
    EXPECT_EQ(texts, (QStringList{"one", " dois", "three"}));
    EXPECT_EQ(group.document.events[1].appearanceOverride, override);
    EXPECT_NE(group.document.events[1].id, source.document.events[2].id);
    EXPECT_EQ(group.document.events[1].start, Duration::fromSeconds(1));
}
