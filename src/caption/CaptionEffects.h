#pragma once
#include <QColor>
#include <QImage>
#include <QPointF>

#include <optional>

namespace norvelin {

// Draws the outline and the drop shadow under what `image` (premultiplied ARGB) holds, in its pixels:
// the outline is the drawing under itself at the 3 x 3 grid of offsets of `outlineWidth` points (four
// copies moved by (w, 0), (-w, 0), (0, w) and (0, -w), each under the drawing so far); the shadow is the
// silhouette of drawing and outline, blurred (three box blurs near a Gaussian of half `shadowRadius`)
// and moved by `shadowOffset` points, under everything. Nothing outside the image counts. Lengths are in
// points and scale with the image's device pixel ratio.
void drawCaptionEffects(QImage& image, const QColor& outlineColor, double outlineWidth,
                        const std::optional<QColor>& shadowColor, double shadowRadius, QPointF shadowOffset);

} // namespace norvelin
