/*
 * Tests the video service's workspace handling: content fingerprints and same-file checks, copying
 * a picked video into the workspace with progress and cancellation, and the names given to
 * workspace copies and preview clips. Local helpers build reproducible byte patterns, write and
 * read files, and recompute the fingerprint a second way, so the service's hash is checked against
 * an independent version. Copy tests pass a progress callback and sometimes a stop token, then
 * check the destination bytes, the sequence of reports, and that no partial-copy file is left.
 * Naming tests call workspaceDestination, previewPath, recordPreviewSource and
 * removeWorkspaceFiles in sequence, and each step relies on files written by earlier steps of the
 * same test.
 */
#include "MediaFixtures.h"
#include "media/VideoProcessService.h"
#include "foundation/AppFileSystem.h"
#include "support/SmallFilesystem.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QtEndian>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// 1 << 20 is 1048576 bytes, the size of each fingerprint window and of each progress step; test
// sizes such as MiB + 1 sit one byte past a window boundary.
constexpr qint64 MiB = 1 << 20;

// Byte i is (i * 131 + salt) & 0xff, so the content repeats every 256 bytes and two calls with the
// same size and salt match exactly. For salt 0, byte 1 is 131 and byte 2 is 262 & 0xff = 6. A
// different salt gives same-sized files with different bytes.
QByteArray patterned(qint64 size, char salt = 0) {
    // Qt::Uninitialized skips zero-filling, because the loop writes every byte anyway.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) bytes[i] = char((i * 131 + salt) & 0xff);
    return bytes;
}

// Creates missing parent folders and truncates any existing file. A failed open is a non-fatal
// test failure, and the path is returned so calls can be nested inside other calls.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
}

// Yields an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fingerprint computed another way: size, first window, last window.
QString expectedFingerprint(const QByteArray& bytes) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The length goes in first as 8 big-endian bytes; size 10 gives 00 00 00 00 00 00 00 0A. Files
    // whose windows match but whose lengths differ therefore still hash differently.
    const quint64 bigEndian = qToBigEndian(quint64(bytes.size()));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&bigEndian), 8));
    hash.addData(bytes.left(MiB));
    // Files of at most one MiB add only their first window. Above that, the last MiB is added even
    // where it overlaps the first: at MiB + 1 the two windows share all but one byte at each end.
    if (bytes.size() > MiB) hash.addData(bytes.right(MiB));
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

TEST(ContentFingerprint, HashesSizeAndBothWindows) {
    const QString dir = scratchFolder("fingerprint");
    // The sizes cover an empty file, one smaller than a window, exactly one window, one byte past
    // it, more than two windows, and three full windows.
    for (qint64 size : {qint64(0), qint64(10), MiB, MiB + 1, 2 * MiB + 7, 3 * MiB}) {
        const QByteArray bytes = patterned(size);
        const QString path = writeFile(dir + "/f" + QString::number(size), bytes);
        auto fingerprint = VideoProcessService::contentFingerprint(path, size);
        ASSERT_TRUE(fingerprint);
        EXPECT_EQ(*fingerprint, expectedFingerprint(bytes)) << size;
        // The result must be the 64 lowercase hex digits of a SHA-256 digest.
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(*fingerprint).hasMatch());
    }
}

TEST(ContentFingerprint, SameFileComparesOnlyTheWindows) {
    const QString dir = scratchFolder("samefile");
    QByteArray a = patterned(3 * MiB);
    QByteArray middle = a, tail = a;
    // In a 3 MiB file, byte 1.5 MiB lies between the first MiB and the last MiB, so flipping it
    // leaves both windows unchanged. Flipping the final byte changes the tail window.
    middle[qsizetype(MiB + MiB / 2)] = char(middle[qsizetype(MiB + MiB / 2)] ^ 0x55);
    tail[qsizetype(3 * MiB - 1)] = char(tail[qsizetype(3 * MiB - 1)] ^ 0x55);
    const QString source = writeFile(dir + "/a.mkv", a);
    EXPECT_TRUE(*VideoProcessService::isSameFile(source, writeFile(dir + "/middle.mkv", middle)));
    EXPECT_FALSE(*VideoProcessService::isSameFile(source, writeFile(dir + "/tail.mkv", tail)));
    // A missing second file compares as different, not as an error.
    EXPECT_FALSE(*VideoProcessService::isSameFile(source, dir + "/absent.mkv"));
    const QString empty = writeFile(dir + "/empty.mkv", {});
    // Two empty files are expected to compare as different.
    EXPECT_FALSE(*VideoProcessService::isSameFile(empty, writeFile(dir + "/empty2.mkv", {})));
}

