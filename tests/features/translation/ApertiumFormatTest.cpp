/*
 * Unit tests of the Apertium text helpers and of the route table, run without any engine. The
 * markup tests check that subtitle override tags, line-break escapes, real newlines and
 * HTML-special characters survive an encode–decode round trip, and that decoding trims stray
 * blanks and unescapes entities. The batch tests check that requests are keyed by their client
 * identifiers. The route tests read mode names into source, target and variant, then check that a
 * pair uses a direct mode when one is installed and otherwise goes through Spanish in two steps.
 */
#include "features/translation/ApertiumMarkup.h"
#include "features/translation/ApertiumRoutes.h"

#include <gtest/gtest.h>

using namespace norvelin;

namespace {

TEST(ApertiumMarkupTest, SubtitleMarkupSurvivesTheRoundTrip) {
    // Override blocks, `\N` and `\n` escapes, a real newline, HTML-special characters, `\h`, an
    // unclosed brace and a trailing backslash.
    const QStringList texts{QStringLiteral("{\\an8}Hello there, friend."),
                            QStringLiteral("First line\\Nsecond line"),
                            QStringLiteral("soft\\nbreak"),
                            QStringLiteral("real\nnewline"),
                            QStringLiteral("Tom & Jerry <3 \"quoted\" 'single'"),
                            QStringLiteral("{\\i1}italic{\\i0} and\\hhard space"),
                            QStringLiteral("an { unclosed brace"),
                            QStringLiteral("ends with a backslash \\")};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString encoded = encodeApertiumText(text);
        // The encoded form may never contain a raw newline, so a real line break must be carried
        // in some other form.
        EXPECT_FALSE(encoded.contains(QLatin1Char('\n')));
        // The round trip must be exact, character for character.
        EXPECT_EQ(decodeApertiumText(encoded), text);
    }
}

TEST(ApertiumMarkupTest, DecodingTrimsTheBlanksTheTranslatorLeaves) {
    struct Case {
        const char* html;
        const char* text;
    };
    // Outer blanks are trimmed. A `<br class="N"/>` becomes `\N` and drops the spaces beside it,
    // while a bare `<br>` becomes a real newline. A span's title gives back its override tag.
    // Decimal and hex entities are decoded, and unknown tags are dropped while their text is kept.
    const Case cases[] = {
        {"  Quiero ver la casa roja hoy. ", "Quiero ver la casa roja hoy."},
        {"Primera línea <br class=\"N\"/> segunda", "Primera línea\\Nsegunda"},
        {"uno<br>dos", "uno\ndos"},
        {"<span class=\"ass\" title=\"{\\an8}\"></span> Hola", "{\\an8} Hola"},
        {"caf&#233; &amp; p&#xE3;o &lt;3 &quot;x&quot;", "café & pão <3 \"x\""},
        {"<b>negrita</b> queda", "negrita queda"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeApertiumText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
}

TEST(ApertiumMarkupTest, ABatchIsKeyedByParagraphIds) {
    // The second request puts HTML-special characters in both its text and its identifier.
    const QList<TranslationRequest> requests{{QStringLiteral("One\\NTwo"), QStringLiteral("AAA")},
                                             {QStringLiteral("x < y"), QStringLiteral("id \"quoted\"")}};
    const QByteArray batch = encodeApertiumBatch(requests);
    // Decoding the encoder's own output: the batch comes back as if the translator had returned
    // its input unchanged.
    const auto decoded = decodeApertiumBatch(batch);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 2);
    EXPECT_EQ(decoded->at(0).clientIdentifier, QStringLiteral("AAA"));
    EXPECT_EQ(decoded->at(0).targetText, QStringLiteral("One\\NTwo"));
    EXPECT_EQ(decoded->at(1).clientIdentifier, QStringLiteral("id \"quoted\""));
    EXPECT_EQ(decoded->at(1).targetText, QStringLiteral("x < y"));

    // Empty output is an empty list, not an error.
    EXPECT_TRUE(decodeApertiumBatch(QByteArray())->isEmpty());
    // Output with no paragraph markup is reported as `malformedOutput` rather than as an empty
    // list.
    const auto garbage = decodeApertiumBatch("Error: something went wrong\n");
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error().kind, TranslationError::Kind::malformedOutput);
}

