#pragma once
#include <QString>

#include <optional>

namespace norvelin {

// Registers the caption fonts shipped beside the binary and maps requested names to them.
class FontLoader {
public:
    static bool loadFonts();
    static QString resolveFontName(const QString& name);
    static std::optional<QString> fontFileURL(const QString& name); // a local file path
};

} // namespace norvelin
