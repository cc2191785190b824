#pragma once
#include <QList>
#include <QSocketNotifier>
#include <QString>

#include <expected>
#include <functional>
#include <memory>

class QObject;

namespace norvelin {

// The hand-over from a later start to the running instance of the same data folder: the running one
// listens on a local socket in a folder only the user can enter, a later start connects, sends
// "activate" and waits for "ok". Both ends check that the other is this user's (SO_PEERCRED); the
// line and the answer are those of Qt's local sockets, which older versions listen on.
class InstanceHandOver {
public:
    // Listens at `path`: `activated` runs, in `owner`'s thread, for each later start that asked. Made as
    // Qt's local server makes a socket with user access only: bound in a private folder beside the final
    // path, made user-only, then renamed into place, so it is never reachable by others, not even for a
    // moment.
    static std::expected<std::unique_ptr<InstanceHandOver>, QString> listen(const QString& path,
                                                                            std::function<void()> activated,
                                                                            QObject* owner);
    // Stops listening and removes the socket.
    ~InstanceHandOver();
    InstanceHandOver(const InstanceHandOver&) = delete;
    InstanceHandOver& operator=(const InstanceHandOver&) = delete;

    // Asks the instance running on `dataFolder` to come to the front, trying until the time is up (it may
    // still be starting); true once it answered.
    static bool askToComeForward(const QString& dataFolder, int timeoutMs);

    // The local socket's name: one per user and data folder.
    static QString serverName(const QString& dataFolder);
    // Where that socket is: in a folder only the user can enter (the user's runtime folder, else a
    // private "norvelin-<uid>" folder in the temporary folder); empty when there is none.
    static QString socketPath(const QString& dataFolder);
    // Where Qt's local sockets put the name, in the shared temporary folder: older versions listen
    // there, and are still asked once they prove to be this user's.
    static QString legacySocketPath(const QString& dataFolder);

private:
    class LaterStart;
    using WaitingStarts = QList<LaterStart*>;

    InstanceHandOver(int fd, QString path);
    void accept(const std::function<void()>& activated, QObject* owner);

    int m_fd;
    QString m_path;
    QSocketNotifier m_acceptable;
    std::shared_ptr<WaitingStarts> m_waiting = std::make_shared<WaitingStarts>();
};

} // namespace norvelin
