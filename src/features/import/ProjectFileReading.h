#pragma once
#include "storage/NorvelinProjectFile.h"
#include "storage/StorageError.h"

#include <QString>

#include <expected>

namespace norvelin {

// Project files hold subtitles and settings, never media: anything larger is refused unread.
inline constexpr qint64 kProjectFileSizeLimit = 8 * 1024 * 1024;

// Reads, decodes and accepts a project file chosen by the user: a regular file of at most
// kProjectFileSizeLimit bytes. Blocking: never on the GUI thread.
std::expected<NorvelinProjectFile, StorageError> readProjectFile(const QString& path);

} // namespace norvelin
