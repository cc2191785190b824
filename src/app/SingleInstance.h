#pragma once
#include "app/DataFolderLock.h"
#include "app/LeftoverCleanup.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <expected>
#include <memory>

namespace norvelin {

class InstanceHandOver;

// One running instance per data folder: two windows writing one session archive would drop each
// other's sessions. The first start holds the data folder's lock (DataFolderLock), removes what killed
// runs left (LeftoverCleanup) and listens for later starts (InstanceHandOver); a later start finds it
// there, asks it to bring its window to the front, and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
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

signals:
    void activationRequested();

private:
    void listen();
    std::expected<std::unique_ptr<InstanceHandOver>, QString> listenAt(const QString& path);
    void bringToFront();

    static constexpr std::chrono::seconds kListenRetryInterval{2};

    QString m_folder;
    DataFolderLock m_lock;
    std::unique_ptr<InstanceHandOver> m_server;
    QTimer m_listenRetry;
    LeftoverCleanup m_leftovers;
    bool m_answerPending = false;
    QPointer<QWidget> m_window;
};

} // namespace norvelin
