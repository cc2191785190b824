#pragma once
#include <QLocale>
#include <QString>

namespace norvelin {

// A fraction (0 to 1) as a whole percentage written the way the locale writes it: "42%", "42 %".
QString percentText(double fraction, const QLocale& locale);

} // namespace norvelin
