#pragma once
#include "model/CaptionAppearance.h"

#include <QList>
#include <QString>

namespace norvelin {

// A named, ready-made caption look offered in the template grid.
struct SubtitleTemplate {
    QString id; // built-in ones: "builtin." and a lower-case slug
    QString name;
    CaptionAppearance appearance;

    bool operator==(const SubtitleTemplate&) const = default;

    static const QList<SubtitleTemplate>& builtInTemplates();
    static const SubtitleTemplate& defaultTemplate();

    QJsonObject toJson() const;
    // Does not sanitise the look.
    static JsonResult<SubtitleTemplate> fromJson(const QJsonValue& value);
};

} // namespace norvelin