TEST(WorkspaceCopy, ReportsCoarseRisingProgress) {
    const QString dir = scratchFolder("copy");
    struct Case {
        qint64 size;
        std::vector<double> reports;
    };
    // For 3 MiB the expected reports are 0 at the start, then 1/3 and 2/3 after each full MiB,
    // then 0.999 after the last chunk, with 1.0 only once the copy is done. An empty file reports
    // only 0 and 1. A 10-byte file reports 0, 0.999 and 1.
    const Case cases[] = {{3 * MiB, {0.0, 1.0 / 3, 2.0 / 3, 0.999, 1.0}}, {0, {0.0, 1.0}}, {10, {0.0, 0.999, 1.0}}};
    for (const Case& c : cases) {
        const QByteArray bytes = patterned(c.size, 3);
        const QString source = writeFile(dir + "/src" + QString::number(c.size), bytes);
        const QString destination = dir + "/out/dst" + QString::number(c.size);
        // The destination starts with stale content, so a passing test shows the copy replaces it.
        writeFile(destination, "old content that must go");
        std::vector<double> reports;
        // A call that waits long has its last report repeated meanwhile: only changes are counted here.
        auto copied = VideoProcessService::copyIntoWorkspace(source, destination, [&](double v) {
            if (reports.empty() || reports.back() != v) reports.push_back(v);
        });
        ASSERT_TRUE(copied) << copied.error().description().toStdString();
        EXPECT_EQ(readFile(destination), bytes);
        ASSERT_EQ(reports.size(), c.reports.size()) << c.size;
        for (size_t i = 0; i < reports.size(); ++i) EXPECT_NEAR(reports[i], c.reports[i], 1e-9);
        // A successful copy must not leave its partial file behind.
        EXPECT_FALSE(QFileInfo::exists(VideoProcessService::partialCopyPath(destination)));
    }
}

TEST(WorkspaceCopy, CancelledCopyLeavesNoTruncatedFile) {
    const QString dir = scratchFolder("cancel");
    const QString source = writeFile(dir + "/big.mkv", patterned(5 * MiB));
    const QString destination = dir + "/out/big.mkv";
    QDir().mkpath(dir + "/out");
    std::stop_source stop;
    std::vector<double> reports;
    auto copied = VideoProcessService::copyIntoWorkspace(
        source, destination,
        [&](double v) {
            reports.push_back(v);
            // Stop is requested at the first report above zero, which is the end of the first
            // chunk. After that, no further report is expected.
            if (v > 0) stop.request_stop();
        },
        stop.get_token());
    ASSERT_FALSE(copied);
    EXPECT_TRUE(copied.error().isCancellation());
    // A cancelled copy must leave neither the destination nor its partial file.
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_FALSE(QFileInfo::exists(VideoProcessService::partialCopyPath(destination)));
    EXPECT_EQ(reports.size(), 2u); // 0.0 and the first chunk, then nothing
}

