#pragma once
#include <QString>

#include <source_location>

namespace norvelin {

// The shared logger: writes to the system log; errors also go to the crash reporter.
class Logger {
public:
    static Logger& shared();

    void info(const QString& message, std::source_location where = std::source_location::current());
    void warning(const QString& message, std::source_location where = std::source_location::current());
    // errorDescription: the failure's readable text; debugDescription: anything more for developers.
    void error(const QString& message, const QString& errorDescription = {}, const QString& debugDescription = {},
               std::source_location where = std::source_location::current());
};

} // namespace norvelin
