#include "caption/PercentText.h"

#include <algorithm>
#include <cmath>

namespace norvelin {

QString percentText(double fraction, const QLocale& locale) {
    const double percent = std::round(std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0) * 100.0);
    // Locales that space the sign (French, German, Spanish) use a no-break space before it.
    const bool spaced = locale.language() == QLocale::French || locale.language() == QLocale::German ||
                        locale.language() == QLocale::Spanish;
    return locale.toString(qint64(percent)) + (spaced ? QStringLiteral("\u00A0") : QString()) + locale.percent();
}

} // namespace norvelin
