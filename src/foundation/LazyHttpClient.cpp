/*
 * Loads the embedded HTTP module on a worker thread the first time a request is sent and queues
 * requests until loading ends. A successful load forwards the queue, and later calls, to the
 * module's client. A failed load ends every queued request with the loader's error. Also holds the
 * URL checks that allow https anywhere and plain http only to this machine.
 */
#include "foundation/LazyHttpClient.h"

#include "foundation/BackgroundJob.h"
#include "foundation/EmbeddedModule.h"

#include <QThreadPool>

#include <arpa/inet.h>

// These two symbols mark the start and end of the module's bytes that are linked into the program.
extern "C" const unsigned char norvelin_http_module_begin[];
extern "C" const unsigned char norvelin_http_module_end[];

namespace norvelin {

const EmbeddedModuleImage& LazyHttpClient::carriedModule() {
    static const EmbeddedModuleImage module{"norvelin-http", norvelin_http_module_begin, norvelin_http_module_end};
    return module;
}

LazyHttpClient::~LazyHttpClient() = default;

void LazyHttpClient::send(HttpRequest request, std::function<void(HttpResponse)> finished) {
    // Once a client exists, requests go straight to it and never enter the queue.
    if (m_client) return m_client->send(std::move(request), std::move(finished));
    m_waiting.append({std::move(request), std::move(finished)});
    // Only the request that finds no load running starts one; requests made during the load only
    // join the queue.
    if (std::exchange(m_loading, true)) return;
    // The answer comes in the context's thread, only while the context lives.
    BackgroundJob::run(
        m_context, QThreadPool::globalInstance(),
        [module = m_module](std::stop_token) { return loadEmbeddedModule(module, "norvelin_http_client_new"); },
        [this](QObject&, const std::expected<void*, QString>& entry) {
            // A failed load clears m_loading in loaded(), so the next send starts a new attempt.
            if (!entry) return loaded(std::unexpected(entry.error()));
            // The entry point is called as a factory that takes nothing; the returned client is
            // owned from here on.
            loaded(std::unique_ptr<HttpClient>(reinterpret_cast<HttpClient* (*)()>(*entry)()));
        });
}

void LazyHttpClient::loaded(std::expected<std::unique_ptr<HttpClient>, QString> client) {
    m_loading = false;
    // The queue is taken out before any callback runs, so a send made from a finished callback is
    // either queued again or forwarded, never lost.
    const auto waiting = std::exchange(m_waiting, {});
    if (client) m_client = std::move(*client);
    for (auto [request, finished] : waiting) {
        if (m_client) {
            m_client->send(std::move(request), std::move(finished));
        } else {
            HttpResponse response;
            // Every waiting request gets the same loader error, with no status, and succeeded
            // stays false.
            response.errorString = client.error();
            finished(std::move(response));
        }
    }
}

bool isLoopbackAddress(const QString& host) {
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

bool isHttpsOrLoopbackHttp(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const QString host = url.host();
    if (!url.isValid() || host.isEmpty()) return false;
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http")
           && (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || isLoopbackAddress(host));
}

} // namespace norvelin
