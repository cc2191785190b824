#pragma once
#include "media/ExportMux.h"

#include <memory>

namespace norvelin {

// The media side of an export: the subtitle files and the mux. The standard one is ExportMux.
class ExportMuxing {
public:
    virtual ~ExportMuxing() = default;
    // Runs off the GUI thread.
    virtual MediaResult<ExportSubtitleStream> writeSubtitleStreamFile(const VideoMetadata& video,
                                                                      const SubtitleGroup& group) = 0;
    // The original the video's playback copy was made from, when the export cannot reach it.
    virtual std::optional<QString> unreachableOriginal(const VideoMetadata& video) = 0;
    virtual std::shared_ptr<ExportJob> exportWithSubtitles(const VideoMetadata& video,
                                                           const QList<ExportSubtitleStream>& subtitles,
                                                           const QString& outputPath, const QStringList& fonts,
                                                           MissingOriginal missing) = 0;
};

} // namespace norvelin
