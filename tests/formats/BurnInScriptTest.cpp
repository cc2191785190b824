/*
 * Tests the ASS script built to burn captions into video. It covers the key that identifies each
 * distinct look, the Style and Dialogue lines made from a look and a play resolution, and the
 * whole script made from a subtitle group. It also covers the small pieces those lines are built
 * from: colours, numbers, centisecond times, resolution clamping and text sanitizing. A look's
 * style line carries everything but position and shadow offsets. Each dialogue line adds
 * alignment, position and shadow tags, so two looks can share a style body yet still get separate
 * styles.
 */
#include "formats/BurnInScript.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace norvelin;
using namespace norvelin::burnin;

namespace {

// Every comparison starts from the default appearance, so each case states only the fields it
// changes.
const CaptionAppearance& d() { return CaptionAppearance::defaultAppearance(); }
CaptionColor hex(const char* text) { return CaptionColor::fromHex(QString::fromUtf8(text)); }

// Builds a plain-text event whose source style is "Default". The seconds are converted through
// Duration::fromSecondsDouble and dereferenced, so the test values must convert.
SubtitleEvent event(double start, double end, const QString& text,
                    std::optional<CaptionAppearanceOverride> override = std::nullopt) {
    return SubtitleEvent(std::nullopt, *Duration::fromSecondsDouble(start), *Duration::fromSecondsDouble(end), "Default",
                         override, SubtitleText::plain(text));
}

// Each call gives the group a fresh id. The format is ass, and the group's default look is the
// appearance every event without an override falls back to.
SubtitleGroup group(QList<SubtitleEvent> events, CaptionAppearance look = CaptionAppearance::defaultAppearance()) {
    SubtitleGroup g;
    g.id = QUuid::createUuid();
    g.name = "G";
    g.document.format = SubtitleCodec::ass;
    g.document.events = std::move(events);
    g.defaultStyle = look;
    return g;
}

// Picks out the Style or Dialogue lines of a script so tests can count and inspect them without
// matching the whole text.
QStringList linesStartingWith(const QString& script, const QString& prefix) {
    QStringList out;
    for (const QString& line : script.split('\n'))
        if (line.startsWith(prefix)) out << line;
    return out;
}

// Builds an override by running a lambda on an empty one, so each case sets only the fields it
// cares about.
CaptionAppearanceOverride overrideOf(const std::function<void(CaptionAppearanceOverride&)>& change) {
    CaptionAppearanceOverride o;
    change(o);
    return o;
}

} // namespace

TEST(BurnInGolden, DefaultLookKeyStyleAndDialogue) {
    // The key joins every field of the look with '|', fixed up to the last character, so any
    // change to the default look or to the key layout shows up here.
    EXPECT_EQ(appearanceKey(d()),
              "SGVsdmV0aWNh|3F9EB851EB851EB8|hex:FFFFFF|none|hex:000000:4000000000000000:0000000000000000:"
              "3FF0000000000000|none|3FEB333333333333|3FE0000000000000|3FEE666666666666|center");
    // Worked numbers at 1920x1080: the font size 32.4 is 0.03 of 1080, and MarginL and MarginR are
    // 144, which is (1 - 0.85) / 2 of 1920. The background colour is fully transparent
    // (&HFF000000) because the default look has no background.
    EXPECT_EQ(assStyleLine("NorveLin0001", d(), 1920, 1080),
              "Style: NorveLin0001,Helvetica,32.4,&H00FFFFFF,&H00FFFFFF,&HFF000000,&H00000000,0,0,0,0,100,100,0,0,1,0,1,"
              "5,144,144,0,1");
    // The position is centre x 960 (0.5 of 1920) and y 1026 (0.95 of 1080). The shadow offsets
    // travel as \xshad and \yshad tags, not in the style, and non-ASCII text passes through
    // unchanged.
    EXPECT_EQ(assDialogueLine(event(1.5, 3.25, "Olá, mundo"), "NorveLin0001", d(), 1920, 1080),
              "Dialogue: 0,0:00:01.50,0:00:03.25,NorveLin0001,,0,0,0,,{\\an5\\pos(960,1026)\\xshad0\\yshad1}Olá, mundo");
}

TEST(BurnInScript, EmptyGroupGivesTheCompleteHeader) {
    // With no events there are no Style or Dialogue lines, yet every section header and Format
    // line is still written, which leaves the styles section as blank lines.
    EXPECT_EQ(makeBurnInScript(group({}), 1920, 1080),
              "[Script Info]\nScriptType: v4.00+\nWrapStyle: 0\nScaledBorderAndShadow: yes\nPlayResX: 1920\n"
              "PlayResY: 1080\n\n[V4+ Styles]\n"
              "Format: Name,Fontname,Fontsize,PrimaryColour,SecondaryColour,OutlineColour,BackColour,Bold,Italic,"
              "Underline,StrikeOut,ScaleX,ScaleY,Spacing,Angle,BorderStyle,Outline,Shadow,Alignment,MarginL,MarginR,"
              "MarginV,Encoding\n\n\n[Events]\n"
              "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n\n");
}