TEST(ApertiumMarkupTest, AnalysisTextKeepsOnlyWords) {
    // Override blocks, Apertium stream symbols and `\N` are removed, and the words are joined by
    // single spaces. For example, "{\an8}Hello^ [world]$\Nand/you @*" gives "Hello world and you".
    EXPECT_EQ(apertiumAnalysisText(QStringLiteral("{\\an8}Hello^ [world]$\\Nand/you @*")), QStringLiteral("Hello world and you"));
}

TEST(ApertiumRoutesTest, ModeNamesAreReadIntoLanguagePairs) {
    struct Case {
        const char* name;
        std::optional<std::tuple<const char*, const char*, const char*>> mode;
    };
    // Three-letter and two-letter codes both give two-letter codes, and a suffix after `_` becomes
    // the variant. A name with three parts, or with no dash at all, is not a language pair.
    const Case cases[] = {{"eng-spa", std::tuple{"en", "es", ""}},   {"es-pt_BR", std::tuple{"es", "pt", "BR"}},
                          {"spa-eng_US", std::tuple{"es", "en", "US"}}, {"fr-es", std::tuple{"fr", "es", ""}},
                          {"eco-es-fr", std::nullopt},                 {"README", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mode = parseApertiumMode(QString::fromLatin1(c.name));
        ASSERT_EQ(mode.has_value(), c.mode.has_value());
        if (!mode) continue;
        EXPECT_EQ(mode->source, QString::fromLatin1(std::get<0>(*c.mode)));
        EXPECT_EQ(mode->target, QString::fromLatin1(std::get<1>(*c.mode)));
        EXPECT_EQ(mode->variant, QString::fromLatin1(std::get<2>(*c.mode)));
    }
}

TEST(ApertiumRoutesTest, DirectWhereInstalledOtherwiseThroughSpanish) {
    const ApertiumRoutes routes({QStringLiteral("eco-es-fr"), QStringLiteral("eng-spa"), QStringLiteral("es-fr"),
                                 QStringLiteral("es-pt"), QStringLiteral("es-pt_BR"), QStringLiteral("fr-es"),
                                 QStringLiteral("pt-es"), QStringLiteral("spa-eng"), QStringLiteral("spa-eng_US")});
    using Route = std::optional<QStringList>;
    EXPECT_EQ(routes.route("en", "es"), Route(QStringList{"eng-spa"}));
    EXPECT_EQ(routes.route("es", "en"), Route(QStringList{"spa-eng"}));
    // With no direct English→Portuguese mode, the route goes through Spanish and takes `es-pt_BR`
    // over the plain `es-pt`, though both are installed.
    EXPECT_EQ(routes.route("en", "pt"), Route(QStringList({"eng-spa", "es-pt_BR"})));
    EXPECT_EQ(routes.route("pt", "en"), Route(QStringList({"pt-es", "spa-eng"})));
    EXPECT_EQ(routes.route("fr", "en"), Route(QStringList({"fr-es", "spa-eng"})));
    // The pivot applies in both directions and between any two non-Spanish languages.
    EXPECT_EQ(routes.route("pt", "fr"), Route(QStringList({"pt-es", "es-fr"})));
    // German has no installed mode, so no route exists in either direction.
    for (const char* other : {"pt", "en", "es", "fr"}) {
        EXPECT_FALSE(routes.route("de", other)) << other;
        EXPECT_FALSE(routes.route(other, "de")) << other;
    }
    // A language to itself has no route.
    EXPECT_FALSE(routes.route("en", "en"));

    // Only European Portuguese installed: it is used.
    const ApertiumRoutes european({QStringLiteral("es-pt")});
    EXPECT_EQ(european.route("es", "pt"), Route(QStringList{"es-pt"}));
    EXPECT_TRUE(ApertiumRoutes().isEmpty());
}

} // namespace
