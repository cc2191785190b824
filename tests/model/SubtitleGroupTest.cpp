/*
 * Covers subtitle groups and the small types around them: group JSON with its optional language
 * and default style, and the origin and selection enumerations with their one-case-key JSON. It
 * also covers selection hashing and the display names built for embedded streams, transcriptions
 * and translations. The default style is sanitised when read, so a stored look and its read-back
 * can differ. The name tests build expected strings from the same localised templates, so they
 * hold in any interface language.
 */
#include "TestJson.h"
#include "model/SubtitleGroup.h"
#include "model/SubtitleGroupSelection.h"
#include "model/VideoLanguage.h"
#include "model/VideoMetadata.h"
#include "foundation/Localization.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace norvelin;
using norvelin::test::compact;
using norvelin::test::parseJson;

namespace {

// Every required group key; readGroup wraps it in braces after appending the extra text, which
// must therefore begin with a comma.
const char* kGroupBase = R"("id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","name":"G","origin":{"manual":{}},)"
                         R"("document":{"format":"ass","metadata":{"values":{}},"styles":[],"events":[]})";

JsonResult<SubtitleGroup> readGroup(const QByteArray& extra) {
    return SubtitleGroup::fromJson(parseJson(("{" + QByteArray(kGroupBase) + extra + "}").constData()));
}

} // namespace

TEST(SubtitleGroupJson, DefaultStyleIsOptionalAndAlwaysSanitised) {
    // A missing and a null default style both read as the default look, and the group then always
    // writes one.
    for (const char* extra : {"", R"(,"defaultStyle":null)"}) {
        auto group = readGroup(extra);
        ASSERT_TRUE(group.has_value()) << extra;
        EXPECT_EQ(group->defaultStyle, CaptionAppearance::defaultAppearance());
        EXPECT_TRUE(group->toJson().contains("defaultStyle"));
    }
    CaptionAppearance stored = CaptionAppearance::defaultAppearance();
    stored.fontScale = 7;
    stored.textColor = CaptionColor::fromHex("#abcdef");
    // A stored look with scale 7 and a lower-case hex colour: the scale is sanitised to 0.25 and
    // the colour equals its upper-case spelling, so the read look no longer equals what was
    // stored.
    auto group = readGroup(",\"defaultStyle\":" + QJsonDocument(stored.toJson()).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->defaultStyle.fontScale, 0.25);
    EXPECT_EQ(group->defaultStyle.textColor, CaptionColor::fromHex("#ABCDEF"));
    EXPECT_NE(group->defaultStyle, stored);
}

TEST(SubtitleGroupJson, LanguageIsPresentOnlyAndRoundTrips) {
    // A null language reads as absent and is left out on write; the lower-case id comes back in
    // upper case.
    auto none = readGroup(R"(,"languageCode":null)");
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->languageCode.has_value());
    EXPECT_FALSE(none->toJson().contains("languageCode"));
    EXPECT_EQ(none->toJson().value("id").toString(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");

    SubtitleGroup group{QUuid::createUuid(), "Tradução", "en", SubtitleGroupOrigin::translation(QUuid::createUuid(), "en"),
                        SubtitleDocument{SubtitleCodec::srt, {}, {}, {}}, CaptionAppearance::defaultAppearance()};
    auto back = SubtitleGroup::fromJson(group.toJson());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, group);
    // Each required key is removed in turn, and its absence must fail the read.
    for (const char* missing : {"\"name\"", "\"origin\"", "\"document\"", "\"id\""}) {
        QJsonObject o = group.toJson();
        // Strips the surrounding quotes from the literal to get the bare key.
        o.remove(QString::fromLatin1(missing).mid(1, qsizetype(strlen(missing)) - 2));
        EXPECT_FALSE(SubtitleGroup::fromJson(o).has_value()) << missing;
    }
}

TEST(SubtitleGroupOriginJson, CasesAndFailures) {
    const QUuid source = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    // One origin of each kind, each round-tripped through JSON.
    const SubtitleGroupOrigin origins[] = {SubtitleGroupOrigin::embedded(2), SubtitleGroupOrigin::embeddedCopy(3),
                                           SubtitleGroupOrigin::transcription(1, "pt"),
                                           SubtitleGroupOrigin::translation(source, "en"), SubtitleGroupOrigin::manual()};
    for (const auto& origin : origins) {
        auto back = SubtitleGroupOrigin::fromJson(origin.toJson());
        ASSERT_TRUE(back.has_value()) << qPrintable(compact(origin.toJson()));
        EXPECT_EQ(*back, origin);
    }
    // QJsonObject keeps keys sorted, so payload keys appear in alphabetical order in the compact
    // form.
    EXPECT_EQ(compact(SubtitleGroupOrigin::transcription(1, "pt").toJson()),
              R"({"transcription":{"audioStreamIndex":1,"languageCode":"pt"}})");
    EXPECT_EQ(compact(SubtitleGroupOrigin::translation(source, "en").toJson()),
              R"({"translation":{"languageCode":"en","sourceGroupId":"6F9619FF-8B86-D011-B42D-00C04FC964FF"}})");

    // Unknown keys beside a single case key are ignored.
    auto manual = SubtitleGroupOrigin::fromJson(parseJson(R"({"manual":{},"extra":{"streamIndex":1}})"));
    ASSERT_TRUE(manual.has_value());
    EXPECT_EQ(manual->kind, SubtitleGroupOrigin::Kind::manual);
    // No case key, or two case keys, fails with the shared one-key message.
    for (const char* text : {R"({})", R"({"manual":{},"embedded":{"streamIndex":1}})"}) {
        auto r = SubtitleGroupOrigin::fromJson(parseJson(text));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().description(), QStringLiteral("Invalid number of keys found, expected one."));
    }
    // A missing payload field, a payload that is not an object, or a field of the wrong type each
    // fail the read.
    EXPECT_FALSE(SubtitleGroupOrigin::fromJson(parseJson(R"({"transcription":{"audioStreamIndex":1}})")).has_value());
    EXPECT_FALSE(SubtitleGroupOrigin::fromJson(parseJson(R"({"manual":[]})")).has_value());
    EXPECT_FALSE(SubtitleGroupOrigin::fromJson(parseJson(R"({"embedded":{"streamIndex":"1"}})")).has_value());
}