TEST(BurnInScript, OneStylePerDistinctLookNumberedBySortedKey) {
    QList<SubtitleEvent> ten;
    for (int i = 0; i < 10; ++i) ten << event(i, i + 1, "x");
    const QString same = makeBurnInScript(group(ten), 1920, 1080);
    // Ten events sharing one look must collapse into a single style that every dialogue line
    // names.
    EXPECT_EQ(linesStartingWith(same, "Style: ").size(), 1);
    EXPECT_EQ(linesStartingWith(same, "Dialogue: ").size(), 10);
    for (const QString& line : linesStartingWith(same, "Dialogue: ")) EXPECT_TRUE(line.contains(",NorveLin0001,"));

    // Position-only and radius-only differences give two styles with the same body.
    for (auto change : std::initializer_list<std::function<void(CaptionAppearanceOverride&)>>{
             [](CaptionAppearanceOverride& o) { o.positionY = CaptionFieldOverride<double>::set(0.1); },
             [](CaptionAppearanceOverride& o) { o.shadow = CaptionFieldOverride<CaptionShadow>::set(CaptionShadow{hex("#000000"), 9, 0, 1}); }}) {
        // The second event differs only in a field that stays out of the Style line, so it still
        // gets its own style because its key differs.
        const QString script = makeBurnInScript(group({event(0, 1, "a"), event(1, 2, "b", overrideOf(change))}), 1920, 1080);
        const QStringList styles = linesStartingWith(script, "Style: ");
        ASSERT_EQ(styles.size(), 2);
        // Position 19 skips "Style: " and the 12-character name, so the comparison covers the
        // style body alone.
        EXPECT_EQ(styles[0].mid(19), styles[1].mid(19));
    }

    // Arial sorts before Helvetica whatever the event order; dialogue keeps document order.
    const auto arial = overrideOf([](CaptionAppearanceOverride& o) { o.fontFamily = CaptionFieldOverride<QString>::set("Arial"); });
    // Styles are numbered by sorting their keys, not by first use, so the Arial look gets
    // NorveLin0001 although its event comes second.
    const QString sorted = makeBurnInScript(group({event(5, 6, "helv"), event(1, 2, "arial", arial)}), 1920, 1080);
    const QStringList styles = linesStartingWith(sorted, "Style: ");
    ASSERT_EQ(styles.size(), 2);
    EXPECT_TRUE(styles[0].startsWith("Style: NorveLin0001,Arial,"));
    EXPECT_TRUE(styles[1].startsWith("Style: NorveLin0002,Helvetica,"));
    const QStringList dialogue = linesStartingWith(sorted, "Dialogue: ");
    ASSERT_EQ(dialogue.size(), 2);
    EXPECT_TRUE(dialogue[0].contains(",NorveLin0002,") && dialogue[0].endsWith("helv"));
    EXPECT_TRUE(dialogue[1].contains(",NorveLin0001,") && dialogue[1].endsWith("arial"));

    // Families that resolve to the same name share a style.
    const auto padded = overrideOf([](CaptionAppearanceOverride& o) { o.fontFamily = CaptionFieldOverride<QString>::set(" Helvetica "); });
    // The family is trimmed before it enters the key, so " Helvetica " and the default Helvetica
    // give one style.
    EXPECT_EQ(linesStartingWith(makeBurnInScript(group({event(0, 1, "a"), event(1, 2, "b", padded)}), 100, 100), "Style: ").size(), 1);
}

