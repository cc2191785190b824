#pragma once
#include "model/Json.h"
#include "model/SubtitleGroup.h"
#include "model/SubtitleGroupSelection.h"
#include "model/SubtitleTemplate.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace norvelin {

// The saved editing state of one video, filed under its session key. A plain value: no I/O.
// It lives with the archive and the project file that store it, below the session store.
struct VideoWorkSession {
    QString videoKey;
    QList<SubtitleGroup> subtitleGroups;
    std::optional<SubtitleGroupSelection> activeSubtitleSelection;
    // Legacy: one look for the whole video from an older format; read, migrated away, never written.
    std::optional<SubtitleTemplate> selectedTemplate;
    std::optional<qint64> selectedAudioStreamIndex;
    QSet<qint64> excludedEmbeddedStreamIndices;
    QSet<QUuid> selectedSubtitleEventIds;
    std::optional<QUuid> subtitleSelectionAnchorId;
    std::optional<QUuid> focusedSubtitleEventId;

    bool operator==(const VideoWorkSession&) const = default;

    // A fresh session for a key: nothing in it.
    static VideoWorkSession fresh(const QString& videoKey);

    // Hands the legacy template's look to every group still in the old built-in look, then drops it.
    void migrateLegacyTemplateSelection();

    QJsonObject toJson() const;
    // Reads the record and runs the legacy migration.
    static JsonResult<VideoWorkSession> fromJson(const QJsonValue& value);
};

} // namespace norvelin
