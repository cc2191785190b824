#pragma once
#include "foundation/Theme.h"

class QWidget;

namespace norvelin::EditorColors {

// Gives a label or a field its text colour (and, for fields, the subtle fill behind the text) now and
// again whenever the light or dark appearance changes.
void followText(QWidget* widget, const DynamicColor& color);
void followField(QWidget* widget);

} // namespace norvelin::EditorColors
