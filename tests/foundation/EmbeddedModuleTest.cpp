/*
 * Tests loadEmbeddedModule, which takes a shared-library image linked into the test binary and
 * returns a named entry's address or an error text. The cases check that one load is shared across
 * threads and that errors name the image or entry. They also check that the module is loaded from
 * a whole file in an owner-only cache folder, that a spoiled file there is replaced, and that an
 * open folder is passed over for loading from memory. A failed load is tried again on the next
 * call. loadedFrom asks the dynamic loader which file a function was mapped from.
 */
#include "foundation/EmbeddedModule.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <dlfcn.h>

using namespace norvelin;

// The carried image's bytes lie between these two symbols; kAnswer wraps them for the loader.
extern "C" const unsigned char norvelin_test_answer_module_begin[];
extern "C" const unsigned char norvelin_test_answer_module_end[];

namespace {

const EmbeddedModuleImage kAnswer{"norvelin-test-answer", norvelin_test_answer_module_begin, norvelin_test_answer_module_end};

QByteArray answerBytes() {
    return QByteArray(reinterpret_cast<const char*>(kAnswer.begin), kAnswer.end - kAnswer.begin);
}

// The file the loader mapped the function from.
QString loadedFrom(void* function) {
    Dl_info info{};
    // dladdr returns nonzero on success; an empty string stands for failure or a missing file
    // name.
    return dladdr(function, &info) && info.dli_fname ? QFile::decodeName(info.dli_fname) : QString();
}

// The folder the loader is expected to write modules to, under the generic cache location.
QString modulesFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath(QStringLiteral("Norvelin/modules"));
}

} // namespace

// Four threads load at once; every one must get the same address, and calling it returns 42.
TEST(EmbeddedModule, TheCarriedModuleLoadsOnceFromAnyThread) {
    std::vector<void*> found(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < found.size(); ++i)
        threads.emplace_back([&found, i] {
            auto entry = loadEmbeddedModule(kAnswer, "norvelin_test_answer");
            found[i] = entry ? *entry : nullptr;
        });
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(found[0]);
    for (void* entry : found) EXPECT_EQ(entry, found[0]);
    EXPECT_EQ(reinterpret_cast<int (*)()>(found[0])(), 42);
}

TEST(EmbeddedModule, SaysWhyAModuleCannotBeUsed) {
    const auto missing = loadEmbeddedModule(kAnswer, "norvelin_no_such_entry");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains(QStringLiteral("norvelin_no_such_entry"))) << missing.error().toStdString();

    // 4096 'x' bytes are no loadable library, so the error must begin with the image's name and
    // "cannot be loaded".
    static const QByteArray garbage(4096, 'x');
    const auto* bytes = reinterpret_cast<const unsigned char*>(garbage.constData());
    const auto broken = loadEmbeddedModule({"norvelin-broken", bytes, bytes + garbage.size()}, "norvelin_test_answer");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().startsWith(QStringLiteral("norvelin-broken cannot be loaded"))) << broken.error().toStdString();

    // Null bounds give no image at all; the error must still name it.
    const auto absent = loadEmbeddedModule({"norvelin-absent", nullptr, nullptr}, "norvelin_test_answer");
    ASSERT_FALSE(absent);
    EXPECT_TRUE(absent.error().contains(QStringLiteral("norvelin-absent"))) << absent.error().toStdString();
}

// Loaded from a real file in a private folder, whole: a debugger or profiler names its functions.
TEST(EmbeddedModule, IsLoadedFromAPrivateFileThatKeepsItsSymbols) {
    const auto entry = loadEmbeddedModule(kAnswer, "norvelin_test_answer");
    ASSERT_TRUE(entry) << entry.error().toStdString();
    const QString path = loadedFrom(*entry);
    const QFileInfo file(path);
    EXPECT_EQ(file.absolutePath().toStdString(), modulesFolder().toStdString());
    EXPECT_TRUE(file.isFile() && !file.isSymLink()) << path.toStdString();
    // 0x0077 masks Qt's group and other permission bits, so none may be set on the folder.
    EXPECT_EQ(QFileInfo(modulesFolder()).permissions() & 0x0077, QFileDevice::Permissions());
    QFile read(path);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = read.readAll();
    EXPECT_EQ(bytes, answerBytes());
    // Section names found in the file show that the whole image was written, symbols and debug
    // data included.
    EXPECT_TRUE(bytes.contains(".symtab"));
    EXPECT_TRUE(bytes.contains(".debug_info"));
}

