/*
 * Keeps the app's light or dark appearance in one shared AppTheme and derives colours, fonts,
 * animation timing and a full QPalette from it. Each DynamicColor pairs a dark and a light colour
 * and resolves against a given appearance or the current one. setAppearance emits
 * appearanceChanged only on a real change, so listeners re-read colours or rebuild the palette
 * only then. colorFromHex turns a hex string of 3, 6 or 8 characters into a colour.
 */
#include "foundation/Theme.h"

#include <QGuiApplication>

#include <limits>

namespace norvelin {

namespace {

// Components run from 0 to 1, not 0 to 255.
QColor rgb(double r, double g, double b, double a = 1.0) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
QColor white(double alpha) { return rgb(1, 1, 1, alpha); }
QColor black(double alpha) { return rgb(0, 0, 0, alpha); }

// Each font starts from the application font, so its family follows the system. Sizes are set in
// pixels, not points.
QFont systemFont(int pixels, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

QColor DynamicColor::resolved(std::optional<Appearance> appearance) const {
    return AppTheme::dynamicColor(appearance, dark, light);
}

// The shared appearance is read on every call, so a stored DynamicColor follows later changes.
QColor DynamicColor::current() const { return resolved(AppTheme::appearance()); }

AppTheme& AppTheme::shared() {
    // Never deleted, so it stays valid for code that runs while other statics are destroyed.
    static AppTheme* theme = new AppTheme;
    return *theme;
}

QColor AppTheme::dynamicColor(std::optional<Appearance> appearance, const QColor& dark, const QColor& light) {
    // No appearance (nullopt) resolves to the light colour.
    return appearance == Appearance::dark ? dark : light;
}

Appearance AppTheme::appearance() { return shared().m_appearance; }

void AppTheme::setAppearance(Appearance appearance) {
    AppTheme& theme = shared();
    // The equality check keeps appearanceChanged from firing when nothing changed.
    if (theme.m_appearance == appearance) return;
    theme.m_appearance = appearance;
    emit theme.appearanceChanged(appearance);
}

Appearance AppTheme::appearanceFromPalette(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    // The palette is dark when its window is darker than its text. Window lightness 0.2 with text
    // 0.9 gives dark; equal lightness gives light.
    return window.lightnessF() < text.lightnessF() ? Appearance::dark : Appearance::light;
}

const DynamicColor& AppTheme::windowBackdrop() {
    // Dark: the window-background colour of a dark desktop.
    static const DynamicColor c{rgb(0.196, 0.196, 0.196), rgb(0.88, 0.84, 0.78)};
    return c;
}
const DynamicColor& AppTheme::subtleFill() {
    static const DynamicColor c{white(0.04), black(0.10)};
    return c;
}
const DynamicColor& AppTheme::glassStroke() {
    static const DynamicColor c{white(0.08), black(0.12)};
    return c;
}
const DynamicColor& AppTheme::rowFill() {
    static const DynamicColor c{white(0.03), black(0.09)};
    return c;
}
const DynamicColor& AppTheme::hoverFill() {
    static const DynamicColor c{white(0.06), black(0.13)};
    return c;
}
const DynamicColor& AppTheme::glassFill() {
    static const DynamicColor c{rgb(0.5, 0.5, 0.5, 0.08), rgb(0.86, 0.81, 0.74, 0.95)};
    return c;
}
const DynamicColor& AppTheme::textPrimaryColor() {
    static const DynamicColor c{white(0.85), black(0.85)};
    return c;
}
const DynamicColor& AppTheme::textSecondaryColor() {
    static const DynamicColor c{white(0.55), black(0.62)};
    return c;
}
const DynamicColor& AppTheme::textTertiaryColor() {
    // Tertiary text uses 60 % of the secondary alpha: 0.33 in dark and 0.372 in light.
    static const DynamicColor c{white(0.55 * 0.6), black(0.62 * 0.6)};
    return c;
}

QColor AppTheme::accent() { return rgb(0.78, 0.38, 0.20); } // the brand's terracotta
// Success and danger are the same in both appearances.
QColor AppTheme::success() { return QColor(52, 199, 89); }
QColor AppTheme::danger() { return QColor(255, 59, 48); }

QFont AppTheme::titleFont() { return systemFont(28, QFont::Bold); }
QFont AppTheme::buttonFont() { return systemFont(16, QFont::Medium); }
QFont AppTheme::bodyFont() { return systemFont(12, QFont::Normal); }
QFont AppTheme::captionFont() { return systemFont(10, QFont::Normal); }
QFont AppTheme::tinyFont() { return systemFont(8, QFont::Normal); }

// 0.22 s × 1.6 gives 0.352 s, rounded to 350 ms; the value is the same for either appearance.
int AppTheme::springDurationMs() {
    // A damped spring of 0.22 s response settles (within 1 %) after about 1.6 responses.
    return 350;
}

QEasingCurve AppTheme::springEasing() {
    // Damping 0.7 overshoots by about 5 %; OutBack with this overshoot matches that.
    QEasingCurve curve(QEasingCurve::OutBack);
    // Qt's default OutBack overshoot is 1.70158; 0.6 gives a much smaller bounce.
    curve.setOvershoot(0.6);
    return curve;
}

QPalette AppTheme::palette(Appearance appearance) {
    // pick resolves against the requested appearance, not the current one, so the palette of
    // either appearance can be built at any time.
    const auto pick = [appearance](const DynamicColor& c) { return c.resolved(appearance); };
    const bool dark = appearance == Appearance::dark;
    const QColor window = pick(windowBackdrop());
    const QColor text = dark ? QColor(235, 235, 235) : QColor(30, 30, 30);
    const QColor base = dark ? QColor(40, 40, 40) : QColor(246, 242, 236);
    const QColor button = dark ? QColor(70, 70, 70) : QColor(226, 219, 208);
    // Starts from a default QPalette, so any role not set below keeps Qt's default colour.
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, dark ? QColor(46, 46, 46) : QColor(238, 232, 223));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, pick(textSecondaryColor()));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent());
    // The bevel shades derive from the button colour. A dark button of grey 70 gives a Light of
    // about 91 (130 %) and a Dark of about 44 (divided by 1.6).
    p.setColor(QPalette::Light, button.lighter(130));
    p.setColor(QPalette::Midlight, button.lighter(115));
    p.setColor(QPalette::Mid, button.darker(130));
    p.setColor(QPalette::Dark, button.darker(160));
    p.setColor(QPalette::Shadow, Qt::black);
    const QColor disabledText = dark ? QColor(130, 130, 130) : QColor(150, 145, 140);
    // The setColor calls above, made without a group, set every group. These Disabled overrides
    // must come after them, or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    // A disabled slider, progress bar or selection keeps no accent: filled with it, a control that
    // cannot be used looks as if it could.
    p.setColor(QPalette::Disabled, QPalette::Highlight, dark ? QColor(85, 85, 85) : QColor(196, 190, 182));
    return p;
}

