#include "app/SingleInstance.h"

#include "foundation/AppFileSystem.h"
#include "foundation/DurableFile.h"
#include "foundation/Logger.h"
#include "media/ExportMux.h"
#include "storage/ProjectBundle.h"
#include "storage/ProjectSessionArchive.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QWidget>

#include <optional>
#include <utility>

#include <unistd.h>

namespace norvelin {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");

// The files the saved sessions and the recent entries name, by canonical path; none when the archive
// cannot be read.
std::optional<QSet<QString>> filesInUse(const QString& dataFolder) {
    const ProjectSessionStore store{QDir(dataFolder).filePath(ProjectSessionStore::defaultFileName())};
    const auto archive = store.loadStoredArchive();
    if (!archive) return std::nullopt;
    QSet<QString> used;
    auto add = [&used](const QString& path) {
        if (const QString canonical = QFileInfo(path).canonicalFilePath(); !canonical.isEmpty()) used.insert(canonical);
    };
    // A session key is "<path>|<size>".
    for (auto key = archive->sessions.keyBegin(); key != archive->sessions.keyEnd(); ++key)
        add(key->left(key->lastIndexOf(QLatin1Char('|'))));
    for (const ProjectRecentEntry& entry : archive->recents) add(entry.videoPath);
    return used;
}

} // namespace

SingleInstance::SingleInstance(QString dataFolder, QObject* parent) : QObject(parent), m_folder(std::move(dataFolder)) {
    if (m_folder.isEmpty()) {
        if (auto folder = AppFileSystem::appDataDirectory()) m_folder = *folder;
    }
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& dataFolder) {
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? dataFolder : canonical).toUtf8();
    return QStringLiteral("norvelin-%1-%2")
        .arg(::getuid())
        .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16)));
}

bool SingleInstance::claim() {
    if (!claimForStartUp()) return false;
    awaitLeftovers();
    answerLaterStarts();
    return true;
}

void SingleInstance::awaitLeftovers() {
    if (m_leftovers.valid()) reportLeftovers(m_leftovers.get());
}

void SingleInstance::answerLaterStarts() {
    if (std::exchange(m_answerPending, false)) listen();
}

void SingleInstance::reportLeftovers(int removed) {
    if (removed > 0) Logger::shared().info(QStringLiteral("Removed %1 unfinished files of earlier runs").arg(removed));
}

bool SingleInstance::claimForStartUp() {
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder)) return true;
    auto lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(kLockFileName));
    // Only a lock whose process is gone counts as stale, never one that is merely old.
    lock->setStaleLockTime(0);
    // The lock records the application name and counts as stale when the process of its PID has
    // another executable name (a reused PID): record the executable's own name, whatever name
    // the app was started under.
    const QString applicationName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    const bool locked = lock->tryLock(0);
    QCoreApplication::setApplicationName(applicationName);
    if (!locked) {
        if (lock->error() == QLockFile::LockFailedError) return false;
        Logger::shared().warning(QStringLiteral("The data folder lock could not be made; running without it"));
        return true;
    }
    m_lock = std::move(lock);
    m_leftovers = std::async(std::launch::async, [folder = m_folder] { return removeLeftovers(folder); });
    m_answerPending = true;
    return true;
}

void SingleInstance::listen() {
    const QString name = serverName(m_folder);
    // We hold the lock: a socket of that name belongs to a run that is gone.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        Logger::shared().warning(QStringLiteral("Later starts cannot reach this instance: ") + m_server->errorString());
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > 64) socket->abort();
                    return;
                }
                if (socket->readLine(64) != kActivate) {
                    socket->abort();
                    return;
                }
                socket->write(kAnswer);
                socket->flush();
                socket->disconnectFromServer();
                bringToFront();
                emit activationRequested();
            });
        }
    });
}

void SingleInstance::bringToFront() {
    if (!m_window) return;
    if (m_window->isMinimized()) m_window->showNormal();
    else m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool SingleInstance::activateRunning(int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    // The running instance may still be starting: its socket appears once it has the lock.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(serverName(m_folder));
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            socket.write(kActivate);
            socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1)));
            while (!socket.canReadLine() && socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            }
            return socket.canReadLine() && socket.readLine(64) == kAnswer;
        }
        QThread::msleep(100);
    }
    return false;
}

int SingleInstance::removeLeftovers(const QString& dataFolder) {
    // "<name>.XXXXXX" of a durable write of the archive, a subtitle file or a source record.
    static const QRegularExpression write(QStringLiteral("^.+\\.(json|ass)\\.[A-Za-z0-9]{6}$"));
    // "<video>.part" of a workspace copy, "<file>.tmp.mp4" of a preview clip or a playback copy being
    // made, and "<video>-<stream>.wav" of an audio extraction: a killed run leaves them whole or in part.
    static const QRegularExpression media(QStringLiteral("^(.+\\.part|.+\\.tmp\\.mp4|.+-[0-9]+\\.wav)$"));
    int removed = 0;
    std::optional<std::optional<QSet<QString>>> inUse; // read only when a name matches
    const QFileInfoList entries = QDir(dataFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) continue;
        const QString name = entry.fileName();
        if (!write.match(name).hasMatch()) {
            if (!media.match(name).hasMatch()) continue;
            // A video imported under such a name is the user's: only files no saved work names go. While
            // the archive cannot be read, unfinished copies still go (as they always did), the rest stays.
            if (!inUse) inUse = filesInUse(dataFolder);
            if (*inUse ? (*inUse)->contains(entry.canonicalFilePath()) : !name.endsWith(QLatin1String(".part")))
                continue;
        }
        // A file someone still writes is locked by its writer; only abandoned ones go.
        if (isAbandonedWrite(entry.absoluteFilePath()) && QFile::remove(entry.absoluteFilePath())) ++removed;
    }
    removed += ExportMux::removeAbandonedOutputs(dataFolder);
    removed += removeAbandonedBundleUnpacks(dataFolder);
    return removed;
}

} // namespace norvelin
