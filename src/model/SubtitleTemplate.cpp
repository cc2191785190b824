/*
 * Provides the built-in caption templates and reads and writes a template as an object with id,
 * name and appearance. The built-ins are made once, on first use, as copies of the default
 * appearance that differ only in font family.
 */
#include "model/SubtitleTemplate.h"

namespace norvelin {

const QList<SubtitleTemplate>& SubtitleTemplate::builtInTemplates() {
    // A function-local static: built on the first call, with initialisation guarded by the
    // language, and the returned reference stays valid afterwards.
    static const QList<SubtitleTemplate> templates = [] {
        const CaptionAppearance& d = CaptionAppearance::defaultAppearance();
        const auto make = [&](const char* id, const char* name, const char* family) {
            CaptionAppearance look = d;
            look.fontFamily = QString::fromUtf8(family);
            // Each built-in look is sanitised against the default, as SubtitleGroup::fromJson does
            // for group looks.
            return SubtitleTemplate{QString::fromUtf8(id), QString::fromUtf8(name), look.sanitized(d)};
        };
        // The first entry is the default template; the AvenirNext entry uses the family "Avenir",
        // which differs from its shown name.
        return QList<SubtitleTemplate>{
            make("builtin.montserrat", "Montserrat", "Montserrat"),
            make("builtin.vcr-osd-mono", "VCR OSD Mono", "VCR OSD Mono"),
            make("builtin.helvetica", "Helvetica", "Helvetica"),
            make("builtin.avenir-next", "AvenirNext", "Avenir"),
        };
    }();
    return templates;
}

// The list holds four fixed entries, so first() always has an element.
const SubtitleTemplate& SubtitleTemplate::defaultTemplate() { return builtInTemplates().first(); }

QJsonObject SubtitleTemplate::toJson() const {
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name},
                       {QStringLiteral("appearance"), appearance.toJson()}};
}

JsonResult<SubtitleTemplate> SubtitleTemplate::fromJson(const QJsonValue& value) {
    auto object = json::toObject(value);
    if (!object) return std::unexpected(object.error());
    auto id = json::required(*object, QStringLiteral("id"), &json::toString);
    if (!id) return std::unexpected(id.error());
    auto name = json::required(*object, QStringLiteral("name"), &json::toString);
    if (!name) return std::unexpected(name.error());
    auto look = json::required(*object, QStringLiteral("appearance"), &CaptionAppearance::fromJson);
    if (!look) return std::unexpected(look.error());
    return SubtitleTemplate{*id, *name, *look};
}

} // namespace norvelin
