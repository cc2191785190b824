#pragma once
#include "support/PatientWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>

namespace norvelin::test {

// Waits for a condition while the event loop runs (no fixed sleeps), patiently unless told otherwise.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = kPatientMs) {
    // The deadline starts when the call starts; the default is the shared patient timeout.
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // Each round processes events for at most 50 ms, so the condition is rechecked often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// A minimal HTTP server on 127.0.0.1 that records the JSON bodies POSTed to it and answers 200.
class LoopbackServer {
public:
    LoopbackServer() {
        // Each connection gets its own buffer, shared by its readyRead handler; the socket is the
        // handler's context, so the handler goes away with the socket.
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    handle(socket, *buffer);
                });
                // Sockets delete themselves once the peer or the server closes the connection.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // Port 0 lets the system choose a free port.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    // The server ignores the path; it only makes the URL one the reporter is configured with.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/api/1/store/").arg(m_server.serverPort()); }

    // Succeeds once at least count events are recorded, so extra events do not fail it.
    bool waitForEvents(int count) { return waitUntil([&] { return m_events.size() >= count; }); }
    const QList<QJsonObject>& events() const { return m_events; }
    const QList<QByteArray>& rawBodies() const { return m_bodies; }
    const QList<QString>& contentTypes() const { return m_contentTypes; }

    // Each time one of the pieces shows in what was sent, in a raw body or in a text of an event as the
    // endpoint decodes it (the message, the exception's value, the extras): "<piece> in <where>".
    QStringList sightingsOf(const QStringList& pieces) const {
        // Fields an event lacks read as empty strings, so every event adds its message and first
        // exception value even when absent.
        QStringList texts;
        for (const QJsonObject& event : m_events) {
            texts << event["message"]["formatted"].toString() << event["exception"]["values"][0]["value"].toString();
            for (const QJsonValue& value : event["extra"].toObject()) texts << value.toString();
        }
        QStringList sightings;
        // A piece is listed once per body and once per text containing it, so one piece may appear
        // several times; an empty piece matches everything.
        for (const QString& piece : pieces) {
            for (const QByteArray& body : m_bodies)
                if (body.contains(piece.toUtf8())) sightings << piece + QStringLiteral(" in ") + QString::fromUtf8(body);
            for (const QString& text : texts)
                if (text.contains(piece)) sightings << piece + QStringLiteral(" in ") + text;
        }
        return sightings;
    }

private:
    // Returns without consuming anything until the blank line and the whole body have arrived.
    // Header lines are split on '\n' and trimmed, which drops the '\r', and names are compared in
    // lower case. With the header ending at offset 100 and a Content-Length of 20, 124 bytes are
    // needed. Without Content-Length the body is empty.
    void handle(QTcpSocket* socket, QByteArray& buffer) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        qsizetype length = 0;
        QString contentType;
        for (const QByteArray& line : buffer.left(headerEnd).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = trimmed.left(colon).trimmed().toLower();
            const QByteArray value = trimmed.mid(colon + 1).trimmed();
            if (name == "content-length") length = value.toLongLong();
            if (name == "content-type") contentType = QString::fromLatin1(value);
        }
        if (buffer.size() < headerEnd + 4 + length) return;
        const QByteArray body = buffer.mid(headerEnd + 4, length);
        // Consumed bytes are removed, though the connection is closed after this reply anyway.
        buffer.remove(0, headerEnd + 4 + length);
        m_bodies.append(body);
        m_contentTypes.append(contentType);
        // A body that is not a JSON object is recorded as an empty object.
        m_events.append(QJsonDocument::fromJson(body).object());
        // Connection: close and the disconnect make each request use its own connection.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QList<QJsonObject> m_events;
    QList<QByteArray> m_bodies;
    QList<QString> m_contentTypes;
};

// A loopback HTTP/1.0 server answering each path with a fixed raw response, recording what it was asked.
class ScriptedHttpServer {
public:
    // Listens on a free port at construction; url() reads that port.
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
                    // "content-length:" is 15 characters, so mid(15) is the value; the name is
                    // matched case-insensitively.
                    for (const QByteArray& line : head.split('\n'))
                        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
                    if (received->size() < headEnd + 4 + length) return;
                    // The path is the second space-separated word of the request line; a malformed
                    // line gives an empty path.
                    const QByteArray path = head.split(' ').value(1);
                    // The request is recorded before its answer is looked up, so unanswered
                    // requests are seen too.
                    heads << head;
                    bodies << received->mid(headEnd + 4, length);
                    paths << path;
                    // A path with no stored answer gets a 404 with an empty body.
                    const QByteArray answer = answers.value(path, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    // An empty stored answer means no reply: nothing is written and the request
                    // stays in the buffer.
                    if (answer.isEmpty()) return;
                    socket->write(answer);
                    received->remove(0, headEnd + 4 + length);
                    // An HTTP/1.1 answer keeps the connection for the next request.
                    if (!answer.startsWith("HTTP/1.1")) socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path)); }
    // ok("abc") gives "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc"; with announced false the
    // length line is left out and the body ends only when the connection closes.
    static QByteArray ok(const QByteArray& body, bool announced = true) {
        return "HTTP/1.0 200 OK\r\n" + (announced ? "Content-Length: " + QByteArray::number(body.size()) + "\r\n" : QByteArray())
               + "\r\n" + body;
    }
    QByteArray redirect(const QString& target) const {
        return "HTTP/1.0 302 Found\r\nLocation: " + target.toLatin1() + "\r\nContent-Length: 0\r\n\r\n";
    }

    // Keyed by the path exactly as written in the request line.
    QHash<QByteArray, QByteArray> answers;
    QList<QByteArray> paths;
    QList<QByteArray> heads;
    QList<QByteArray> bodies;

private:
    QTcpServer m_server;
};

} // namespace norvelin::test
