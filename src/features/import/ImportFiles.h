#pragma once
#include "model/VideoMetadata.h"
#include "state/StateError.h"

#include <QSet>
#include <QString>

#include <expected>
#include <optional>
#include <stop_token>

namespace norvelin {

// The files of the data folder that an import makes, behind plain types.

// The real path of a file, or its cleaned absolute path when it does not exist.
QString canonicalOrAbsolute(const QString& path);

// Where an import of source cuts its preview clip; `contentKey`: the source's, when known.
std::optional<QString> importPreviewPath(const QString& source, const QString& contentKey = {});
// The preview clip that stands for source (of that content, when known), when one is there.
std::optional<QString> existingImportPreviewClip(const QString& source, const QString& contentKey = {});
// The content key of the file at path (empty when it cannot be read), as an import records it.
// Reads the file: never on the GUI thread.
QString importContentKey(const QString& path);
// Whether the file is named as an import's preview clip.
bool isImportPreviewClip(const QString& path);

// Removes the preview clip at `preview` (unless keepPreview), with its record and its group files, and
// the unfinished copies an import of source made; never a file in keep (canonical paths). Touches the
// disk: never on the GUI thread.
void removeImportFiles(const QString& source, const QString& preview, const QSet<QString>& keep, bool keepPreview);

// The record of a video file; the error's text on failure (a stop request ends the probe with one).
// Probes the file: never on the GUI thread.
std::expected<VideoMetadata, VideoMetadataLoadError> loadVideoRecord(const QString& path, std::stop_token stop = {});

} // namespace norvelin
