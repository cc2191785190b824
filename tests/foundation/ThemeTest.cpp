/*
 * Tests the theme helpers: parsing hex colour strings, dynamic colours holding dark and light
 * variants, palette values and fonts, switching the shared appearance, and whether text stays
 * readable on the glass fill. The contrast check composites colours and computes relative
 * luminance locally, so it depends only on the theme's colour values.
 */
#include "foundation/Theme.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

using namespace norvelin;

namespace {

// Expected channels for one parsed string.
struct HexCase {
    const char* text;
    int r, g, b, a; // 0-255
};

// Components come back as channel/255 (or /15): compare in 0-255 after rounding.
void expectColor(const QColor& c, int r, int g, int b, int a) {
    EXPECT_EQ(qRound(c.redF() * 255), r);
    EXPECT_EQ(qRound(c.greenF() * 255), g);
    EXPECT_EQ(qRound(c.blueF() * 255), b);
    EXPECT_EQ(qRound(c.alphaF() * 255), a);
}

} // namespace

// The cases show that input is trimmed, an optional '#' is dropped, three, six and eight
// characters are accepted, and any other length gives opaque white.
TEST(ColorFromHex, Table) {
    const HexCase cases[] = {
        {"#FF000080", 255, 0, 0, 128},
        {"ff0000", 255, 0, 0, 255},
        {"#F00", 255, 0, 0, 255},
        {"  #0f0  ", 0, 255, 0, 255},
        {"#123", 0x11, 0x22, 0x33, 255},
        {"#12345", 255, 255, 255, 255},    // five characters: white
        {"", 255, 255, 255, 255},          // empty: white
        {"#", 255, 255, 255, 255},         // nothing left after trimming
        {"12 34 56", 0, 0, 0, 0x12},       // eight characters, only 0x12 scans
        {"0x123456", 0, 0x12, 0x34, 0x56}, // the 0x prefix scans; eight characters: RRGGBBAA
        {"#GGGGGG", 0, 0, 0, 255},         // right length, nothing scans: 0
        {"#00000000", 0, 0, 0, 0},
        {"#FFFFFFFF", 255, 255, 255, 255},
        {"\t#336699\n", 0x33, 0x66, 0x99, 255},
        {"#3366990", 255, 255, 255, 255}, // seven characters
    };
    // Every result, including the fallbacks, must be a valid colour in the RGB spec.
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.text);
        const QColor color = colorFromHex(QString::fromUtf8(c.text));
        EXPECT_TRUE(color.isValid());
        EXPECT_EQ(color.spec(), QColor::Rgb);
        expectColor(color, c.r, c.g, c.b, c.a);
    }
}

// Each digit is divided by 15, not repeated into a byte, and stored at float precision: '8' gives
// 8/15 and '0' gives exactly 0.
TEST(ColorFromHex, ThreeDigitsScaleByFifteen) {
    const QColor c = colorFromHex(QStringLiteral("#8A0"));
    EXPECT_DOUBLE_EQ(double(c.redF()), double(float(8.0 / 15.0)));
    EXPECT_DOUBLE_EQ(double(c.greenF()), double(float(10.0 / 15.0)));
    EXPECT_EQ(c.blueF(), 0.0f);
}

// With no appearance the light variant is chosen, for dynamicColor and for resolved alike.
TEST(AppTheme, DynamicColorPicksTheAppearanceAndFallsBackToLight) {
    const QColor dark(Qt::black), light(Qt::white);
    EXPECT_EQ(AppTheme::dynamicColor(Appearance::dark, dark, light), dark);
    EXPECT_EQ(AppTheme::dynamicColor(Appearance::light, dark, light), light);
    EXPECT_EQ(AppTheme::dynamicColor(std::nullopt, dark, light), light);
    EXPECT_EQ(AppTheme::glassFill().resolved(std::nullopt), AppTheme::glassFill().light);
}

