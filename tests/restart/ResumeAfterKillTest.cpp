// An import killed (SIGKILL) while its playback copy is made, again and again: each start resumes the
// project from the recent list with every caption made before, and adds one more. Two videos of one
// name, left so, each resume their own. A video left while it is copied into the data folder gets its
// captions back when it is picked again, also after its entry went.
#include "FakeTools.h"
#include "foundation/AppFileSystem.h"
#include "support/PatientWait.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <sys/stat.h>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// A sandbox whose ffmpeg hangs in the playback copy (the run that reports progress), so that each run
// of the driver is killed in it, or quits while it runs: it hangs for longer than the test waits for
// the run, so that the copy never ends of itself first, however slow the machine.
struct RestartHome {
    QString root;
    QString data;
    QString pids;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    FakeToolReaper reaper;

    explicit RestartHome(const QString& name)
        : root(sandboxRoot() + QLatin1Char('/') + name), data(root + QStringLiteral("/xdg/") + AppFileSystem::folderName()),
          pids(root + QStringLiteral("/tools/pids")), reaper(pids) {
        QDir(root).removeRecursively();
        for (const char* sub : {"xdg", "tmp", "tools"}) QDir(root).mkpath(QString::fromLatin1(sub));
        const QString ffmpeg = root + QStringLiteral("/tools/ffmpeg");
        writeFile(ffmpeg, "#!/bin/sh\n"
                          "case \" $* \" in *\" -progress \"*)\n"
                          "  echo $$ >> \"$FAKE_TOOL_PIDS\"\n"
                          "  exec sleep " + kFakeToolSeconds + ";;\n"
                          "esac\n"
                          "exec ffmpeg \"$@\"\n");
        QFile::setPermissions(ffmpeg, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/xdg"));
        environment.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
        environment.insert(QStringLiteral("NORVELIN_FFMPEG"), ffmpeg);
        environment.insert(QStringLiteral("FAKE_TOOL_PIDS"), pids);
    }

    // A 90-second AVI whose codec the player does not show: its import opens a preview clip and makes
    // a playback copy. `picture`: a lavfi video source.
    void makeVideo(const QString& path, const QString& picture, int tone) const {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString error;
        const QString options = (picture.contains(QLatin1Char('=')) ? QStringLiteral(":") : QStringLiteral("="))
                                + QStringLiteral("size=160x120:rate=5:duration=90");
        const bool made = runFfmpeg({"-f", "lavfi", "-i", picture + options, "-f", "lavfi", "-i",
                                     QStringLiteral("sine=frequency=%1:duration=90:sample_rate=8000").arg(tone), "-c:v",
                                     "ffv1", "-c:a", "pcm_s16le", "-shortest", path},
                                    &error);
        EXPECT_TRUE(made) << error.toStdString();
    }
};

struct ResumeHome : RestartHome {
    QString video = root + QStringLiteral("/picked/Aula gravada.avi");

    ResumeHome() : RestartHome(QStringLiteral("restart-resume")) { makeVideo(video, QStringLiteral("testsrc"), 440); }
};

// Reads the driver's lines until one starts with `prefix` (or the driver ends); the line without it.
std::optional<QString> lineStartingWith(QProcess& driver, const QString& prefix, QStringList& seen) {
    const QDeadlineTimer deadline(kPatientMs);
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
        ASSERT_TRUE(driver.waitForStarted(kPatientMs));
        QStringList seen;
        const auto captions = lineStartingWith(driver, QStringLiteral("captions:"), seen);
        ASSERT_TRUE(captions) << seen.join(QLatin1Char('\n')).toStdString() << driver.readAllStandardError().toStdString();
        EXPECT_EQ(captions->trimmed().split(QLatin1Char('|'), Qt::SkipEmptyParts), made);
        ASSERT_TRUE(lineStartingWith(driver, QStringLiteral("edited"), seen)) << seen.join(QLatin1Char('\n')).toStdString();
        made << caption;
        ::kill(pid_t(driver.processId()), SIGKILL);
        ASSERT_TRUE(driver.waitForFinished(kPatientMs)) << "the killed driver never ended";
        // One preview clip stands for the import, however often it was killed.
        EXPECT_EQ(QDir(home.data).entryList({QStringLiteral("*-preview.mp4")}, QDir::Files).size(), 1);
    }
}

