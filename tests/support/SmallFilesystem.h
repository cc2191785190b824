#pragma once
#include "support/PatientWait.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace norvelin::test {

// A tmpfs of a few hundred KiB mounted for the test (root only), unmounted when the object goes.
class SmallFilesystem {
public:
    explicit SmallFilesystem(int kibibytes = 256) {
        if (!m_folder.isValid()) {
            m_whyNot = QStringLiteral("no temporary folder");
            return;
        }
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=%1k,mode=0700").arg(kibibytes), QStringLiteral("tmpfs"),
                                              m_folder.path()});
        // A refusal (not root) is no fault of the code under test; a mount that never ends is a failure.
        const bool ended = mount.waitForFinished(kPatientMs);
        if (!ended && mount.error() == QProcess::Timedout) {
            ADD_FAILURE() << "mount never ended";
            mount.kill();
            mount.waitForFinished();
            m_whyNot = QStringLiteral("mount never ended");
            return;
        }
        if (!ended || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
            m_whyNot = QStringLiteral("mounting a tmpfs is not permitted here: ")
                       + QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
            return;
        }
        m_mounted = true;
    }
    ~SmallFilesystem() {
        if (m_mounted) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder.path()});
    }
    bool isMounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString path(const QString& name = {}) const { return name.isEmpty() ? m_folder.path() : QDir(m_folder.path()).filePath(name); }

    // Fills the file system to the last byte.
    bool fill() {
        QFile filler(path(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        // The last partial block.
        while (filler.write(block.constData(), 1) == 1) {
        }
        return true;
    }

    QStringList entries() const { return QDir(path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
    QString m_whyNot;
};

} // namespace norvelin::test
