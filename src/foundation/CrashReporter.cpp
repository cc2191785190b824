/*
 * Builds crash events and posts them as JSON to a configured endpoint. captureError and
 * captureMessage produce an event, capture fills in its scope, id, time and release, and deliver
 * runs on the reporter's own thread, directly or through a queued call. deliver applies the
 * before-send filter and sends the request through the lazy HTTP client; its signals report each
 * outcome. m_mutex guards the options, which start writes while capture and deliver read them. The
 * CrashReporting functions supply the configuration: the endpoint from the environment or the
 * build, and a filter that drops cancellations and strips the home folder and file paths, helped
 * by a bounded, never-freed list of remembered paths.
 */
#include "foundation/CrashReporter.h"

#include "BuildInfo.h"
#include "foundation/AppFileSystem.h"
#include "foundation/AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

namespace norvelin {

namespace {

using TextMap = std::function<QString(const QString&)>;

// Rewrites texts recursively through lists and maps; map keys and values of other types (numbers,
// booleans, dates) come back unchanged.
QVariant mapTexts(const QVariant& value, const TextMap& map) {
    switch (value.typeId()) {
    case QMetaType::QString: return map(value.toString());
    case QMetaType::QStringList: {
        QStringList list = value.toStringList();
        for (QString& item : list) item = map(item);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant& item : list) item = mapTexts(item, map);
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap entries = value.toMap();
        for (auto it = entries.begin(); it != entries.end(); ++it) it.value() = mapTexts(it.value(), map);
        return entries;
    }
    default: return value;
    }
}

// Every text of the event but the extras named in kept.
CrashEvent mapEventTexts(CrashEvent event, const TextMap& map, const QStringList& kept = {}) {
    // Only values change: the keys of tags and extras pass through as they are.
    if (event.message) event.message = map(*event.message);
    for (CrashException& e : event.exceptions) {
        if (e.type) e.type = map(*e.type);
        if (e.value) e.value = map(*e.value);
    }
    for (auto it = event.tags.begin(); it != event.tags.end(); ++it) it.value() = map(it.value());
    for (auto it = event.extra.begin(); it != event.extra.end(); ++it)
        if (!kept.contains(it.key())) it.value() = mapTexts(it.value(), map);
    return event;
}

} // namespace

QJsonObject CrashEvent::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("event_id"), eventId);
    // The time is converted to UTC and written as ISO 8601 with milliseconds.
    json.insert(QStringLiteral("timestamp"), timestamp.toUTC().toString(Qt::ISODateWithMs));
    json.insert(QStringLiteral("level"), level);
    json.insert(QStringLiteral("platform"), QStringLiteral("native"));
    json.insert(QStringLiteral("release"), release);
    if (message) json.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("formatted"), *message}});
    if (!exceptions.isEmpty()) {
        QJsonArray values;
        for (const CrashException& e : exceptions) {
            QJsonObject item;
            if (e.type) item.insert(QStringLiteral("type"), *e.type);
            if (e.value) item.insert(QStringLiteral("value"), *e.value);
            values.append(item);
        }
        json.insert(QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), values}});
    }
    // The tags and extra objects are always written, empty when the scope set nothing.
    QJsonObject tagsJson;
    for (auto it = tags.begin(); it != tags.end(); ++it) tagsJson.insert(it.key(), it.value());
    json.insert(QStringLiteral("tags"), tagsJson);
    json.insert(QStringLiteral("extra"), QJsonObject::fromVariantMap(extra));
    return json;
}

CrashReporter& CrashReporter::shared() {
    // Built once, thread-safely, by the static's initializer. The reporter moves to the
    // application's thread only if an application exists at that first call; otherwise it stays in
    // the thread that first called shared().
    static CrashReporter* reporter = [] {
        auto* r = new CrashReporter; // kept for the life of the process
        // Deliveries run in the GUI thread's event loop, whichever thread logged first.
        if (QCoreApplication* app = QCoreApplication::instance()) r->moveToThread(app->thread());
        return r;
    }();
    return *reporter;
}

