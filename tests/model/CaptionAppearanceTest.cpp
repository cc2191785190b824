/*
 * Tests caption styling: hex colour normalization, repair of an appearance against a fallback
 * through sanitized(), and JSON writing and reading. Each repair case starts from the default
 * appearance, changes one field, sanitizes against a chosen fallback and checks the result, so the
 * cases record which clamp or fallback value each field gets. The JSON tests pin the exact compact
 * form of the default, check round trips, and list the inputs the reader must reject.
 */
#include "TestJson.h"
#include "model/CaptionAppearance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace norvelin;
using norvelin::test::compact;
using norvelin::test::parseJson;

namespace {
const double kNaN = std::nan("");
// HUGE_VAL is positive infinity on platforms using IEEE doubles.
const double kInf = HUGE_VAL;
std::optional<QString> s(const char* text) { return QString::fromUtf8(text); }
// The colour is built from the text without checking it, so invalid colours such as "nope" can be
// set up for repair.
CaptionColor hex(const char* text) { return CaptionColor::fromHex(QString::fromUtf8(text)); }
} // namespace

TEST(CaptionColor, NormalizedHex) {
    struct Case {
        std::optional<QString> value, fallback;
        bool noneAllowed;
        std::optional<QString> expected;
    };
    // Valid six- or eight-digit values come back upper-cased with a "#" added. A wrong length, a
    // doubled "#", a leading space or fullwidth letters fall back, and the fallback is returned
    // exactly as given, even "#abc". With no usable fallback the result is #FFFFFF, or none when
    // none is allowed. An absent value with none allowed gives none even when a fallback exists.
    const Case cases[] = {
        {s("#ffffff"), std::nullopt, false, s("#FFFFFF")},
        {s("ffffff"), std::nullopt, false, s("#FFFFFF")},
        {s("#FfFfFf"), std::nullopt, false, s("#FFFFFF")},
        {s("#80ff00cc"), std::nullopt, false, s("#80FF00CC")},
        {s("#FFF"), s("#ff0000"), false, s("#ff0000")},
        {s("#FFFFFFF"), s("#ff0000"), false, s("#ff0000")},
        {s("##FFFFFF"), s("#ff0000"), false, s("#ff0000")},
        {s(" #FFFFFF"), s("#ff0000"), false, s("#ff0000")},
        {s("#GGGGGG"), std::nullopt, false, s("#FFFFFF")},
        {s("#GGGGGG"), std::nullopt, true, std::nullopt},
        {s("#GGGGGG"), s("#123456"), true, s("#123456")},
        {s("#ＡＡＡＡＡＡ"), std::nullopt, false, s("#FFFFFF")},
        {std::nullopt, s("#abc"), false, s("#abc")},
        {std::nullopt, std::nullopt, false, s("#FFFFFF")},
        {std::nullopt, s("#000000"), true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptionColor::normalizedHex(c.value, c.fallback, c.noneAllowed), c.expected)
            << c.value.value_or("<none>").toStdString();
}

TEST(CaptionAppearance, SanitizedRepairsEveryField) {
    using Look = CaptionAppearance;
    // Colour rules in the cases: a text colour of none takes the fallback's colour as given, or
    // #FFFFFF if that is none too. A background of none is kept. An invalid background with a none
    // fallback becomes none. A blank family becomes Helvetica, but surrounding spaces are kept.
    const Look& d = Look::defaultAppearance();
    Look redFallback = d;
    redFallback.textColor = hex("#ff0000");
    redFallback.backgroundColor = CaptionColor::none();
    Look shadowNoneFallback = d;
    shadowNoneFallback.shadow->color = CaptionColor::none();
    shadowNoneFallback.fontScale = 0.04; // differs from the value, so it is the fallback used
    Look nanFallback = d;
    nanFallback.positionX = kNaN;
    nanFallback.maxWidth = kInf;

    // Each case names itself, edits a copy of the default, supplies the fallback, and checks the
    // repaired result.
    struct Case {
        const char* name;
        std::function<void(Look&)> change;
        Look fallback;
        std::function<bool(const Look&)> check;
    };
    // Number rules in the cases: font scale is clamped to 0.005–0.25, and a non-finite scale takes
    // the fallback's 0.03. Max width has a floor of 0.1, and positions are clamped to 0–1. Shadow
    // radius has a floor of 0 and offsets stay within ±100, while non-finite shadow and outline
    // numbers become 0. A NaN value with a NaN fallback stays NaN, an infinite fallback is clamped
    // to 1, and negative zero becomes positive zero.
    const Case cases[] = {
        {"text none takes fallback string unchanged", [](Look& l) { l.textColor = CaptionColor::none(); }, redFallback,
         [](const Look& r) { return r.textColor == hex("#ff0000"); }},
        {"text none with none fallback", [](Look& l) { l.textColor = CaptionColor::none(); },
         [&] { Look f = d; f.textColor = CaptionColor::none(); return f; }(),
         [](const Look& r) { return r.textColor == hex("#FFFFFF"); }},
        {"background none stays", [](Look& l) { l.backgroundColor = CaptionColor::none(); },
         [&] { Look f = d; f.backgroundColor = hex("#112233"); return f; }(),
         [](const Look& r) { return r.backgroundColor.isNone(); }},
        {"invalid background with none fallback", [](Look& l) { l.backgroundColor = hex("nope"); }, redFallback,
         [](const Look& r) { return r.backgroundColor.isNone(); }},
        {"blank family", [](Look& l) { l.fontFamily = "   "; }, d,
         [](const Look& r) { return r.fontFamily == "Helvetica"; }},
        {"family keeps its blanks", [](Look& l) { l.fontFamily = " Arial "; }, d,
         [](const Look& r) { return r.fontFamily == " Arial "; }},
        {"font scale high", [](Look& l) { l.fontScale = 1.0; }, d, [](const Look& r) { return r.fontScale == 0.25; }},
        {"font scale zero", [](Look& l) { l.fontScale = 0; }, d, [](const Look& r) { return r.fontScale == 0.005; }},
        {"font scale NaN", [](Look& l) { l.fontScale = kNaN; }, d, [](const Look& r) { return r.fontScale == 0.03; }},
        {"font scale inf", [](Look& l) { l.fontScale = kInf; }, d, [](const Look& r) { return r.fontScale == 0.03; }},
        {"max width zero", [](Look& l) { l.maxWidth = 0; }, d, [](const Look& r) { return r.maxWidth == 0.1; }},
        {"positions", [](Look& l) { l.positionY = 1.5; l.positionX = -0.2; }, d,
         [](const Look& r) { return r.positionY == 1 && r.positionX == 0; }},
        {"shadow numbers", [](Look& l) { l.shadow = CaptionShadow{hex("#000000"), -3, 250, -250}; }, d,
         [](const Look& r) { return r.shadow->radius == 0 && r.shadow->offsetX == 100 && r.shadow->offsetY == -100; }},
        {"shadow NaN", [](Look& l) { l.shadow = CaptionShadow{hex("#000000"), kNaN, kNaN, kInf}; }, d,
         [](const Look& r) { return r.shadow->radius == 0 && r.shadow->offsetX == 0 && r.shadow->offsetY == 0; }},
        {"outline NaN width", [](Look& l) { l.outline = CaptionOutline{hex("#ff00ff"), kNaN}; }, d,
         [](const Look& r) { return r.outline->width == 0 && r.outline->color == hex("#FF00FF"); }},
        {"absent shadow stays absent", [](Look& l) { l.shadow.reset(); }, d,
         [](const Look& r) { return !r.shadow.has_value(); }},
        {"shadow colour none, fallback without shadow", [](Look& l) { l.shadow->color = CaptionColor::none(); },
         [&] { Look f = d; f.shadow.reset(); return f; }(),
         [](const Look& r) { return r.shadow->color == hex("#000000"); }},
        {"shadow colour none, fallback shadow colour none", [](Look& l) { l.shadow->color = CaptionColor::none(); },
         shadowNoneFallback, [](const Look& r) { return r.shadow->color == hex("#FFFFFF"); }},
        {"outline colour, fallback without outline", [](Look& l) { l.outline = CaptionOutline{hex("bad"), 1}; }, d,
         [](const Look& r) { return r.outline->color == hex("#000000"); }},
        {"NaN in value and fallback stays NaN", [](Look& l) { l.positionX = kNaN; }, nanFallback,
         [](const Look& r) { return std::isnan(r.positionX); }},
        {"infinite fallback clamps to the end", [](Look& l) { l.maxWidth = kNaN; }, nanFallback,
         [](const Look& r) { return r.maxWidth == 1; }},
        {"negative zero becomes zero", [](Look& l) { l.positionX = -0.0; }, d,
         [](const Look& r) { return r.positionX == 0 && !std::signbit(r.positionX); }},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy of the default, so one case's edit never reaches
        // another case.
        Look look = d;
        c.change(look);
        EXPECT_TRUE(c.check(look.sanitized(c.fallback))) << c.name;
    }
}

TEST(CaptionAppearance, SanitizingAgainstItselfUsesTheDefault) {
    const CaptionAppearance& d = CaptionAppearance::defaultAppearance();
    EXPECT_EQ(d.sanitized(d), d);
    CaptionAppearance look = d;
    look.textColor = hex("junk");
    look.fontFamily = "";
    // Sanitizing against itself still repairs the values: the invalid colour and empty family fall
    // through to #FFFFFF and Helvetica.
    const CaptionAppearance r = look.sanitized(look);
    EXPECT_EQ(r.textColor, hex("#FFFFFF"));
    EXPECT_EQ(r.fontFamily, "Helvetica");
    // Colours compare by their stored text, so case matters; this is why normalization
    // upper-cases.
    EXPECT_NE(hex("#ffffff"), hex("#FFFFFF"));
}

TEST(CaptionAppearanceJson, FormAndRoundTrip) {
    const CaptionAppearance& d = CaptionAppearance::defaultAppearance();
    // Colours are written as {"hex":{"_0":...}} or {"none":{}}, and the unset outline is left out
    // entirely.
    EXPECT_EQ(compact(d.toJson()),
              R"({"alignment":"center","backgroundColor":{"none":{}},"fontFamily":"Helvetica","fontScale":0.03,)"
              R"("maxWidth":0.85,"positionX":0.5,"positionY":0.95,)"
              R"("shadow":{"color":{"hex":{"_0":"#000000"}},"offsetX":0,"offsetY":1,"radius":2},)"
              R"("textColor":{"hex":{"_0":"#FFFFFF"}}})");
    CaptionAppearance look = d;
    // The round trip covers an outline that is present, a shadow that is absent, and a non-default
    // alignment.
    look.outline = CaptionOutline{hex("#123456"), 3};
    look.shadow.reset();
    look.alignment = CaptionAlignment::trailing;
    auto read = CaptionAppearance::fromJson(look.toJson());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, look);
}

TEST(CaptionAppearanceJson, NonFiniteNumbersAreNeverWritten) {
    CaptionAppearance look = CaptionAppearance::defaultAppearance();
    look.fontScale = kNaN;
    look.positionY = kInf;
    look.shadow->radius = kNaN;
    look.outline = CaptionOutline{hex("#000000"), -kInf};
    // Non-finite numbers are not written as such, but the output must still parse. After
    // sanitizing, the read-back and the original must agree.
    auto read = CaptionAppearance::fromJson(look.toJson());
    ASSERT_TRUE(read.has_value()) << qPrintable(read.error().message);
    EXPECT_EQ(read->sanitized(CaptionAppearance::defaultAppearance()),
              look.sanitized(CaptionAppearance::defaultAppearance()));
}

TEST(CaptionAppearanceJson, ReadingRules) {
    // The base text has a textColor "word" that the reader accepts unchecked, an extra key beside
    // "none" that is tolerated, and leading alignment.
    const QByteArray base =
        R"("fontFamily":"A","fontScale":0.03,"textColor":{"hex":{"_0":"word"}},"backgroundColor":{"none":{},"x":1},)"
        R"("maxWidth":0.85,"positionX":0.5,"positionY":0.95,"alignment":"leading")";
    // A null shadow reads as no shadow.
    auto ok = CaptionAppearance::fromJson(parseJson(("{" + base + R"(,"shadow":null})").constData()));
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->textColor, hex("word"));
    EXPECT_TRUE(ok->backgroundColor.isNone());
    EXPECT_FALSE(ok->shadow.has_value());

    // A colour object must hold exactly one case key; both none and hex together, or neither, are
    // rejected with the same message.
    const char* badColors[] = {R"({"none":{},"hex":{"_0":"#000000"}})", R"({})"};
    for (const char* text : badColors) {
        auto c = CaptionColor::fromJson(parseJson(text));
        ASSERT_FALSE(c.has_value());
        EXPECT_EQ(c.error().description(), QStringLiteral("Invalid number of keys found, expected one."));
    }
    // A hex case without "_0" is rejected, as is a none case whose value is not an object.
    EXPECT_FALSE(CaptionColor::fromJson(parseJson(R"({"hex":{}})")).has_value());
    EXPECT_FALSE(CaptionColor::fromJson(parseJson(R"({"none":1})")).has_value());

    QByteArray withoutWidth = base;
    withoutWidth.replace(R"("maxWidth":0.85,)", "");
    // maxWidth is required, an unknown alignment such as "left" is rejected, and a shadow without
    // offsetY is rejected.
    EXPECT_FALSE(CaptionAppearance::fromJson(parseJson(("{" + withoutWidth + "}").constData())).has_value());
    QByteArray badAlignment = base;
    badAlignment.replace(R"("leading")", R"("left")");
    EXPECT_FALSE(CaptionAppearance::fromJson(parseJson(("{" + badAlignment + "}").constData())).has_value());
    EXPECT_FALSE(CaptionShadow::fromJson(parseJson(R"({"color":{"none":{}},"radius":1,"offsetX":1})")).has_value());
}
