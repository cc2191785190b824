/*
 * Points MediaToolService's ffmpeg at another path for an FfmpegOverride's life, clearing it on
 * destruction.
 */
#include "MediaHelpers.h"

#include "media/MediaToolService.h"

namespace norvelin::test {

FfmpegOverride::FfmpegOverride(const QString& path) { MediaToolService::setToolPath(MediaTool::ffmpeg, path); }
FfmpegOverride::~FfmpegOverride() { MediaToolService::setToolPath(MediaTool::ffmpeg, {}); }

} // namespace norvelin::test
