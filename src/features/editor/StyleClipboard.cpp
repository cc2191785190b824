/*
 * Keeps the copied caption appearance in one function-local static optional, which contents, copy
 * and clear all reach through slot().
 */
#include "features/editor/StyleClipboard.h"

namespace norvelin {

namespace {
std::optional<CaptionAppearance>& slot() {
    static std::optional<CaptionAppearance> value;
    return value;
}
} // namespace

const std::optional<CaptionAppearance>& StyleClipboard::contents() { return slot(); }
void StyleClipboard::copy(const CaptionAppearance& look) { slot() = look; }
void StyleClipboard::clear() { slot().reset(); }

} // namespace norvelin
