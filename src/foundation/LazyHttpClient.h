#pragma once
#include "foundation/EmbeddedModule.h"
#include "foundation/HttpClient.h"

#include <QList>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <utility>

namespace norvelin {

// An HttpClient made on the first request, in the thread of its context. The HTTP module is loaded on a
// worker thread, so that thread never waits for the loader; requests made meanwhile wait for it. When
// the module cannot be loaded they finish unsuccessful, with the reason, and the next request tries again.
// Keep it a member of its context: it must not outlive it.
class LazyHttpClient {
public:
    // The HTTP module this program carries.
    static const EmbeddedModuleImage& carriedModule();

    explicit LazyHttpClient(QObject* context, const EmbeddedModuleImage& module = carriedModule())
        : m_context(context), m_module(module) {}
    ~LazyHttpClient();

    void send(HttpRequest request, std::function<void(HttpResponse)> finished);

private:
    void loaded(std::expected<std::unique_ptr<HttpClient>, QString> client);

    QObject* m_context;
    EmbeddedModuleImage m_module;
    std::unique_ptr<HttpClient> m_client;
    bool m_loading = false;
    QList<std::pair<HttpRequest, std::function<void(HttpResponse)>>> m_waiting;
};

// 127.0.0.0/8, ::1 or an IPv4 loopback address mapped to IPv6, written as an address (not "localhost").
bool isLoopbackAddress(const QString& host);
// https to any host, or plain http to this machine ("localhost" or a loopback address).
bool isHttpsOrLoopbackHttp(const QUrl& url);

} // namespace norvelin
