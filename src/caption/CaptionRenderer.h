#pragma once
#include "model/CaptionAppearance.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace norvelin {

// The text of an event as a caption shows it: ASS override blocks ("{...}" holding at least one
// character) dropped, "\N" turned into a line break; everything else verbatim.
QString captionDisplayText(const QString& plainText);

// A look's colour: none is clear; "#FFFFFF", "FFFFFF" and "#FFF" in any case are white; anything else
// goes through colorFromHex as given.
QColor captionColor(const std::optional<QString>& hex);

// Font size in points: the reference height times the look's scale, at least 8. As in the exported
// script's Fontsize, it is the height of the font's line, not its em.
double captionFontSize(const CaptionAppearance& look, double referenceHeight);

// A font's line as libass measures it: its Windows ascent plus descent (else its own line), in ems.
struct CaptionLineMetrics {
    double emPerLine = 1;       // the em for a line one unit tall
    double ascentPerLine = 0.8; // where the baseline sits in that line
};
CaptionLineMetrics captionLineMetrics(const QFont& font);

// One drawn caption: the label (padded text on its box) with its outline and shadow around it.
struct CaptionImage {
    QImage image;     // premultiplied ARGB with its device pixel ratio; null when there is nothing to draw
    QRectF labelRect; // the label inside the image, in points (the image's logical coordinates)

    bool isNull() const { return image.isNull(); }
    QSizeF labelSize() const { return labelRect.size(); }
    // Draws the image so that the label's top-left corner lands on `labelTopLeft`.
    void draw(QPainter& painter, const QPointF& labelTopLeft) const;
};

// Draws captions in a look, without any state of the preview, so the template cards draw with it too.
// A renderer instance keeps its last caption until the text, the look, the size or the wrap width change.
class CaptionRenderer {
public:
    // wrapWidth: the widest the label may be, in points (none: never wraps).
    static CaptionImage render(const QString& text, const CaptionAppearance& look, double referenceHeight,
                               std::optional<double> wrapWidth = {}, double devicePixelRatio = 1);

    // The same, answered from the last call when nothing changed.
    const CaptionImage& cachedRender(const QString& text, const CaptionAppearance& look, double referenceHeight,
                                     std::optional<double> wrapWidth = {}, double devicePixelRatio = 1);
    int renderCount() const { return m_renders; }

    // The caption box over a picture: as wide as the picture times the look's maxWidth, centred on the
    // look's position (fractions of the picture).
    static QRectF captionBox(const CaptionAppearance& look, const QRectF& videoRect, double labelHeight);
    // The label's place in that box, by the look's alignment.
    static QRectF labelRectIn(const QRectF& box, const QSizeF& labelSize, CaptionAlignment alignment);
    // The widest a label may be in that box.
    static double labelWrapWidth(const CaptionAppearance& look, const QRectF& videoRect);

private:
    struct Key {
        QString text;
        CaptionAppearance look;
        double referenceHeight = 0;
        std::optional<double> wrapWidth;
        double devicePixelRatio = 1;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> m_key;
    CaptionImage m_last;
    int m_renders = 0;
};

} // namespace norvelin
