/*
 * Tests that write bundles, zip archives holding project.json and the video under media/, and then
 * open them back, checking both the contents and the error kind of each failure. The fixture
 * points TMPDIR at a fresh temporary folder for each test. tempEntries then reports anything an
 * operation staged there, plus any norvelin-bundle-open-* unpack folders left in the app data
 * folder. A successful open unpacks into that data folder and hands the folder to the caller, so
 * each test that opens removes extractDirectory itself, while a failed open must leave nothing
 * behind. The async test runs the same calls through BackgroundJob on the global pool.
 */
#include "storage/CraftedZip.h"
#include "support/PatientWait.h"
#include "support/TestEnvironment.h"
#include "storage/ProjectBundle.h"
#include "foundation/AppFileSystem.h"
#include "foundation/BackgroundJob.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

using namespace norvelin;
using norvelin::test::readAll;
using norvelin::test::writeFile;
using norvelin::test::CraftedEntry;

namespace {

// Every field gets a fixed value, so two calls compare equal; version and kind are parameters so
// cases can build records that decode but are then refused.
NorvelinProjectFile project(qint64 version = 2, const QString& kind = NorvelinProjectFile::projectKind()) {
    NorvelinProjectFile p;
    p.version = version;
    p.kind = kind;
    p.exportedAt = QDateTime::fromSecsSinceEpoch(1709647629, QTimeZone::utc());
    p.displayName = "clip";
    p.sourceFileName = "clip.mov";
    p.sourceFileSize = 5;
    p.session = VideoWorkSession::fresh("/v/clip.mov|5");
    return p;
}

// Every test gets its own temporary folder, so leftovers of an operation are visible.
class ProjectBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previousTmp = qgetenv("TMPDIR");
        // Fails the test if Qt's temporary path does not resolve to this folder, since tempEntries
        // would then be looking in the wrong place.
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        ASSERT_EQ(QDir::tempPath(), QDir(tmp.path()).canonicalPath());
    }
    void TearDown() override { qputenv("TMPDIR", m_previousTmp); }

    // What an operation left in the temporary folder, and the unpack folders it left in the data folder.
    QStringList tempEntries() const {
        // Hidden entries are included, so a dot-named staging file still counts as a leftover.
        return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
               + QDir(dataFolder()).entryList({"norvelin-bundle-open-*"}, QDir::AllEntries | QDir::Hidden);
    }
    // Empty when appDataDirectory has no value.
    static QString dataFolder() { return AppFileSystem::appDataDirectory().value_or(QString()); }
    QString path(const QString& name) const { return work.filePath(name); }

    QTemporaryDir tmp;
    QTemporaryDir work;
    QByteArray m_previousTmp;
};

TEST_F(ProjectBundleTest, RoundTrip) {
    ASSERT_TRUE(writeFile(path("videos/clip.mov"), "VIDEO"));
    ASSERT_TRUE(writeProjectBundle(path("p.norvelinbundle"), project(), path("videos/clip.mov")));
    EXPECT_TRUE(tempEntries().isEmpty()); // the staging folder is gone
    // Exactly two entries, in this order: the record, then the video under media/ with its own
    // file name.
    EXPECT_EQ(test::zipEntryNames(path("p.norvelinbundle")), (QStringList{"project.json", "media/clip.mov"}));

    const auto opened = openProjectBundle(path("p.norvelinbundle"));
    ASSERT_TRUE(opened) << opened.error().description().toStdString();
    EXPECT_EQ(opened->project, project());
    EXPECT_EQ(opened->mediaPath, opened->extractDirectory + "/media/clip.mov");
    EXPECT_EQ(readAll(opened->mediaPath), QByteArray("VIDEO"));
    EXPECT_TRUE(QFileInfo(opened->extractDirectory).fileName().startsWith("norvelin-bundle-open-"));
    // Unpacked in the data folder, where the next start clears what a killed open left.
    EXPECT_EQ(QFileInfo(opened->extractDirectory).absolutePath(), QFileInfo(dataFolder()).absoluteFilePath());
    // The opened folder belongs to the caller; nothing else removes it.
    QDir(opened->extractDirectory).removeRecursively();
}

TEST_F(ProjectBundleTest, AVideoWithAHiddenNameStillOpens) {
    struct Case {
        const char* file;
        const char* stored;
    };
    // A leading dot is dropped from the stored name, since media with a hidden name is ignored on
    // open; "..." leaves no name at all and is stored as media/video.
    for (const Case& c : {Case{".clip.mov", "media/clip.mov"}, Case{"...", "media/video"}}) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(writeFile(path(c.file), "VIDEO"));
        ASSERT_TRUE(writeProjectBundle(path("p.norvelinbundle"), project(), path(c.file)));
        EXPECT_EQ(test::zipEntryNames(path("p.norvelinbundle")), (QStringList{"project.json", c.stored}));
        const auto opened = openProjectBundle(path("p.norvelinbundle"));
        ASSERT_TRUE(opened) << opened.error().description().toStdString();
        EXPECT_EQ(readAll(opened->mediaPath), QByteArray("VIDEO"));
        QDir(opened->extractDirectory).removeRecursively();
    }
}

