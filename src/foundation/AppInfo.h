#pragma once
#include <QString>

namespace norvelin {

// Application information compiled in by CMake. The display name is never empty.
struct AppInfo {
    static QString displayName();
    static QString version();
    static QString build();
    static QString identifier();
};

} // namespace norvelin
