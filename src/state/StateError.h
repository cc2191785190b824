#pragma once
#include <QString>

namespace norvelin {

// A recent project's video could not be read again as a video: the loader's reason, for the log.
struct VideoMetadataLoadError {
    QString reason;
    QString description() const { return reason; }
};

} // namespace norvelin