// Nothing found in the folder is used unless it is the carried image, a file of ours alone; a folder
// others may enter is not used at all, and the module is loaded from memory instead.
TEST(EmbeddedModule, UsesOnlyWhatItWroteItself) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> spoil;
        bool fromFolder;
    };
    // A file beside the modules folder that one case links to; it must still hold "not ours"
    // afterwards, so the loader neither wrote through the link nor loaded from it.
    const QString elsewhere = QDir(modulesFolder() + "/..").filePath(QStringLiteral("elsewhere.so"));
    const Case cases[] = {
        {"another build's bytes", [](const QString& path) { QFile f(path); f.open(QIODevice::WriteOnly); f.write("old"); }, true},
        {"a link to a file elsewhere", [&](const QString& path) { QFile::link(elsewhere, path); }, true},
        {"a file others may write",
         [](const QString& path) {
             QFile f(path);
             f.open(QIODevice::WriteOnly);
             f.write(answerBytes());
             f.close();
             // 0x7777 sets every permission bit, write for group and others among them.
             QFile::setPermissions(path, QFileDevice::Permissions(0x7777));
         },
         true},
        {"a folder others may enter", [](const QString&) { QFile::setPermissions(modulesFolder(), QFileDevice::Permissions(0x7777)); }, false},
    };
    ASSERT_TRUE(QDir().mkpath(modulesFolder()));
    // The folder is set back to owner-only before the loop, and again after each load, because the
    // last case opens it up.
    QFile::setPermissions(modulesFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of its own for each case: a module is loaded once per image.
        static std::vector<QByteArray> copies;
        copies.push_back(answerBytes());
        const QByteArray& copy = copies.back();
        const QByteArray name = "norvelin-test-copy" + QByteArray::number(round++);
        const auto* begin = reinterpret_cast<const unsigned char*>(copy.constData());
        // Held by no loaded program: named by what it holds.
        const QString path = QDir(modulesFolder()).filePath(
            QString::fromLatin1(name + '-' + QCryptographicHash::hash(copy, QCryptographicHash::Sha1).toHex() + ".so"));
        QFile::remove(elsewhere);
        QFile other(elsewhere);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("not ours");
        other.close();
        c.spoil(path);

        const auto entry = loadEmbeddedModule({name.constData(), begin, begin + copy.size()}, "norvelin_test_answer");
        QFile::setPermissions(modulesFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(entry) << entry.error().toStdString();
        EXPECT_EQ(reinterpret_cast<int (*)()>(*entry)(), 42);
        const QString from = loadedFrom(*entry);
        // A spoiled file must be replaced by an owner-only regular file at the same path; with an
        // open folder, the module comes from memory, seen through a /proc/self/fd path.
        if (c.fromFolder) {
            EXPECT_EQ(from.toStdString(), path.toStdString());
            EXPECT_FALSE(QFileInfo(path).isSymLink());
            EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
        } else {
            EXPECT_TRUE(from.startsWith("/proc/self/fd/")) << from.toStdString();
        }
        EXPECT_EQ(test::readAll(elsewhere), QByteArray("not ours"));
    }
}

// A load that failed is tried again by the next call, which succeeds once the cause is gone.
TEST(EmbeddedModule, ALoadThatFailedIsTriedAgain) {
    // The same size as the real image but filled with 'x', so the first load fails. The real bytes
    // are then copied in place and the same image is loaded again; the earlier failure must not be
    // kept.
    static QByteArray late(kAnswer.end - kAnswer.begin, 'x');
    const auto* begin = reinterpret_cast<const unsigned char*>(late.constData());
    const EmbeddedModuleImage image{"norvelin-test-late", begin, begin + late.size()};
    const auto failed = loadEmbeddedModule(image, "norvelin_test_answer");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().startsWith("norvelin-test-late cannot be loaded")) << failed.error().toStdString();
    std::memcpy(late.data(), kAnswer.begin, size_t(late.size()));
    const auto loaded = loadEmbeddedModule(image, "norvelin_test_answer");
    ASSERT_TRUE(loaded) << loaded.error().toStdString();
    EXPECT_EQ(reinterpret_cast<int (*)()>(*loaded)(), 42);
}
