/*
 * Checks how a group's caption look and an optional per-event override combine through
 * CaptionAppearance::resolved, and how an override is written to and read from JSON. Each override
 * field is inherit, set or remove, and the resolved look is sanitised, so out-of-range or
 * non-finite set values fall back instead of passing through. The JSON tests pin the sparse
 * written shape and the one-case-key rule that the other enumeration readers share. They also
 * check that non-finite numbers survive a write and read with the same resolved look.
 */
#include "TestJson.h"
#include "model/CaptionAppearanceOverride.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace norvelin;
using norvelin::test::compact;
using norvelin::test::parseJson;

namespace {
// Parses a hex colour; the cases below use both six-digit colours and an eight-digit colour with
// transparency.
CaptionColor hex(const char* text) { return CaptionColor::fromHex(QString::fromUtf8(text)); }
// Shorthand for a field override that sets a value, so each case stays on one line.
template <class T>
CaptionFieldOverride<T> set(T v) { return CaptionFieldOverride<T>::set(v); }
} // namespace

TEST(CaptionResolution, MergesTheOverrideOverTheGroupLook) {
    using Look = CaptionAppearance;
    using Over = CaptionAppearanceOverride;
    // The baseline look; group looks below are derived from it, and several checks expect a result
    // equal to it.
    const Look& d = Look::defaultAppearance();
    // A group look that differs from the default in family, outline and background, so the remove
    // and full-override cases can show those fields falling back.
    Look outlined = d;
    outlined.fontFamily = "Montserrat";
    outlined.outline = CaptionOutline{hex("#112233"), 2};
    outlined.backgroundColor = hex("#00000080");
    // A group look with no shadow, used to show that setting a shadow whose colour is none still
    // yields a black shadow.
    Look noShadow = d;
    noShadow.shadow.reset();

    // Each case resolves group plus override and passes the result to check, which tests only the
    // property the case is about; name labels a failure.
    struct Case {
        const char* name;
        Look group;
        std::optional<Over> override;
        std::function<bool(const Look&)> check;
    };
    // Outcomes pinned here: a group scale of 2 and a set scale of 1.0 both come back as 0.25, a
    // set max width of 0 comes back as 0.1, a NaN position keeps the group's 0.2, and a blank or
    // removed family becomes Helvetica. A text colour of none becomes white, while a background of
    // none stays none.
    const Case cases[] = {
        {"no override, big scale", [&] { Look l = d; l.fontScale = 2; return l; }(), std::nullopt,
         [](const Look& r) { return r.fontScale == 0.25; }},
        {"no override, blank family", [&] { Look l = d; l.fontFamily = " "; return l; }(), std::nullopt,
         [](const Look& r) { return r.fontFamily == "Helvetica"; }},
        {"remove family", outlined, [] { Over o; o.fontFamily = CaptionFieldOverride<QString>::remove(); return o; }(),
         [](const Look& r) { return r.fontFamily == "Helvetica"; }},
        {"remove shadow", d, [] { Over o; o.shadow = CaptionFieldOverride<CaptionShadow>::remove(); return o; }(),
         [](const Look& r) { return !r.shadow; }},
        {"remove background", outlined,
         [] { Over o; o.backgroundColor = CaptionFieldOverride<CaptionColor>::remove(); return o; }(),
         [](const Look& r) { return r.backgroundColor.isNone(); }},
        {"set max width 0", d, [] { Over o; o.maxWidth = set(0.0); return o; }(),
         [](const Look& r) { return r.maxWidth == 0.1; }},
        {"set NaN position", [&] { Look l = d; l.positionY = 0.2; return l; }(),
         [] { Over o; o.positionY = set(std::nan("")); return o; }(), [](const Look& r) { return r.positionY == 0.2; }},
        {"set text none", outlined, [] { Over o; o.textColor = set(CaptionColor::none()); return o; }(),
         [](const Look& r) { return r.textColor == hex("#FFFFFF"); }},
        {"set background none", outlined, [] { Over o; o.backgroundColor = set(CaptionColor::none()); return o; }(),
         [](const Look& r) { return r.backgroundColor.isNone(); }},
        {"set shadow colour none over no shadow", noShadow,
         [] { Over o; o.shadow = set(CaptionShadow{CaptionColor::none(), 1, 1, 1}); return o; }(),
         [](const Look& r) { return r.shadow && r.shadow->color == hex("#000000"); }},
        {"set font scale 1.0", d, [] { Over o; o.fontScale = set(1.0); return o; }(),
         [](const Look& r) { return r.fontScale == 0.25; }},
        {"full override without outline over outlined group", outlined, Over::fullOverride(d),
         [&](const Look& r) { return !r.outline && r == d; }},
        {"full override of the group's own look", outlined, Over::fullOverride(outlined),
         [&](const Look& r) { return r == outlined.sanitized(d); }},
    };
    // Every case is resolved and checked on its own, so one failing check does not hide the
    // others.
    for (const Case& c : cases) EXPECT_TRUE(c.check(Look::resolved(c.group, c.override))) << c.name;
}

