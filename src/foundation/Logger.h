#pragma once
#include <QString>

#include <memory>
#include <optional>
#include <source_location>

namespace norvelin {

class CrashReporter;

// An error value as the logger sees it.
struct LoggedError {
    QString type;                 // the error's kind, reported as the exception type
    QString description;          // the readable text shown to the user
    QString debugDescription;     // the kind and all values, for developers
    bool isCancellation = false;  // a cancelled task or network request: logged, never reported
};

// Where log lines go. Priorities are syslog's (LOG_INFO, LOG_ERR).
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual bool accepts(int priority) const = 0;
    virtual void write(int priority, const QString& text) = 0;
};

// syslog(3) under the application's identifier.
class SyslogSink : public LogSink {
public:
    explicit SyslogSink(const QString& ident);
    bool accepts(int priority) const override;
    void write(int priority, const QString& text) override;

private:
    QByteArray m_ident; // openlog keeps the pointer
};

// The shared logger: writes to the system log; errors also go to the crash reporter.
// Safe to call from any thread.
class Logger {
public:
    static Logger& shared();

    // A logger writing to sink and reporting errors to reporter (none: errors are only written).
    explicit Logger(std::shared_ptr<LogSink> sink, CrashReporter* reporter = nullptr);

    void info(const QString& message, std::source_location where = std::source_location::current());
    // Written at the error level, never reported.
    void warning(const QString& message, std::source_location where = std::source_location::current());
    // errorDescription: the failure's readable text; debugDescription: anything more for developers.
    // Both empty means no error value: the message alone is reported.
    void error(const QString& message, const QString& errorDescription = {}, const QString& debugDescription = {},
               std::source_location where = std::source_location::current());
    void error(const QString& message, const std::optional<LoggedError>& error,
               std::source_location where = std::source_location::current());

    // "[" file name ":" line "] " function
    static QString formatLocation(const QString& file, const QString& function, int line);
    static QString formatLocation(std::source_location where);

    // The three line formats.
    static QString infoLine(const QString& location, const QString& message);
    static QString warningLine(const QString& location, const QString& message);
    static QString errorLine(const QString& location, const QString& message, const std::optional<LoggedError>& error);

private:
    std::shared_ptr<LogSink> m_sink;
    CrashReporter* m_reporter;
};

} // namespace norvelin
