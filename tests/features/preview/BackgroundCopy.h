#pragma once
#include <QString>

#include <expected>
#include <functional>

namespace norvelin::test {

// Transcodes a video as the import's background job does, reporting its progress (0 to 1) from the
// worker thread. Kept apart because the media and storage headers cannot meet in one file.
std::expected<void, QString> transcodeWithProgress(const QString& source, const QString& destination, double seconds,
                                                   const std::function<void(double)>& onProgress);

} // namespace norvelin::test