CrashReporter::CrashReporter(QObject* parent) : QObject(parent) {}

CrashReporter::~CrashReporter() = default;

bool CrashReporter::start(const CrashReporterOptions& options) {
    const QUrl& url = options.endpoint;
    const QString scheme = url.scheme().toLower();
    // The scheme is compared in lower case, and a URL with no host is refused before the stricter
    // check below.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return false;
    // Reports carry what went wrong with the user's work: they cross the network only encrypted. Plain
    // http stays on this machine.
    if (!isHttpsOrLoopbackHttp(url)) {
        Logger::shared().warning(QStringLiteral("Crash reports are sent only over https; not using the endpoint at ")
                                 + url.host());
        return false;
    }
    // A later successful start replaces the options; a failed one returns early and leaves both
    // the options and the started flag as they were.
    QMutexLocker lock(&m_mutex);
    m_options = options;
    m_started = true;
    return true;
}

void CrashReporter::captureError(const LoggedError& error, const std::function<void(CrashScope&)>& configure) {
    if (!isStarted()) return;
    CrashEvent event;
    // An empty type is reported as "Error"; the description becomes the exception's value.
    event.exceptions.append(CrashException{error.type.isEmpty() ? QStringLiteral("Error") : error.type, error.description});
    capture(std::move(event), configure);
}

void CrashReporter::captureMessage(const QString& message, const std::function<void(CrashScope&)>& configure) {
    if (!isStarted()) return;
    CrashEvent event;
    event.message = message;
    capture(std::move(event), configure);
}

void CrashReporter::capture(CrashEvent event, const std::function<void(CrashScope&)>& configure) {
    CrashScope scope;
    // configure may be empty, leaving the scope's default level "error" and no tags or extras.
    if (configure) configure(scope);
    // Id128 gives the UUID as 32 hex digits, without braces or dashes.
    event.eventId = QUuid::createUuid().toString(QUuid::Id128);
    event.timestamp = QDateTime::currentDateTimeUtc();
    event.level = scope.level;
    event.tags = scope.tags;
    event.extra = scope.extra;
    {
        // The release is read under the lock because start may replace the options from another
        // thread.
        QMutexLocker lock(&m_mutex);
        event.release = m_options.releaseName;
    }
    // A capture on the reporter's own thread delivers at once; from any other thread the event is
    // moved into a queued call, so deliver and the HTTP client are only used on the reporter's
    // thread.
    if (QThread::currentThread() == thread()) {
        deliver(std::move(event));
    } else {
        QMetaObject::invokeMethod(this, [this, event = std::move(event)]() mutable { deliver(std::move(event)); },
                                  Qt::QueuedConnection);
    }
}

void CrashReporter::deliver(CrashEvent event) {
    // The filter and endpoint are copied under the lock and used after it is released, so a slow
    // filter never blocks start or capture.
    std::function<std::optional<CrashEvent>(CrashEvent)> filter;
    QUrl endpoint;
    {
        QMutexLocker lock(&m_mutex);
        filter = m_options.beforeSend;
        endpoint = m_options.endpoint;
    }
    // Without a filter the event passes unchanged.
    std::optional<CrashEvent> filtered = filter ? filter(std::move(event)) : std::optional<CrashEvent>(std::move(event));
    if (!filtered) {
        emit eventDropped();
        return;
    }
    HttpRequest request;
    request.method = "POST";
    request.url = endpoint;
    request.contentType = "application/json";
    request.userAgent = QStringLiteral("%1/%2").arg(AppInfo::displayName(), AppInfo::version());
    request.body = QJsonDocument(filtered->toJson()).toJson(QJsonDocument::Compact);
    // Allows 30 seconds for the transfer.
    request.transferTimeoutMs = 30000;
    // A redirect goes only where the endpoint itself may be.
    request.followRedirect = [](const QUrl& target) { return isHttpsOrLoopbackHttp(target); };
    // Delivery problems are never logged as errors: that would report them again.
    m_http.send(std::move(request), [this](const HttpResponse& response) {
        // Any HTTP status counts as delivered, a 500 included; only a response without a status, a
        // transport failure, emits deliveryFailed.
        if (response.status) emit eventDelivered(*response.status);
        else emit deliveryFailed(response.errorString);
    });
    // Emitted as soon as the request is handed to the client, before any answer.
    emit eventPosted();
}