namespace {

// One run of the driver's edit-as mode: what it opened and the captions it came back with.
struct EditRun {
    std::optional<QString> video;
    std::optional<QStringList> captions;
    bool edited = false;
    QStringList seen;
};

EditRun editAs(const RestartHome& home, const QString& how, const QString& end, const QString& video,
               const QString& caption, const QString& sameContentAs = {}) {
    QProcess driver;
    driver.setProcessEnvironment(home.environment);
    driver.setProgram(QStringLiteral(NORVELIN_RESTART_DRIVER));
    QStringList arguments{QStringLiteral("edit-as"), how, end, video, caption};
    if (!sameContentAs.isEmpty()) arguments << sameContentAs;
    driver.setArguments(arguments);
    driver.start();
    EditRun run;
    if (!driver.waitForStarted(kPatientMs)) return run;
    run.video = lineStartingWith(driver, QStringLiteral("video:"), run.seen);
    if (run.video) *run.video = run.video->trimmed();
    if (const auto captions = lineStartingWith(driver, QStringLiteral("captions:"), run.seen))
        run.captions = captions->trimmed().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    run.edited = lineStartingWith(driver, QStringLiteral("edited"), run.seen).has_value();
    // A driver that has already ended has no id: kill(0) would end this test's whole process group.
    if (end == QLatin1String("stay") && driver.processId() > 0) ::kill(pid_t(driver.processId()), SIGKILL);
    if (!driver.waitForFinished(kPatientMs)) {
        run.seen << QStringLiteral("(the driver did not end)");
        driver.kill();
        driver.waitForFinished();
    }
    run.seen << QString::fromUtf8(driver.readAllStandardError());
    return run;
}

// The colour of the first picture of a video, scaled to one pixel: red, green, blue.
QByteArray firstPictureColour(const RestartHome& home, const QString& video) {
    const QString pixel = home.root + QStringLiteral("/tmp/pixel.rgb");
    QString error;
    if (!runFfmpeg({"-i", video, "-frames:v", "1", "-vf", "scale=1:1", "-f", "rawvideo", "-pix_fmt", "rgb24", pixel}, &error))
        return error.toUtf8();
    return readAll(pixel);
}

bool looksRed(const QByteArray& rgb) { return rgb.size() == 3 && quint8(rgb[0]) > 150 && quint8(rgb[2]) < 100; }
bool looksBlue(const QByteArray& rgb) { return rgb.size() == 3 && quint8(rgb[2]) > 150 && quint8(rgb[0]) < 100; }

// What each step of the two-card runs checks: the card's captions so far came back, and the working video
// is the card's own preview clip, with the card's pictures, the same clip as the card's last run. The
// step's caption joins the card's captions and the clip is kept for the next run.
void expectTheCardsOwnWork(const RestartHome& home, const EditRun& run, int card, const QString& caption, QStringList& made,
                           QString& clip) {
    EXPECT_EQ(run.captions->join(QStringLiteral(" | ")).toStdString(), made.join(QStringLiteral(" | ")).toStdString())
        << "opened " << run.video->toStdString();
    made << caption;
    EXPECT_TRUE(run.video->endsWith(QStringLiteral("-preview.mp4"))) << run.video->toStdString();
    const QByteArray colour = firstPictureColour(home, *run.video);
    EXPECT_TRUE(card == 0 ? looksRed(colour) : looksBlue(colour)) << run.video->toStdString() << " shows " << colour.toHex().toStdString();
    if (!clip.isEmpty()) {
        EXPECT_EQ(run.video->toStdString(), clip.toStdString());
    }
    clip = *run.video;
}

// The two cards' clips are apart, and one more start, which runs the clean-up, leaves both, each with
// its card's pictures: both interrupted imports still reach their clips.
void expectBothClipsOutliveTheCleanUp(const RestartHome& home, const QString (&clips)[2]) {
    EXPECT_NE(clips[0].toStdString(), clips[1].toStdString());
    QProcess start;
    start.setProcessEnvironment(home.environment);
    start.start(QStringLiteral(NORVELIN_RESTART_DRIVER), {QStringLiteral("start")});
    ASSERT_TRUE(start.waitForFinished(kPatientMs)) << "the start never ended";
    EXPECT_EQ(start.exitCode(), 0);
    EXPECT_EQ(QDir(home.data).entryList({QStringLiteral("*-preview.mp4")}, QDir::Files).size(), 2)
        << QDir(home.data).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(looksRed(firstPictureColour(home, clips[0])));
    EXPECT_TRUE(looksBlue(firstPictureColour(home, clips[1])));
}

} // namespace

