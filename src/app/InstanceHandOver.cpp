#include "app/InstanceHandOver.h"

#include "foundation/FileDescriptor.h"
#include "foundation/Logger.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace norvelin {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");

// The local socket address of a path; false when the path does not fit.
bool socketAddress(const QByteArray& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// A folder only this user can enter: a real folder (no link), the user's own, closed to everyone else.
bool isPrivateFolder(const QByteArray& path) {
    struct stat status {};
    return path.startsWith('/') && ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode)
           && status.st_uid == ::getuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Where the socket goes: the user's runtime folder, else a private folder of the user's in the
// temporary folder (made here, and refused when someone else made it first); empty when neither holds.
QString socketFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime)) return QFile::decodeName(runtime);
    const QByteArray own = QFile::encodeName(QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/norvelin-%1").arg(::getuid()));
    ::mkdir(own.constData(), S_IRWXU);
    return isPrivateFolder(own) ? QFile::decodeName(own) : QString();
}

// A socket of this user's at the path itself (a link is never followed to one).
bool isOwnSocket(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == ::getuid();
}

// The process at the other end of a connected local socket runs as this user.
bool isOwnPeer(int socket) {
    ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer && peer.uid == ::getuid();
}

// Waits until the socket is ready for `events`, at least a millisecond even past the deadline.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, int(std::clamp<qint64>(deadline.remainingTime(), 1, 1 << 30)));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

// Sends the request on a connected socket and reads the first line of the answer.
bool askToActivate(int socket, const QDeadlineTimer& deadline) {
    for (qsizetype sent = 0; sent < kActivate.size();) {
        const ssize_t n = ::send(socket, kActivate.constData() + sent, size_t(kActivate.size() - sent), MSG_NOSIGNAL);
        if (n > 0) sent += n;
        else if (n < 0 && errno == EINTR) continue;
        else if (n < 0 && errno == EAGAIN && waitFor(socket, POLLOUT, deadline)) continue;
        else return false;
    }
    QByteArray received;
    while (!received.contains('\n')) {
        char chunk[64];
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n > 0) received.append(chunk, n);
        else if (n < 0 && errno == EINTR) continue;
        else if (n < 0 && errno == EAGAIN && waitFor(socket, POLLIN, deadline)) continue;
        else return false;
    }
    return received.left(received.indexOf('\n') + 1) == kAnswer;
}

// How long a later start may take to send its line: a connection that says nothing is dropped.
constexpr std::chrono::seconds kRequestTimeout{5};
// Connections waiting for their line at most; the oldest goes for a newer one, so no number of idle
// connections takes the process's descriptors or keeps a real start out.
constexpr qsizetype kMaxWaitingStarts = 32;

} // namespace

// One later start, connected: it sends one line and waits for the answer.
class InstanceHandOver::LaterStart : public QObject {
public:
    LaterStart(int fd, std::function<void()> activated, std::shared_ptr<WaitingStarts> waiting, QObject* parent)
        : QObject(parent), m_fd(fd), m_activated(std::move(activated)), m_waiting(std::move(waiting)),
          m_readable(fd, QSocketNotifier::Read) {
        m_waiting->append(this);
        connect(&m_readable, &QSocketNotifier::activated, this, [this] { read(); });
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, [this] { finish(); });
        m_timeout.start(kRequestTimeout);
    }
    ~LaterStart() override { close(); }

    // Closes the connection at once; the object goes from the event loop.
    void finish() {
        close();
        m_timeout.stop();
        deleteLater();
    }

private:
    void close() {
        m_waiting->removeOne(this);
        if (m_fd < 0) return;
        m_readable.setEnabled(false);
        ::close(std::exchange(m_fd, -1));
    }

    void read() {
        if (m_fd < 0) return;
        char chunk[256];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) return finish();
        m_received.append(chunk, n);
        const qsizetype end = m_received.indexOf('\n');
        if (end < 0) {
            // Nothing but "activate" is ever asked: a long line is someone else's.
            if (m_received.size() > 64) finish();
            return;
        }
        if (m_received.left(end + 1) != kActivate) return finish();
        // A few bytes into a fresh socket's empty buffer: the write never waits.
        ::send(m_fd, kAnswer.constData(), size_t(kAnswer.size()), MSG_NOSIGNAL);
        finish();
        m_activated();
    }

    int m_fd;
    std::function<void()> m_activated;
    std::shared_ptr<WaitingStarts> m_waiting;
    QSocketNotifier m_readable;
    QTimer m_timeout;
    QByteArray m_received;
};