TEST(CaptionResolution, AllInheritResolvesLikeNoOverride) {
    CaptionAppearance group = CaptionAppearance::defaultAppearance();
    group.textColor = hex("#abcdef");
    group.fontScale = 0.9;
    // An empty JSON object parses to an override whose every field is inherit.
    auto fromEmptyJson = CaptionAppearanceOverride::fromJson(parseJson("{}"));
    ASSERT_TRUE(fromEmptyJson.has_value());
    EXPECT_TRUE(fromEmptyJson->isAllInherit());
    // Both a default-constructed and a parsed all-inherit override must give exactly the
    // no-override result, keeping the group's own text colour and scale.
    EXPECT_EQ(CaptionAppearance::resolved(group, CaptionAppearanceOverride()), CaptionAppearance::resolved(group, std::nullopt));
    EXPECT_EQ(CaptionAppearance::resolved(group, *fromEmptyJson), CaptionAppearance::resolved(group, std::nullopt));
    // A full override sets every field, so it does not count as all-inherit.
    EXPECT_FALSE(CaptionAppearanceOverride::fullOverride(group).isAllInherit());
}

TEST(CaptionOverrideJson, SparseFormAndReadingRules) {
    CaptionAppearanceOverride o;
    o.fontScale = set(0.05);
    // Only fields that are not inherit are written, and a set value is wrapped as a set case
    // holding an _0 payload.
    EXPECT_EQ(compact(o.toJson()), R"({"fontScale":{"set":{"_0":0.05}}})");
    CaptionAppearanceOverride r;
    r.outline = CaptionFieldOverride<CaptionOutline>::remove();
    // Remove carries an empty object as its payload, and an all-inherit override writes as an
    // empty object.
    EXPECT_EQ(compact(r.toJson()), R"({"outline":{"remove":{}}})");
    EXPECT_EQ(compact(CaptionAppearanceOverride().toJson()), "{}");

    // A field object with two case keys is rejected with the shared one-key message rather than
    // picking one of them.
    auto both = CaptionAppearanceOverride::fromJson(parseJson(R"({"fontFamily":{"inherit":{},"set":{"_0":"A"}}})"));
    ASSERT_FALSE(both.has_value());
    EXPECT_EQ(both.error().description(), QStringLiteral("Invalid number of keys found, expected one."));
    // A null field reads as inherit and the unknown key is ignored, so the result is all-inherit.
    auto null = CaptionAppearanceOverride::fromJson(parseJson(R"({"fontFamily":null,"other":1})"));
    ASSERT_TRUE(null.has_value());
    EXPECT_TRUE(null->isAllInherit());
    // A set case with no _0 payload, or with a payload of the wrong type, fails the whole read.
    EXPECT_FALSE(CaptionAppearanceOverride::fromJson(parseJson(R"({"fontScale":{"set":{}}})")).has_value());
    EXPECT_FALSE(CaptionAppearanceOverride::fromJson(parseJson(R"({"fontScale":{"set":{"_0":"big"}}})")).has_value());

    // A full override uses every field, so this round trip checks each field's writer and reader
    // together.
    const CaptionAppearanceOverride full = CaptionAppearanceOverride::fullOverride(CaptionAppearance::defaultAppearance());
    auto back = CaptionAppearanceOverride::fromJson(full.toJson());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, full);
}

TEST(CaptionOverrideJson, NonFiniteSetNumbersAreStoredAsInheritAndResolveTheSame) {
    CaptionAppearance group = CaptionAppearance::defaultAppearance();
    group.positionY = 0.3;
    CaptionAppearanceOverride o;
    // JSON has no number for NaN or infinity, so these sets, including the NaN inside the shadow,
    // must come back in a form that resolves exactly like the in-memory override.
    o.positionY = set(std::nan(""));
    o.fontScale = set(HUGE_VAL);
    o.shadow = set(CaptionShadow{hex("#FFFFFF"), std::nan(""), 1, 1});
    auto back = CaptionAppearanceOverride::fromJson(o.toJson());
    // On failure, prints the written JSON to show which field broke the read.
    ASSERT_TRUE(back.has_value()) << qPrintable(compact(o.toJson()));
    EXPECT_EQ(CaptionAppearance::resolved(group, *back), CaptionAppearance::resolved(group, o));
}