// Cameras repeat file names: two cards' VID_0001.avi, red and blue, each imported, captioned and left
// during its playback copy (killed, or quit), then each resumed from its own recent entry with and
// without its card in place. Each comes back with every caption made on it and its own preview clip,
// and the start-up clean-up keeps both clips.
TEST(ResumeAfterKill, TwoVideosOfOneNameEachResumeTheirOwnCaptionsAndClip) {
    const RestartHome home(QStringLiteral("restart-twins"));
    const QString cards[2] = {home.root + QStringLiteral("/card1/DCIM/VID_0001.avi"),
                              home.root + QStringLiteral("/card2/DCIM/VID_0001.avi")};
    home.makeVideo(cards[0], QStringLiteral("color=c=red"), 440);
    home.makeVideo(cards[1], QStringLiteral("color=c=blue"), 660);
    struct Step {
        const char* how;
        int card;
        const char* end;
        bool cardsInPlace;
    };
    const Step steps[] = {
        {"pick", 0, "stay", true},    {"pick", 1, "quit", true},    {"resume", 0, "stay", true},
        {"resume", 1, "quit", true},  {"resume", 0, "quit", false}, {"resume", 1, "stay", false},
    };
    QStringList made[2];
    QString clips[2];
    for (int i = 0; i < int(std::size(steps)); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(QStringLiteral("step %1: %2 card %3, %4").arg(i).arg(QString::fromLatin1(step.how)).arg(step.card + 1)
                         .arg(QString::fromLatin1(step.end)).toStdString());
        if (!step.cardsInPlace && QFileInfo::exists(home.root + QStringLiteral("/card1"))) {
            for (const char* card : {"card1", "card2"})
                ASSERT_TRUE(QDir(home.root).rename(QString::fromLatin1(card), QString::fromLatin1(card) + QStringLiteral("-ejected")));
        }
        const QString caption = QStringLiteral("Cartão %1, legenda %2").arg(step.card + 1).arg(made[step.card].size() + 1);
        const EditRun run = editAs(home, QString::fromLatin1(step.how), QString::fromLatin1(step.end), cards[step.card], caption);
        ASSERT_TRUE(run.video && run.captions && run.edited) << run.seen.join(QLatin1Char('\n')).toStdString();
        expectTheCardsOwnWork(home, run, step.card, caption, made[step.card], clips[step.card]);
    }
    expectBothClipsOutliveTheCleanUp(home, clips);
}

namespace {

// The inode of a file (0 when it is not there): a clip cut again is a new file under the same name.
quint64 inodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

} // namespace

// Two cards of one camera in one reader: red and blue VID_0001.avi, copied in turn to one path. Each
// is imported, captioned and left during its playback copy (killed, or quit), then resumed from its own
// recent entry with its card in the reader, with none, and with the other card in it. Each comes back
// with every caption made on it and its own preview clip, which a resume with its card in the reader
// takes as it is instead of cutting it again; the start-up clean-up keeps both clips.
TEST(ResumeAfterKill, TwoVideosAtOnePathEachResumeTheirOwnCaptionsAndClip) {
    const RestartHome home(QStringLiteral("restart-one-path"));
    const QString cards[2] = {home.root + QStringLiteral("/cards/red.avi"), home.root + QStringLiteral("/cards/blue.avi")};
    home.makeVideo(cards[0], QStringLiteral("color=c=red"), 440);
    home.makeVideo(cards[1], QStringLiteral("color=c=blue"), 660);
    const QString reader = home.root + QStringLiteral("/reader/DCIM/VID_0001.avi");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(reader).absolutePath()));
    struct Step {
        const char* how;
        int card;
        const char* end;
        int inReader; // the card in the reader, -1 for none
    };
    const Step steps[] = {
        {"pick", 0, "stay", 0},    {"pick", 1, "quit", 1},   {"resume", 0, "stay", 0}, {"resume", 1, "quit", 1},
        {"resume", 0, "quit", -1}, {"resume", 1, "stay", -1}, {"resume", 0, "stay", 1}, {"resume", 1, "quit", 0},
    };
    QStringList made[2];
    QString clips[2];
    quint64 clipInodes[2] = {0, 0};
    for (int i = 0; i < int(std::size(steps)); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(QStringLiteral("step %1: %2 card %3, %4, card %5 in the reader")
                         .arg(i).arg(QString::fromLatin1(step.how)).arg(step.card + 1).arg(QString::fromLatin1(step.end))
                         .arg(step.inReader + 1).toStdString());
        QFile::remove(reader);
        if (step.inReader >= 0) {
            ASSERT_TRUE(QFile::copy(cards[step.inReader], reader));
        }
        const QString caption = QStringLiteral("Cartão %1, legenda %2").arg(step.card + 1).arg(made[step.card].size() + 1);
        const bool resume = QLatin1String(step.how) == QLatin1String("resume");
        const EditRun run = editAs(home, QString::fromLatin1(step.how), QString::fromLatin1(step.end), reader, caption,
                                   resume ? cards[step.card] : QString());
        ASSERT_TRUE(run.video && run.captions && run.edited) << run.seen.join(QLatin1Char('\n')).toStdString();
        if (!clips[step.card].isEmpty()) {
            EXPECT_EQ(inodeOf(*run.video), clipInodes[step.card]) << "the clip was cut again";
        }
        expectTheCardsOwnWork(home, run, step.card, caption, made[step.card], clips[step.card]);
        clipInodes[step.card] = inodeOf(*run.video);
    }
    expectBothClipsOutliveTheCleanUp(home, clips);
}

