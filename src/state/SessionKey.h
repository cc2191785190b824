#pragma once
#include <QString>

namespace norvelin {

// The path with "." and ".." components resolved and repeated separators collapsed, symbolic links
// left alone. A ".." at the root stays at the root ("/../x" is "/x"), as POSIX has it.
QString standardizedPath(const QString& path);

// The identity of a video's work session: its standardised path, "|", and its size in bytes.
QString sessionKey(const QString& filePath, qint64 fileSize);

} // namespace norvelin

#include "model/VideoMetadata.h"

namespace norvelin {

// The plain file path of a video's URL (not percent-encoded, not standardised).
QString videoFilePath(const VideoMetadata& video);
// The session key of a video, from its URL and size only.
QString sessionKey(const VideoMetadata& video);
// Keys the import service gives a working video before its copy exists ("import|name|ext").
bool isProvisionalSessionKey(const QString& key);

} // namespace norvelin
