/*
 * Formats log lines as a level banner, a "[file:line] function" location and the message, and
 * writes them through a LogSink under one process-wide mutex. shared() makes the single logger,
 * which writes to syslog under the application's identifier and reports errors to the shared crash
 * reporter. Warnings and errors both go out at LOG_ERR and differ only by their banner. Errors are
 * then reported unless they are cancellations or no reporter is set.
 */
#include "foundation/Logger.h"

#include "foundation/AppInfo.h"
#include "foundation/CrashReporter.h"

#include <QFileInfo>
#include <QMutex>

#include <syslog.h>

namespace norvelin {

SyslogSink::SyslogSink(const QString& ident) : m_ident(ident.toUtf8()) {
    // An empty identifier becomes "NorveLin" before openlog sees it, so syslog lines always carry
    // a name.
    if (m_ident.isEmpty()) m_ident = "NorveLin";
    ::openlog(m_ident.constData(), LOG_PID, LOG_USER);
}

bool SyslogSink::accepts(int priority) const {
    const int mask = ::setlogmask(0); // 0 reads the mask without changing it
    // LOG_MASK gives the priority's bit. Under setlogmask(LOG_UPTO(LOG_WARNING)) the LOG_INFO bit
    // is clear, so info lines are skipped before they are formatted.
    return (mask & LOG_MASK(priority)) != 0;
}

// The text goes through "%s", so a '%' inside a message is written as it stands and never read as
// a conversion.
void SyslogSink::write(int priority, const QString& text) {
    ::syslog(priority, "%s", text.toUtf8().constData());
}

Logger& Logger::shared() {
    static Logger* logger = new Logger(std::make_shared<SyslogSink>(AppInfo::identifier()), &CrashReporter::shared());
    return *logger;
}

Logger::Logger(std::shared_ptr<LogSink> sink, CrashReporter* reporter) : m_sink(std::move(sink)), m_reporter(reporter) {}

QString Logger::formatLocation(const QString& file, const QString& function, int line) {
    // Only the file's name is kept: "/src/foundation/Logger.cpp", "void f()" and 12 give
    // "[Logger.cpp:12] void f()".
    return QStringLiteral("[%1:%2] %3").arg(QFileInfo(file).fileName(), QString::number(line), function);
}

QString Logger::formatLocation(std::source_location where) {
    return formatLocation(QString::fromUtf8(where.file_name()), QString::fromUtf8(where.function_name()),
                          int(where.line()));
}

QString Logger::infoLine(const QString& location, const QString& message) {
    return QStringLiteral("🔵 INFO\n%1\n%2").arg(location, message);
}

QString Logger::warningLine(const QString& location, const QString& message) {
    return QStringLiteral("🟡 WARNING\n%1\n%2").arg(location, message);
}

QString Logger::errorLine(const QString& location, const QString& message, const std::optional<LoggedError>& error) {
    const QString description = error ? error->description : QString();
    QString debug = QStringLiteral("nil");
    if (error) {
        debug = error->debugDescription;
        // Without a debug text, the kind and description stand in: type "Error" with "disk full"
        // gives "Error: disk full". With no error at all, Debug stays "nil" and the Error section
        // is empty.
        if (debug.isEmpty()) debug = error->type.isEmpty() ? error->description : error->type + QStringLiteral(": ") + error->description;
    }
    return QStringLiteral("🔴 ERROR\n%1\n\n%2\n\nError:\n%3\n\nDebug:\n%4").arg(location, message, description, debug);
}

namespace {
// There is one mutex for every Logger, not one per instance, so loggers that share a sink do not
// interleave their lines.
QMutex& sinkMutex() {
    static QMutex mutex;
    return mutex;
}
} // namespace

void Logger::info(const QString& message, std::source_location where) {
    QMutexLocker lock(&sinkMutex());
    if (m_sink && m_sink->accepts(LOG_INFO)) m_sink->write(LOG_INFO, infoLine(formatLocation(where), message));
}

void Logger::warning(const QString& message, std::source_location where) {
    QMutexLocker lock(&sinkMutex());
    if (m_sink && m_sink->accepts(LOG_ERR)) m_sink->write(LOG_ERR, warningLine(formatLocation(where), message));
}

void Logger::error(const QString& message, const QString& errorDescription, const QString& debugDescription,
                   std::source_location where) {
    std::optional<LoggedError> error;
    // Only when both texts are empty does the call become a message report instead of an error
    // report.
    if (!errorDescription.isEmpty() || !debugDescription.isEmpty())
        error = LoggedError{QStringLiteral("Error"), errorDescription, debugDescription, false};
    this->error(message, error, where);
}

void Logger::error(const QString& message, const std::optional<LoggedError>& error, std::source_location where) {
    const QString location = formatLocation(where);
    {
        // The inner block releases the lock before the crash reporter is called, so a slow report
        // does not hold up other threads' log lines.
        QMutexLocker lock(&sinkMutex());
        if (m_sink && m_sink->accepts(LOG_ERR)) m_sink->write(LOG_ERR, errorLine(location, message, error));
    }
    if (error && error->isCancellation) return; // cancellations are written, never reported
    if (!m_reporter) return;
    if (error) {
        m_reporter->captureError(*error, [&](CrashScope& scope) { CrashReporting::configureErrorScope(scope, location, message); });
    } else {
        m_reporter->captureMessage(message, [&](CrashScope& scope) { CrashReporting::configureMessageScope(scope, location); });
    }
}

} // namespace norvelin