TEST(WorkspaceCopy, ProgressKeepsComingWhileACopyCallWaits) {
    // A source that is a pipe: the copy's read waits until the test writes, as a call held up by the disk would.
    const QString dir = scratchFolder("held");
    const QString source = dir + "/held.mkv";
    ASSERT_EQ(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
    // Holding an open writer end keeps the copy's reads waiting, instead of seeing end of file,
    // until the thread below closes it.
    const int writer = ::open(QFile::encodeName(source).constData(), O_RDWR | O_CLOEXEC); // never blocks
    ASSERT_GE(writer, 0);
    std::mutex mutex;
    std::condition_variable changed;
    int reports = 0;
    int reportsWhileHeld = 0;
    // Waits up to 30 seconds for at least two reports: the starting one and at least one repeat
    // while the read is held. It then writes 4 bytes and closes, so the read gets data followed by
    // end of file.
    std::thread release([&] {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return reports >= 2; });
        // The count is taken before the write, so it holds only the reports that came while the
        // read was waiting.
        reportsWhileHeld = reports;
        lock.unlock();
        EXPECT_EQ(::write(writer, "data", 4), 4);
        ::close(writer);
    });
    auto copied = VideoProcessService::copyIntoWorkspace(source, dir + "/out.mkv", [&](double) {
        // The counter and condition variable are shared with the release thread, so each update is
        // made under the mutex.
        const std::lock_guard lock(mutex);
        ++reports;
        changed.notify_all();
    });
    release.join();
    ASSERT_TRUE(copied) << copied.error().description().toStdString();
    // On success the result holds the destination path, which is read back here.
    EXPECT_EQ(readFile(*copied), QByteArray("data"));
    EXPECT_GE(reportsWhileHeld, 2) << "no report came while the copy's read waited";
}

TEST(WorkspaceCopy, CopyOntoItselfNeverDeletesTheFile) {
    const QString dir = scratchFolder("self");
    const QByteArray bytes = patterned(MiB + 5);
    const QString file = writeFile(dir + "/clip.mp4", bytes);
    // The destination is spelled through "..", so it names the same file as the source. The copy
    // must succeed without deleting or damaging that file.
    auto copied = VideoProcessService::copyIntoWorkspace(file, dir + "/../self/clip.mp4", {});
    ASSERT_TRUE(copied);
    EXPECT_EQ(readFile(file), bytes);
}

TEST(WorkspaceCopy, UnwritableDestinationFailsWithCopyFailed) {
    const QString source = writeFile(scratchFolder("unwritable") + "/a.mp4", "abc");
    // The parent folder does not exist, so the copy has to fail.
    auto copied = VideoProcessService::copyIntoWorkspace(source, "/nonexistent-folder/a.mp4", {});
    ASSERT_FALSE(copied);
    ASSERT_NE(copied.error().as<VideoProcessError>(), nullptr);
    EXPECT_EQ(*copied.error().as<VideoProcessError>(), VideoProcessError::copyFailed);
    EXPECT_FALSE(copied.error().description().isEmpty());
}

TEST(WorkspaceNames, CopyAndPreviewPaths) {
    const QString data = dataFolder();
    // Copies keep the source file name inside the data folder. Previews take the base name plus
    // "-preview.mp4".
    EXPECT_EQ(*VideoProcessService::workspaceCopyPath("/a/Clip.mkv"), data + "/Clip.mkv");
    EXPECT_EQ(*VideoProcessService::previewPath("/a/Clip.mkv"), data + "/Clip-preview.mp4");
    EXPECT_EQ(*VideoProcessService::workspaceCopyPath("/a/README"), data + "/README");
    EXPECT_EQ(*VideoProcessService::workspaceCopyPath("/a/Trip.MOV"), data + "/Trip.MOV");
    // A name that is only an extension gets a generated base of 36 uppercase hex digits and
    // hyphens, and the extension is kept.
    const QString unnamed = *VideoProcessService::workspaceCopyPath("/a/.mkv");
    EXPECT_TRUE(QRegularExpression("/[0-9A-F-]{36}\\.mkv$").match(unnamed).hasMatch()) << unnamed.toStdString();
}

