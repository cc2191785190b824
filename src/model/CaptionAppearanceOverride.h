#pragma once
#include "model/CaptionAppearance.h"

#include <optional>

namespace norvelin {

// One field of an event's look: inherit the group's value, set its own, or remove it.
template <class T>
class CaptionFieldOverride {
public:
    enum class Kind { inherit, set, remove };

    CaptionFieldOverride() = default;
    static CaptionFieldOverride inherit() { return {}; }
    static CaptionFieldOverride set(T value) { CaptionFieldOverride o; o.m_kind = Kind::set; o.m_value = std::move(value); return o; }
    static CaptionFieldOverride remove() { CaptionFieldOverride o; o.m_kind = Kind::remove; return o; }

    Kind kind() const { return m_kind; }
    bool isInherit() const { return m_kind == Kind::inherit; }
    bool isSet() const { return m_kind == Kind::set; }
    bool isRemove() const { return m_kind == Kind::remove; }
    // The set value; only meaningful when isSet().
    const T& value() const { return *m_value; }

    bool operator==(const CaptionFieldOverride& o) const {
        return m_kind == o.m_kind && (m_kind != Kind::set || *m_value == *o.m_value);
    }

private:
    Kind m_kind = Kind::inherit;
    std::optional<T> m_value;
};

// A sparse per-event override of the ten fields of CaptionAppearance.
struct CaptionAppearanceOverride {
    CaptionFieldOverride<QString> fontFamily;
    CaptionFieldOverride<double> fontScale;
    CaptionFieldOverride<CaptionColor> textColor;
    CaptionFieldOverride<CaptionColor> backgroundColor;
    CaptionFieldOverride<CaptionShadow> shadow;
    CaptionFieldOverride<CaptionOutline> outline;
    CaptionFieldOverride<double> maxWidth;
    CaptionFieldOverride<double> positionX;
    CaptionFieldOverride<double> positionY;
    CaptionFieldOverride<CaptionAlignment> alignment;

    bool operator==(const CaptionAppearanceOverride&) const = default;

    bool isAllInherit() const;
    // Sets every field from the look; an absent shadow or outline becomes remove.
    static CaptionAppearanceOverride fullOverride(const CaptionAppearance& appearance);

    // Sparse: only set and removed fields are written; {} is all-inherit.
    QJsonObject toJson() const;
    static JsonResult<CaptionAppearanceOverride> fromJson(const QJsonValue& value);
};

} // namespace norvelin