QColor colorFromHex(const QString& text) {
    // Trim everything that is not a letter or digit from both ends; characters inside stay.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && !text.at(begin).isLetterOrNumber()) ++begin;
    while (end > begin && !text.at(end - 1).isLetterOrNumber()) --end;
    // Trims symbols from both ends: "#FF8800;" becomes "FF8800".
    const QStringView trimmed = QStringView(text).mid(begin, end - begin);

    // Hexadecimal scan of the leading digits, with an optional 0x prefix; 0 when nothing scans.
    quint64 value = 0;
    qsizetype i = 0;
    const auto hexDigit = [](QChar c) -> int {
        if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
        if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
        return -1;
    };
    // The 0x prefix is skipped only when a hex digit follows it, so "0x" alone scans nothing.
    if (trimmed.size() > 2 && trimmed[0] == u'0' && (trimmed[1] == u'x' || trimmed[1] == u'X') && hexDigit(trimmed[2]) >= 0)
        i = 2;
    for (; i < trimmed.size(); ++i) {
        const int d = hexDigit(trimmed[i]);
        // Scanning stops at the first non-hex character, but the full trimmed length still chooses
        // the case below.
        if (d < 0) break;
        // Saturate like the platform scanner rather than wrap around.
        if (value > (std::numeric_limits<quint64>::max() >> 4)) {
            value = std::numeric_limits<quint64>::max();
            continue;
        }
        value = (value << 4) | quint64(d);
    }

    // Masks the bits at shift and divides by the channel's maximum: 0x88 over 255 gives about
    // 0.533.
    const auto channel = [value](int shift, int mask, double scale) { return double((value >> shift) & quint64(mask)) / scale; };
    // The case is chosen by length. "FF8800" gives 1.0, 0.533, 0. "F80" gives 15/15, 8/15, 0.
    // "FF880080" adds alpha 0x80/255, about 0.502.
    switch (trimmed.size()) {
    case 8:
        return rgb(channel(24, 0xFF, 255), channel(16, 0xFF, 255), channel(8, 0xFF, 255), channel(0, 0xFF, 255));
    case 6:
        return rgb(channel(16, 0xFF, 255), channel(8, 0xFF, 255), channel(0, 0xFF, 255));
    case 3:
        return rgb(channel(8, 0xF, 15), channel(4, 0xF, 15), channel(0, 0xF, 15));
    default:
        // Any other length gives opaque white.
        return rgb(1, 1, 1);
    }
}

} // namespace norvelin
