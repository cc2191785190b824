/*
 * start() must succeed before the server is used. It makes a self-signed certificate and key with
 * the openssl tool in a temporary folder and reads both into memory. It then adds the certificate
 * to the process-wide default TLS configuration and listens on a free loopback port, which url()
 * reads. Each accepted connection becomes a TLS socket that gathers bytes until the blank line
 * ending the request head and takes the request target as the head's second space-separated word.
 * It records that target in paths, writes the matching entry of answers or a 404, and disconnects,
 * so tests fill answers before they send requests.
 */
#pragma once
// An HTTPS server on 127.0.0.1 for tests, under a certificate made at test time and trusted by this
// process's default TLS configuration (which the HTTP module's network library shares). Each path gets
// a fixed raw answer; the paths asked are recorded. Needs Qt Network and the openssl tool.
#include "support/PatientWait.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace norvelin::test {

class HttpsLoopbackServer : public QTcpServer {
public:
    // False (with the reason in whyNot) when no certificate could be made or TLS is missing.
    bool start() {
        if (!QSslSocket::supportsSsl()) return fail(QStringLiteral("no TLS backend"));
        // The folder and its files are removed when start returns; the certificate and key are
        // read into memory before that, so nothing later needs the files.
        QTemporaryDir dir;
        QProcess openssl;
        openssl.setWorkingDirectory(dir.path());
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                       "-addext", "subjectAltName=IP:127.0.0.1"});
        // A time-out and a nonzero exit both fail, with whatever openssl wrote to its error output
        // as the reason.
        if (!openssl.waitForFinished(kPatientMs) || openssl.exitCode() != 0)
            return fail(QStringLiteral("openssl: ") + QString::fromLocal8Bit(openssl.readAllStandardError()));
        QFile certFile(dir.filePath(QStringLiteral("cert.pem")));
        QFile keyFile(dir.filePath(QStringLiteral("key.pem")));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return fail(QStringLiteral("no files"));
        m_certificate = QSslCertificate(certFile.readAll());
        // Read as an elliptic-curve key, matching the "-newkey ec" asked of openssl.
        m_key = QSslKey(keyFile.readAll(), QSsl::Ec);
        if (m_certificate.isNull() || m_key.isNull()) return fail(QStringLiteral("unreadable certificate"));
        // Configurations made from the default after this call trust the new certificate; nothing
        // here takes it out again.
        QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        trusted.addCaCertificate(m_certificate);
        QSslConfiguration::setDefaultConfiguration(trusted);
        // With no port given, listen picks a free one.
        if (!listen(QHostAddress::LocalHost)) return fail(errorString());
        return true;
    }
    const QString& whyNot() const { return m_whyNot; }

    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }
    static QByteArray redirect(const QUrl& target, int status = 302) {
        return "HTTP/1.0 " + QByteArray::number(status) + " Moved\r\nLocation: " + target.toEncoded()
               + "\r\nContent-Length: 0\r\n\r\n";
    }

    QHash<QByteArray, QByteArray> answers;
    QList<QByteArray> paths;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        // A descriptor the socket cannot take ends the connection unanswered.
        if (!socket->setSocketDescriptor(descriptor)) return socket->deleteLater();
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        // Shared with the handler so that bytes arriving over several readyRead signals gather for
        // the same connection.
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, received] {
            received->append(socket->readAll());
            const qsizetype headEnd = received->indexOf("\r\n\r\n");
            if (headEnd < 0) return;
            // A head starting "GET /a HTTP/1.1" gives "/a"; a head with no space gives an empty
            // path.
            const QByteArray path = received->left(headEnd).split(' ').value(1);
            paths << path;
            socket->write(answers.value(path, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
            // One request is answered per connection, since the socket closes right after its
            // answer.
            socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // The handshake starts only after both handlers are connected.
        socket->startServerEncryption();
    }

private:
    bool fail(const QString& why) {
        m_whyNot = why;
        return false;
    }

    QSslCertificate m_certificate;
    QSslKey m_key;
    QString m_whyNot;
};

} // namespace norvelin::test
