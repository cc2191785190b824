/*
 * Tests durable file writing. writeFileDurably replaces a file through a temporary file, filled
 * either with given bytes or by a fill step and an optional check step that receive its
 * descriptor. When any step fails, the old file stays as it was and no temporary is left behind. A
 * failure is a DurableWriteError: its kind comes from errno, its description joins path and reason
 * for the log, and its userText follows the app language set in GeneralState. Also covered are
 * links being replaced rather than written through, temporary names for names at the 255-byte
 * limit, and when isAbandonedWrite treats a leftover temporary as abandoned.
 */
#include "foundation/DurableFile.h"
#include "foundation/GeneralState.h"
#include "foundation/Localization.h"
#include "support/ImmutableFile.h"
#include "support/SmallFilesystem.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Hidden and system entries are included, so a leftover temporary would appear whatever its name.
QStringList entries(const QTemporaryDir& folder) {
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// The owner's execute bit is set between the writes, so the second replacement must carry it over
// to the new file; the folder must hold only a.json afterwards.
TEST(DurableFile, ReplacesTheFileKeepingItsPermissions) {
    QTemporaryDir folder;
    const QString path = folder.filePath("a.json");
    ASSERT_TRUE(writeFileDurably(path, "first"));
    EXPECT_EQ(readAll(path), "first");
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(writeFileDurably(path, "second"));
    EXPECT_EQ(readAll(path), "second");
    EXPECT_TRUE(QFileInfo(path).isExecutable());
    EXPECT_EQ(entries(folder), QStringList{"a.json"});
}

TEST(DurableFile, AnyFailingStepKeepsTheOldFileAndLeavesNoTemporaryFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath("a.json");
    ASSERT_TRUE(writeFileDurably(path, "old"));
    // The fill writes 4 bytes before refusing, so a partly written temporary exists when the
    // failure happens; the description must name both the file and the step's reason.
    const auto failedFill = writeFileDurably(path, [](int fd) -> DurableWriteResult {
        EXPECT_TRUE(writeAllDurably(fd, "half", 4));
        return std::unexpected(DurableWriteError::refused(QStringLiteral("the source went away")));
    });
    ASSERT_FALSE(failedFill);
    EXPECT_TRUE(failedFill.error().description().contains("a.json"));
    EXPECT_TRUE(failedFill.error().description().contains("the source went away"));
    // The fill succeeds; the check reads the same descriptor at offset 0 and finds the 3 bytes,
    // showing that it runs after the fill, on the same temporary.
    const auto failedCheck = writeFileDurably(
        path, [](int fd) { return writeAllDurably(fd, "new", 3); },
        [](int fd) -> DurableWriteResult {
            char buffer[8] = {};
            EXPECT_EQ(::pread(fd, buffer, sizeof buffer, 0), 3); // the check sees what was written
            return std::unexpected(DurableWriteError::refused(QStringLiteral("not what was asked for")));
        });
    ASSERT_FALSE(failedCheck);
    const auto missingFolder = writeFileDurably(folder.filePath("missing/a.json"), "x");
    ASSERT_FALSE(missingFolder);
    EXPECT_TRUE(missingFolder.error().description().contains("missing/a.json"));
    // After all three failures the old content is intact and a.json is still the only file.
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(entries(folder), QStringList{"a.json"});
}

// A full disk, a refused permission and a folder gone are told from other failures by their kind,
// whatever language the system speaks; the text for the log stays the file and the system's reason.
TEST(DurableFile, AFailureNamesItsKindAndKeepsItsText) {
    QTemporaryDir folder;
    // A small mounted filesystem that is then filled, so any write on it finds no space; skipped
    // where it cannot be mounted.
    SmallFilesystem disk(64);
    if (!disk.isMounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    ASSERT_TRUE(disk.fill());
    const auto system = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    const auto refuse = [](int) -> DurableWriteResult {
        return std::unexpected(DurableWriteError::refused(QStringLiteral("the source went away")));
    };
    const auto writeOne = [](int fd) { return writeAllDurably(fd, "x", 1); };
    // The rename over a file nobody may replace is refused.
    const QString locked = folder.filePath("locked.json");
    ASSERT_TRUE(writeFileDurably(locked, "old"));
    // Makes the later rename over locked.json fail with EPERM; skipped where the flag cannot be
    // set.
    const ImmutableFile immutable(locked);
    if (!immutable.isSet()) GTEST_SKIP() << immutable.whyNot().toStdString();
    const struct {
        const char* name;
        QString path;
        DurableFileStep fill;
        DurableWriteError::Kind kind;
        QString reason;
    } cases[] = {
        {"disk full before the first byte", disk.path("a.json"), writeOne, DurableWriteError::Kind::noSpace, system(ENOSPC)},
        {"a step's own write finds no space", folder.filePath("b.json"),
         [](int) {
             // Every write to /dev/full fails with ENOSPC; the error from a descriptor the step
             // opened itself must come back as noSpace for the whole write.
             const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
             auto written = writeAllDurably(full, "x", 1);
             ::close(full);
             return written;
         },
         DurableWriteError::Kind::noSpace, system(ENOSPC)},
        {"missing folder", folder.filePath("missing/c.json"), writeOne, DurableWriteError::Kind::folderGone, system(ENOENT)},
        {"an immutable file", locked, writeOne, DurableWriteError::Kind::noPermission, system(EPERM)},
        {"a step refuses", folder.filePath("d.json"), refuse, DurableWriteError::Kind::refused,
         QStringLiteral("the source went away")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = writeFileDurably(c.path, c.fill);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind, c.kind);
        // The description is "path: reason", while userText must leave the path out.
        EXPECT_EQ(written.error().description(), c.path + QStringLiteral(": ") + c.reason);
        EXPECT_FALSE(written.error().userText().contains(c.path)) << "the user is shown the internal path";
    }
    EXPECT_EQ(readAll(locked), "old");
    // Without a file, the reason alone.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const auto bare = writeAllDurably(full, "x", 1);
    ::close(full);
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().kind, DurableWriteError::Kind::noSpace);
    EXPECT_EQ(bare.error().description(), system(ENOSPC));
}

// What the system says is sorted into what the user can act on, and said in the window's language.
TEST(DurableFile, TheUserIsToldWhyInTheirLanguage) {
    using Kind = DurableWriteError::Kind;
    const struct {
        int error;
        Kind kind;
    } kinds[] = {{ENOSPC, Kind::noSpace}, {EDQUOT, Kind::noSpace},      {EACCES, Kind::noPermission},
                 {EPERM, Kind::noPermission}, {EROFS, Kind::noPermission}, {ENOENT, Kind::folderGone},
                 {ENOTDIR, Kind::folderGone}, {EIO, Kind::system}};
    // ENOSPC and EDQUOT map to noSpace; EACCES, EPERM and EROFS to noPermission; ENOENT and
    // ENOTDIR to folderGone; others, such as EIO, to system.
    for (const auto& k : kinds) EXPECT_EQ(DurableWriteError::fromErrno(k.error).kind, k.kind) << std::strerror(k.error);

    // The app language is shared state, so the test saves it and sets it back at the end.
    const AppLanguagePreference saved = GeneralState::shared().appLanguage();
    const struct {
        DurableWriteError error;
        const char* portuguese;
        const char* english;
    } words[] = {
        {DurableWriteError::fromErrno(ENOSPC), "O disco está cheio. Libere espaço e tente de novo.",
         "The disk is full. Free some space and try again."},
        {DurableWriteError::fromErrno(EACCES),
         "Sem permissão para gravar: o arquivo ou a pasta está protegido contra gravação.",
         "No permission to write: the file or its folder is write-protected."},
        {DurableWriteError::fromErrno(ENOENT), "A pasta onde ele seria gravado não existe mais.",
         "The folder it was to be written in no longer exists."},
        {DurableWriteError{Kind::system, {}, QStringLiteral("Input/output error")},
         "O sistema recusou a gravação: Input/output error", "The system refused the write: Input/output error"},
        {DurableWriteError::refused(QStringLiteral("cannot read back")), "A gravação não pôde ser concluída: cannot read back",
         "The write could not be completed: cannot read back"},
    };
    for (const auto& w : words) {
        GeneralState::shared().setAppLanguage(AppLanguagePreference::ptBR);
        EXPECT_EQ(w.error.userText(), QString::fromUtf8(w.portuguese));
        GeneralState::shared().setAppLanguage(AppLanguagePreference::en);
        EXPECT_EQ(w.error.userText(), QString::fromUtf8(w.english));
    }
    GeneralState::shared().setAppLanguage(saved);
}

// Writing to a link must turn the link into a regular file holding the new bytes and leave the
// link's target unchanged.
TEST(DurableFile, ALinkIsReplacedNeverWrittenThrough) {
    QTemporaryDir folder;
    const QString target = folder.filePath("target.json");
    const QString link = folder.filePath("link.json");
    ASSERT_TRUE(writeFileDurably(target, "target"));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(writeFileDurably(link, "new"));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(link), "new");
    EXPECT_EQ(readAll(target), "target");
}

