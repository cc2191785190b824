#pragma once
#include "storage/VideoWorkSession.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace norvelin {

// Reads the stored session of a key; none when there is none or it cannot be read.
using StoredSessionReader = std::function<std::optional<VideoWorkSession>(const QString& key)>;

// The names of the group subtitle files that saved work names for videos of their own among those a
// preview clip's name finds (SubtitlesService::groupSubtitleFiles): another video's name may give the
// same stem, as the user's Trailer-preview.mkv does beside the clip Trailer-preview.mp4, and its groups'
// files are never the clip's. Only the sessions of videos that share the clip's stem are read.
QSet<QString> groupFileNamesOfOtherVideos(const QString& clipFileName, const QStringList& sessionKeys,
                                          const StoredSessionReader& readSession);

} // namespace norvelin
