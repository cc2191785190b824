#pragma once
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace norvelin::test {

// While it lives, the process's temporary folder (TMPDIR, which QDir::tempPath() reads) is a new folder
// of its own: what other processes put into the shared one, and take from it, counts for nothing.
class OwnTemporaryFolder {
public:
    OwnTemporaryFolder() : m_earlier(qgetenv("TMPDIR")), m_hadEarlier(qEnvironmentVariableIsSet("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(m_folder.path()));
    }
    ~OwnTemporaryFolder() {
        if (m_hadEarlier) qputenv("TMPDIR", m_earlier);
        else qunsetenv("TMPDIR");
    }
    OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
    OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;

    QString path() const { return m_folder.path(); }
    bool isValid() const { return m_folder.isValid(); }

private:
    QTemporaryDir m_folder; // in the folder that was the temporary one
    QByteArray m_earlier;
    bool m_hadEarlier;
};

} // namespace norvelin::test
