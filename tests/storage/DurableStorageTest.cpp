/*
 * Checks that project storage fails without harm and refuses unsafe inputs. A full disk must leave
 * the session archive, a project file and a bundle exactly as they were and must report a no-space
 * error. Readers must refuse special, huge or folder paths, and a save must replace a symlink
 * rather than follow it. archiveOf and projectNamed build deterministic inputs, which the tests
 * write and read back through ProjectSessionStore, NorvelinProjectFile and zipFiles.
 */
#include "foundation/Localization.h"
#include "support/SmallFilesystem.h"
#include "support/TestEnvironment.h"
#include "storage/NorvelinProjectFile.h"
#include "storage/ProjectSessionArchive.h"
#include "storage/StorageJson.h"
#include "storage/ZipArchive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace norvelin;
using namespace norvelin::test;

namespace {

ProjectSessionArchive archiveOf(int sessions) {
    ProjectSessionArchive archive;
    for (int i = 0; i < sessions; ++i) {
        // Keys are unique per index; for example, index 0 gives "video-0.mp4-1000" and index 1
        // gives "video-1.mp4-1001".
        const QString key = QStringLiteral("video-%1.mp4-%2").arg(i).arg(1000 + i);
        archive.sessions.insert(key, VideoWorkSession::fresh(key));
    }
    archive.lastSessionKey = archive.sessions.firstKey();
    return archive;
}

NorvelinProjectFile projectNamed(const QString& name) {
    NorvelinProjectFile project;
    // A fixed UTC export time keeps the written project independent of the clock.
    project.exportedAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc());
    project.displayName = name;
    project.session = VideoWorkSession::fresh(name);
    return project;
}

} // namespace

