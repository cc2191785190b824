#pragma once
#include "foundation/AppFileSystem.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <expected>
#include <future>
#include <memory>

class QLockFile;

namespace norvelin {

class LocalSocketServer;

// One running instance per data folder: two windows writing one session archive would drop each
// other's sessions. The first start holds a lock in the data folder and listens on a local socket;
// a later start finds it there, asks it to bring its window to the front, and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static inline const QString kLockFileName = AppFileSystem::instanceLockFileName();

    // No folder: the application data folder.
    explicit SingleInstance(QString dataFolder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the one instance (a lock left by a crashed run is taken over).
    // False when another running instance holds the folder. Without a usable data folder there is
    // nothing to guard: true. What killed runs left behind is then removed on a worker thread, beside
    // the window's construction (awaitLeftovers() waits for it, before anything may write such files),
    // and later starts are answered once answerLaterStarts() is called (they retry meanwhile).
    bool claimForStartUp();
    void awaitLeftovers();
    void answerLaterStarts();
    // claimForStartUp() with the leftovers removed and later starts answered before it returns.
    bool claim();
    // Asks the running instance to come to the front; true once it answered.
    bool activateRunning(int timeoutMs = 10000) const;
    // The window the running instance brings to the front.
    void setWindow(QWidget* window) { m_window = window; }

    // What killed runs left in and around the data folder: temporary files of durable writes,
    // unfinished workspace copies, preview clips and playback copies, extracted audio, the
    // temporary files of exports beside the chosen file, and unpacked bundles. Nobody may be writing
    // them any more, and no saved session or recent entry may name them.
    static int removeLeftovers(const QString& dataFolder);
    // The local socket's name: one per user and data folder.
    static QString serverName(const QString& dataFolder);
    // Where that socket is: in a folder only the user can enter (the user's runtime folder, else a
    // private "norvelin-<uid>" folder in the temporary folder); empty when there is none.
    static QString socketPath(const QString& dataFolder);
    // Where Qt's local sockets put the name, in the shared temporary folder: older versions listen
    // there, and are still asked once they prove to be this user's.
    static QString legacySocketPath(const QString& dataFolder);

signals:
    void activationRequested();

private:
    void reportLeftovers(int removed);
    void listen();
    std::expected<std::unique_ptr<LocalSocketServer>, QString> listenAt(const QString& path);
    void bringToFront();

    static constexpr std::chrono::seconds kListenRetryInterval{2};

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<LocalSocketServer> m_server;
    QTimer m_listenRetry;
    std::future<int> m_leftovers;
    bool m_answerPending = false;
    QPointer<QWidget> m_window;
};

} // namespace norvelin