TEST(SubtitleGroupOrigin, Equality) {
    // Equality compares kind and payload, so both the language and the embedded-versus-copy kind
    // count.
    EXPECT_NE(SubtitleGroupOrigin::transcription(1, "pt"), SubtitleGroupOrigin::transcription(1, "en"));
    EXPECT_NE(SubtitleGroupOrigin::embedded(1), SubtitleGroupOrigin::embeddedCopy(1));
    EXPECT_EQ(SubtitleGroupOrigin::manual(), SubtitleGroupOrigin::manual());
}

TEST(SubtitleGroupSelection, JsonEqualityAndHashing) {
    const QUuid id = QUuid::createUuid();
    const SubtitleGroupSelection selections[] = {SubtitleGroupSelection::embedded(4), SubtitleGroupSelection::userGroup(id)};
    for (const auto& s : selections) {
        auto back = SubtitleGroupSelection::fromJson(s.toJson());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, s);
    }
    EXPECT_EQ(compact(SubtitleGroupSelection::embedded(4).toJson()), R"({"embedded":{"streamIndex":4}})");
    // Two case keys give the key-count error, even though the userGroup id here is not a valid
    // identity.
    auto both = SubtitleGroupSelection::fromJson(parseJson(R"({"embedded":{"streamIndex":1},"userGroup":{"id":"x"}})"));
    ASSERT_FALSE(both.has_value());
    EXPECT_EQ(both.error().description(), QStringLiteral("Invalid number of keys found, expected one."));
    // Equal selections hash alike, so the duplicate collapses and the set holds two entries.
    QSet<SubtitleGroupSelection> set{SubtitleGroupSelection::embedded(4), SubtitleGroupSelection::embedded(4),
                                     SubtitleGroupSelection::userGroup(id)};
    EXPECT_EQ(set.size(), 2);
}

TEST(SubtitleGroupNames, EmbeddedStreamDisplayName) {
    struct Case {
        std::optional<QString> title, language;
        QString expected;
    };
    // No title and no language gives the localised unknown label. Otherwise each hyphenated part
    // of the language is title-cased and put after an em dash when there is a title; an empty
    // title is dropped, and an empty language still leaves the dash.
    const Case cases[] = {
        {std::nullopt, std::nullopt, localized("Desconhecido") + " (ASS)"},
        {QStringLiteral("Forced"), QStringLiteral("por"), "Forced — Por (ASS)"},
        {QStringLiteral(""), QStringLiteral("eng"), "Eng (ASS)"},
        {QStringLiteral("T"), QStringLiteral(""), "T —  (ASS)"},
        {std::nullopt, QStringLiteral("POR"), "Por (ASS)"},
        {std::nullopt, QStringLiteral("pt-br"), "Pt-Br (ASS)"},
    };
    for (const Case& c : cases) EXPECT_EQ(embeddedStreamDisplayName(c.title, c.language), c.expected);
    // An SRT stream is labelled as one, so it can be told from an ASS stream of the same language.
    const SubtitleStream srt{3, QStringLiteral("Forced"), QStringLiteral("por"), SubtitleCodec::srt};
    const SubtitleStream ass{4, QStringLiteral("Forced"), QStringLiteral("por"), SubtitleCodec::ass};
    EXPECT_EQ(srt.displayName(), "Forced — Por (SRT)");
    EXPECT_EQ(ass.displayName(), "Forced — Por (ASS)");
}

TEST(SubtitleGroupNames, TranscriptionAndTranslationNamesUseNoNumberGrouping) {
    // Whatever the interface language, the stream number carries plain digits.
    const auto fill = [](const char* key, const QString& number, const QString& name) {
        QString text = localized(QString::fromUtf8(key));
        if (!number.isEmpty()) text.replace(QStringLiteral("%lld"), number);
        return text.replace(QStringLiteral("%@"), name);
    };
    const char* transcription = "Transcrição — Faixa %lld (%@)";
    // A supported code shows its localised language name; other codes appear in upper case, as PT
    // and ja do below.
    EXPECT_EQ(transcriptionGroupName(1, "pt"), fill(transcription, "1", localizedName(VideoLanguage::pt)));
    EXPECT_EQ(transcriptionGroupName(12345, "PT"), fill(transcription, "12345", "PT"));
    EXPECT_EQ(translationGroupName("ja"), fill("Tradução (%@)", {}, "JA"));
    EXPECT_EQ(translationGroupName("de"), fill("Tradução (%@)", {}, localizedName(VideoLanguage::de)));
    // Keeps the last check meaningful: if the localised name were just the upper-case code, the
    // two cases could not be told apart.
    EXPECT_NE(localizedName(VideoLanguage::de), "DE");
}
