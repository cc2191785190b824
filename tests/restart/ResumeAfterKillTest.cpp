// An import killed (SIGKILL) while its playback copy is made, again and again: each start resumes the
// project from the recent list with every caption made before, and adds one more.
#include "foundation/AppFileSystem.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// A 90-second AVI whose codec the player does not show: its import opens a preview clip and makes a
// playback copy. ffmpeg hangs in that copy (the run that reports progress), so each run is killed in it.
struct ResumeHome {
    QString root = sandboxRoot() + QStringLiteral("/restart-resume");
    QString video = root + QStringLiteral("/picked/Aula gravada.avi");
    QString data = root + QStringLiteral("/xdg/") + AppFileSystem::folderName();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    ResumeHome() {
        QDir(root).removeRecursively();
        for (const char* sub : {"xdg", "tmp", "picked", "tools"}) QDir(root).mkpath(QString::fromLatin1(sub));
        QString error;
        const bool made = runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=5:duration=90", "-f", "lavfi", "-i",
                                     "sine=frequency=440:duration=90:sample_rate=8000", "-c:v", "ffv1", "-c:a", "pcm_s16le",
                                     "-shortest", video},
                                    &error);
        EXPECT_TRUE(made) << error.toStdString();
        const QString ffmpeg = root + QStringLiteral("/tools/ffmpeg");
        writeFile(ffmpeg, "#!/bin/sh\n"
                          "case \" $* \" in *\" -progress \"*) exec sleep 120;; esac\n"
                          "exec ffmpeg \"$@\"\n");
        QFile::setPermissions(ffmpeg, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/xdg"));
        environment.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
        environment.insert(QStringLiteral("NORVELIN_FFMPEG"), ffmpeg);
    }
};

// Reads the driver's lines until one starts with `prefix` (or the driver ends); the line without it.
std::optional<QString> lineStartingWith(QProcess& driver, const QString& prefix, QStringList& seen) {
    const QDeadlineTimer deadline(180000);
    for (;;) {
        while (driver.canReadLine()) {
            const QString line = QString::fromUtf8(driver.readLine()).trimmed();
            seen << line;
            if (line.startsWith(prefix)) return line.mid(prefix.size());
        }
        if (driver.state() == QProcess::NotRunning || deadline.hasExpired()) return std::nullopt;
        driver.waitForReadyRead(1000);
    }
}

} // namespace

TEST(ResumeAfterKill, AnImportKilledDuringItsPlaybackCopyResumesEveryCaption) {
    const ResumeHome home;
    QStringList made;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        QProcess driver;
        driver.setProcessEnvironment(home.environment);
        driver.setProgram(QStringLiteral(NORVELIN_RESTART_DRIVER));
        const QString caption = QStringLiteral("Legenda %1").arg(round);
        driver.setArguments({QStringLiteral("edit"), home.video, caption});
        driver.start();
        ASSERT_TRUE(driver.waitForStarted());
        QStringList seen;
        const auto captions = lineStartingWith(driver, QStringLiteral("captions:"), seen);
        ASSERT_TRUE(captions) << seen.join(QLatin1Char('\n')).toStdString() << driver.readAllStandardError().toStdString();
        EXPECT_EQ(captions->trimmed().split(QLatin1Char('|'), Qt::SkipEmptyParts), made);
        ASSERT_TRUE(lineStartingWith(driver, QStringLiteral("edited"), seen)) << seen.join(QLatin1Char('\n')).toStdString();
        made << caption;
        ::kill(pid_t(driver.processId()), SIGKILL);
        ASSERT_TRUE(driver.waitForFinished(30000));
        // One preview clip stands for the import, however often it was killed.
        EXPECT_EQ(QDir(home.data).entryList({QStringLiteral("*-preview.mp4")}, QDir::Files).size(), 1);
    }
}
