#pragma once
// The stand-ins for the app's tools that the driver runs: scripts that note their process id in the
// file named by FAKE_TOOL_PIDS, then take their time.
#include "support/PatientWait.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <csignal>
#include <utility>

namespace norvelin::test {

// How long a fake tool takes: longer than any wait of a test, so that only the end of the app that
// started it can end it while the test looks, however slow the machine.
inline const QByteArray kFakeToolSeconds = QByteArray::number(2 * kPatientMs / 1000);

// A process of the given id that has not ended (a zombie has ended; only its parent has not looked).
inline bool isRunning(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
}

// The ids the fake tools noted in the file, in the order they started.
inline QList<qint64> fakeToolPids(const QString& file) {
    QList<qint64> found;
    for (const QByteArray& line : readAll(file).split('\n'))
        if (const qint64 pid = line.trimmed().toLongLong(); pid > 0) found << pid;
    return found;
}

// Ends the fake tools noted in the file that still run when it goes, passed or failed: a tool that
// outlived its app would otherwise outlive the test too. Only processes given that file are ended,
// never a later process under a reused id.
class FakeToolReaper {
public:
    explicit FakeToolReaper(QString file) : m_file(std::move(file)) {}
    FakeToolReaper(const FakeToolReaper&) = delete;
    FakeToolReaper& operator=(const FakeToolReaper&) = delete;
    ~FakeToolReaper() {
        for (const qint64 pid : fakeToolPids(m_file))
            if (isRunning(pid) && notesIn(pid)) ::kill(pid_t(pid), SIGKILL);
    }

private:
    bool notesIn(qint64 pid) const {
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        return environment.open(QIODevice::ReadOnly)
               && environment.readAll().split('\0').contains("FAKE_TOOL_PIDS=" + QFile::encodeName(m_file));
    }

    QString m_file;
};

} // namespace norvelin::test
