#include "foundation/Logger.h"

#include <QDebug>

namespace norvelin {

Logger& Logger::shared() {
    static Logger logger;
    return logger;
}

void Logger::info(const QString& message, std::source_location) { qInfo().noquote() << message; }
void Logger::warning(const QString& message, std::source_location) { qWarning().noquote() << message; }
void Logger::error(const QString& message, const QString& errorDescription, const QString&, std::source_location) {
    qWarning().noquote() << message << errorDescription;
}

} // namespace norvelin
