/*
 * Tests the built-in caption templates and their JSON, then the language helpers: supported video
 * languages, normalising stream and detected codes, choosing the transcription language, scoring
 * audio streams and picking the best one, and MediaTime. The tables fix exact results, so a change
 * to a mapping or a weight shows up as a failing case.
 */
#include "TestJson.h"
#include "model/SubtitleTemplate.h"
#include "model/VideoLanguage.h"
#include "foundation/Localization.h"

#include <gtest/gtest.h>

using namespace norvelin;
using norvelin::test::parseJson;

TEST(SubtitleTemplate, BuiltInTemplates) {
    const auto& templates = SubtitleTemplate::builtInTemplates();
    ASSERT_EQ(templates.size(), 4);
    QStringList names, ids, families;
    // Each built-in differs from the default look only in font family; the loop resets the family
    // and compares the rest.
    for (const auto& t : templates) {
        names << t.name;
        ids << t.id;
        families << t.appearance.fontFamily;
        CaptionAppearance look = t.appearance;
        look.fontFamily = "Helvetica";
        EXPECT_EQ(look, CaptionAppearance::defaultAppearance()) << t.id.toStdString();
    }
    EXPECT_EQ(names, (QStringList{"Montserrat", "VCR OSD Mono", "Helvetica", "AvenirNext"}));
    EXPECT_EQ(ids, (QStringList{"builtin.montserrat", "builtin.vcr-osd-mono", "builtin.helvetica", "builtin.avenir-next"}));
    // The family need not match the template name, as the last template shows.
    EXPECT_EQ(families, (QStringList{"Montserrat", "VCR OSD Mono", "Helvetica", "Avenir"}));
    EXPECT_EQ(SubtitleTemplate::defaultTemplate().id, "builtin.montserrat");
    EXPECT_EQ(templates[2].appearance, CaptionAppearance::defaultAppearance());
}

TEST(SubtitleTemplate, JsonKeepsTheLookUnsanitised) {
    SubtitleTemplate t = SubtitleTemplate::defaultTemplate();
    // Template JSON is not sanitised, so the out-of-range scale of 5 survives the round trip.
    t.appearance.fontScale = 5;
    auto back = SubtitleTemplate::fromJson(t.toJson());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->appearance.fontScale, 5);
    EXPECT_EQ(*back, t);
    SubtitleTemplate other = t;
    // Equality includes the id.
    other.id = "custom";
    EXPECT_NE(other, t);
    QJsonObject missing = t.toJson();
    missing.remove("name");
    EXPECT_FALSE(SubtitleTemplate::fromJson(missing).has_value());
}

TEST(VideoLanguage, CodesNamesAndFromCode) {
    QStringList codes;
    for (VideoLanguage l : kAllVideoLanguages) codes << code(l);
    EXPECT_EQ(codes, (QStringList{"pt", "en", "es", "fr", "de"}));
    EXPECT_EQ(localizedName(VideoLanguage::fr), localized("language.fr"));
    EXPECT_EQ(videoLanguageFromCode("pt"), VideoLanguage::pt);
    // Only exact lower-case supported codes convert; region tags, upper case, three-letter codes
    // and empty text do not.
    for (const char* bad : {"pt-BR", "PT", "por", ""}) EXPECT_FALSE(videoLanguageFromCode(bad).has_value()) << bad;
}

TEST(VideoLanguage, NormalizedLanguageCode) {
    struct Case {
        std::optional<QString> code;
        std::optional<QString> expected;
    };
    // Known three-letter codes and region tags map to two letters, and other two-letter codes are
    // lower-cased. Undetermined, underscored, script-tagged, padded or empty codes give nothing,
    // and so do three-letter codes outside the table, such as ita.
    const Case cases[] = {
        {"POR", "pt"}, {"Pt-BR", "pt"}, {"pt", "pt"}, {"EN-US", "en"}, {"ENG", "en"}, {"DE", "de"}, {"fra", "fr"},
        {"spa", "es"}, {"IT", "it"},    {"ja", "ja"}, {"und", {}},     {"pt_BR", {}},  {"zh-hans", {}}, {"ita", {}},
        {"", {}},      {std::nullopt, {}}, {"pt ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(normalizedLanguageCode(c.code), c.expected) << c.code.value_or("<none>").toStdString();
    // AudioStream applies the same normalisation to its own language.
    EXPECT_EQ((AudioStream{1, "Eng", {}, {}}.normalizedLanguageCode()), "en");
}

TEST(VideoLanguage, ResolvedTranscriptionLanguage) {
    struct Case {
        std::optional<AudioStream> stream;
        std::optional<QString> detected;
        QString expected;
    };
    // The stream's normalised language wins; without one, the detected value is used, normalised
    // when possible and otherwise kept as written; with neither, the fallback is returned.
    const Case cases[] = {
        {AudioStream{1, "spa", {}, {}}, "en", "es"},
        {AudioStream{1, "und", {}, {}}, "fr", "fr"},
        {AudioStream{1, "", {}, {}}, "ENG", "en"},
        {std::nullopt, "JA", "ja"},
        {std::nullopt, "yue", "yue"},
        {std::nullopt, "Yue", "Yue"},
        {AudioStream{1, std::nullopt, {}, {}}, "", "fallback"},
        {std::nullopt, std::nullopt, "fallback"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolvedTranscriptionLanguage(c.stream, c.detected, "fallback"), c.expected);
}

TEST(VideoLanguage, AudioStreamScoreAndBestStream) {
    struct Case {
        AudioStream stream;
        int score;
    };
    // Scores combine language, title and codec and can be negative, as for the music and
    // commentary titles.
    const Case cases[] = {
        {{0, "por", "Diálogo", "aac"}, 6},
        {{0, {}, {}, "ac3"}, 0},
        {{0, "eng", "Background Music", {}}, -2},
        {{0, {}, "Musical commentary", {}}, -5},
        {{0, "und", {}, "MP3"}, 4},
        {{0, {}, "VOZ", {}}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(audioStreamScore(c.stream), c.score) << c.stream.title.value_or("").toStdString();

    // No streams gives nothing, and a lone stream is chosen even with a negative score. The
    // stream's own index is returned, not its position in the list.
    EXPECT_FALSE(bestAudioStreamIndex({}).has_value());
    EXPECT_EQ(bestAudioStreamIndex({{7, {}, "music", {}}}), 7);
    EXPECT_EQ(bestAudioStreamIndex({{2, "por", {}, {}}, {3, "eng", {}, {}}}), 2);
    EXPECT_EQ(bestAudioStreamIndex({{2, {}, "bgm", {}}, {3, {}, {}, {}}, {4, "eng", {}, "aac"}}), 4);
}

TEST(MediaTime, SecondsAndValidity) {
    EXPECT_DOUBLE_EQ(MediaTime::fromSeconds(12.5).seconds(), 12.5);
    // fromSeconds stores the time on a timescale of 600.
    EXPECT_EQ(MediaTime::fromSeconds(12.5).timescale, 600);
    EXPECT_FALSE(MediaTime::fromSeconds(std::nan("")).isValid());
    // An invalid time reports NaN seconds.
    EXPECT_TRUE(std::isnan(MediaTime::invalid().seconds()));
}
