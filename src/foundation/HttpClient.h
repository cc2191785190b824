#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace norvelin {

// One HTTP request. Redirects are followed only when no less safe (never from https to http), and
// each is first put to followRedirect when it is set.
struct HttpRequest {
    QByteArray method = "GET"; // GET or POST
    QUrl url;
    QString userAgent;
    QByteArray contentType; // of the body
    QByteArray body;
    int transferTimeoutMs = 30000; // no byte for this long ends the transfer
    int deadlineMs = 0;            // the whole transfer's limit; 0: none
    qint64 maxBytes = -1;          // a body announced or received larger than this ends it as too large; -1: none
    std::function<bool(const QUrl&)> followRedirect;
    // Each piece of the body as it arrives, instead of gathering it; false ends the transfer.
    std::function<bool(QByteArrayView)> receive;
};

struct HttpResponse {
    bool succeeded = false; // the whole body came, with a successful status
    QString errorString;    // why not, when it did not
    std::optional<int> status; // when the server answered
    bool tooLarge = false;     // ended at maxBytes
    QByteArray body;           // gathered when the request has no receive
};

// Implemented by the HTTP module (modules/HttpModule.cpp), which the program carries and loads on the
// first request: Qt's network library and what it brings (Kerberos, proxy discovery) stay out of every
// start. Header-only, so the module needs nothing of the program.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Starts the request; finished is called once, from the event loop of the thread that made the
    // client, unless the client is destroyed first (which ends its transfers).
    virtual void send(HttpRequest request, std::function<void(HttpResponse)> finished) = 0;
};

} // namespace norvelin
