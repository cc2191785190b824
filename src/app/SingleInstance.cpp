/*
 * Keeps one running instance per data folder. It takes the folder's lock and, once the lock is
 * held, removes what killed runs left on a worker thread and serves a local socket that later
 * starts call to bring this window forward. claimForStartUp must run before awaitLeftovers and
 * answerLaterStarts; claim runs all three in that order.
 */
#include "app/SingleInstance.h"

#include "app/InstanceHandOver.h"

#include "foundation/AppFileSystem.h"
#include "foundation/Logger.h"

#include <QFile>

#include <utility>

namespace norvelin {

// An empty folder falls back to the application data folder; if none can be found, it stays empty.
SingleInstance::SingleInstance(QString dataFolder, QObject* parent) : QObject(parent), m_folder(std::move(dataFolder)) {
    if (m_folder.isEmpty()) {
        if (auto folder = AppFileSystem::appDataDirectory()) m_folder = *folder;
    }
    m_listenRetry.setSingleShot(true);
    connect(&m_listenRetry, &QTimer::timeout, this, [this] { listen(); });
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim() {
    if (!claimForStartUp()) return false;
    awaitLeftovers();
    answerLaterStarts();
    return true;
}

void SingleInstance::awaitLeftovers() { m_leftovers.await(); }

void SingleInstance::answerLaterStarts() {
    // std::exchange clears the flag, so the socket is opened at most once per taken lock, and
    // never when the lock was held elsewhere or there was no folder.
    if (std::exchange(m_answerPending, false)) listen();
}

bool SingleInstance::claimForStartUp() {
    switch (m_lock.take(m_folder)) {
    case DataFolderLock::Claim::heldByAnother:
        return false;
    case DataFolderLock::Claim::none:
        return true;
    case DataFolderLock::Claim::taken:
        break;
    }
    // The clean-up starts and later starts get answered only when this run newly took the lock.
    m_leftovers.start(m_folder);
    m_answerPending = true;
    return true;
}

void SingleInstance::listen() {
    const QString path = InstanceHandOver::socketPath(m_folder);
    std::expected<std::unique_ptr<InstanceHandOver>, QString> server =
        std::unexpected(QStringLiteral("no private folder for the socket"));
    if (!path.isEmpty()) server = listenAt(path);
    if (!server) {
        // Tried again now and then: whatever is in the way may go, and later starts find this one then.
        if (!m_listenRetry.isActive())
            Logger::shared().warning(QStringLiteral("Later starts cannot reach this instance yet: ") + server.error());
        m_listenRetry.start(kListenRetryInterval);
        return;
    }
    m_listenRetry.stop();
    m_server = std::move(*server);
}

std::expected<std::unique_ptr<InstanceHandOver>, QString> SingleInstance::listenAt(const QString& path) {
    // We hold the lock: a socket at that path belongs to a run that is gone.
    QFile::remove(path);
    return InstanceHandOver::listen(path, [this] {
        bringToFront();
        emit activationRequested();
    }, this);
}

void SingleInstance::bringToFront() {
    // The QPointer becomes null once the window is destroyed; the request is then only signalled.
    if (!m_window) return;
    if (m_window->isMinimized()) m_window->showNormal();
    else m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool SingleInstance::activateRunning(int timeoutMs) const {
    return InstanceHandOver::askToComeForward(m_folder, timeoutMs);
}

} // namespace norvelin