std::expected<std::unique_ptr<InstanceHandOver>, QString> InstanceHandOver::listen(const QString& path,
                                                                                   std::function<void()> activated,
                                                                                   QObject* owner) {
    const QByteArray finalPath = QFile::encodeName(path);
    sockaddr_un address;
    if (!socketAddress(finalPath, address)) return std::unexpected(QStringLiteral("the socket path is too long"));
    QTemporaryDir folder(QFileInfo(path).absolutePath() + QLatin1Char('/'));
    if (!folder.isValid()) return std::unexpected(folder.errorString());
    const QByteArray privatePath = QFile::encodeName(folder.filePath(QStringLiteral("s")));
    if (!socketAddress(privatePath, address)) return std::unexpected(QStringLiteral("the socket path is too long"));
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    auto failed = [](const char* step) {
        return std::unexpected(QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(strerror(errno))));
    };
    if (socket.fd < 0) return failed("socket");
    if (::bind(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return failed("bind");
    if (::listen(socket.fd, 50) != 0) return failed("listen");
    if (::chmod(privatePath.constData(), S_IRWXU) != 0) return failed("chmod");
    if (::rename(privatePath.constData(), finalPath.constData()) != 0) return failed("rename");
    auto server = std::unique_ptr<InstanceHandOver>(new InstanceHandOver(std::exchange(socket.fd, -1), path));
    QObject::connect(&server->m_acceptable, &QSocketNotifier::activated, owner,
                     [server = server.get(), activated = std::move(activated), owner] {
                         server->accept(activated, owner);
                     });
    return server;
}

InstanceHandOver::InstanceHandOver(int fd, QString path)
    : m_fd(fd), m_path(std::move(path)), m_acceptable(fd, QSocketNotifier::Read) {}

InstanceHandOver::~InstanceHandOver() {
    m_acceptable.setEnabled(false);
    ::close(m_fd);
    QFile::remove(m_path);
}

void InstanceHandOver::accept(const std::function<void()>& activated, QObject* owner) {
    for (;;) {
        const int connection = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN) return;
            // The socket stays readable: trying again at once would never end.
            Logger::shared().warning(QStringLiteral("Later starts can no longer reach this instance: ")
                                     + QString::fromLocal8Bit(strerror(errno)));
            m_acceptable.setEnabled(false);
            return;
        }
        // Only this user's starts are heard, and only so many at once.
        if (!isOwnPeer(connection)) {
            ::close(connection);
            continue;
        }
        while (m_waiting->size() >= kMaxWaitingStarts) m_waiting->front()->finish();
        new LaterStart(connection, activated, m_waiting, owner);
    }
}

bool InstanceHandOver::askToComeForward(const QString& dataFolder, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // Ours, then where versions on Qt's local sockets listen. Only a socket of this user's, with a
    // process of this user's behind it, is asked: anyone may put one in the shared temporary folder.
    QList<QByteArray> paths{QFile::encodeName(legacySocketPath(dataFolder))};
    if (const QString path = socketPath(dataFolder); !path.isEmpty()) paths.prepend(QFile::encodeName(path));
    // The running instance may still be starting: its socket appears once it has the lock.
    while (!deadline.hasExpired()) {
        for (const QByteArray& path : paths) {
            sockaddr_un address;
            if (!isOwnSocket(path) || !socketAddress(path, address)) continue;
            const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            if (socket.fd < 0) return false;
            if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
                && isOwnPeer(socket.fd))
                return askToActivate(socket.fd, deadline);
        }
        QThread::msleep(100);
    }
    return false;
}

QString InstanceHandOver::socketPath(const QString& dataFolder) {
    const QString folder = socketFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + serverName(dataFolder);
}

QString InstanceHandOver::legacySocketPath(const QString& dataFolder) {
    return QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + serverName(dataFolder);
}

QString InstanceHandOver::serverName(const QString& dataFolder) {
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? dataFolder : canonical).toUtf8();
    return QStringLiteral("norvelin-%1-%2")
        .arg(::getuid())
        .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16)));
}

} // namespace norvelin
