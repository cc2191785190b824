#pragma once
#include <QString>

namespace norvelin {

// The path with "." and ".." components resolved and repeated separators collapsed, symbolic links
// left alone. A ".." at the root stays at the root ("/../x" is "/x"), as POSIX has it.
QString standardizedPath(const QString& path);

// The identity of a video's work session: its standardised path, "|", and its size in bytes.
QString sessionKey(const QString& filePath, qint64 fileSize);

} // namespace norvelin