// As the app runs them: background jobs on the pool, each value delivered back to the calling thread.
TEST_F(ProjectBundleTest, AsyncRunsOffTheCallingThread) {
    ASSERT_TRUE(writeFile(path("clip.mov"), "VIDEO"));
    std::optional<std::expected<void, StorageError>> written;
    std::optional<std::expected<NorvelinProjectBundleContents, StorageError>> opened;
    QThread* writer = nullptr;
    QThread* opener = nullptr;
    QObject receiver; // goes before the values it fills
    // Runs call on the global pool, where the worker returns its result together with the thread
    // it ran on, and the completion handler, delivered through receiver, stores both. value and
    // thread are captured by reference, so each must outlive the delivery, which the waits below
    // ensure.
    const auto inBackground = [&](auto call, auto& value, QThread*& thread) {
        BackgroundJob::run(
            &receiver, QThreadPool::globalInstance(),
            [call](std::stop_token) { return std::pair(call(), QThread::currentThread()); },
            [&value, &thread](QObject&, auto done) {
                value = std::move(done.first);
                thread = done.second;
            });
    };
    const QString bundle = path("p.norvelinbundle");
    const QString video = path("clip.mov");
    inBackground([bundle, video, record = project()] { return writeProjectBundle(bundle, record, video); }, written, writer);
    // qWaitFor runs the event loop, which lets the delivery back to this thread happen, and gives
    // up after kPatientMs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, test::kPatientMs));
    ASSERT_TRUE(*written);
    // Started only after the write has landed, so the bundle is complete when it is opened.
    inBackground([bundle] { return openProjectBundle(bundle); }, opened, opener);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, test::kPatientMs));
    ASSERT_TRUE(*opened);
    for (QThread* thread : {writer, opener}) {
        ASSERT_NE(thread, nullptr);
        // Both calls must have run on a pool thread, not on the test thread.
        EXPECT_NE(thread, QThread::currentThread());
    }
    EXPECT_EQ(readAll((*opened)->mediaPath), QByteArray("VIDEO"));
    QDir((*opened)->extractDirectory).removeRecursively();
}

TEST_F(ProjectBundleTest, WritingOverAnExistingBundle) {
    ASSERT_TRUE(writeFile(path("clip.mov"), "VIDEO"));
    ASSERT_TRUE(writeFile(path("p.norvelinbundle"), "OLD BUNDLE"));
    // A missing video fails the write and leaves the old bundle intact.
    EXPECT_FALSE(writeProjectBundle(path("p.norvelinbundle"), project(), path("missing.mov")));
    EXPECT_EQ(readAll(path("p.norvelinbundle")), QByteArray("OLD BUNDLE"));
    // Nothing staged for the failed write remains in the temporary folder.
    EXPECT_TRUE(tempEntries().isEmpty());
    ASSERT_TRUE(writeProjectBundle(path("p.norvelinbundle"), project(), path("clip.mov")));
    // The second write replaces the plain-text file with a real two-entry zip.
    EXPECT_EQ(test::zipEntryNames(path("p.norvelinbundle")).size(), 2);
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files).size(), 2); // no temporary file beside it
}

// One crafted bundle and its outcome; media is the path, relative to the extract folder, that a
// successful open must report, and it stays empty for failures.
struct OpenCase {
    const char* name;
    QList<CraftedEntry> entries;
    enum { opens, missingProject, missingMedia, invalidKind, unsupportedVersion, zipFailed, decoding } expected;
    const char* media = "";
};

