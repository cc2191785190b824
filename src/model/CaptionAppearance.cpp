/*
 * Validates, repairs and serialises caption looks. These are built from a colour that may be none
 * or hold hex text, an alignment, optional shadow and outline parts, and the full appearance. The
 * JSON readers check only shape and types. Repair happens in sanitized, which clamps each number
 * to a fixed range, normalises colours to upper-case "#RRGGBB" or "#RRGGBBAA" and replaces bad
 * values from a fallback look. The writers substitute finite numbers, so no non-finite value
 * reaches the JSON.
 */
#include "model/CaptionAppearance.h"

#include <cmath>

namespace norvelin {
namespace {

// Case names of the enum encoding of CaptionColor; they must match the names passed to enumCase in
// CaptionColor::fromJson.
const QString kHex = QStringLiteral("hex");
const QString kNone = QStringLiteral("none");

// Lower bound first, then upper: a NaN passes through both comparisons unchanged.
double clamp(double value, double lo, double hi) {
    // In sanitized every value first goes through finiteOr, so NaN never arrives here from it;
    // example: clamp(0.5, 0.005, 0.25) gives 0.25.
    if (value <= lo) value = lo;
    if (value > hi) value = hi;
    return value;
}

// Replaces NaN and both infinities; example: finiteOr(INFINITY, 0.03) gives 0.03.
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// Only ASCII digits and a–f in either case pass; other Unicode digits are rejected.
bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// The repaired colour of a present shadow or outline: the fallback look's own part when it has one.
CaptionColor partColor(const CaptionColor& value, const std::optional<CaptionColor>& fallbackPart) {
    // With no fallback part the default is black. If the fallback part exists but its colour is
    // none, the fallback is empty and normalizedHex, with noneAllowed false, falls to white, so a
    // repaired part colour is never none. Example: "abc" with a fallback shadow of "#112233" gives
    // "#112233".
    std::optional<QString> fallback = fallbackPart ? fallbackPart->hex : std::optional<QString>(QStringLiteral("#000000"));
    return CaptionColor{CaptionColor::normalizedHex(value.hex, fallback, false)};
}

} // namespace

// noneAllowed decides how absence is treated: when allowed, a none value stays none; otherwise it
// becomes the fallback, or white without one. The fallback is returned as given, not normalised.
std::optional<QString> CaptionColor::normalizedHex(const std::optional<QString>& value,
                                                   const std::optional<QString>& fallback, bool noneAllowed) {
    // Malformed text takes the fallback as is, which may be none when noneAllowed; otherwise the
    // fallback or white.
    const auto invalid = [&]() -> std::optional<QString> {
        if (noneAllowed) return fallback;
        return fallback ? *fallback : QStringLiteral("#FFFFFF");
    };
    if (!value) {
        if (noneAllowed) return std::nullopt;
        return fallback ? *fallback : QStringLiteral("#FFFFFF");
    }
    QStringView rest(*value);
    // Only one leading '#' is removed, so "##FF8800" leaves seven characters and is rejected.
    if (rest.startsWith(QLatin1Char('#'))) rest = rest.mid(1);
    // Six digits are RGB and eight add alpha; example: "#12345" has five and takes the fallback.
    if (rest.size() != 6 && rest.size() != 8) return invalid();
    for (QChar c : rest)
        if (!isHexDigit(c)) return invalid();
    // Example: "ff8800aa" becomes "#FF8800AA".
    return QLatin1Char('#') + rest.toString().toUpper();
}

// A none colour is written as the none case with no payload; a hex colour carries its text
// unchanged.
QJsonObject CaptionColor::toJson() const { return hex ? json::enumValue(kHex, *hex) : json::enumValue(kNone); }

// Reads the enum form toJson writes. The hex text is not validated, so a malformed colour survives
// until sanitized.
JsonResult<CaptionColor> CaptionColor::fromJson(const QJsonValue& value) {
    auto which = json::enumCase(value, {"none", "hex"});
    if (!which) return std::unexpected(which.error());
    const QJsonObject object = value.toObject();
    if (*which == kNone) {
        auto inner = json::enumObject(object, kNone);
        if (!inner) return std::unexpected(inner.error());
        return CaptionColor::none();
    }
    auto payload = json::enumPayload(object, kHex);
    if (!payload) return std::unexpected(payload.error());
    auto text = json::toString(*payload);
    if (!text) return std::unexpected(text.error().at(QStringLiteral("_0")).at(kHex));
    return CaptionColor::fromHex(*text);
}

QString toString(CaptionAlignment alignment) {
    switch (alignment) {
    case CaptionAlignment::leading: return QStringLiteral("leading");
    case CaptionAlignment::center: return QStringLiteral("center");
    case CaptionAlignment::trailing: return QStringLiteral("trailing");
    }
    // Reached only for a value outside the three enumerators, such as a cast integer, which is
    // written as center.
    return QStringLiteral("center");
}

// Exact, case-sensitive match against the names toString produces; "Center" gives nullopt.
std::optional<CaptionAlignment> captionAlignmentFromString(const QString& text) {
    for (CaptionAlignment a : kAllCaptionAlignments)
        if (toString(a) == text) return a;
    return std::nullopt;
}

// A non-string keeps toString's error; a string naming no alignment becomes a corrupted-data error
// quoting the text.
JsonResult<CaptionAlignment> captionAlignmentFromJson(const QJsonValue& value) {
    auto text = json::toString(value);
    if (!text) return std::unexpected(text.error());
    auto alignment = captionAlignmentFromString(*text);
    if (!alignment)
        return std::unexpected(
            json::corrupted(QStringLiteral("Cannot initialize CaptionAlignment from invalid String value %1").arg(*text)));
    return *alignment;
}

QJsonObject CaptionShadow::toJson() const {
    // Non-finite numbers are written as 0, the same value sanitized gives them.
    return QJsonObject{{QStringLiteral("color"), color.toJson()},
                       {QStringLiteral("radius"), finiteOr(radius, 0)},
                       {QStringLiteral("offsetX"), finiteOr(offsetX, 0)},
                       {QStringLiteral("offsetY"), finiteOr(offsetY, 0)}};
}

// All four keys are required; the first missing or mistyped one, in the order color, radius,
// offsetX, offsetY, is the error returned. Values are stored unclamped.
JsonResult<CaptionShadow> CaptionShadow::fromJson(const QJsonValue& value) {
    auto object = json::toObject(value);
    if (!object) return std::unexpected(object.error());
    CaptionShadow s;
    auto color = json::required(*object, QStringLiteral("color"), &CaptionColor::fromJson);
    if (!color) return std::unexpected(color.error());
    s.color = *color;
    // Each pair holds a key and a pointer into s, so one loop fills the three numbers.
    for (auto [key, target] : {std::pair{"radius", &s.radius}, {"offsetX", &s.offsetX}, {"offsetY", &s.offsetY}}) {
        auto number = json::required(*object, QString::fromLatin1(key), &json::toDouble);
        if (!number) return std::unexpected(number.error());
        *target = *number;
    }
    return s;
}

QJsonObject CaptionOutline::toJson() const {
    return QJsonObject{{QStringLiteral("color"), color.toJson()}, {QStringLiteral("width"), finiteOr(width, 0)}};
}

JsonResult<CaptionOutline> CaptionOutline::fromJson(const QJsonValue& value) {
    auto object = json::toObject(value);
    if (!object) return std::unexpected(object.error());
    auto color = json::required(*object, QStringLiteral("color"), &CaptionColor::fromJson);
    if (!color) return std::unexpected(color.error());
    auto width = json::required(*object, QStringLiteral("width"), &json::toDouble);
    if (!width) return std::unexpected(width.error());
    return CaptionOutline{*color, *width};
}

// Built once on first call as a function-local static, so the returned reference stays valid for
// the program's life. Initialisers follow member order: white text, no background, a black shadow
// of radius 2 with offset (0, 1), and no outline.
const CaptionAppearance& CaptionAppearance::defaultAppearance() {
    static const CaptionAppearance look{
        QStringLiteral("Helvetica"),
        0.03,
        CaptionColor::fromHex(QStringLiteral("#FFFFFF")),
        CaptionColor::none(),
        CaptionShadow{CaptionColor::fromHex(QStringLiteral("#000000")), 2.0, 0.0, 1.0},
        std::nullopt,
        0.85,
        0.5,
        0.95,
        CaptionAlignment::center,
    };
    return look;
}

CaptionAppearance CaptionAppearance::sanitized(const CaptionAppearance& fallback) const {
    // Repairing a look against itself would replace a bad value with the same bad value, for
    // example an invalid text colour with itself, so the default look is used instead.
    const CaptionAppearance& f = (fallback == *this) ? defaultAppearance() : fallback;
    CaptionAppearance r;
    // A blank or whitespace-only family takes the fallback's; a kept family is not trimmed.
    r.fontFamily = fontFamily.trimmed().isEmpty() ? f.fontFamily : fontFamily;
    // Example: 0.5 clamps to 0.25; infinity takes f.fontScale, which is then clamped too.
    r.fontScale = clamp(finiteOr(fontScale, f.fontScale), 0.005, 0.25);
    // Text colour is never none after this: absent or malformed text takes f's text colour, or
    // white when f's is none.
    r.textColor = CaptionColor{CaptionColor::normalizedHex(
        textColor.hex, f.textColor.hex ? f.textColor.hex : std::optional<QString>(QStringLiteral("#FFFFFF")), false)};
    // noneAllowed keeps a none background none, while malformed text takes f's background, which
    // may itself be none.
    r.backgroundColor = CaptionColor{CaptionColor::normalizedHex(backgroundColor.hex, f.backgroundColor.hex, true)};
    // An absent shadow stays absent, and f's shadow only supplies the colour of a present one.
    // Non-finite sizes become 0, not f's values.
    if (shadow) {
        CaptionShadow s;
        s.color = partColor(shadow->color, f.shadow ? std::optional(f.shadow->color) : std::nullopt);
        s.radius = clamp(finiteOr(shadow->radius, 0), 0, 100);
        s.offsetX = clamp(finiteOr(shadow->offsetX, 0), -100, 100);
        s.offsetY = clamp(finiteOr(shadow->offsetY, 0), -100, 100);
        r.shadow = s;
    }
    // Handled like the shadow: a non-finite width becomes 0 and is then held to [0, 100].
    if (outline) {
        CaptionOutline o;
        o.color = partColor(outline->color, f.outline ? std::optional(f.outline->color) : std::nullopt);
        o.width = clamp(finiteOr(outline->width, 0), 0, 100);
        r.outline = o;
    }
    // The widths and positions are fractions of the picture: maxWidth is at least 0.1 and
    // positions lie within [0, 1]. Example: positionY 1.2 becomes 1.
    r.maxWidth = clamp(finiteOr(maxWidth, f.maxWidth), 0.1, 1);
    r.positionX = clamp(finiteOr(positionX, f.positionX), 0, 1);
    r.positionY = clamp(finiteOr(positionY, f.positionY), 0, 1);
    // Copied unchecked; an out-of-range value is later written by toJson as center.
    r.alignment = alignment;
    return r;
}

// Non-finite numbers are replaced by the default look's values; fontFamily and colour text are
// written as held, unsanitised.
QJsonObject CaptionAppearance::toJson() const {
    const CaptionAppearance& d = defaultAppearance();
    QJsonObject o{
        {QStringLiteral("fontFamily"), fontFamily},
        {QStringLiteral("fontScale"), finiteOr(fontScale, d.fontScale)},
        {QStringLiteral("textColor"), textColor.toJson()},
        {QStringLiteral("backgroundColor"), backgroundColor.toJson()},
        {QStringLiteral("maxWidth"), finiteOr(maxWidth, d.maxWidth)},
        {QStringLiteral("positionX"), finiteOr(positionX, d.positionX)},
        {QStringLiteral("positionY"), finiteOr(positionY, d.positionY)},
        {QStringLiteral("alignment"), toString(alignment)},
    };
    // Absent parts are left out entirely, and fromJson reads a missing key back as absent.
    if (shadow) o.insert(QStringLiteral("shadow"), shadow->toJson());
    if (outline) o.insert(QStringLiteral("outline"), outline->toJson());
    return o;
}

// Every key except shadow and outline is required. Values are neither clamped nor repaired, so
// they need sanitized or resolved before use. The first failing key, in reading order, is the
// error returned.
JsonResult<CaptionAppearance> CaptionAppearance::fromJson(const QJsonValue& value) {
    auto object = json::toObject(value);
    if (!object) return std::unexpected(object.error());
    const QJsonObject& o = *object;
    CaptionAppearance a;
    auto family = json::required(o, QStringLiteral("fontFamily"), &json::toString);
    if (!family) return std::unexpected(family.error());
    a.fontFamily = *family;
    // Each pair holds a key and a pointer into a, so one loop reads the four numbers.
    for (auto [key, target] : {std::pair{"fontScale", &a.fontScale}, {"maxWidth", &a.maxWidth},
                               {"positionX", &a.positionX}, {"positionY", &a.positionY}}) {
        auto number = json::required(o, QString::fromLatin1(key), &json::toDouble);
        if (!number) return std::unexpected(number.error());
        *target = *number;
    }
    auto text = json::required(o, QStringLiteral("textColor"), &CaptionColor::fromJson);
    if (!text) return std::unexpected(text.error());
    a.textColor = *text;
    auto background = json::required(o, QStringLiteral("backgroundColor"), &CaptionColor::fromJson);
    if (!background) return std::unexpected(background.error());
    a.backgroundColor = *background;
    auto shadow = json::optional(o, QStringLiteral("shadow"), &CaptionShadow::fromJson);
    if (!shadow) return std::unexpected(shadow.error());
    a.shadow = *shadow;
    auto outline = json::optional(o, QStringLiteral("outline"), &CaptionOutline::fromJson);
    if (!outline) return std::unexpected(outline.error());
    a.outline = *outline;
    auto alignment = json::required(o, QStringLiteral("alignment"), &captionAlignmentFromJson);
    if (!alignment) return std::unexpected(alignment.error());
    a.alignment = *alignment;
    return a;
}

} // namespace norvelin