namespace CrashReporting {

std::optional<QString> configuredEndpoint() {
    // Checking whether the variable is set, not whether it is empty, lets an empty value override
    // the build's endpoint and so turn reporting off.
    const QString endpoint = qEnvironmentVariableIsSet("NORVELIN_CRASH_ENDPOINT")
                                 ? qEnvironmentVariable("NORVELIN_CRASH_ENDPOINT")
                                 : QString::fromUtf8(build::kCrashEndpoint);
    const QString trimmed = endpoint.trimmed();
    // An endpoint of only whitespace counts as none.
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

bool start() {
    const std::optional<QString> endpoint = configuredEndpoint();
    if (!endpoint) return false;
    return CrashReporter::shared().start(configureOptions(*endpoint));
}

CrashReporterOptions configureOptions(const QString& endpoint) {
    CrashReporterOptions options;
    // StrictMode marks a malformed string invalid, and start then refuses it.
    options.endpoint = QUrl(endpoint, QUrl::StrictMode);
    options.sendDefaultPersonalData = false;
    options.tracesSampleRate = 0.0;
    options.releaseName = releaseName();
    options.debug = false;
    options.beforeSend = &beforeSend;
    return options;
}

QString releaseName(const QString& version, const QString& build) {
    // For example, ("1.2", "") gives "1.2+0".
    return (version.isEmpty() ? QStringLiteral("0") : version) + QLatin1Char('+') +
           (build.isEmpty() ? QStringLiteral("0") : build);
}

QString releaseName() { return releaseName(AppInfo::version(), AppInfo::build()); }

// Differs from configureMessageScope only by also keeping the logged message as an extra.
void configureErrorScope(CrashScope& scope, const QString& location, const QString& message) {
    scope.setLevel(QStringLiteral("error"));
    scope.setTag(QStringLiteral("source"), QStringLiteral("logger"));
    scope.setExtra(QStringLiteral("logger_context"), location);
    scope.setExtra(QStringLiteral("logger_message"), message);
}

void configureMessageScope(CrashScope& scope, const QString& location) {
    scope.setLevel(QStringLiteral("error"));
    scope.setTag(QStringLiteral("source"), QStringLiteral("logger"));
    scope.setExtra(QStringLiteral("logger_context"), location);
}

std::optional<CrashEvent> beforeSend(CrashEvent event) {
    if (isCancellationEvent(event)) return std::nullopt;
    // The home folder is replaced first: "/home/u/x" becomes "~/x", which the path scrub then
    // still finds as a home-relative path.
    return scrubFilePaths(scrubHomeDirectory(std::move(event)));
}

bool isCancellationEvent(const CrashEvent& event) {
    // The checks ignore case; a message or exception value must contain "cancellationerror", while
    // an exception type needs only "cancellation".
    if (event.message && event.message->toLower().contains(QLatin1String("cancellationerror"))) return true;
    for (const CrashException& e : event.exceptions) {
        if (e.type.value_or(QString()).toLower().contains(QLatin1String("cancellation"))) return true;
        if (e.value.value_or(QString()).toLower().contains(QLatin1String("cancellationerror"))) return true;
    }
    return false;
}

CrashEvent scrubHomeDirectory(CrashEvent event, const QString& homePath) {
    // cleanPath drops a trailing slash, so "/home/u/" is matched as "/home/u".
    QString home = QDir::cleanPath(homePath);
    // An empty or root home would turn every slash into "~".
    if (homePath.isEmpty() || home == QLatin1String("/")) return event;
    return mapEventTexts(std::move(event), [&home](const QString& text) { return QString(text).replace(home, QStringLiteral("~")); });
}

QString scrubFilePaths(const QString& text, const QStringList& knownPaths) {
    // A file name may hold any character but the slash (a colon, a quote, a line break), so nothing in
    // the text after a path says where it ends: the text is cut at the first absolute or home-relative
    // path (a "file://" URL's too). The slashes of other URLs ("https://host/x") are not paths.
    static const QRegularExpression pathStart(QStringLiteral(R"((?<![\w.~:/-])(?:file://)?~?/(?=\S))"));
    const QRegularExpressionMatch match = pathStart.match(text);
    // -1 stands for no cut found yet; the earliest match of any kind wins below.
    qsizetype cut = match.hasMatch() ? match.capturedStart() : -1;
    // A known path may stand anywhere, or only a piece of it: the part of a name after a line break
    // starts a line of its own.
    static const QRegularExpression breaks(QStringLiteral("[\\n\\r\\v\\f\\x{85}\\x{2028}\\x{2029}]+"));
    for (const QString& path : knownPaths) {
        // An empty path or "/" would be found in nearly any text.
        if (path.isEmpty() || path == QLatin1String("/")) continue;
        QStringList pieces = path.split(breaks, Qt::SkipEmptyParts);
        // The whole path is tried as well as its pieces. For a path "/v/a" + line break + "b.mp4",
        // the text "b.mp4 failed" holds the piece "b.mp4" at 0 and becomes "<path>".
        pieces << path;
        for (const QString& piece : pieces) {
            const qsizetype at = text.indexOf(piece);
            if (at >= 0 && (cut < 0 || at < cut)) cut = at;
        }
    }
    if (cut < 0) return text;
    // Everything from the cut to the end of the text is replaced, since the path's end cannot be
    // told.
    return text.left(cut) + QStringLiteral("<path>");
}

QString scrubFilePaths(const QString& text) { return scrubFilePaths(text, knownPaths()); }

CrashEvent scrubFilePaths(CrashEvent event) {
    const QStringList known = knownPaths();
    // The code location is the source file's, not the user's.
    return mapEventTexts(std::move(event), [&known](const QString& text) { return scrubFilePaths(text, known); },
                         {QStringLiteral("logger_context")});
}

namespace {

// Never destroyed: a tool run on a worker may still remember its arguments while the process exits.
struct RememberedPaths {
    QMutex mutex;
    QStringList paths; // newest last
};

RememberedPaths& rememberedPaths() {
    // Allocated on the heap and never freed, so the object outlives any static destruction at
    // exit.
    static auto* const remembered = new RememberedPaths;
    return *remembered;
}

} // namespace

void rememberPath(const QString& path) {
    constexpr qsizetype kKept = 32;
    RememberedPaths& remembered = rememberedPaths();
    QMutexLocker lock(&remembered.mutex);
    // A path already remembered is ignored and keeps its old place, so it does not count as newest
    // again.
    if (remembered.paths.contains(path)) return;
    remembered.paths.append(path);
    // More than 32 paths evict the oldest; the 33rd new path drops the first.
    if (remembered.paths.size() > kKept) remembered.paths.removeFirst();
}

QStringList knownPaths() {
    // The data folder's path is built the same way as appDataDirectory's, but without creating the
    // folder.
    QStringList known{QDir::homePath(), QDir::tempPath(),
                      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
                          + AppFileSystem::folderName()};
    RememberedPaths& remembered = rememberedPaths();
    QMutexLocker lock(&remembered.mutex);
    return known + remembered.paths;
}

// Uses the current user's home folder from QDir.
CrashEvent scrubHomeDirectory(CrashEvent event) { return scrubHomeDirectory(std::move(event), QDir::homePath()); }

} // namespace CrashReporting

} // namespace norvelin
