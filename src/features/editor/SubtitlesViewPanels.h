#pragma once
#include "features/editor/SubtitlesView.h"

class QFont;
class QLabel;
class QString;

namespace norvelin {

struct DynamicColor;

// What the page's panel files share; not part of the page's interface.
namespace subtitlesview {

SubtitlesView::TranslationMenuFactory& translationMenuFactory();
QLabel* makeText(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent);

} // namespace subtitlesview

} // namespace norvelin
