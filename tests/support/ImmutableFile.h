#pragma once
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace norvelin::test {

// Marks a file immutable (as `chattr +i` does: nobody may replace, rename or change it, root included)
// while the object lives. Needs the right to do so and a file system that keeps the mark: whyNot() says
// when either is missing.
class ImmutableFile {
public:
    explicit ImmutableFile(const QString& path) : m_path(path) { m_whyNot = setImmutable(true); }
    ~ImmutableFile() {
        if (m_whyNot.isEmpty()) setImmutable(false);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool isSet() const { return m_whyNot.isEmpty(); }
    QString whyNot() const { return m_whyNot; }

private:
    QString setImmutable(bool on) const {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return QStringLiteral("cannot open the file: ") + QString::fromLocal8Bit(std::strerror(errno));
        int flags = 0;
        int result = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
        if (result == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            result = ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        const int error = errno;
        ::close(fd);
        if (result == 0) return {};
        return QStringLiteral("marking a file immutable is refused here: ") + QString::fromLocal8Bit(std::strerror(error));
    }

    QString m_path;
    QString m_whyNot;
};

} // namespace norvelin::test
