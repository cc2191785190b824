/*
 * Sets a widget's palette colours from the app theme once, then again on every appearance change.
 * The widget is the connection's context, so updates stop when it is destroyed.
 */
#include "features/editor/EditorColors.h"

#include <QWidget>

namespace norvelin::EditorColors {

void followText(QWidget* widget, const DynamicColor& color) {
    // `color` is captured by reference, so that DynamicColor must outlive the widget; current() is
    // read afresh on each change.
    const auto apply = [widget, &color] {
        QPalette pal = widget->palette();
        pal.setColor(QPalette::WindowText, color.current());
        pal.setColor(QPalette::Text, color.current());
        widget->setPalette(pal);
    };
    apply();
    QObject::connect(&AppTheme::shared(), &AppTheme::appearanceChanged, widget, apply);
}

void followField(QWidget* widget) {
    const auto apply = [widget] {
        QPalette pal = widget->palette();
        pal.setColor(QPalette::Text, AppTheme::textPrimary());
        // Only the fill comes from a DynamicColor; text and placeholder colours are read straight
        // from the theme.
        pal.setColor(QPalette::Base, AppTheme::subtleFill().current());
        pal.setColor(QPalette::PlaceholderText, AppTheme::textSecondary());
        widget->setPalette(pal);
    };
    apply();
    QObject::connect(&AppTheme::shared(), &AppTheme::appearanceChanged, widget, apply);
}

} // namespace norvelin::EditorColors
