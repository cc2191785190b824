/*
 * Wraps MediaToolService's progress-reporting transcode, passing the callback through unchanged
 * and flattening any failure into its description text.
 */
#include "BackgroundCopy.h"

#include "media/MediaToolService.h"

namespace norvelin::test {

std::expected<void, QString> transcodeWithProgress(const QString& source, const QString& destination, double seconds,
                                                   const std::function<void(double)>& onProgress) {
    auto result = MediaToolService::transcodeWithProgress(source, destination, seconds, onProgress);
    // Only the error's description survives; any other detail it carried is dropped.
    if (!result) return std::unexpected(result.error().description());
    return {};
}

} // namespace norvelin::test