TEST(BurnInStyle, BackgroundOutlineAndShadowFields) {
    struct Case {
        const char* name;
        std::function<void(CaptionAppearance&)> change;
        qint64 resY;
        QStringList expected; // OutlineColour, BackColour, BorderStyle, Outline, Shadow
    };
    // Each case lists OutlineColour, BackColour, BorderStyle, Outline and Shadow. With a
    // background, BorderStyle becomes 3 and OutlineColour carries the box colour: #11223380 gives
    // &H7F332211, with the alpha inverted (0xFF - 0x80 = 0x7F) and the colour written as blue,
    // green, red. Outline then holds the box padding, which the cases show is 4.32, 2 or 9
    // depending on font size and outline width. Shadow is the larger absolute offset, so (-3, 2)
    // gives 3.
    const Case cases[] = {
        {"background, no outline", [](CaptionAppearance& l) { l.backgroundColor = hex("#11223380"); l.fontScale = 0.05; }, 1080,
         {"&H7F332211", "&H00000000", "3", "4.32", "1"}},
        {"background, tiny font", [](CaptionAppearance& l) { l.backgroundColor = hex("#112233"); l.fontScale = 0.005; }, 100,
         {"&H00332211", "&H00000000", "3", "2", "1"}},
        {"background, wide outline", [](CaptionAppearance& l) { l.backgroundColor = hex("#112233"); l.outline = CaptionOutline{hex("#FF0000"), 9}; }, 1080,
         {"&H00332211", "&H00000000", "3", "9", "1"}},
        {"outline without background", [](CaptionAppearance& l) { l.outline = CaptionOutline{hex("#FF0000"), 2.5}; }, 1080,
         {"&H000000FF", "&H00000000", "1", "2.5", "1"}},
        {"no shadow", [](CaptionAppearance& l) { l.shadow.reset(); }, 1080, {"&HFF000000", "&HFF000000", "1", "0", "0"}},
        {"negative offsets", [](CaptionAppearance& l) { l.shadow = CaptionShadow{hex("#00FF00"), 0, -3, 2}; }, 1080,
         {"&HFF000000", "&H0000FF00", "1", "0", "3"}},
    };
    for (const Case& c : cases) {
        CaptionAppearance look = d();
        c.change(look);
        const QStringList fields = assStyleLine("S", look, 1920, c.resY).split(',');
        // Twenty-three comma-separated fields means no comma from the look leaked into a field.
        ASSERT_EQ(fields.size(), 23) << c.name;
        EXPECT_EQ((QStringList{fields[5], fields[6], fields[15], fields[16], fields[17]}), c.expected) << c.name;
    }
    CaptionAppearance trailing = d();
    trailing.alignment = CaptionAlignment::trailing;
    trailing.maxWidth = 1;
    // Commas and line breaks in a family would break the comma-separated style line, so each
    // becomes a space and the ends are trimmed: "A,B\r\nC " gives "A B  C".
    trailing.fontFamily = "A,B\r\nC ";
    const QStringList fields = assStyleLine("S", trailing, 1920, 1080).split(',');
    EXPECT_EQ(fields[1], "A B  C");
    // Alignment 6 is right-middle, and a maxWidth of 1 leaves a left margin of 0.
    EXPECT_EQ(fields[18], "6");
    EXPECT_EQ(fields[19], "0");
}

TEST(BurnInDialogue, ShadowTimesAndText) {
    CaptionAppearance noShadow = d();
    noShadow.shadow.reset();
    // A negative start clamps to 0:00:00.00. At 100x100 the centre sits at (50, 95), and with no
    // shadow the \xshad and \yshad tags are left out.
    EXPECT_EQ(assDialogueLine(event(-2, 1, ""), "S", noShadow, 100, 100),
              "Dialogue: 0,0:00:00.00,0:00:01.00,S,,0,0,0,,{\\an5\\pos(50,95)}");
    CaptionAppearance zero = d();
    zero.shadow->offsetY = 0;
    zero.alignment = CaptionAlignment::leading;
    // Left and right aligned lines start or end at the edge of the caption box (maxWidth 0.85 about 0.5).
    EXPECT_EQ(assDialogueLine(event(3, 2, "t"), "S", zero, 100, 100),
              "Dialogue: 0,0:00:03.00,0:00:03.00,S,,0,0,0,,{\\an4\\pos(7.5,95)\\xshad0\\yshad0}t");
    zero.alignment = CaptionAlignment::trailing;
    // For trailing alignment the line ends at 0.5 + 0.425 = 0.925 of the width, which gives x
    // 92.5. For leading it starts at 0.5 - 0.425 = 0.075, which gives 7.5. An end before the start
    // is raised to the start, so 3 to 2 becomes 3.00 to 3.00.
    EXPECT_EQ(assDialogueLine(event(3, 2, "t"), "S", zero, 100, 100).section(',', 9), "{\\an6\\pos(92.5,95)\\xshad0\\yshad0}t");
    zero.alignment = CaptionAlignment::center;
    zero.positionX = 0.3;
    zero.maxWidth = 0.4;
    EXPECT_EQ(assDialogueLine(event(3, 2, "t"), "S", zero, 100, 100).section(',', 9), "{\\an5\\pos(30,95)\\xshad0\\yshad0}t");
    zero.alignment = CaptionAlignment::leading;
    // Centre 0.3 with maxWidth 0.4 puts the left edge at 0.3 - 0.2 = 0.1, which gives x 10.
    EXPECT_EQ(assDialogueLine(event(3, 2, "t"), "S", zero, 100, 100).section(',', 9), "{\\an4\\pos(10,95)\\xshad0\\yshad0}t");
    // 3725.456 s is 372545.6 centiseconds, which rounds to 372546 and formats as 1:02:05.46. Hours
    // are not zero-padded, and 36000 s is 10:00:00.00.
    EXPECT_EQ(assDialogueLine(event(3725.456, 36000, "t"), "S", zero, 100, 100).section(',', 1, 2), "1:02:05.46,10:00:00.00");
}

