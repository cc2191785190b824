#pragma once
#include <QString>

#include <expected>

namespace norvelin {

struct FileSystemFailure {
    QString description;
};

// The application data folder (~/.local/share/<display name>), created on every call.
class AppFileSystem {
public:
    static std::expected<QString, FileSystemFailure> appDataDirectory();
};

} // namespace norvelin