TEST(WorkspaceNames, SameNameDifferentVideosGetTheirOwnCopies) {
    const QString dir = scratchFolder("samename");
    const QString first = writeFile(dir + "/a/Trip.mkv", patterned(2 * MiB, 1));
    const QString second = writeFile(dir + "/b/Trip.mkv", patterned(2 * MiB, 2));
    auto firstDestination = VideoProcessService::workspaceDestination(first);
    ASSERT_TRUE(firstDestination);
    ASSERT_TRUE(VideoProcessService::copyIntoWorkspace(first, *firstDestination, {}));
    auto secondDestination = VideoProcessService::workspaceDestination(second);
    ASSERT_TRUE(secondDestination);
    // The two files share a name but differ in content, so the second must get another
    // destination.
    EXPECT_NE(*secondDestination, *firstDestination);
    ASSERT_TRUE(VideoProcessService::copyIntoWorkspace(second, *secondDestination, {}));
    EXPECT_EQ(readFile(*firstDestination), readFile(first));
    EXPECT_EQ(readFile(*secondDestination), readFile(second));
    // Each finds its own copy again.
    EXPECT_EQ(*VideoProcessService::workspaceDestination(first), *firstDestination);
    EXPECT_EQ(*VideoProcessService::workspaceDestination(second), *secondDestination);
    // Removing an import's files keeps finished copies a saved session may use.
    writeFile(*VideoProcessService::previewPath(second), "preview");
    writeFile(VideoProcessService::partialCopyPath(*secondDestination), "partial");
    ASSERT_TRUE(VideoProcessService::removeWorkspaceFiles(second));
    EXPECT_TRUE(QFileInfo::exists(*firstDestination));
    EXPECT_TRUE(QFileInfo::exists(*secondDestination));
    EXPECT_FALSE(QFileInfo::exists(*VideoProcessService::previewPath(second)));
    EXPECT_FALSE(QFileInfo::exists(VideoProcessService::partialCopyPath(*secondDestination)));
    // Removing files for a source that has none still counts as success.
    EXPECT_TRUE(VideoProcessService::removeWorkspaceFiles("/nowhere/Nothing.mkv").has_value());
}

// Camera files repeat names: a clip cut from another file of the same name keeps the plain name, and
// each file finds its own clip again, with or without the file in place and whichever clip goes first.
TEST(WorkspaceNames, SameNamedVideosEachHaveTheirOwnPreviewClip) {
    const QString dir = scratchFolder("samename-preview");
    const QString first = dir + "/card1/VID_0001.avi", second = dir + "/card2/VID_0001.avi";
    // The plain preview name is the source base plus "-preview.mp4". The keyed name, checked
    // below, puts 8 lowercase hex digits between the base and the suffix.
    const QString plain = dataFolder() + "/VID_0001-preview.mp4";
    const QString keyed = dataFolder() + "/" + VideoProcessService::keyedPreviewFileName(second);
    EXPECT_TRUE(QRegularExpression("^VID_0001-[0-9a-f]{8}-preview\\.mp4$")
                    .match(VideoProcessService::keyedPreviewFileName(second)).hasMatch());
    EXPECT_NE(VideoProcessService::keyedPreviewFileName(first), VideoProcessService::keyedPreviewFileName(second));
    // A free plain name is taken; once a clip records its source there, only that source takes it.
    EXPECT_EQ(*VideoProcessService::previewPath(second), plain);
    writeFile(plain, "first's clip");
    // Recording first as the plain clip's source stores its absolute path, as previewSource shows
    // next. From then on, second is sent to its keyed name.
    VideoProcessService::recordPreviewSource(plain, first);
    EXPECT_EQ(VideoProcessService::previewSource(plain), QFileInfo(first).absoluteFilePath());
    EXPECT_EQ(*VideoProcessService::previewPath(first), plain);
    EXPECT_EQ(*VideoProcessService::previewPath(second), keyed);
    // Second has no clip yet: the plain clip belongs to first, and the keyed file does not exist.
    EXPECT_EQ(VideoProcessService::existingPreviewClip(second), std::nullopt);
    writeFile(keyed, "second's clip");
    VideoProcessService::recordPreviewSource(keyed, second);
    EXPECT_EQ(VideoProcessService::existingPreviewClip(first), plain);
    EXPECT_EQ(VideoProcessService::existingPreviewClip(second), keyed);
    // Removing one import's files leaves the other's clip and record.
    ASSERT_TRUE(VideoProcessService::removeWorkspaceFiles(first));
    // Removing first's files deletes its clip and the record of its source.
    EXPECT_FALSE(QFileInfo::exists(plain));
    EXPECT_FALSE(QFileInfo::exists(VideoProcessService::previewSourceRecordPath(plain)));
    EXPECT_EQ(readFile(keyed), "second's clip");
    EXPECT_TRUE(QFileInfo::exists(VideoProcessService::previewSourceRecordPath(keyed)));
    // The second keeps its clip once the plain name is free again.
    EXPECT_EQ(*VideoProcessService::previewPath(second), keyed);
    ASSERT_TRUE(VideoProcessService::removeWorkspaceFiles(second));
    EXPECT_FALSE(QFileInfo::exists(keyed));
    // A plain clip of earlier versions records nobody: each source still finds it, none cuts over it.
    writeFile(plain, "earlier clip");
    // An unrecorded plain clip is found as an existing clip by both sources. A new clip for first
    // still goes to its keyed name, not over the plain one.
    EXPECT_EQ(*VideoProcessService::previewPath(first), dataFolder() + "/" + VideoProcessService::keyedPreviewFileName(first));
    EXPECT_EQ(VideoProcessService::existingPreviewClip(first), plain);
    EXPECT_EQ(VideoProcessService::existingPreviewClip(second), plain);
    QFile::remove(plain);
    // Earlier versions kept more of a long name.
    const QString longName = dir + "/card1/" + QString(230, QChar('v')) + ".avi";
    // A 230-character base plus "-preview.mp4" makes a 242-character name. A clip under that full
    // name must still be found for the long source.
    const QString earlierClip = dataFolder() + "/" + QString(230, QChar('v')) + "-preview.mp4";
    writeFile(earlierClip, "earlier clip");
    EXPECT_EQ(VideoProcessService::existingPreviewClip(longName), earlierClip);
    QFile::remove(earlierClip);
}

