#include "foundation/EmbeddedModule.h"

#include "foundation/AppFileSystem.h"
#include "foundation/DurableFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace norvelin {

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(strerror(error)); }

DurableWriteResult writeImage(int fd, const EmbeddedModuleImage& image) {
    return writeAllDurably(fd, reinterpret_cast<const char*>(image.begin), image.end - image.begin);
}

// The GNU build id of the loaded object holding `address` (the program carrying the image), in hex.
QByteArray buildIdHolding(const void* address) {
    struct Search {
        uintptr_t address;
        QByteArray id;
    } search{reinterpret_cast<uintptr_t>(address), {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto& s = *static_cast<Search*>(data);
            bool holds = false;
            for (int i = 0; i < info->dlpi_phnum && !holds; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                holds = segment.p_type == PT_LOAD && s.address >= start && s.address < start + segment.p_memsz;
            }
            if (!holds) return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_NOTE) continue;
                const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
                const unsigned char* end = at + segment.p_memsz;
                while (at + sizeof(ElfW(Nhdr)) <= end) {
                    const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
                    const unsigned char* name = at + sizeof(ElfW(Nhdr));
                    const unsigned char* desc = name + ((note->n_namesz + 3) & ~3u);
                    if (desc + note->n_descsz > end) break;
                    if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && memcmp(name, "GNU", 4) == 0) {
                        s.id = QByteArray(reinterpret_cast<const char*>(desc), int(note->n_descsz)).toHex();
                        return 1;
                    }
                    at = desc + ((note->n_descsz + 3) & ~3u);
                }
            }
            return 1;
        },
        &search);
    return search.id;
}

// The folder the images are written to: made private (0700) when missing, refused when it is a link,
// is not ours or others may enter it, since the loader runs whatever it finds there.
std::expected<QByteArray, QString> privateFolder() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) return std::unexpected(QStringLiteral("no cache folder"));
    const QString parent = QDir(cache).filePath(AppFileSystem::folderName());
    if (!QDir().mkpath(parent)) return std::unexpected(QStringLiteral("%1 cannot be made").arg(parent));
    const QByteArray folder = QFile::encodeName(QDir(parent).filePath(QStringLiteral("modules")));
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(QStringLiteral("%1: %2").arg(QFile::decodeName(folder), errnoText(errno)));
    struct stat info{};
    if (::lstat(folder.constData(), &info) != 0)
        return std::unexpected(QStringLiteral("%1: %2").arg(QFile::decodeName(folder), errnoText(errno)));
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
        return std::unexpected(QStringLiteral("%1 is not a private folder of this user").arg(QFile::decodeName(folder)));
    return folder;
}

// True when the open file is ours alone and holds exactly the carried bytes.
bool holdsImage(int fd, const EmbeddedModuleImage& image) {
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0
        || info.st_nlink != 1 || info.st_size != image.end - image.begin)
        return false;
    char buffer[1 << 16];
    for (const unsigned char* at = image.begin; at < image.end;) {
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, size_t(image.end - at)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || memcmp(buffer, at, size_t(got)) != 0) return false;
        at += got;
    }
    return true;
}

// Removes the images of other builds of this module from the folder (a loaded one stays mapped).
void removeOtherBuilds(const QByteArray& folder, const QByteArray& name, const QByteArray& keep) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    const QByteArray prefix = name + '-';
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray file(entry->d_name);
        if (file == keep || !file.startsWith(prefix) || !file.endsWith(".so")) continue;
        const QByteArray id = file.mid(prefix.size(), file.size() - prefix.size() - 3);
        if (id.isEmpty() || !std::all_of(id.begin(), id.end(), [](char c) { return isxdigit(uchar(c)); })) continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// The image as a real file in the private folder, written once per build and checked before each use:
