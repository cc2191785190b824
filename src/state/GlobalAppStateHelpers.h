#pragma once
#include "model/SubtitleGroup.h"

#include <QSet>
#include <QUuid>

// Facts about groups that the store's operation files share; not part of the store's interface.
namespace norvelin::storehelpers {

inline bool isEmbedded(const SubtitleGroup& group) { return group.origin.kind == SubtitleGroupOrigin::Kind::embedded; }
inline bool isEmbeddedStream(const SubtitleGroup& group, qint64 k) {
    return isEmbedded(group) && group.origin.streamIndex == k;
}

inline QSet<QUuid> eventIdsOf(const SubtitleGroup& group) {
    QSet<QUuid> ids;
    for (const SubtitleEvent& event : group.document.events) ids.insert(event.id);
    return ids;
}

} // namespace norvelin::storehelpers