TEST(WorkspaceNames, FileAlreadyInTheDataFolderIsItsOwnCopy) {
    const QString inside = writeFile(dataFolder() + "/Picked.mkv", patterned(1000));
    auto destination = VideoProcessService::workspaceDestination(inside);
    ASSERT_TRUE(destination);
    // A file already inside the data folder is its own destination, and removing its workspace
    // files must keep it.
    EXPECT_EQ(*destination, inside);
    EXPECT_TRUE(*VideoProcessService::isSameFile(inside, *destination));
    ASSERT_TRUE(VideoProcessService::removeWorkspaceFiles(inside));
    EXPECT_EQ(readFile(inside), patterned(1000));
}

TEST(WorkspaceNames, VideoNamedLikeTheSessionArchiveGetsAnotherName) {
    const QString dir = scratchFolder("reserved");
    // The reserved session-archive name is matched regardless of case, and even with an extra
    // extension added. Each destination must be renamed yet stay in the data folder.
    for (const QString& name : {QStringLiteral("project-sessions.json"), QStringLiteral("PROJECT-SESSIONS.JSON.mkv")}) {
        const QString source = writeFile(dir + "/" + name, patterned(1000, 3));
        auto destination = VideoProcessService::workspaceDestination(source);
        ASSERT_TRUE(destination);
        EXPECT_NE(QFileInfo(*destination).fileName().toLower(), name.toLower());
        EXPECT_FALSE(AppFileSystem::isReservedFileName(QFileInfo(*destination).fileName())) << destination->toStdString();
        EXPECT_EQ(QFileInfo(*destination).absolutePath(), dataFolder());
    }
}