// debuggers and profilers find the module's code and symbols by that path.
std::expected<void*, QString> openFromFolder(const EmbeddedModuleImage& image) {
    const auto folder = privateFolder();
    if (!folder) return std::unexpected(folder.error());
    struct statvfs fs{};
    if (::statvfs(folder->constData(), &fs) == 0 && (fs.f_flag & ST_NOEXEC))
        return std::unexpected(QStringLiteral("%1 cannot hold code (noexec)").arg(QFile::decodeName(*folder)));
    QByteArray id = buildIdHolding(image.begin);
    if (id.isEmpty())
        id = QCryptographicHash::hash(QByteArrayView(image.begin, image.end - image.begin), QCryptographicHash::Sha1).toHex();
    const QByteArray fileName = QByteArray(image.name) + '-' + id + ".so";
    const QByteArray path = *folder + '/' + fileName;

    const int existing = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool current = existing >= 0 && holdsImage(existing, image);
    if (existing >= 0) ::close(existing);
    if (!current) {
        QByteArray temporary = *folder + "/." + image.name + "-XXXXXX";
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) return std::unexpected(QStringLiteral("%1: %2").arg(QFile::decodeName(*folder), errnoText(errno)));
        DurableWriteResult written = writeImage(fd, image);
        if (written && ::fchmod(fd, 0500) != 0) written = std::unexpected(DurableWriteError::fromErrno(errno));
        ::close(fd);
        // Renamed into place whole, so a process starting meanwhile never loads half an image.
        if (written && ::rename(temporary.constData(), path.constData()) != 0)
            written = std::unexpected(DurableWriteError::fromErrno(errno));
        if (!written) {
            ::unlink(temporary.constData());
            return std::unexpected(QStringLiteral("%1: %2").arg(QFile::decodeName(path), written.error().reason));
        }
        removeOtherBuilds(*folder, image.name, fileName);
    }
    if (void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL)) return handle;
    return std::unexpected(QString::fromLocal8Bit(dlerror()));
}

// Where the folder cannot map code: an anonymous in-memory file, opened through /proc.
std::expected<void*, QString> openFromMemory(const EmbeddedModuleImage& image) {
    const int fd = memfd_create(image.name, MFD_CLOEXEC);
    if (fd < 0) return std::unexpected(QStringLiteral("in memory: %1").arg(errnoText(errno)));
    if (const auto written = writeImage(fd, image); !written) {
        ::close(fd);
        return std::unexpected(QStringLiteral("in memory: %1").arg(written.error().reason));
    }
    // "self" rather than the process's number: in a PID namespace sharing its parent's /proc the number
    // names another process.
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const QString reason = QString::fromLocal8Bit(dlerror());
        ::close(fd);
        return std::unexpected(QStringLiteral("in memory: %1").arg(reason));
    }
    // The file stays open: the loader knows a module by its path, and a closed descriptor's number,
    // reused for the next module, would hand that one back instead.
    return handle;
}

std::expected<void*, QString> openImage(const EmbeddedModuleImage& image) {
    const QString name = QString::fromLatin1(image.name);
    if (!image.begin || image.end <= image.begin) return std::unexpected(QStringLiteral("%1 is not in this build").arg(name));
    const auto fromFolder = openFromFolder(image);
    if (fromFolder) return fromFolder;
    const auto fromMemory = openFromMemory(image);
    if (fromMemory) return fromMemory;
    return std::unexpected(QStringLiteral("%1 cannot be loaded: %2; %3").arg(name, fromFolder.error(), fromMemory.error()));
}

} // namespace

std::expected<void*, QString> loadEmbeddedModule(const EmbeddedModuleImage& image, const char* entry) {
    static std::mutex mutex;
    static QHash<const unsigned char*, void*> opened;
    const std::lock_guard lock(mutex);
    void* handle = opened.value(image.begin);
    if (!handle) {
        // A failure is not kept: what stopped this load (a full disk, a folder not yet fixed) may be gone
        // by the next one.
        const auto loaded = openImage(image);
        if (!loaded) return std::unexpected(loaded.error());
        handle = *loaded;
        opened.insert(image.begin, handle);
    }
    if (void* function = dlsym(handle, entry)) return function;
    return std::unexpected(QStringLiteral("%1 has no %2").arg(QString::fromLatin1(image.name), QLatin1String(entry)));
}

} // namespace norvelin
