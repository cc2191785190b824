#include "foundation/LazyHttpClient.h"

#include "LoopbackServer.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstring>
#include <memory>
#include <optional>

using namespace norvelin;
using norvelin::test::waitUntil;

namespace {

// A loopback HTTP/1.0 server answering each path with a fixed raw response, recording what it was asked.
class ScriptedHttpServer {
public:
    ScriptedHttpServer() {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto received = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    received->append(socket->readAll());
                    const qsizetype headEnd = received->indexOf("\r\n\r\n");
                    if (headEnd < 0) return;
                    const QByteArray head = received->left(headEnd);
                    qsizetype length = 0;
                    for (const QByteArray& line : head.split('\n'))
                        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
                    if (received->size() < headEnd + 4 + length) return;
                    const QByteArray path = head.split(' ').value(1);
                    heads << head;
                    bodies << received->mid(headEnd + 4, length);
                    paths << path;
                    const QByteArray answer = answers.value(path, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    if (answer.isEmpty()) return;
                    socket->write(answer);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path)); }
    static QByteArray ok(const QByteArray& body, bool announced = true) {
        return "HTTP/1.0 200 OK\r\n" + (announced ? "Content-Length: " + QByteArray::number(body.size()) + "\r\n" : QByteArray())
               + "\r\n" + body;
    }
    QByteArray redirect(const QString& target) const {
        return "HTTP/1.0 302 Found\r\nLocation: " + target.toLatin1() + "\r\nContent-Length: 0\r\n\r\n";
    }

    QHash<QByteArray, QByteArray> answers;
    QList<QByteArray> paths;
    QList<QByteArray> heads;
    QList<QByteArray> bodies;

private:
    QTcpServer m_server;
};

// Sends one request and serves the event loop until it finishes.
std::optional<HttpResponse> exchange(HttpRequest request) {
    QObject owner;
    LazyHttpClient client(&owner);
    std::optional<HttpResponse> answer;
    client.send(std::move(request), [&answer](HttpResponse response) { answer = std::move(response); });
    EXPECT_FALSE(answer) << "answered before the event loop ran";
    waitUntil([&] { return answer.has_value(); });
    return answer;
}

} // namespace

TEST(LazyHttpClient, PostsTheBodyWithItsHeadersAndGathersTheAnswer) {
    ScriptedHttpServer server;
    server.answers["/store"] = ScriptedHttpServer::ok("stored");
    HttpRequest request;
    request.method = "POST";
    request.url = server.url("/store");
    request.contentType = "application/json";
    request.userAgent = "Norvelin/9.9";
    request.body = R"({"a":1})";
    const auto response = exchange(request);
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->succeeded) << response->errorString.toStdString();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "stored");
    ASSERT_EQ(server.heads.size(), 1);
    EXPECT_TRUE(server.heads[0].startsWith("POST /store ")) << server.heads[0].toStdString();
    EXPECT_TRUE(server.heads[0].toLower().contains("content-type: application/json"));
    EXPECT_TRUE(server.heads[0].contains("User-Agent: Norvelin/9.9"));
    EXPECT_EQ(server.bodies[0], R"({"a":1})");

    // An error status is an answer, not a success.
    request.url = server.url("/missing");
    const auto missing = exchange(request);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->succeeded);
    EXPECT_EQ(missing->status, 404);
}

// Each redirect is put to the request's rule before it is followed; a refused one is never fetched.
TEST(LazyHttpClient, FollowsOnlyTheRedirectsItsRuleAllows) {
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "refused");
        ScriptedHttpServer server;
        server.answers["/feed"] = server.redirect(server.url("/moved").toString());
        server.answers["/moved"] = ScriptedHttpServer::ok("moved here");
        QList<QUrl> asked;
        HttpRequest request;
        request.url = server.url("/feed");
        request.followRedirect = [&asked, allowed](const QUrl& target) {
            asked << target;
            return allowed;
        };
        const auto response = exchange(request);
        ASSERT_TRUE(response);
        EXPECT_EQ(asked, QList<QUrl>{server.url("/moved")});
        EXPECT_EQ(response->succeeded, allowed);
        EXPECT_EQ(response->body, allowed ? "moved here" : "");
        EXPECT_EQ(server.paths.contains("/moved"), allowed);
    }
}

