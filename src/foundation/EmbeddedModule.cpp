#include "foundation/EmbeddedModule.h"

#include <QHash>

#include <mutex>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

namespace norvelin {

namespace {

std::expected<void*, QString> openImage(const EmbeddedModuleImage& image) {
    const QString name = QString::fromLatin1(image.name);
    if (!image.begin || image.end <= image.begin) return std::unexpected(QStringLiteral("%1 is not in this build").arg(name));
    const int fd = memfd_create(image.name, MFD_CLOEXEC);
    if (fd < 0) return std::unexpected(QStringLiteral("%1 cannot be loaded: %2").arg(name, QString::fromLocal8Bit(strerror(errno))));
    for (const unsigned char* at = image.begin; at < image.end;) {
        const ssize_t written = ::write(fd, at, size_t(image.end - at));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const QString reason = QString::fromLocal8Bit(strerror(errno));
            ::close(fd);
            return std::unexpected(QStringLiteral("%1 cannot be loaded: %2").arg(name, reason));
        }
        at += written;
    }
    // Named by the process's number rather than "self": a debugger reads the module through this name
    // from its own process, where "self" is itself.
    const QByteArray path = "/proc/" + QByteArray::number(getpid()) + "/fd/" + QByteArray::number(fd);
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const QString reason = QString::fromLocal8Bit(dlerror());
        ::close(fd);
        return std::unexpected(QStringLiteral("%1 cannot be loaded: %2").arg(name, reason));
    }
    // The file stays open: the loader knows a module by its path, and a closed descriptor's number,
    // reused for the next module, would hand that one back instead.
    return handle;
}

} // namespace

std::expected<void*, QString> loadEmbeddedModule(const EmbeddedModuleImage& image, const char* entry) {
    static std::mutex mutex;
    static QHash<const unsigned char*, std::expected<void*, QString>> opened;
    const std::lock_guard lock(mutex);
    auto it = opened.find(image.begin);
    if (it == opened.end()) it = opened.insert(image.begin, openImage(image));
    if (!*it) return std::unexpected(it->error());
    if (void* function = dlsym(**it, entry)) return function;
    return std::unexpected(QStringLiteral("%1 has no %2").arg(QString::fromLatin1(image.name), QLatin1String(entry)));
}

} // namespace norvelin