TEST(WorkspaceCopy, ASourceThatShrinksWhileCopiedIsNotAFinishedCopy) {
    const QString dir = scratchFolder("shrink");
    const QString source = writeFile(dir + "/big.mkv", patterned(8 * MiB));
    const QString destination = dir + "/out/big.mkv";
    QDir().mkpath(dir + "/out");
    bool truncated = false;
    auto copied = VideoProcessService::copyIntoWorkspace(source, destination, [&](double v) {
        // The source shrinks from 8 MiB to 2 MiB once the first chunk is reported. The copy must
        // then fail with a media-file error and leave nothing behind.
        if (v > 0 && !truncated) truncated = QFile::resize(source, 2 * MiB);
    });
    ASSERT_TRUE(truncated);
    ASSERT_FALSE(copied);
    ASSERT_NE(copied.error().as<MediaFileError>(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_FALSE(QFileInfo::exists(VideoProcessService::partialCopyPath(destination)));
}

TEST(WorkspaceCopy, ACopyTheDiskCannotHoldIsRefusedBeforeItStarts) {
    SmallFilesystem disk;
    // The test runs only where the small filesystem could be mounted.
    if (!disk.isMounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    // Sparse: a gibibyte that takes no room where it is, and all of it in a copy.
    const QString source = scratchFolder("sparse") + "/huge.mkv";
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing without writing creates a 1 GiB file that takes little room where it sits, but
        // all of it would be needed in a copy.
        ASSERT_TRUE(file.resize(qint64(1) << 30));
    }
    std::vector<double> reports;
    auto copied = VideoProcessService::copyIntoWorkspace(source, disk.path("huge.mkv"),
                                                         [&](double v) { reports.push_back(v); });
    ASSERT_FALSE(copied);
    ASSERT_NE(copied.error().as<MediaFileError>(), nullptr);
    // The refusal message must name the needed size, formatted for the current locale.
    EXPECT_TRUE(copied.error().description().contains(QLocale().formattedDataSize(qint64(1) << 30)))
        << copied.error().description().toStdString();
    // The copy is refused before any progress is reported or any file is created.
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(disk.entries().isEmpty());
}

TEST(WorkspaceNames, ALongNameTakenByAnotherVideoStillFitsTheLimit) {
    const QString dir = scratchFolder("longname");
    // 246 letters plus ".mkv" is 250 bytes. Any mark that tells the second copy apart from the
    // first, or names a partial file, must come from shortening the base to stay within the
    // 255-byte file name limit.
    const QString name = QString(246, QChar('a')) + ".mkv"; // 250 bytes
    const QString first = writeFile(dir + "/a/" + name, patterned(2 * MiB, 1));
    const QString second = writeFile(dir + "/b/" + name, patterned(2 * MiB, 2));
    for (const QString& source : {first, second}) {
        auto destination = VideoProcessService::workspaceDestination(source);
        ASSERT_TRUE(destination);
        EXPECT_LE(QFile::encodeName(QFileInfo(VideoProcessService::partialCopyPath(*destination)).fileName()).size(), 255);
        EXPECT_TRUE(destination->endsWith(".mkv"));
        auto copied = VideoProcessService::copyIntoWorkspace(source, *destination, {});
        ASSERT_TRUE(copied) << copied.error().description().toStdString();
        EXPECT_EQ(readFile(*copied), readFile(source));
    }
    EXPECT_NE(*VideoProcessService::workspaceDestination(first), *VideoProcessService::workspaceDestination(second));
    // The unfinished copies of the shortened names are found again; another video's are not.
    const QString other = writeFile(dir + "/c/" + QString(246, QChar('b')) + ".mkv", patterned(1000));
    // One partial file is named from second's distinct destination and one from first's plain copy
    // path. The third is named from another video whose long name differs.
    const QStringList partials{VideoProcessService::partialCopyPath(*VideoProcessService::workspaceDestination(second)),
                               VideoProcessService::partialCopyPath(*VideoProcessService::workspaceCopyPath(first))};
    const QString otherPartial = VideoProcessService::partialCopyPath(*VideoProcessService::workspaceCopyPath(other));
    for (const QString& path : partials + QStringList{otherPartial}) writeFile(path, "partial");
    // Removing second's files must delete both listed partials, keep the other video's partial,
    // and leave first's finished copy intact.
    ASSERT_TRUE(VideoProcessService::removeWorkspaceFiles(second));
    for (const QString& path : partials) EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(otherPartial));
    EXPECT_EQ(readFile(*VideoProcessService::workspaceDestination(first)), readFile(first));
}
