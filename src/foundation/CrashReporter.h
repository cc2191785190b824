#pragma once
#include "foundation/LazyHttpClient.h"
#include "foundation/Logger.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <optional>

namespace norvelin {

struct CrashException {
    std::optional<QString> type;
    std::optional<QString> value;
    bool operator==(const CrashException&) const = default;
};

// One report: a captured error (its exceptions) or a captured message, with its scope.
struct CrashEvent {
    QString eventId;
    QDateTime timestamp;
    QString level;
    QString release;
    std::optional<QString> message; // the formatted message text
    QList<CrashException> exceptions;
    QMap<QString, QString> tags;
    QVariantMap extra;

    QJsonObject toJson() const;
};

// What a capture fills before the event is built.
struct CrashScope {
    QString level = QStringLiteral("error");
    QMap<QString, QString> tags;
    QVariantMap extra;

    void setLevel(const QString& value) { level = value; }
    void setTag(const QString& key, const QString& value) { tags.insert(key, value); }
    void setExtra(const QString& key, const QVariant& value) { extra.insert(key, value); }
};

struct CrashReporterOptions {
    QUrl endpoint;
    bool sendDefaultPersonalData = false;
    double tracesSampleRate = 0.0;
    QString releaseName;
    bool debug = false;
    std::function<std::optional<CrashEvent>(CrashEvent)> beforeSend;
};

// Our crash-reporting client: once started, every captured event passes the before-send filter and
// goes as JSON in an HTTPS POST to the endpoint (plain HTTP only to this machine). Captures may come from any thread; delivery
// happens on the thread the reporter lives in. Nothing is sent before start().
class CrashReporter : public QObject {
    Q_OBJECT
public:
    static CrashReporter& shared();
    explicit CrashReporter(QObject* parent = nullptr);
    ~CrashReporter() override;

    // Starts with the options; an endpoint that is not an https URL (or an http URL of this machine)
    // leaves the client off, with a log line.
    bool start(const CrashReporterOptions& options);
    bool isStarted() const { return m_started.load(); }

    void captureError(const LoggedError& error, const std::function<void(CrashScope&)>& configure);
    void captureMessage(const QString& message, const std::function<void(CrashScope&)>& configure);

signals:
    void eventDropped();                 // the filter dropped an event
    void eventPosted();                  // an event passed the filter and its request started
    void eventDelivered(int httpStatus); // the endpoint answered (any status)
    void deliveryFailed(const QString& reason);

private:
    void capture(CrashEvent event, const std::function<void(CrashScope&)>& configure);
    void deliver(CrashEvent event);

    std::atomic<bool> m_started{false};
    mutable QMutex m_mutex;
    CrashReporterOptions m_options;
    LazyHttpClient m_http{this};
};

// The application's configuration of the client: when it starts, the release it reports and the
// filter that every event passes before it is sent.
namespace CrashReporting {

// NORVELIN_CRASH_ENDPOINT from the environment when set (an empty value turns reporting off),
// otherwise the endpoint compiled into the build; nothing when empty.
std::optional<QString> configuredEndpoint();

// Starts the shared client when an endpoint is configured. Returns whether it started.
bool start();

CrashReporterOptions configureOptions(const QString& endpoint);

// version "+" build, each "0" when empty.
QString releaseName(const QString& version, const QString& build);
QString releaseName();

void configureErrorScope(CrashScope& scope, const QString& location, const QString& message);
void configureMessageScope(CrashScope& scope, const QString& location);

std::optional<CrashEvent> beforeSend(CrashEvent event);
bool isCancellationEvent(const CrashEvent& event);
// Replaces the home folder's path by "~" in every text of the event: message, exceptions, tags, extras.
CrashEvent scrubHomeDirectory(CrashEvent event, const QString& homePath);
CrashEvent scrubHomeDirectory(CrashEvent event);
// Replaces every file path (absolute, "~/…" or a file URL) in the texts, and whatever follows it in its
// text, by "<path>": the names of the user's files and folders never leave the machine, whatever
// characters they hold. A known path (see knownPaths) is found wherever it is, whole or in the pieces
// its line breaks make: a text split into lines may start inside it, where no path seems to begin.
// The code location extra is kept.
QString scrubFilePaths(const QString& text, const QStringList& knownPaths);
QString scrubFilePaths(const QString& text);
CrashEvent scrubFilePaths(CrashEvent event);
// A path the app works on whose name holds a line break (a video given to ffprobe): its pieces are cut
// from every report. The last few are kept, from any thread.
void rememberPath(const QString& path);
// The home, data and temporary folders, and the paths remembered.
QStringList knownPaths();

} // namespace CrashReporting

} // namespace norvelin