TEST_F(ProjectBundleTest, OpenLayouts) {
    const QByteArray record = project().encode();
    using T = CraftedEntry::Type;
    // A single top folder is accepted as a prefix, __MACOSX and dot-named entries are skipped, and
    // a project.json found only under a hidden folder counts as missing. media/ must directly hold
    // a non-hidden regular file, and a subfolder does not count. A symlink entry and a ../../evil
    // entry both fail as zipFailed.
    const QList<OpenCase> cases = {
        {"root layout", {{"project.json", record}, {"media/v.mp4", "v"}}, OpenCase::opens, "media/v.mp4"},
        {"top folder", {{"p/project.json", record}, {"p/media/v.mp4", "v"}}, OpenCase::opens, "p/media/v.mp4"},
        {"hidden and mac metadata ignored",
         {{"__MACOSX/media/._v.mp4", "x"}, {"media/.hidden", "h"}, {"media/v.mp4", "v"}, {"project.json", record}},
         OpenCase::opens, "media/v.mp4"},
        {"no project", {{"media/v.mp4", "v"}}, OpenCase::missingProject},
        {"project only in a hidden folder", {{".x/project.json", record}, {".x/media/v.mp4", "v"}}, OpenCase::missingProject},
        {"no media folder", {{"project.json", record}}, OpenCase::missingMedia},
        {"empty media folder", {{"project.json", record}, {"media/", {}, T::folder}}, OpenCase::missingMedia},
        {"only subfolders", {{"project.json", record}, {"media/sub/v.mp4", "v"}}, OpenCase::missingMedia},
        {"only hidden media", {{"project.json", record}, {"media/.v.mp4", "v"}}, OpenCase::missingMedia},
        {"version 3", {{"project.json", project(3).encode()}, {"media/v.mp4", "v"}}, OpenCase::unsupportedVersion},
        {"other kind", {{"project.json", project(2, "x").encode()}, {"media/v.mp4", "v"}}, OpenCase::invalidKind},
        {"broken record", {{"project.json", "{"}, {"media/v.mp4", "v"}}, OpenCase::decoding},
        {"symlinked media", {{"project.json", record}, {"media/v.mp4", {}, T::symlink, "/etc/passwd"}}, OpenCase::zipFailed},
        {"zip-slip", {{"project.json", record}, {"media/v.mp4", "v"}, {"../../evil", "x"}}, OpenCase::zipFailed},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own bundle file, named after the case.
        const QString bundle = path(QString::fromLatin1(c.name) + ".norvelinbundle");
        ASSERT_TRUE(test::writeCraftedZip(bundle, c.entries));
        const auto opened = openProjectBundle(bundle);
        if (c.expected == OpenCase::opens) {
            ASSERT_TRUE(opened) << opened.error().description().toStdString();
            EXPECT_EQ(opened->mediaPath, opened->extractDirectory + "/" + c.media);
            QDir(opened->extractDirectory).removeRecursively();
            continue;
        }
        ASSERT_FALSE(opened);
        // A failed open must clean up both its staging in the temporary folder and its unpack
        // folder in the data folder.
        EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(",").toStdString();
        const StorageError& e = opened.error();
        // Bundle errors are checked by kind only, whereas record errors are compared whole, so the
        // rejected version 3 or kind "x" must be carried in the error itself.
        switch (c.expected) {
        case OpenCase::missingProject:
            EXPECT_EQ(e.as<NorvelinProjectBundleError>()->kind, NorvelinProjectBundleError::Kind::missingProjectJSON);
            break;
        case OpenCase::missingMedia:
            EXPECT_EQ(e.as<NorvelinProjectBundleError>()->kind, NorvelinProjectBundleError::Kind::missingMedia);
            break;
        case OpenCase::zipFailed:
            EXPECT_EQ(e.as<NorvelinProjectBundleError>()->kind, NorvelinProjectBundleError::Kind::zipFailed);
            break;
        case OpenCase::unsupportedVersion:
            EXPECT_EQ(*e.as<NorvelinProjectFileError>(), NorvelinProjectFileError::unsupportedVersion(3));
            break;
        case OpenCase::invalidKind: EXPECT_EQ(*e.as<NorvelinProjectFileError>(), NorvelinProjectFileError::invalidKind("x")); break;
        case OpenCase::decoding: EXPECT_TRUE(e.is<DecodingError>()); break;
        case OpenCase::opens: break;
        }
    }
    // An extraction folder one level below either of these folders would have put ../../evil at
    // their ../evil; neither path exists.
    EXPECT_FALSE(QFileInfo::exists(QDir(tmp.path()).filePath("../evil")));
    EXPECT_FALSE(QFileInfo::exists(QDir(dataFolder()).filePath("../evil")));
}

TEST_F(ProjectBundleTest, NotAZipFailsWithText) {
    ASSERT_TRUE(writeFile(path("x.norvelinbundle"), "plain text"));
    const auto opened = openProjectBundle(path("x.norvelinbundle"));
    ASSERT_FALSE(opened);
    const auto* error = opened.error().as<NorvelinProjectBundleError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, NorvelinProjectBundleError::Kind::zipFailed);
    // The failure carries non-empty text describing why the zip could not be read.
    EXPECT_FALSE(error->text.isEmpty());
    EXPECT_TRUE(tempEntries().isEmpty());
}

TEST_F(ProjectBundleTest, ZipBombLeavesNothingBehind) {
    ASSERT_TRUE(test::writeCraftedZip(path("bomb.norvelinbundle"),
                                      {{"project.json", project().encode()},
                                       {"media/v.mp4", {}, CraftedEntry::Type::file, {}, qint64(48) << 20}}));
    // The entry claims 48 << 20 = 50331648 bytes while only 1 << 20 = 1048576 bytes of expansion
    // are allowed, so extraction must stop and clean up.
    ZipExtractionLimits limits;
    limits.expansionAllowance = qint64(1) << 20;
    const auto opened = openProjectBundle(path("bomb.norvelinbundle"), limits);
    ASSERT_FALSE(opened);
    EXPECT_TRUE(tempEntries().isEmpty());
}

} // namespace
