/*
 * Identifies the active caption source, either an embedded stream by index or a user group by
 * identity, with equality, hashing and JSON that look only at the field its kind uses. Both qHash
 * and std::hash are provided, so selections can key Qt and standard hash containers alike.
 */
#pragma once
#include "model/Json.h"

#include <QHash>
#include <QUuid>

#include <functional>

namespace norvelin {

// The active caption source: an embedded stream by index, or a user group by identity.
struct SubtitleGroupSelection {
    enum class Kind { embedded, userGroup };
    Kind kind = Kind::embedded;
    int streamIndex = 0; // embedded
    QUuid id;            // userGroup

    static SubtitleGroupSelection embedded(int streamIndex) { return {Kind::embedded, streamIndex, {}}; }
    static SubtitleGroupSelection userGroup(const QUuid& id) { return {Kind::userGroup, 0, id}; }

    // The unused field is ignored, so two userGroup selections with one id are equal whatever
    // their streamIndex.
    bool operator==(const SubtitleGroupSelection& o) const {
        return kind == o.kind && (kind == Kind::embedded ? streamIndex == o.streamIndex : id == o.id);
    }
    QJsonObject toJson() const;
    static JsonResult<SubtitleGroupSelection> fromJson(const QJsonValue& value);
};

// A kind tag of 0 or 1 is mixed with the used field only, keeping the hash consistent with
// operator==.
inline size_t qHash(const SubtitleGroupSelection& s, size_t seed = 0) {
    return s.kind == SubtitleGroupSelection::Kind::embedded ? qHashMulti(seed, 0, s.streamIndex)
                                                            : qHashMulti(seed, 1, s.id);
}

} // namespace norvelin

template <>
struct std::hash<norvelin::SubtitleGroupSelection> {
    size_t operator()(const norvelin::SubtitleGroupSelection& s) const noexcept { return norvelin::qHash(s); }
};
