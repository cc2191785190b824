#include "foundation/CrashReporter.h"

#include "BuildInfo.h"
#include "foundation/AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUuid>

namespace norvelin {

namespace {

QString scrub(const QString& text, const QString& home) { return QString(text).replace(home, QStringLiteral("~")); }

QVariant scrubValue(const QVariant& value, const QString& home) {
    switch (value.typeId()) {
    case QMetaType::QString: return scrub(value.toString(), home);
    case QMetaType::QStringList: {
        QStringList list = value.toStringList();
        for (QString& item : list) item = scrub(item, home);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant& item : list) item = scrubValue(item, home);
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) it.value() = scrubValue(it.value(), home);
        return map;
    }
    default: return value;
    }
}

} // namespace

QJsonObject CrashEvent::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("event_id"), eventId);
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
    QJsonObject tagsJson;
    for (auto it = tags.begin(); it != tags.end(); ++it) tagsJson.insert(it.key(), it.value());
    json.insert(QStringLiteral("tags"), tagsJson);
    json.insert(QStringLiteral("extra"), QJsonObject::fromVariantMap(extra));
    return json;
}

CrashReporter& CrashReporter::shared() {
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
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return false;
    QMutexLocker lock(&m_mutex);
    m_options = options;
    m_started = true;
    return true;
}

void CrashReporter::captureError(const LoggedError& error, const std::function<void(CrashScope&)>& configure) {
    if (!isStarted()) return;
    CrashEvent event;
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
    if (configure) configure(scope);
    event.eventId = QUuid::createUuid().toString(QUuid::Id128);
    event.timestamp = QDateTime::currentDateTimeUtc();
    event.level = scope.level;
    event.tags = scope.tags;
    event.extra = scope.extra;
    {
        QMutexLocker lock(&m_mutex);
        event.release = m_options.releaseName;
    }
    if (QThread::currentThread() == thread()) {
        deliver(std::move(event));
    } else {
        QMetaObject::invokeMethod(this, [this, event = std::move(event)]() mutable { deliver(std::move(event)); },
                                  Qt::QueuedConnection);
    }
}

void CrashReporter::deliver(CrashEvent event) {
    std::function<std::optional<CrashEvent>(CrashEvent)> filter;
    QUrl endpoint;
    {
        QMutexLocker lock(&m_mutex);
        filter = m_options.beforeSend;
        endpoint = m_options.endpoint;
    }
    std::optional<CrashEvent> filtered = filter ? filter(std::move(event)) : std::optional<CrashEvent>(std::move(event));
    if (!filtered) {
        emit eventDropped();
        return;
    }
    if (!m_network) m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("%1/%2").arg(AppInfo::displayName(), AppInfo::version()));
    request.setTransferTimeout(30000);
    QNetworkReply* reply = m_network->post(request, QJsonDocument(filtered->toJson()).toJson(QJsonDocument::Compact));
    emit eventPosted();
    // Delivery problems are never logged as errors: that would report them again.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) emit eventDelivered(status.toInt());
        else emit deliveryFailed(reply->errorString());
    });
}

namespace CrashReporting {

std::optional<QString> configuredEndpoint() {
    const QString endpoint = qEnvironmentVariableIsSet("NORVELIN_CRASH_ENDPOINT")
                                 ? qEnvironmentVariable("NORVELIN_CRASH_ENDPOINT")
                                 : QString::fromUtf8(build::kCrashEndpoint);
    const QString trimmed = endpoint.trimmed();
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
    options.endpoint = QUrl(endpoint, QUrl::StrictMode);
    options.sendDefaultPersonalData = false;
    options.tracesSampleRate = 0.0;
    options.releaseName = releaseName();
    options.debug = false;
    options.beforeSend = &beforeSend;
    return options;
}

QString releaseName(const QString& version, const QString& build) {
    return (version.isEmpty() ? QStringLiteral("0") : version) + QLatin1Char('+') +
           (build.isEmpty() ? QStringLiteral("0") : build);
}

QString releaseName() { return releaseName(AppInfo::version(), AppInfo::build()); }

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
    return scrubHomeDirectory(std::move(event));
}

bool isCancellationEvent(const CrashEvent& event) {
    if (event.message && event.message->toLower().contains(QLatin1String("cancellationerror"))) return true;
    for (const CrashException& e : event.exceptions) {
        if (e.type.value_or(QString()).toLower().contains(QLatin1String("cancellation"))) return true;
        if (e.value.value_or(QString()).toLower().contains(QLatin1String("cancellationerror"))) return true;
    }
    return false;
}

CrashEvent scrubHomeDirectory(CrashEvent event, const QString& homePath) {
    QString home = QDir::cleanPath(homePath);
    // An empty or root home would turn every slash into "~".
    if (homePath.isEmpty() || home == QLatin1String("/")) return event;
    if (event.message) event.message = scrub(*event.message, home);
    for (CrashException& e : event.exceptions) {
        if (e.type) e.type = scrub(*e.type, home);
        if (e.value) e.value = scrub(*e.value, home);
    }
    for (auto it = event.tags.begin(); it != event.tags.end(); ++it) it.value() = scrub(it.value(), home);
    QVariantMap extra = event.extra;
    for (auto it = extra.begin(); it != extra.end(); ++it) it.value() = scrubValue(it.value(), home);
    event.extra = extra;
    return event;
}

CrashEvent scrubHomeDirectory(CrashEvent event) { return scrubHomeDirectory(std::move(event), QDir::homePath()); }

} // namespace CrashReporting

} // namespace norvelin
