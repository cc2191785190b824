#pragma once
#include <QString>

namespace norvelin {

// One recognised speech segment: start and end in seconds, and its text.
struct SubtitleSegment {
    double start = 0;
    double end = 0;
    QString text;
};

} // namespace norvelin