// The temporary name of a name at the limit fits, and keeps the extension the start-up clean-up knows
// it by (a group's subtitle file of 255 bytes once lost its ".ass").
TEST(DurableFile, ANameAtTheLimitStillGetsATemporaryNameWithItsExtension) {
    QTemporaryDir folder;
    // 37 characters, counting the leading dash. For the second case, 214 'v' + 37 + ".ass" (4)
    // gives 255 bytes; the third gives 100 × 2 bytes for 'é' + 51 + 4 = 255.
    const QString uuid = QStringLiteral("-0C1D2E3F-0000-4000-8000-000000000000");
    const struct {
        QString name;
        QString extension;
    } cases[] = {
        {QString(123, QChar(0x00e9)) + QStringLiteral("x.json"), ".json"}, // 246 + 6 = 252 bytes
        {QString(255 - 37 - 4, QChar('v')) + uuid + QStringLiteral(".ass"), ".ass"},
        {QString(100, QChar(0x00e9)) + QString(51, QChar('v')) + QStringLiteral(".srt"), ".srt"},
        {QString(255, QChar('n')), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_LE(QFile::encodeName(c.name).size(), 255);
        QString temporary;
        const auto written = writeFileDurably(folder.filePath(c.name), [&temporary](int fd) {
            // The fill step learns the temporary's name by reading the /proc/self/fd link of its
            // descriptor.
            temporary = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd))).fileName();
            return writeAllDurably(fd, "long", 4);
        });
        ASSERT_TRUE(written);
        EXPECT_EQ(readAll(folder.filePath(c.name)), "long");
        EXPECT_LE(QFile::encodeName(temporary).size(), 255);
        // The temporary must be the kept extension followed by "." and six letters or digits,
        // within 255 bytes, so only the part before the extension may be shortened; with no
        // extension, any stem passes.
        EXPECT_TRUE(QRegularExpression("^.+" + QRegularExpression::escape(c.extension) + "\\.[A-Za-z0-9]{6}$")
                        .match(temporary).hasMatch())
            << temporary.toStdString();
    }
}

// A leftover temporary counts as abandoned only while no descriptor marked by markAsBeingWritten
// holds it. A link and a missing path never count.
TEST(DurableFile, OnlyWritesNobodyHoldsCountAsAbandoned) {
    QTemporaryDir folder;
    const QString abandoned = folder.filePath("a.json.Ab12Cd");
    ASSERT_TRUE(writeFile(abandoned, "orphan"));
    EXPECT_TRUE(isAbandonedWrite(abandoned));
    const QString held = folder.filePath("b.json.Xy34Zw");
    ASSERT_TRUE(writeFile(held, "in progress"));
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    markAsBeingWritten(fd);
    EXPECT_FALSE(isAbandonedWrite(held));
    ::close(fd);
    // Closing the descriptor ends the hold, so the same file is expected to count as abandoned
    // again.
    EXPECT_TRUE(isAbandonedWrite(held));
    const QString link = folder.filePath("c.json.Qw56Er");
    ASSERT_TRUE(QFile::link(abandoned, link));
    EXPECT_FALSE(isAbandonedWrite(link));
    EXPECT_FALSE(isAbandonedWrite(folder.filePath("missing")));
}
