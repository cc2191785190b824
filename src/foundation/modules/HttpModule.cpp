// The HTTP module: Qt's network access behind HttpClient, loaded by LazyHttpClient on the first request.
// It links Qt only, never the program's own libraries.
#include "foundation/HttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace norvelin {
namespace {

constexpr qint64 kStreamedReadAhead = 1 << 20;

class NetworkHttpClient final : public HttpClient {
public:
    NetworkHttpClient() { m_manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy); }

    void send(HttpRequest request, std::function<void(HttpResponse)> finished) override {
        QNetworkRequest networkRequest(request.url);
        networkRequest.setTransferTimeout(request.transferTimeoutMs);
        if (request.followRedirect)
            networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        if (!request.contentType.isEmpty())
            networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(request.contentType));
        if (!request.userAgent.isEmpty()) networkRequest.setHeader(QNetworkRequest::UserAgentHeader, request.userAgent);
        QNetworkReply* reply = request.method == "POST" ? m_manager.post(networkRequest, request.body)
                                                        : m_manager.get(networkRequest);
        struct State {
            QUrl url; // where the request now goes
            bool tooLarge = false;
            bool stopped = false;
        };
        auto state = std::make_shared<State>(State{request.url});
        // The transfer time-out only sees silence: a server sending a byte now and then would keep a
        // transfer going for ever without an overall deadline.
        if (request.deadlineMs > 0) {
            auto* deadline = new QTimer(reply);
            deadline->setSingleShot(true);
            QObject::connect(deadline, &QTimer::timeout, &m_context, [reply] {
                if (reply->isRunning()) reply->abort();
            });
            deadline->start(request.deadlineMs);
        }
        // A reply larger than its cap is stopped at once, without reading it into memory.
        if (const qint64 cap = request.maxBytes; cap >= 0) {
            QObject::connect(reply, &QNetworkReply::downloadProgress, &m_context,
                             [reply, cap, state](qint64 received, qint64 total) {
                                 if (received > cap || total > cap) {
                                     state->tooLarge = true;
                                     reply->abort();
                                 }
                             });
        }
        if (request.followRedirect) {
            // Each redirect waits for its verdict: one merely aborted once announced may still be fetched.
            QObject::connect(reply, &QNetworkReply::redirected, &m_context,
                             [reply, state, follow = request.followRedirect](const QUrl& target) {
                                 // The rule Qt applies to the redirects nobody verifies: never from https to http.
                                 const bool downgrade = state->url.scheme() == QLatin1String("https")
                                                        && target.scheme() != QLatin1String("https");
                                 if (downgrade || !follow(target)) return reply->abort();
                                 state->url = target;
                                 emit reply->redirectAllowed();
                             });
        }
        auto deliverAvailable = [reply, state, receive = request.receive] {
            if (state->stopped || reply->bytesAvailable() <= 0) return;
            if (!receive(reply->readAll())) {
                state->stopped = true;
                reply->abort();
            }
        };
        if (request.receive) {
            // Qt's network thread reads no further ahead of the receiver than this: a body that never
            // ends is not taken into memory while the receiver's thread is busy before it says stop.
            reply->setReadBufferSize(kStreamedReadAhead);
            QObject::connect(reply, &QNetworkReply::readyRead, &m_context, deliverAvailable);
        }
        QObject::connect(reply, &QNetworkReply::finished, &m_context,
                         [reply, state, deliverAvailable, streamed = bool(request.receive), cap = request.maxBytes,
                          finished = std::move(finished)] {
                             reply->deleteLater();
                             if (streamed) deliverAvailable();
                             HttpResponse response;
                             const bool transferred = reply->error() == QNetworkReply::NoError && !state->stopped;
                             const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                             if (status.isValid()) response.status = status.toInt();
                             // The cap holds even for a reply already whole when its size was seen.
                             response.tooLarge = state->tooLarge
                                                 || (transferred && cap >= 0 && reply->bytesAvailable() > cap);
                             response.succeeded = transferred && !response.tooLarge;
                             if (state->stopped) response.errorString = QStringLiteral("Stopped by its receiver");
                             else if (!transferred) response.errorString = reply->errorString();
                             else if (response.tooLarge) response.errorString = QStringLiteral("The answer is too large");
                             if (response.succeeded && !streamed) response.body = reply->readAll();
                             finished(std::move(response));
                         });
    }

private:
    QNetworkAccessManager m_manager;
    // Every connection's context, destroyed before the manager: no callback runs once the client goes.
    QObject m_context;
};

} // namespace
} // namespace norvelin

extern "C" __attribute__((visibility("default"))) norvelin::HttpClient* norvelin_http_client_new() {
    return new norvelin::NetworkHttpClient;
}