TEST(BurnInPieces, ColoursNumbersTimesAndResolution) {
    // ASS colours are &HAABBGGRR with alpha inverted: #A1B2C3D4 gives 0xFF - 0xD4 = 0x2B and then
    // C3 B2 A1. Fully transparent and none both give &HFF000000. The malformed inputs show that
    // non-hex characters are dropped and the remaining digits are taken in pairs in reverse order,
    // so #11223 gives 3, 22, 11.
    const std::pair<CaptionColor, QString> colors[] = {
        {hex("#A1B2C3D4"), "&H2BC3B2A1"}, {hex("#FFFFFF"), "&H00FFFFFF"}, {hex("#FFFFFF80"), "&H7FFFFFFF"},
        {hex("#00000000"), "&HFF000000"}, {CaptionColor::none(), "&HFF000000"}, {hex("##abc"), "&H00CAB"},
        {hex("#112233GG"), "&H00332211"}, {hex("#11223"), "&H0032211"},
    };
    for (const auto& [color, expected] : colors) EXPECT_EQ(assColor(color), expected) << color.hex.value_or("none").toStdString();

    // Numbers keep at most four decimals (12.34567 becomes 12.3457), drop trailing zeros, and
    // never use exponent notation (1e20 is written out in full).
    const std::pair<double, QString> numbers[] = {{40, "40"},   {32.4, "32.4"}, {12.34567, "12.3457"}, {0.00001, "0"},
                                                  {-3, "-3"},   {-0.00001, "-0"}, {-0.0, "0"},          {1026, "1026"},
                                                  {0.5, "0.5"}, {1e20, "100000000000000000000"}};
    for (const auto& [value, expected] : numbers) EXPECT_EQ(assNumber(value), expected) << value;

    // Centiseconds round half up: 0.005 s is exactly half a centisecond and gives 1, while
    // 0.004999 s gives 0.
    EXPECT_EQ(assCentiseconds(*Duration::fromSecondsDouble(0.005)), 1);
    EXPECT_EQ(assCentiseconds(*Duration::fromSecondsDouble(0.004999)), 0);
    // A negative duration gives 0 centiseconds.
    EXPECT_EQ(assCentiseconds(Duration::fromMilliseconds(-5)), 0);
    // The two large durations pin the result at the top of the qint64 range.
    EXPECT_EQ(assCentiseconds(Duration::fromSeconds(92233720368547758LL)), std::numeric_limits<qint64>::max());
    EXPECT_EQ(assCentiseconds(Duration::fromSeconds(92233720368547757LL) + Duration::fromMilliseconds(999)),
              9223372036854775800LL);
    // The timestamp takes centiseconds: 372546 is 1 h, 2 min, 5.46 s.
    EXPECT_EQ(assTimestamp(372546), "1:02:05.46");
    EXPECT_EQ(assTimestamp(3600000), "10:00:00.00");

    // Each size is rounded and clamped to between 1 and the qint64 maximum: 639.5 gives 640, 0.4
    // and -7 give 1, NaN gives 1, and infinity or 1e300 gives the maximum.
    const std::tuple<double, double, qint64, qint64> sizes[] = {
        {639.5, 0.4, 640, 1}, {2.5, -7, 3, 1}, {std::nan(""), HUGE_VAL, 1, std::numeric_limits<qint64>::max()}, {1e300, -HUGE_VAL, std::numeric_limits<qint64>::max(), 1}};
    for (const auto& [w, h, x, y] : sizes) EXPECT_EQ(burnInPlayResolution(w, h), std::make_pair(x, y)) << w << "x" << h;
    // The colour key drops non-hex characters and upper-cases the rest, so "#ab#" gives hex:AB.
    EXPECT_EQ(colorKey(hex("#ab#")), "hex:AB");
}

TEST(BurnInText, Sanitizing) {
    // Override blocks such as {\i1} are removed, while a lone or unclosed brace is escaped so
    // libass cannot read it as a tag. Every kind of line break, real or written as \n, becomes \N.
    // A word joiner goes after the backslash of \h so it shows as text and not as a hard space;
    // other backslashes are kept.
    const std::pair<QString, QString> cases[] = {
        {"a{\\i1}b", "ab"},
        {"{x}", "\\{x\\}"},
        {"C:\\dir", "C:\\dir"},
        {"a\r\nb\rc\nd", "a\\Nb\\Nc\\Nd"},
        {"a\\nb\\Nc", "a\\Nb\\Nc"},
        {"a{\\b1}\n{\\i1", "a\\N\\{\\i1"},
        {"hard\\hspace", "hard\\\u2060hspace"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(sanitizedASSText(input), expected) << input.toStdString();
}
