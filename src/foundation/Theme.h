#pragma once
#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

#include <optional>

namespace norvelin {

// The appearance a view is drawn in.
enum class Appearance { light, dark };

// A colour with a light and a dark variant, chosen each time it is drawn.
struct DynamicColor {
    QColor dark;
    QColor light;
    QColor resolved(std::optional<Appearance> appearance) const;
    // The variant for the appearance the interface is drawn in now.
    QColor current() const;
};

// The look every screen shares: colours, fonts and the one spring animation.
// Colours are read at paint time, so switching the appearance recolours everything without rebuilding.
class AppTheme : public QObject {
    Q_OBJECT
public:
    static AppTheme& shared();

    // Returns dark or light for the appearance being drawn; no appearance at all draws light.
    static QColor dynamicColor(std::optional<Appearance> appearance, const QColor& dark, const QColor& light);

    // The appearance the interface is drawn in (what "system" resolved to, or the chosen one).
    static Appearance appearance();
    static void setAppearance(Appearance appearance);
    // "system" on a desktop without a colour-scheme setting: a dark window colour means a dark desktop.
    static Appearance appearanceFromPalette(const QPalette& palette);

    // Appearance-dependent colours.
    static const DynamicColor& windowBackdrop();
    static const DynamicColor& subtleFill();
    static const DynamicColor& glassStroke();
    static const DynamicColor& rowFill();
    static const DynamicColor& hoverFill();
    static const DynamicColor& glassFill();
    static const DynamicColor& textPrimaryColor();
    static const DynamicColor& textSecondaryColor();
    static const DynamicColor& textTertiaryColor();

    // Fixed colours and the current variant of the text colours.
    static QColor accent();
    static QColor success();
    static QColor danger();
    static QColor textPrimary() { return textPrimaryColor().current(); }
    static QColor textSecondary() { return textSecondaryColor().current(); }
    static QColor textTertiary() { return textTertiaryColor().current(); }

    // The system font at the interface's sizes (pixels: the sizes are those of a 1x screen).
    static QFont titleFont();   // 28 bold
    static QFont buttonFont();  // 16 medium
    static QFont bodyFont();    // 12 regular
    static QFont captionFont(); // 10 regular
    static QFont tinyFont();    // 8 regular

    // The spring of the interface (response 0.22 s, damping 0.7) as a duration and an easing curve.
    static int springDurationMs();
    static QEasingCurve springEasing();

    // A Fusion palette in the theme's colours for the given appearance.
    static QPalette palette(Appearance appearance);

signals:
    void appearanceChanged(norvelin::Appearance appearance);

private:
    AppTheme() = default;
    Appearance m_appearance = Appearance::light;
};

// A hexadecimal colour text ("#RRGGBBAA", "#RRGGBB", "#RGB") as an sRGB colour. Never fails:
// a wrong length gives white, a right one whatever the hexadecimal scan read (0 when nothing).
QColor colorFromHex(const QString& text);

} // namespace norvelin