// A body over the cap ends the transfer as too large, whether its size was announced or not; one at the
// cap is whole.
TEST(LazyHttpClient, EndsABodyLargerThanItsCap) {
    struct Case {
        const char* name;
        qint64 size;
        bool announced;
        bool tooLarge;
    };
    const Case cases[] = {
        {"announced, over", 4097, true, true},
        {"unannounced, over", 200000, false, true},
        {"at the cap", 4096, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server;
        server.answers["/big"] = ScriptedHttpServer::ok(QByteArray(c.size, 'b'), c.announced);
        HttpRequest request;
        request.url = server.url("/big");
        request.maxBytes = 4096;
        const auto response = exchange(request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->tooLarge, c.tooLarge);
        EXPECT_EQ(response->succeeded, !c.tooLarge);
        EXPECT_EQ(response->body.size(), c.tooLarge ? 0 : c.size);
    }
}

// A streamed body reaches the receiver piece by piece and nothing is gathered; a receiver that says
// stop is called no more, and the transfer ends unsuccessful.
TEST(LazyHttpClient, StreamsTheBodyUntilTheReceiverStops) {
    ScriptedHttpServer server;
    const QByteArray body = QByteArray(300000, 'x') + "end";
    server.answers["/file"] = ScriptedHttpServer::ok(body);
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "whole");
        QByteArray received;
        int calls = 0;
        HttpRequest request;
        request.url = server.url("/file");
        request.receive = [&received, &calls, stop](QByteArrayView chunk) {
            ++calls;
            received.append(chunk);
            return !stop;
        };
        const auto response = exchange(request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->succeeded, !stop);
        EXPECT_TRUE(response->body.isEmpty());
        if (stop) {
            EXPECT_EQ(calls, 1);
        } else {
            EXPECT_EQ(received, body);
        }
    }
}

// A client whose owner is gone calls nothing back: neither while the module loads nor with the request
// under way.
TEST(LazyHttpClient, NothingIsCalledBackOnceTheOwnerIsGone) {
    ScriptedHttpServer server;
    server.answers["/silent"] = ""; // asked, never answered
    for (const bool underWay : {false, true}) {
        SCOPED_TRACE(underWay ? "under way" : "loading");
        bool called = false;
        auto owner = std::make_unique<QObject>();
        auto client = std::make_unique<LazyHttpClient>(owner.get());
        HttpRequest request;
        request.url = server.url("/silent");
        const qsizetype asked = server.paths.size();
        client->send(request, [&called](HttpResponse) { called = true; });
        if (underWay) {
            ASSERT_TRUE(waitUntil([&] { return server.paths.size() > asked; }));
        }
        client.reset();
        owner.reset();
        waitUntil([] { return false; }, 300);
        EXPECT_FALSE(called);
    }
}

// Without a usable module every request finishes unsuccessful with the reason, and the next one tries
// the module again: once it can be loaded, requests go out.
TEST(LazyHttpClient, RequestsFinishWithTheReasonWhileTheModuleCannotBeLoaded) {
    const EmbeddedModuleImage& carried = LazyHttpClient::carriedModule();
    static QByteArray late(carried.end - carried.begin, 'x');
    const auto* bytes = reinterpret_cast<const unsigned char*>(late.constData());
    QObject owner;
    LazyHttpClient client(&owner, {"norvelin-http-late", bytes, bytes + late.size()});
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        QList<HttpResponse> answers;
        HttpRequest request;
        request.url = QUrl("http://127.0.0.1:9/");
        client.send(request, [&answers](HttpResponse response) { answers << response; });
        client.send(request, [&answers](HttpResponse response) { answers << response; });
        ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
        for (const HttpResponse& response : answers) {
            EXPECT_FALSE(response.succeeded);
            EXPECT_FALSE(response.status);
            EXPECT_TRUE(response.errorString.startsWith("norvelin-http-late cannot be loaded"))
                << response.errorString.toStdString();
        }
    }
    std::memcpy(late.data(), carried.begin, size_t(late.size()));
    ScriptedHttpServer server;
    server.answers["/now"] = ScriptedHttpServer::ok("loaded");
    std::optional<HttpResponse> answer;
    HttpRequest request;
    request.url = server.url("/now");
    client.send(request, [&answer](HttpResponse response) { answer = std::move(response); });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->succeeded) << answer->errorString.toStdString();
    EXPECT_EQ(answer->body, "loaded");
}