// Each expected channel is a fraction times 255, rounded: 0.88 gives 224.
TEST(AppTheme, PaletteValues) {
    expectColor(AppTheme::windowBackdrop().light, qRound(0.88 * 255), qRound(0.84 * 255), qRound(0.78 * 255), 255);
    expectColor(AppTheme::subtleFill().dark, 255, 255, 255, qRound(0.04 * 255));
    expectColor(AppTheme::subtleFill().light, 0, 0, 0, qRound(0.10 * 255));
    expectColor(AppTheme::glassStroke().dark, 255, 255, 255, qRound(0.08 * 255));
    expectColor(AppTheme::glassStroke().light, 0, 0, 0, qRound(0.12 * 255));
    expectColor(AppTheme::rowFill().light, 0, 0, 0, qRound(0.09 * 255));
    expectColor(AppTheme::hoverFill().dark, 255, 255, 255, qRound(0.06 * 255));
    expectColor(AppTheme::glassFill().dark, 128, 128, 128, qRound(0.08 * 255));
    expectColor(AppTheme::glassFill().light, qRound(0.86 * 255), qRound(0.81 * 255), qRound(0.74 * 255), qRound(0.95 * 255));
    // Tertiary text's alpha is about 0.6 times secondary's, within 0.01.
    EXPECT_NEAR(AppTheme::textTertiaryColor().light.alphaF(), AppTheme::textSecondaryColor().light.alphaF() * 0.6, 0.01);
}

TEST(AppTheme, FontsUseTheInterfaceSizes) {
    EXPECT_EQ(AppTheme::titleFont().pixelSize(), 28);
    EXPECT_EQ(AppTheme::titleFont().weight(), QFont::Bold);
    EXPECT_EQ(AppTheme::buttonFont().pixelSize(), 16);
    EXPECT_EQ(AppTheme::buttonFont().weight(), QFont::Medium);
    EXPECT_EQ(AppTheme::bodyFont().pixelSize(), 12);
    EXPECT_EQ(AppTheme::captionFont().pixelSize(), 10);
    EXPECT_EQ(AppTheme::tinyFont().pixelSize(), 8);
}

// The colour objects keep their addresses across switches, so nothing is rebuilt. Setting the same
// appearance twice emits nothing, which makes two signals. The test leaves the shared appearance
// light.
TEST(AppTheme, SwitchingTheAppearanceRecoloursWithoutRebuilding) {
    const QColor* constant = &AppTheme::rowFill().light;
    QSignalSpy spy(&AppTheme::shared(), &AppTheme::appearanceChanged);
    AppTheme::setAppearance(Appearance::dark);
    EXPECT_EQ(AppTheme::rowFill().current(), AppTheme::rowFill().dark);
    AppTheme::setAppearance(Appearance::dark); // no change, no signal
    AppTheme::setAppearance(Appearance::light);
    EXPECT_EQ(AppTheme::rowFill().current(), AppTheme::rowFill().light);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(constant, &AppTheme::rowFill().light);
}

// The appearance is read from the palette's colours, and palette() round-trips through
// appearanceFromPalette for both appearances.
TEST(AppTheme, SystemAppearanceFromPaletteLightness) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    light.setColor(QPalette::WindowText, QColor(20, 20, 20));
    EXPECT_EQ(AppTheme::appearanceFromPalette(dark), Appearance::dark);
    EXPECT_EQ(AppTheme::appearanceFromPalette(light), Appearance::light);
    EXPECT_EQ(AppTheme::palette(Appearance::dark).color(QPalette::Window), AppTheme::windowBackdrop().dark);
    EXPECT_EQ(AppTheme::appearanceFromPalette(AppTheme::palette(Appearance::dark)), Appearance::dark);
    EXPECT_EQ(AppTheme::appearanceFromPalette(AppTheme::palette(Appearance::light)), Appearance::light);
}

namespace {
// Composites top over bottom by top's alpha and returns an opaque colour; bottom's alpha is
// ignored. White at alpha 0.5 over black gives a grey of 0.5.
QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}
// Linearises each sRGB channel, with a straight segment below 0.03928, then weights green most.
double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// The ratio runs from 1 for equal colours to 21 for black against white: (1 + 0.05) / (0 + 0.05).
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

// Secondary text is read on the glass over the window's backdrop: it must reach the usual 4.5:1.
TEST(AppTheme, SecondaryTextIsReadableOnTheGlassInBothAppearances) {
    // For each appearance the glass is composited over the backdrop first, then each text colour
    // over that glass.
    for (const Appearance a : {Appearance::light, Appearance::dark}) {
        const QColor glass = over(AppTheme::glassFill().resolved(a), AppTheme::windowBackdrop().resolved(a));
        for (const DynamicColor* text : {&AppTheme::textPrimaryColor(), &AppTheme::textSecondaryColor()}) {
            const double ratio = contrast(over(text->resolved(a), glass), glass);
            EXPECT_GE(ratio, 4.5) << (a == Appearance::light ? "light" : "dark");
        }
    }
}
