#include "foundation/Localization.h"

namespace norvelin {

QString localized(const QString& key, const std::optional<QLocale>&) { return key; }

QString localizedFormat(const QString& key, const QVariantList& arguments, const std::optional<QLocale>&) {
    QString out = key;
    for (const QVariant& a : arguments) {
        const qsizetype at = out.indexOf(QLatin1Char('%'));
        if (at < 0) break;
        qsizetype end = at + 1;
        while (end < out.size() && !out[end].isLetter() && out[end] != QLatin1Char('@')) ++end;
        while (end < out.size() && out[end] == QLatin1Char('l')) ++end;
        out.replace(at, end - at + 1, a.toString());
    }
    return out;
}

} // namespace norvelin
