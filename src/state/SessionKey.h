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
// The session key of the working video of an import of the file at path, before its copy exists:
// "import|<base name>|<extension in lower case>".
QString provisionalSessionKey(const QString& path);
// Whether the key is a provisional one, or one a provisional session was set aside under: it names no file.
bool isProvisionalSessionKey(const QString& key);
// Where a provisional session is set aside once no recent entry names its source: the source's provisional
// key, its standardised path and its content key (left out when unknown). An import of that very file
// finds it there again.
QString setAsideSessionKey(const QString& source, const QString& contentKey);
// The file a session key names ("<path>|<size>"); empty for a provisional key.
QString sessionKeyFilePath(const QString& key);

} // namespace norvelin
