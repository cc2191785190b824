#include "foundation/LazyHttpClient.h"

#include "LoopbackServer.h"
#include "support/HttpsLoopback.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstring>
#include <memory>
#include <optional>

using namespace norvelin;
using norvelin::test::ScriptedHttpServer;
using norvelin::test::waitUntil;

namespace {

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
        // Over a connection that stays open: a fetch of the target, had it been started, goes out on it at
        // once, before anything asked later.
        server.answers["/feed"] = "HTTP/1.1 302 Found\r\nLocation: " + server.url("/moved").toEncoded()
                                  + "\r\nContent-Length: 0\r\n\r\n";
        server.answers["/moved"] = ScriptedHttpServer::ok("moved here");
        server.answers["/after"] = ScriptedHttpServer::ok("after");
        QList<QUrl> asked;
        HttpRequest request;
        request.url = server.url("/feed");
        request.followRedirect = [&asked, allowed](const QUrl& target) {
            asked << target;
            return allowed;
        };
        QObject owner;
        LazyHttpClient client(&owner);
        std::optional<HttpResponse> response;
        client.send(request, [&response](HttpResponse r) { response = std::move(r); });
        ASSERT_TRUE(waitUntil([&] { return response.has_value(); }));
        EXPECT_EQ(asked, QList<QUrl>{server.url("/moved")});
        EXPECT_EQ(response->succeeded, allowed);
        EXPECT_EQ(response->body, allowed ? "moved here" : "");
        // A fetch of the refused target would be queued in this thread by now: run what is queued, so that
        // such a fetch reaches the network before the request below, whose answer then says it is over.
        QCoreApplication::sendPostedEvents();
        std::optional<HttpResponse> after;
        HttpRequest next;
        next.url = server.url("/after");
        client.send(next, [&after](HttpResponse r) { after = std::move(r); });
        ASSERT_TRUE(waitUntil([&] { return after.has_value(); }));
        EXPECT_EQ(server.paths.contains("/moved"), allowed);
    }
}

// A redirect from https to plain http is never followed, whatever the request's rule says, and without
// a rule as well; the plain-http target is never asked.
TEST(LazyHttpClient, NeverFollowsARedirectFromHttpsToHttp) {
    test::HttpsLoopbackServer secure;
    ASSERT_TRUE(secure.start()) << secure.whyNot().toStdString();
    ScriptedHttpServer plain;
    plain.answers["/moved"] = ScriptedHttpServer::ok("in the clear");
    secure.answers["/feed"] = test::HttpsLoopbackServer::redirect(plain.url("/moved"));
    secure.answers["/direct"] = ScriptedHttpServer::ok("secure");
    // The server's certificate is trusted: a request that stays on https succeeds.
    HttpRequest direct;
    direct.url = secure.url("/direct");
    const auto reached = exchange(direct);
    ASSERT_TRUE(reached);
    ASSERT_TRUE(reached->succeeded) << reached->errorString.toStdString();
    for (const bool withRule : {true, false}) {
        SCOPED_TRACE(withRule ? "a rule that allows everything" : "no rule");
        HttpRequest request;
        request.url = secure.url("/feed");
        if (withRule) request.followRedirect = [](const QUrl&) { return true; };
        const auto response = exchange(request);
        ASSERT_TRUE(response);
        EXPECT_FALSE(response->succeeded);
        EXPECT_NE(response->body, "in the clear");
        EXPECT_TRUE(plain.paths.isEmpty()) << plain.paths.join(' ').toStdString();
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