// Small writes are only buffered until the final flush: that flush failing on a full disk must
// keep the old archive, project file and bundle whole, report the failure and leave no temporary file.
TEST(DurableStorage, FullDiskKeepsTheOldFiles) {
    SmallFilesystem disk;
    // The test needs a small filesystem that can be filled; where none can be mounted, it is
    // skipped with the reason.
    if (!disk.isMounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    const ProjectSessionStore store{disk.path("project-sessions.json")};
    ASSERT_TRUE(store.saveArchive(archiveOf(2)));
    const QByteArray oldArchive = readAll(disk.path("project-sessions.json"));
    ASSERT_TRUE(projectNamed("old").write(disk.path("Old.norvelin")));
    const QByteArray oldProject = readAll(disk.path("Old.norvelin"));
    ASSERT_TRUE(writeFile(disk.path("video.mp4"), QByteArray(1000, 'v')));
    ASSERT_TRUE(zipFiles({{"project.json", disk.path("Old.norvelin")}, {"media/video.mp4", disk.path("video.mp4")}},
                         disk.path("Old.norvelinbundle")));
    const QByteArray oldBundle = readAll(disk.path("Old.norvelinbundle"));
    ASSERT_TRUE(disk.fill());

    const ProjectSessionArchive bigger = archiveOf(40);
    // Forty sessions stay under 16 KiB, small enough to be buffered, so the failure only surfaces
    // at the final flush.
    ASSERT_LT(bigger.encode().size(), 16 * 1024);
    // Each says that the disk is full in the user's words, the file and the system's words kept for the log.
    const struct {
        const char* name;
        std::expected<void, StorageError> result;
        QString file;
    } writes[] = {
        {"the archive", store.saveArchive(bigger), "project-sessions.json"},
        {"a project file", projectNamed(QString(3000, 'n')).write(disk.path("Old.norvelin")), "Old.norvelin"},
        {"a bundle",
         zipFiles({{"project.json", disk.path("Old.norvelin")}, {"media/video.mp4", disk.path("video.mp4")},
                   {"media/again.mp4", disk.path("video.mp4")}},
                  disk.path("Old.norvelinbundle")),
         "Old.norvelinbundle"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        ASSERT_FALSE(w.result);
        // The error must carry a DurableWriteError; if it does not, its log text is printed to
        // show what came back instead.
        const DurableWriteError* why = w.result.error().as<DurableWriteError>();
        ASSERT_TRUE(why) << w.result.error().logText().toStdString();
        EXPECT_EQ(why->kind, DurableWriteError::Kind::noSpace);
        EXPECT_EQ(w.result.error().description(), localized("O disco está cheio. Libere espaço e tente de novo."));
        EXPECT_EQ(w.result.error().logText(), disk.path(w.file) + ": " + QString::fromLocal8Bit(std::strerror(ENOSPC)));
    }
    // The old archive must still match byte for byte and still load with its two sessions.
    EXPECT_EQ(readAll(disk.path("project-sessions.json")), oldArchive);
    const auto loaded = store.loadArchive();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->sessions.size(), 2);
    EXPECT_EQ(readAll(disk.path("Old.norvelin")), oldProject);
    EXPECT_EQ(readAll(disk.path("Old.norvelinbundle")), oldBundle);

    const QStringList entries = disk.entries();
    // The folder must hold exactly the old files plus the filler, so any temporary file left by a
    // failed write makes this fail.
    EXPECT_EQ(QSet<QString>(entries.begin(), entries.end()),
              QSet<QString>({"Old.norvelin", "Old.norvelinbundle", "filler", "project-sessions.json", "video.mp4"}));
}

TEST(DurableStorage, ReadersRefuseWhatIsNotASmallRegularFile) {
    QTemporaryDir folder;
    const QString fifo = folder.filePath("fifo.norvelin");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = folder.filePath("zero.norvelin");
    // A link to /dev/zero never ends, so a reader without a size check would never finish.
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString huge = folder.filePath("huge.norvelin");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 500 << 20 is 524288000 bytes, reported as the file size although no block is allocated.
        ASSERT_TRUE(file.resize(qint64(500) << 20)); // sparse: nothing is written
    }
    const QString aFolder = folder.filePath("folder.norvelin");
    ASSERT_TRUE(QDir().mkdir(aFolder));
    // Each is refused at once, before a byte is read: none hangs, none fills the memory.
    for (const QString& path : {fifo, zero, huge, aFolder}) {
        SCOPED_TRACE(path.toStdString());
        const auto project = NorvelinProjectFile::read(path);
        ASSERT_FALSE(project);
        ASSERT_TRUE(project.error().is<FileError>());
        EXPECT_TRUE(project.error().description().contains(path));
    }
    // A project reached through a link is still a project; the archive is never read through one.
    ASSERT_TRUE(projectNamed("linked").write(folder.filePath("real.norvelin")));
    ASSERT_TRUE(QFile::link(folder.filePath("real.norvelin"), folder.filePath("link.norvelin")));
    EXPECT_TRUE(NorvelinProjectFile::read(folder.filePath("link.norvelin")));

    const QString elsewhere = folder.filePath("elsewhere.json");
    ASSERT_TRUE(ProjectSessionStore{elsewhere}.saveArchive(archiveOf(1)));
    const QString archivePath = folder.filePath("project-sessions.json");
    // The archive path is a link to a valid archive, yet loading through it must fail with a
    // FileError.
    ASSERT_TRUE(QFile::link(elsewhere, archivePath));
    const ProjectSessionStore store{archivePath};
    const auto loaded = store.loadArchive();
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().is<FileError>());
    const QString fifoArchive = folder.filePath("fifo-sessions.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoArchive).constData(), 0600), 0);
    EXPECT_FALSE(ProjectSessionStore{fifoArchive}.loadArchive());
}

TEST(DurableStorage, ASaveReplacesALinkInsteadOfWritingThroughIt) {
    QTemporaryDir folder;
    const QString outside = folder.filePath("outside/target.json");
    const QString archivePath = folder.filePath("data/project-sessions.json");
    ASSERT_TRUE(QDir().mkpath(folder.filePath("outside")));
    ASSERT_TRUE(QDir().mkpath(folder.filePath("data")));
    // The link's target does not exist, so writing through the link would create a file outside
    // the data folder.
    ASSERT_TRUE(QFile::link(outside, archivePath)); // dangling
    ASSERT_TRUE(ProjectSessionStore{archivePath}.saveArchive(archiveOf(1)));
    // The save must neither create the target nor leave a link: a regular file that loads must now
    // stand at the archive path.
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo(archivePath).isSymLink());
    EXPECT_TRUE(ProjectSessionStore{archivePath}.loadArchive());
}
