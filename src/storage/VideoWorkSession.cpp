/*
 * Reads and writes one video's editing state as a JSON object and migrates an older form on read.
 * toJson writes each present field and sorts the set-valued ones so that equal states give equal
 * files. fromJson reads key by key and returns the first error it meets; every key but videoKey is
 * optional. Last, it runs migrateLegacyTemplateSelection, so a legacy selectedTemplate is folded
 * into the groups' default styles and never kept.
 */
#include "storage/VideoWorkSession.h"

#include <algorithm>

namespace norvelin {

namespace {

// Exact field-by-field match, floats included: a group differing in any field, e.g. fontScale
// 0.031, counts as restyled and keeps its look.
bool isOldBuiltInLook(const CaptionAppearance& look) {
    return look.fontFamily == QLatin1String("Helvetica") && look.fontScale == 0.03
           && look.textColor.hex == std::optional<QString>(QStringLiteral("#FFFFFF")) && look.backgroundColor.isNone()
           && look.shadow && look.shadow->color.hex == std::optional<QString>(QStringLiteral("#000000"))
           && look.shadow->radius == 2.0 && look.shadow->offsetX == 0.0 && look.shadow->offsetY == 1.0
           && !look.outline && look.maxWidth == 0.85 && look.positionX == 0.5 && look.positionY == 0.95
           && look.alignment == CaptionAlignment::center;
}

// Used as the element and value readers passed to json::optional and json::arrayOf below.
JsonResult<QUuid> readUuid(const QJsonValue& value) { return json::toUuid(value); }
JsonResult<qint64> readInt64(const QJsonValue& value) { return json::toInt64(value); }

} // namespace

VideoWorkSession VideoWorkSession::fresh(const QString& videoKey) {
    // Every other field keeps its default: no groups, no selection, empty sets.
    VideoWorkSession session;
    session.videoKey = videoKey;
    return session;
}

void VideoWorkSession::migrateLegacyTemplateSelection() {
    // Without a legacy template there is nothing to migrate, so a session in the current form is
    // left unchanged.
    if (!selectedTemplate) return;
    for (SubtitleGroup& group : subtitleGroups)
        if (isOldBuiltInLook(group.defaultStyle)) group.defaultStyle = selectedTemplate->appearance;
    // Dropped after use, so toJson, which never writes it, loses nothing, and a second call does
    // nothing.
    selectedTemplate.reset();
}

QJsonObject VideoWorkSession::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("videoKey"), videoKey);
    QJsonArray groups;
    for (const SubtitleGroup& group : subtitleGroups) groups.append(group.toJson());
    object.insert(QStringLiteral("subtitleGroups"), groups);
    // Absent optionals are left out rather than written as null.
    if (activeSubtitleSelection) object.insert(QStringLiteral("activeSubtitleSelection"), activeSubtitleSelection->toJson());
    if (selectedAudioStreamIndex) object.insert(QStringLiteral("selectedAudioStreamIndex"), *selectedAudioStreamIndex);
    // Sets have no order; sorting keeps the file the same for the same state.
    QList<qint64> excluded(excludedEmbeddedStreamIndices.begin(), excludedEmbeddedStreamIndices.end());
    std::sort(excluded.begin(), excluded.end());
    QJsonArray excludedArray;
    for (qint64 index : excluded) excludedArray.append(index);
    // Written even when empty, unlike the optional fields.
    object.insert(QStringLiteral("excludedEmbeddedStreamIndices"), excludedArray);
    QStringList selected;
    for (const QUuid& id : selectedSubtitleEventIds) selected.append(json::uuidString(id));
    // Ids are sorted by their text, for the same stable output as the indices above.
    selected.sort();
    object.insert(QStringLiteral("selectedSubtitleEventIds"), QJsonArray::fromStringList(selected));
    if (subtitleSelectionAnchorId)
        object.insert(QStringLiteral("subtitleSelectionAnchorId"), json::uuidString(*subtitleSelectionAnchorId));
    if (focusedSubtitleEventId)
        object.insert(QStringLiteral("focusedSubtitleEventId"), json::uuidString(*focusedSubtitleEventId));
    return object;
}

JsonResult<VideoWorkSession> VideoWorkSession::fromJson(const QJsonValue& value) {
    auto object = json::toObject(value);
    if (!object) return std::unexpected(object.error());
    VideoWorkSession session;

    // videoKey is the only required key: without it the whole record fails to read.
    auto key = json::required(*object, QStringLiteral("videoKey"), json::toString);
    if (!key) return std::unexpected(key.error());
    session.videoKey = *key;

    auto groups = json::optional(*object, QStringLiteral("subtitleGroups"),
                                 [](const QJsonValue& v) { return json::arrayOf(v, SubtitleGroup::fromJson); });
    if (!groups) return std::unexpected(groups.error());
    // An absent subtitleGroups key leaves the list empty.
    if (*groups) session.subtitleGroups = std::move(**groups);

    auto selection = json::optional(*object, QStringLiteral("activeSubtitleSelection"), SubtitleGroupSelection::fromJson);
    if (!selection) return std::unexpected(selection.error());
    session.activeSubtitleSelection = *selection;

    auto legacy = json::optional(*object, QStringLiteral("selectedTemplate"), SubtitleTemplate::fromJson);
    if (!legacy) return std::unexpected(legacy.error());
    session.selectedTemplate = *legacy;

    auto audio = json::optional(*object, QStringLiteral("selectedAudioStreamIndex"), readInt64);
    if (!audio) return std::unexpected(audio.error());
    session.selectedAudioStreamIndex = *audio;

    auto excluded = json::optional(*object, QStringLiteral("excludedEmbeddedStreamIndices"),
                                   [](const QJsonValue& v) { return json::arrayOf(v, readInt64); });
    if (!excluded) return std::unexpected(excluded.error());
    // Duplicates collapse in the set, e.g. [3, 3, 5] reads as {3, 5}.
    if (*excluded) session.excludedEmbeddedStreamIndices = QSet<qint64>((*excluded)->begin(), (*excluded)->end());

    auto selected = json::optional(*object, QStringLiteral("selectedSubtitleEventIds"),
                                   [](const QJsonValue& v) { return json::arrayOf(v, readUuid); });
    if (!selected) return std::unexpected(selected.error());
    if (*selected) session.selectedSubtitleEventIds = QSet<QUuid>((*selected)->begin(), (*selected)->end());

    auto anchor = json::optional(*object, QStringLiteral("subtitleSelectionAnchorId"), readUuid);
    if (!anchor) return std::unexpected(anchor.error());
    session.subtitleSelectionAnchorId = *anchor;

    auto focus = json::optional(*object, QStringLiteral("focusedSubtitleEventId"), readUuid);
    if (!focus) return std::unexpected(focus.error());
    session.focusedSubtitleEventId = *focus;

    // Runs after every field is read, so it sees the groups: a record holding both a legacy
    // template and groups in the old look comes back with those groups restyled and no template.
    session.migrateLegacyTemplateSelection();
    return session;
}

} // namespace norvelin
