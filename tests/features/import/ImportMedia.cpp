/*
 * Points ffmpeg or ffprobe at another executable for as long as a MediaToolOverride lives, and
 * clears that tool's path when the object is destroyed.
 */
#include "ImportMedia.h"

#include "media/MediaFixtures.h"

namespace norvelin::test {

namespace {
// Only the exact name "ffprobe" selects ffprobe; any other string, a misspelling included, selects
// ffmpeg.
MediaTool toolNamed(const QString& tool) { return tool == QLatin1String("ffprobe") ? MediaTool::ffprobe : MediaTool::ffmpeg; }
} // namespace

MediaToolOverride::MediaToolOverride(const QString& tool, const QString& path) : m_tool(tool) {
    MediaToolService::setToolPath(toolNamed(tool), path);
}

MediaToolOverride::~MediaToolOverride() { MediaToolService::setToolPath(toolNamed(m_tool), {}); }

} // namespace norvelin::test