namespace {

// A camera card's 90-second H.264 MP4, which the player plays as it is, and another card's file of the
// same size with other bytes (the same pictures under another title).
void makePlayableCardFiles(const QString& first, const QString& second) {
    QDir().mkpath(QFileInfo(first).absolutePath());
    QString error;
    EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=5:duration=90", "-f", "lavfi", "-i",
                           "sine=frequency=440:duration=90:sample_rate=8000", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                           "-c:a", "aac", "-shortest", "-metadata", "title=Cartao 1", first},
                          &error))
        << error.toStdString();
    EXPECT_TRUE(runFfmpeg({"-i", first, "-map", "0", "-c", "copy", "-metadata", "title=Cartao 2", second}, &error))
        << error.toStdString();
}

} // namespace

// A camera card's MP4 that the player plays as it is: its import opens on the file itself and is left
// while the file is copied into the data folder. Its entry is then clicked with the card out of the
// reader, or with another card's file of the same size at its path: the video is gone, and its entry
// goes. The other card's file, picked, starts afresh; the card's own file, picked again, comes back with
// its captions.
TEST(ResumeAfterKill, AnInterruptedImportsCaptionsComeBackWhenItsFileIsPickedAgainAfterItsEntryWent) {
    const struct {
        const char* name;
        bool otherCardIn;
    } routes[] = {{"card out", false}, {"the other card in", true}};
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        const RestartHome home(QStringLiteral("restart-entry-gone-%1").arg(int(route.otherCardIn)));
        const QString cards[2] = {home.root + QStringLiteral("/cards/first.mp4"), home.root + QStringLiteral("/cards/second.mp4")};
        makePlayableCardFiles(cards[0], cards[1]);
        ASSERT_EQ(QFileInfo(cards[0]).size(), QFileInfo(cards[1]).size());
        const QString reader = home.root + QStringLiteral("/reader/DCIM/C0001.MP4");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(reader).absolutePath()));
        const auto insert = [&](int card) {
            QFile::remove(reader);
            return card < 0 || QFile::copy(cards[card], reader);
        };

        ASSERT_TRUE(insert(0));
        const EditRun first = editAs(home, QStringLiteral("pick-held"), QStringLiteral("stay"), reader, QStringLiteral("Cartão 1, legenda 1"));
        ASSERT_TRUE(first.video && first.captions && first.edited) << first.seen.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(first.video->toStdString(), reader.toStdString()) << "the file itself opens, with no preview clip";
        EXPECT_TRUE(first.captions->isEmpty());

        ASSERT_TRUE(insert(route.otherCardIn ? 1 : -1));
        const EditRun resumed = editAs(home, QStringLiteral("resume"), QStringLiteral("stay"), reader, QStringLiteral("-"), cards[0]);
        EXPECT_FALSE(resumed.video) << "opened " << resumed.video.value_or(QString()).toStdString();
        const QStringList toasts = resumed.seen.filter(QRegularExpression(QStringLiteral("^toast: .*continuar")));
        EXPECT_EQ(toasts.size(), 1) << resumed.seen.join(QLatin1Char('\n')).toStdString();

        if (route.otherCardIn) {
            const EditRun other = editAs(home, QStringLiteral("pick-held"), QStringLiteral("stay"), reader, QStringLiteral("Cartão 2, legenda 1"));
            ASSERT_TRUE(other.video && other.captions && other.edited) << other.seen.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(other.captions->isEmpty()) << other.captions->join(QStringLiteral(" | ")).toStdString();
        }

        ASSERT_TRUE(insert(0));
        const EditRun again = editAs(home, QStringLiteral("pick-held"), QStringLiteral("stay"), reader, QStringLiteral("Cartão 1, legenda 2"));
        ASSERT_TRUE(again.video && again.captions && again.edited) << again.seen.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(again.captions->join(QStringLiteral(" | ")).toStdString(), "Cartão 1, legenda 1");
    }
}
