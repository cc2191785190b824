#include "foundation/FontLoader.h"

namespace norvelin {

bool FontLoader::loadFonts() { return false; }
QString FontLoader::resolveFontName(const QString& name) { return name.trimmed(); }
std::optional<QString> FontLoader::fontFileURL(const QString&) { return std::nullopt; }

} // namespace norvelin
