/*
 * Checks that files and folders are zipped into an archive and unzipped back into a folder, and
 * that crafted archives (escaping paths, links, duplicates, special entries, huge expansion, many
 * entries) are refused without anything being written outside the target. Each test works inside
 * its own temporary directory, builds inputs with the local file helpers or
 * `test::writeCraftedZip`, and then inspects the result on disk. `treeOf` lists everything beneath
 * a folder, so a test can state exactly what exists after a success or a failure. Extraction
 * limits are passed to `unzipArchive` through `ZipExtractionLimits`.
 */
#include "storage/CraftedZip.h"
#include "storage/ZipArchive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace norvelin;
using norvelin::test::CraftedEntry;

namespace {

// Returns empty when the file cannot be opened, so a missing file compares as empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first; true only if every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// `Subdirectories` without `FollowSymlinks` lists a linked folder without entering it. Paths are
// made relative to `root` and sorted, so lists compare regardless of listing order.
QStringList treeOf(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

class ZipArchiveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(ZipArchiveTest, FilesRoundTripAtTheArchiveRoot) {
    ASSERT_TRUE(writeFile(path("src/record.json"), "{\"a\":1}"));
    // A size not a multiple of 1 MiB, with bytes `i * 7` wrapped to `char`, so a lost, repeated or
    // misplaced chunk changes the content.
    QByteArray video(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < video.size(); ++i) video[i] = char(i * 7);
    ASSERT_TRUE(writeFile(path("src/clip.mp4"), video));
    const auto zipped = zipFiles({{"project.json", path("src/record.json")}, {"media/clip.mp4", path("src/clip.mp4")}},
                                 path("out.zip"));
    ASSERT_TRUE(zipped) << zipped.error().description().toStdString();
    EXPECT_EQ(test::zipEntryNames(path("out.zip")), (QStringList{"project.json", "media/clip.mp4"}));

    ASSERT_TRUE(QDir().mkdir(path("x")));
    const auto unzipped = unzipArchive(path("out.zip"), path("x"));
    ASSERT_TRUE(unzipped) << unzipped.error().description().toStdString();
    // The `media` folder appears because extraction creates the folders that entries need.
    EXPECT_EQ(treeOf(path("x")), (QStringList{"media", "media/clip.mp4", "project.json"}));
    EXPECT_EQ(readAll(path("x/media/clip.mp4")), video);
    EXPECT_EQ(readAll(path("x/project.json")), QByteArray("{\"a\":1}"));
}

TEST_F(ZipArchiveTest, ZipDirectoryTakesTheFolderContentsAndRefusesLinks) {
    ASSERT_TRUE(writeFile(path("stage/project.json"), "{}"));
    ASSERT_TRUE(writeFile(path("stage/media/v.mov"), "video"));
    ASSERT_TRUE(zipDirectory(path("stage"), path("a.zip")));
    // Names are relative to the folder, which itself is not an entry.
    EXPECT_EQ(test::zipEntryNames(path("a.zip")), (QStringList{"media/v.mov", "project.json"}));

    // One symbolic link inside the folder makes the whole zip fail, with no output file left.
    ASSERT_TRUE(QFile::link("/etc/passwd", path("stage/media/secret")));
    const auto linked = zipDirectory(path("stage"), path("b.zip"));
    ASSERT_FALSE(linked);
    EXPECT_TRUE(linked.error().is<NorvelinProjectBundleError>());
    EXPECT_FALSE(QFileInfo::exists(path("b.zip")));
}

TEST_F(ZipArchiveTest, AFailedZipLeavesTheExistingArchiveWhole) {
    ASSERT_TRUE(writeFile(path("old.zip"), "previous bundle"));
    ASSERT_TRUE(writeFile(path("a.json"), "{}"));
    // The second source is missing, so zipping fails; `old.zip` must keep its bytes and no
    // temporary file may remain.
    const auto result = zipFiles({{"project.json", path("a.json")}, {"media/v.mov", path("missing.mov")}}, path("old.zip"));
    ASSERT_FALSE(result);
    EXPECT_EQ(readAll(path("old.zip")), QByteArray("previous bundle"));
    EXPECT_EQ(treeOf(dir.path()), (QStringList{"a.json", "old.zip"})); // no temporary file left
}

TEST_F(ZipArchiveTest, ADestinationInAMissingFolderFails) {
    ASSERT_TRUE(writeFile(path("a.json"), "{}"));
    // The folders on the destination path are not created.
    EXPECT_FALSE(zipFiles({{"project.json", path("a.json")}}, path("no/such/folder/out.zip")));
}

TEST_F(ZipArchiveTest, NotAZipFailsWithTheLibraryText) {
    ASSERT_TRUE(writeFile(path("fake.zip"), "this is plain text, not a zip archive at all"));
    ASSERT_TRUE(QDir().mkdir(path("x")));
    const auto result = unzipArchive(path("fake.zip"), path("x"));
    ASSERT_FALSE(result);
    // `as` gives null for an error of another kind, so the next assertion guards the dereference.
    const auto* error = result.error().as<NorvelinProjectBundleError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, NorvelinProjectBundleError::Kind::zipFailed);
    EXPECT_FALSE(error->text.isEmpty());
}

struct HostileCase {
    const char* name;
    QList<CraftedEntry> entries;
};

// The parameter indexes into `hostileCases`.
class HostileArchiveTest : public ZipArchiveTest, public ::testing::WithParamInterface<int> {};

// `outside` is a folder beside the extraction target that must stay empty. Each case tries an
// escaping path, a link, a duplicate name or a file standing where a folder is needed.
QList<HostileCase> hostileCases(const QString& outside) {
    using T = CraftedEntry::Type;
    return {
        {"zip-slip", {{"project.json", "{}"}, {"../escaped.txt", "pwned"}}},
        {"zip-slip deep", {{"media/../../escaped.txt", "pwned"}}},
        {"absolute path", {{outside + "/escaped.txt", "pwned"}}},
        {"symlink to a system file", {{"project.json", "{}"}, {"media/clip.mov", {}, T::symlink, "/etc/passwd"}}},
        {"symlinked folder", {{"media", {}, T::symlink, outside}, {"media/escaped.txt", "pwned"}}},
        {"duplicate name", {{"project.json", "{}"}, {"project.json", "{\"other\":1}"}}},
        {"file in the way of a folder", {{"media", "x"}, {"media/escaped.txt", "pwned"}}},
    };
}

TEST_P(HostileArchiveTest, FailsAndWritesNothingOutside) {
    const QString outside = path("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    const HostileCase c = hostileCases(outside).at(GetParam());
    SCOPED_TRACE(c.name);
    // A case the zip writer cannot produce is skipped rather than failed.
    if (!test::writeCraftedZip(path("hostile.zip"), c.entries)) GTEST_SKIP() << "the zip writer refused this entry";
    // The target is nested in `extract`, so a path one level up lands in `extract` and two levels
    // up lands in the test folder; both places are checked below.
    ASSERT_TRUE(QDir().mkpath(path("extract/inner")));
    const auto result = unzipArchive(path("hostile.zip"), path("extract/inner"));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is<NorvelinProjectBundleError>());
    EXPECT_TRUE(treeOf(outside).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("extract/escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("escaped.txt")));
    // Whatever was written inside before the refusal must be plain files or folders.
    for (const QString& name : treeOf(path("extract/inner"))) {
        const QFileInfo info(path("extract/inner/" + name));
        EXPECT_FALSE(info.isSymLink()) << name.toStdString();
        EXPECT_TRUE(info.isFile() || info.isDir()) << name.toStdString();
    }
}

// Seven indices, one per entry in `hostileCases`.
INSTANTIATE_TEST_SUITE_P(Crafted, HostileArchiveTest, ::testing::Range(0, 7));

TEST_F(ZipArchiveTest, AnEntryMarkedAsFifoNeverBecomesASpecialFile) {
    ASSERT_TRUE(test::writeCraftedZip(path("fifo.zip"), {{"media/pipe", {}, CraftedEntry::Type::fifo}}));
    ASSERT_TRUE(QDir().mkdir(path("x")));
    const auto result = unzipArchive(path("fifo.zip"), path("x"));
    // A FIFO entry may be refused or written, but if written it must be an ordinary file.
    if (result) {
        EXPECT_TRUE(QFileInfo(path("x/media/pipe")).isFile());
    }
    for (const QString& name : treeOf(path("x"))) {
        const QFileInfo info(path("x/" + name));
        EXPECT_TRUE(!info.isSymLink() && (info.isFile() || info.isDir())) << name.toStdString();
    }
}

TEST_F(ZipArchiveTest, ZipBombStopsAtTheExpansionLimit) {
    // 64 MiB of zeros compress to under 1 MiB, as the next line checks, against an allowance of 1
    // MiB.
    ASSERT_TRUE(test::writeCraftedZip(path("bomb.zip"), {{"media/zeros.mov", {}, CraftedEntry::Type::file, {}, qint64(64) << 20}}));
    ASSERT_LT(QFileInfo(path("bomb.zip")).size(), qint64(1) << 20);
    ASSERT_TRUE(QDir().mkdir(path("x")));
    ZipExtractionLimits limits;
    limits.expansionAllowance = qint64(1) << 20;
    const auto result = unzipArchive(path("bomb.zip"), path("x"), limits);
    ASSERT_FALSE(result);
    // Extraction stops before the entry reaches its full size.
    EXPECT_LT(QFileInfo(path("x/media/zeros.mov")).size(), qint64(64) << 20);
}

TEST_F(ZipArchiveTest, TooManyEntriesFail) {
    QList<CraftedEntry> entries;
    // Six entries: a limit of 5 fails and 6 succeeds, so the limit counts inclusively.
    for (int i = 0; i < 6; ++i) entries.append({QStringLiteral("f%1").arg(i), "x"});
    ASSERT_TRUE(test::writeCraftedZip(path("many.zip"), entries));
    ASSERT_TRUE(QDir().mkdir(path("x")));
    ZipExtractionLimits limits;
    limits.maxEntries = 5;
    EXPECT_FALSE(unzipArchive(path("many.zip"), path("x"), limits));
    ASSERT_TRUE(QDir().mkdir(path("y")));
    limits.maxEntries = 6;
    EXPECT_TRUE(unzipArchive(path("many.zip"), path("y"), limits));
}

TEST_F(ZipArchiveTest, HarmlessOddNamesStayInside) {
    // `.` components and doubled slashes collapse, giving the same `top` folder for both entries.
    ASSERT_TRUE(test::writeCraftedZip(path("odd.zip"), {{"./top/./project.json", "{}"}, {"top//media/v.mov", "v"}}));
    ASSERT_TRUE(QDir().mkdir(path("x")));
    ASSERT_TRUE(unzipArchive(path("odd.zip"), path("x")));
    EXPECT_EQ(treeOf(path("x")), (QStringList{"top", "top/media", "top/media/v.mov", "top/project.json"}));
}

TEST(TemporaryFolder, IsPrivateAndNamedWithTheUuid) {
    const auto folder = makeTemporaryFolder(QStringLiteral("norvelin-bundle-open-"));
    ASSERT_TRUE(folder);
    const QFileInfo info(*folder);
    EXPECT_TRUE(info.isDir());
    EXPECT_TRUE(info.fileName().startsWith("norvelin-bundle-open-"));
    // 36 is the length of a UUID in its hyphenated text form.
    EXPECT_EQ(info.fileName().size(), QString("norvelin-bundle-open-").size() + 36);
    // Neither the group nor others may read, and others may not write.
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    QDir(*folder).removeRecursively();
}

} // namespace
