#pragma once
#include "model/Json.h"

#include <QString>

#include <optional>

namespace norvelin {

struct CaptionAppearanceOverride;

// A caption colour: none, or "#RRGGBB" / "#RRGGBBAA" (alpha last). Stored as given until sanitised.
struct CaptionColor {
    std::optional<QString> hex; // empty optional: none

    static CaptionColor none() { return {}; }
    static CaptionColor fromHex(const QString& text) { return CaptionColor{text}; }
    bool isNone() const { return !hex.has_value(); }
    bool operator==(const CaptionColor&) const = default;

    // The colour repair used when sanitising (see CaptionAppearance::sanitized).
    static std::optional<QString> normalizedHex(const std::optional<QString>& value,
                                                const std::optional<QString>& fallback, bool noneAllowed);

    QJsonObject toJson() const;
    static JsonResult<CaptionColor> fromJson(const QJsonValue& value);
};

enum class CaptionAlignment { leading, center, trailing };
QString toString(CaptionAlignment alignment);
std::optional<CaptionAlignment> captionAlignmentFromString(const QString& text);
inline constexpr CaptionAlignment kAllCaptionAlignments[] = {CaptionAlignment::leading, CaptionAlignment::center,
                                                              CaptionAlignment::trailing};
JsonResult<CaptionAlignment> captionAlignmentFromJson(const QJsonValue& value);

struct CaptionShadow {
    CaptionColor color;
    double radius = 0;
    double offsetX = 0;
    double offsetY = 0;
    bool operator==(const CaptionShadow&) const = default;

    QJsonObject toJson() const;
    static JsonResult<CaptionShadow> fromJson(const QJsonValue& value);
};

struct CaptionOutline {
    CaptionColor color;
    double width = 0;
    bool operator==(const CaptionOutline&) const = default;

    QJsonObject toJson() const;
    static JsonResult<CaptionOutline> fromJson(const QJsonValue& value);
};

// The complete look of a caption; sizes and positions are fractions of the picture.
struct CaptionAppearance {
    QString fontFamily;
    double fontScale = 0.03;
    CaptionColor textColor;
    CaptionColor backgroundColor;
    std::optional<CaptionShadow> shadow;
    std::optional<CaptionOutline> outline;
    double maxWidth = 0.85;
    double positionX = 0.5;
    double positionY = 0.95;
    CaptionAlignment alignment = CaptionAlignment::center;

    bool operator==(const CaptionAppearance&) const = default;

    static const CaptionAppearance& defaultAppearance();

    // Clamped and repaired against `fallback` (the default look when the fallback equals this look).
    CaptionAppearance sanitized(const CaptionAppearance& fallback) const;

    // The effective look of an event: the group look with the event's override applied.
    // Include "model/CaptionAppearanceOverride.h" to call it.
    static CaptionAppearance resolved(const CaptionAppearance& groupLook,
                                      const std::optional<CaptionAppearanceOverride>& override);

    // Never writes a non-finite number (it would come back as null and make the record unreadable).
    QJsonObject toJson() const;
    static JsonResult<CaptionAppearance> fromJson(const QJsonValue& value);
};

} // namespace norvelin
