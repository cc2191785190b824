/*
 * Encodes per-event caption overrides and merges them onto a group look. Each field is inherit,
 * set or remove. In JSON, inherit is an absent key, set carries a payload and remove carries none,
 * and the reader turns a missing key back into inherit. resolved sanitises the group look against
 * the default and picks each field from the override, the group look or a removal value. It then
 * sanitises the merge against the sanitised group look, so bad override values fall back to the
 * group's.
 */
#include "model/CaptionAppearanceOverride.h"

#include <cmath>

namespace norvelin {
namespace {

// Inherit writes nothing, so an override whose fields all inherit serialises as an empty object.
template <class T, class Write>
void writeField(QJsonObject& out, const char* key, const CaptionFieldOverride<T>& field, Write write) {
    if (field.isInherit()) return;
    if (field.isRemove()) {
        out.insert(QString::fromLatin1(key), json::enumValue(QStringLiteral("remove")));
        return;
    }
    out.insert(QString::fromLatin1(key), json::enumValue(QStringLiteral("set"), write(field.value())));
}

// A set number that is not finite resolves exactly like inherit, so it is stored as inherit
// rather than as a null that no reader accepts.
void writeNumber(QJsonObject& out, const char* key, const CaptionFieldOverride<double>& field) {
    if (field.isSet() && !std::isfinite(field.value())) return;
    writeField(out, key, field, [](double v) { return QJsonValue(v); });
}

// Also accepts an explicit inherit case, though writeField never writes one; the inherit and
// remove cases must still be well-formed case objects, checked by enumObject.
template <class T, class Read>
JsonResult<CaptionFieldOverride<T>> readField(const QJsonValue& value, Read read) {
    auto which = json::enumCase(value, {"inherit", "set", "remove"});
    if (!which) return std::unexpected(which.error());
    const QJsonObject object = value.toObject();
    if (*which == QLatin1String("set")) {
        auto payload = json::enumPayload(object, *which);
        if (!payload) return std::unexpected(payload.error());
        auto v = read(*payload);
        if (!v) return std::unexpected(v.error().at(QStringLiteral("_0")).at(*which));
        return CaptionFieldOverride<T>::set(*v);
    }
    auto inner = json::enumObject(object, *which);
    if (!inner) return std::unexpected(inner.error());
    return *which == QLatin1String("remove") ? CaptionFieldOverride<T>::remove() : CaptionFieldOverride<T>::inherit();
}

template <class T, class Read>
std::optional<JsonError> readInto(const QJsonObject& object, const char* key, CaptionFieldOverride<T>& target, Read read) {
    // A missing key is inherit; a present but malformed one makes the whole read fail.
    auto field = json::optional(object, QString::fromLatin1(key),
                                [&](const QJsonValue& v) { return readField<T>(v, read); });
    if (!field) return field.error();
    target = field->value_or(CaptionFieldOverride<T>::inherit());
    return std::nullopt;
}

// Example: removing fontScale gives the default look's 0.03, not the group's value.
template <class T>
T pick(const CaptionFieldOverride<T>& field, const T& inherited, const T& removed) {
    if (field.isSet()) return field.value();
    return field.isRemove() ? removed : inherited;
}

// Remove drops the part entirely rather than restoring the default's.
template <class T>
std::optional<T> pickPart(const CaptionFieldOverride<T>& field, const std::optional<T>& inherited) {
    if (field.isSet()) return field.value();
    return field.isRemove() ? std::nullopt : inherited;
}

} // namespace

// True when every field equals that of a default-constructed override.
bool CaptionAppearanceOverride::isAllInherit() const { return *this == CaptionAppearanceOverride(); }

// Every field becomes set, and an absent shadow or outline becomes remove. Resolving this against
// any group look therefore yields a's values, passed through the final sanitize.
CaptionAppearanceOverride CaptionAppearanceOverride::fullOverride(const CaptionAppearance& a) {
    CaptionAppearanceOverride o;
    o.fontFamily = decltype(o.fontFamily)::set(a.fontFamily);
    o.fontScale = decltype(o.fontScale)::set(a.fontScale);
    o.textColor = decltype(o.textColor)::set(a.textColor);
    o.backgroundColor = decltype(o.backgroundColor)::set(a.backgroundColor);
    o.shadow = a.shadow ? decltype(o.shadow)::set(*a.shadow) : decltype(o.shadow)::remove();
    o.outline = a.outline ? decltype(o.outline)::set(*a.outline) : decltype(o.outline)::remove();
    o.maxWidth = decltype(o.maxWidth)::set(a.maxWidth);
    o.positionX = decltype(o.positionX)::set(a.positionX);
    o.positionY = decltype(o.positionY)::set(a.positionY);
    o.alignment = decltype(o.alignment)::set(a.alignment);
    return o;
}

CaptionAppearance CaptionAppearance::resolved(const CaptionAppearance& groupLook,
                                              const std::optional<CaptionAppearanceOverride>& override) {
    const CaptionAppearance& d = defaultAppearance();
    // The group look is repaired first, so inherited values are already valid.
    const CaptionAppearance base = groupLook.sanitized(d);
    if (!override) return base;
    const CaptionAppearanceOverride& o = *override;
    CaptionAppearance m;
    m.fontFamily = pick(o.fontFamily, base.fontFamily, d.fontFamily);
    m.fontScale = pick(o.fontScale, base.fontScale, d.fontScale);
    m.textColor = pick(o.textColor, base.textColor, d.textColor);
    // Removing the background yields none.
    m.backgroundColor = pick(o.backgroundColor, base.backgroundColor, CaptionColor::none());
    m.shadow = pickPart(o.shadow, base.shadow);
    m.outline = pickPart(o.outline, base.outline);
    m.maxWidth = pick(o.maxWidth, base.maxWidth, d.maxWidth);
    m.positionX = pick(o.positionX, base.positionX, d.positionX);
    m.positionY = pick(o.positionY, base.positionY, d.positionY);
    m.alignment = pick(o.alignment, base.alignment, d.alignment);
    // Sanitising against base sends each bad override value back to the group's value. For
    // example, a set textColor "zz" becomes base's text colour and a set fontScale of 0.4 clamps
    // to 0.25. A set NaN takes base's value, the same result as inherit.
    return m.sanitized(base);
}

// Numbers go through writeNumber, so non-finite set values are left out and read back as inherit.
QJsonObject CaptionAppearanceOverride::toJson() const {
    QJsonObject out;
    writeField(out, "fontFamily", fontFamily, [](const QString& v) { return QJsonValue(v); });
    writeNumber(out, "fontScale", fontScale);
    writeField(out, "textColor", textColor, [](const CaptionColor& v) { return QJsonValue(v.toJson()); });
    writeField(out, "backgroundColor", backgroundColor, [](const CaptionColor& v) { return QJsonValue(v.toJson()); });
    writeField(out, "shadow", shadow, [](const CaptionShadow& v) { return QJsonValue(v.toJson()); });
    writeField(out, "outline", outline, [](const CaptionOutline& v) { return QJsonValue(v.toJson()); });
    writeNumber(out, "maxWidth", maxWidth);
    writeNumber(out, "positionX", positionX);
    writeNumber(out, "positionY", positionY);
    writeField(out, "alignment", alignment, [](CaptionAlignment v) { return QJsonValue(toString(v)); });
    return out;
}

// Reads the ten keys in order and stops at the first error, which is returned; other keys in the
// object are not read.
JsonResult<CaptionAppearanceOverride> CaptionAppearanceOverride::fromJson(const QJsonValue& value) {
    auto object = json::toObject(value);
    if (!object) return std::unexpected(object.error());
    const QJsonObject& o = *object;
    CaptionAppearanceOverride r;
    std::optional<JsonError> error;
    if (!error) error = readInto(o, "fontFamily", r.fontFamily, &json::toString);
    if (!error) error = readInto(o, "fontScale", r.fontScale, &json::toDouble);
    if (!error) error = readInto(o, "textColor", r.textColor, &CaptionColor::fromJson);
    if (!error) error = readInto(o, "backgroundColor", r.backgroundColor, &CaptionColor::fromJson);
    if (!error) error = readInto(o, "shadow", r.shadow, &CaptionShadow::fromJson);
    if (!error) error = readInto(o, "outline", r.outline, &CaptionOutline::fromJson);
    if (!error) error = readInto(o, "maxWidth", r.maxWidth, &json::toDouble);
    if (!error) error = readInto(o, "positionX", r.positionX, &json::toDouble);
    if (!error) error = readInto(o, "positionY", r.positionY, &json::toDouble);
    if (!error) error = readInto(o, "alignment", r.alignment, &captionAlignmentFromJson);
    if (error) return std::unexpected(*error);
    return r;
}

} // namespace norvelin
