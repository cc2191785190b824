#pragma once
#include <QLocale>
#include <QString>

namespace norvelin {

// A file size as a file manager shows it: decimal units (1 KB = 1000 bytes), bytes to GB,
// no decimals below a megabyte, one in megabytes, two in gigabytes.
QString formatByteCount(qint64 bytes, const QLocale& locale = QLocale());

} // namespace norvelin
