#pragma once
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace norvelin {

// A date relative to now in abbreviated units: "há 5 min" / "5 min ago", "em 2 h" / "in 2 hr".
// Portuguese for a Portuguese locale, English otherwise; by default the interface's locale.
QString relativeAge(const QDateTime& date, const QDateTime& now, const QLocale& locale = QLocale());

} // namespace norvelin
