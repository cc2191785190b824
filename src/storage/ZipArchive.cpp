/*
 * Writes and reads zip archives through libarchive, which LibArchive loads on first use; every
 * call here reaches it through instance() once shared() has reported success. Writing runs
 * zipFiles, then zipStep, then writeZip inside a durable write that supplies the descriptor.
 * writeZip records its own failure in an optional StorageError, which zipOutcome prefers over the
 * durable write's error. zipDirectory gathers a folder's regular files, sorts them and hands them
 * to zipFiles. unzipArchive streams entries into a folder, checking each path and counting
 * entries, bytes and free space against ZipExtractionLimits; declaredUnpackedSize only sums the
 * sizes the archive claims.
 */
#include "storage/ZipArchive.h"

#include "foundation/DurableFile.h"
#include "foundation/OnDemandLibrary.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUuid>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace norvelin {

namespace {

// libarchive is opened on the first zip or unzip rather than linked: linked, it and the libraries it
// brings would be loaded on every start, for bundles that most sessions never touch.
class LibArchive {
public:
// The single list of libarchive symbols used in this file. It is expanded twice, once to declare a
// pointer per name and once to resolve each name, so a new call needs only a new line here to get
// both.
#define NORVELIN_ARCHIVE_FUNCTIONS(X) \
    X(archive_entry_filetype) \
    X(archive_entry_free) \
    X(archive_entry_hardlink) \
    X(archive_entry_new) \
    X(archive_entry_pathname) \
    X(archive_entry_pathname_utf8) \
    X(archive_entry_set_filetype) \
    X(archive_entry_set_mtime) \
    X(archive_entry_set_pathname_utf8) \
    X(archive_entry_set_perm) \
    X(archive_entry_set_size) \
    X(archive_entry_size) \
    X(archive_entry_size_is_set) \
    X(archive_entry_symlink) \
    X(archive_errno) \
    X(archive_error_string) \
    X(archive_read_data) \
    X(archive_read_free) \
    X(archive_read_new) \
    X(archive_read_next_header) \
    X(archive_read_open_filename) \
    X(archive_read_support_format_zip) \
    X(archive_read_support_format_zip_seekable) \
    X(archive_write_close) \
    X(archive_write_data) \
    X(archive_write_finish_entry) \
    X(archive_write_free) \
    X(archive_write_header) \
    X(archive_write_new) \
    X(archive_write_open_fd) \
    X(archive_write_set_bytes_in_last_block) \
    X(archive_write_set_format_zip) \
    X(archive_write_zip_set_compression_deflate) \
    X(archive_write_zip_set_compression_store)

// Each member has the exact pointer type of the function declared in archive.h, so calls through
// it are type-checked; it stays null until resolved.
#define NORVELIN_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
    NORVELIN_ARCHIVE_FUNCTIONS(NORVELIN_ARCHIVE_MEMBER)
#undef NORVELIN_ARCHIVE_MEMBER

    // The library, or the reason it cannot be used.
    static std::expected<const LibArchive*, QString> shared() {
        const LibArchive& library = instance();
        // The static instance is built once, so a failed load is remembered in m_error and every
        // later call gets the same reason without a new attempt.
        if (!library.m_error.isEmpty()) return std::unexpected(library.m_error);
        return &library;
    }
    // The same, for code that only runs once shared() answered with the library.
    static const LibArchive& instance() {
        // A function-local static: the language makes its construction happen once, with
        // concurrent first callers waiting for it to finish.
        static const LibArchive library;
        return library;
    }

private:
    LibArchive() {
        OnDemandLibrary library(QStringLiteral("archive"), 13);
// Each name is passed to resolve in turn; whether any of them failed is read once, from error(),
// after the whole list.
#define NORVELIN_ARCHIVE_RESOLVE(fn) library.resolve(fn, #fn);
        NORVELIN_ARCHIVE_FUNCTIONS(NORVELIN_ARCHIVE_RESOLVE)
#undef NORVELIN_ARCHIVE_RESOLVE
        if (!library.error().isEmpty()) m_error = QStringLiteral("the zip library cannot be used: ") + library.error();
    }

    // Empty when loading and resolving reported no error; shared() tests exactly this.
    QString m_error;
};

// Buffer size of 1 MiB, used both for copying source files into an archive and for draining
// entries out of one.
constexpr qint64 kChunk = qint64(1) << 20;
// During unpacking the free-space query is repeated only after this many more unpacked bytes (256
// MiB), not on every chunk.
constexpr qint64 kFreeSpaceCheckInterval = qint64(256) << 20;

StorageError zipFailed(const QString& text) { return StorageError{NorvelinProjectBundleError::zipFailed(text)}; }

// Prefers libarchive's own message for the last error on a; when that is null or empty, the
// caller's fallback text is used.
QString archiveMessage(struct archive* a, const char* fallback) {
    const char* text = LibArchive::instance().archive_error_string(a);
    return text && *text ? QString::fromUtf8(text) : QString::fromLatin1(fallback);
}

// Deleters for unique_ptr, so every early return frees the archive or entry; they call through
// instance() and so may only run after shared() succeeded.
struct ArchiveWriteDeleter {
    void operator()(struct archive* a) const { LibArchive::instance().archive_write_free(a); }
};
struct ArchiveReadDeleter {
    void operator()(struct archive* a) const { LibArchive::instance().archive_read_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { LibArchive::instance().archive_entry_free(e); }
};

// Splits an archive path into plain components; fails on anything that could leave the folder.
std::expected<QStringList, QString> safeComponents(const QString& path, qint64 maxLength) {
    if (path.size() > maxLength) return std::unexpected(QStringLiteral("path too long"));
    if (path.startsWith(QLatin1Char('/'))) return std::unexpected(QStringLiteral("absolute path \"%1\"").arg(path));
    if (path.contains(QChar(0))) return std::unexpected(QStringLiteral("path with a NUL character"));
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) return std::unexpected(QStringLiteral("path with \"..\": \"%1\"").arg(path));
        parts.append(part);
    }
    return parts;
}

// Makes every folder of the chain below root, refusing anything in the way that is not a real folder.
std::expected<void, QString> makeFolders(const QString& root, const QStringList& parts) {
    QString current = root;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        struct stat info {};
        const QByteArray native = QFile::encodeName(current);
        // lstat, not stat: an existing symbolic link at any level is in the way rather than
        // followed out of root. An existing real folder is reused as it is.
        if (::lstat(native.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return std::unexpected(QStringLiteral("\"%1\" is in the way").arg(part));
            continue;
        }
        // A new folder is owner-only (0700). Any mkdir failure ends the chain; folders made before
        // it stay. root itself is not checked, only the components below it.
        if (::mkdir(native.constData(), 0700) != 0) return std::unexpected(QStringLiteral("cannot create \"%1\"").arg(part));
    }
    return {};
}

} // namespace

std::expected<QString, StorageError> makeTemporaryFolder(const QString& prefix) {
    const QString path = QDir(QDir::tempPath())
                             .filePath(prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // QDir::mkdir fails when the path already exists, so the returned folder is always newly made,
    // with owner read, write and search permissions only.
    if (!QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return std::unexpected(StorageError{FileError{path, QStringLiteral("could not create the folder")}});
    return path;
}

namespace {

// One entry whose bytes are in memory (a small record), deflated.
bool writeBytesEntry(const LibArchive& lib, struct archive* a, const ZipEntrySource& source) {
    // In-memory bytes have no file, so the entry gets mode 0644 and the current time as its
    // modification time. Deflate is chosen on the writer before the header so it applies to this
    // entry.
    std::unique_ptr<archive_entry, EntryDeleter> entry(lib.archive_entry_new());
    lib.archive_entry_set_pathname_utf8(entry.get(), source.archivePath.toUtf8().constData());
    lib.archive_entry_set_filetype(entry.get(), AE_IFREG);
    lib.archive_entry_set_perm(entry.get(), 0644);
    lib.archive_entry_set_size(entry.get(), source.contents.size());
    lib.archive_entry_set_mtime(entry.get(), QDateTime::currentSecsSinceEpoch(), 0);
    lib.archive_write_zip_set_compression_deflate(a);
    // All three steps must succeed and archive_write_data must report the full length; && stops at
    // the first failure, leaving the writer's errno and message for archiveWriteFailure.
    return lib.archive_write_header(a, entry.get()) == ARCHIVE_OK
           && lib.archive_write_data(a, source.contents.constData(), size_t(source.contents.size())) == source.contents.size()
           && lib.archive_write_finish_entry(a) == ARCHIVE_OK;
}

// The archive library's failure: one the system gave while writing (a full disk) keeps its reason, which
// the library tells only in its own words ("Write error").
StorageError archiveWriteFailure(struct archive* a) {
    // A positive errno other than EINVAL is treated as the system's failure and kept in a
    // DurableWriteError; zero, a negative value or EINVAL fall back to the library's message.
    const int error = LibArchive::instance().archive_errno(a);
    if (error > 0 && error != EINVAL) return StorageError{DurableWriteError::fromErrno(error)};
    return zipFailed(archiveMessage(a, "zip failed"));
}

// Writes the zip stream to an open descriptor; the first failure is kept in `error`.
bool writeZip(int fd, const QList<ZipEntrySource>& entries, std::optional<StorageError>& error) {
    // fail records a text for problems found here (library missing, unusable or unreadable
    // source); failWriting asks the archive for its errno and message, so it is used only right
    // after a libarchive call failed.
    auto fail = [&](const QString& text) {
        error = zipFailed(text);
        return false;
    };
    const auto loaded = LibArchive::shared();
    if (!loaded) return fail(loaded.error());
    const LibArchive& lib = **loaded;
    std::unique_ptr<struct archive, ArchiveWriteDeleter> a(lib.archive_write_new());
    const auto failWriting = [&] {
        error = archiveWriteFailure(a.get());
        return false;
    };
    // A last-block size of 1 stops libarchive from padding the final block, so the file ends where
    // the zip ends. The descriptor comes from the durable write that calls this step.
    if (lib.archive_write_set_format_zip(a.get()) != ARCHIVE_OK || lib.archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK
        || lib.archive_write_open_fd(a.get(), fd) != ARCHIVE_OK)
        return failWriting();

    // One buffer serves every file entry in turn.
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (const ZipEntrySource& source : entries) {
        // An empty filePath marks an entry whose bytes are taken from contents.
        if (source.filePath.isEmpty()) {
            if (!writeBytesEntry(lib, a.get(), source)) return failWriting();
            continue;
        }
        QFile in(source.filePath);
        const QFileInfo info(source.filePath);
        // isFile follows links, so isSymLink is tested too; a link, folder or special file as a
        // source fails the whole archive rather than being skipped.
        if (info.isSymLink() || !info.isFile())
            return fail(QStringLiteral("\"%1\" is not a regular file").arg(source.filePath));
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("%1: %2").arg(source.filePath, in.errorString()));
        // The size is read once and declared in the header before any data, and exactly that many
        // bytes are copied: a file that shrinks meanwhile fails on a short read, and bytes added
        // after this point are left out.
        const qint64 size = in.size();
        std::unique_ptr<archive_entry, EntryDeleter> entry(lib.archive_entry_new());
        lib.archive_entry_set_pathname_utf8(entry.get(), source.archivePath.toUtf8().constData());
        lib.archive_entry_set_filetype(entry.get(), AE_IFREG);
        lib.archive_entry_set_perm(entry.get(), 0644);
        lib.archive_entry_set_size(entry.get(), size);
        lib.archive_entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
        // Video is already compressed: store it; the small JSON record is deflated.
        if (source.archivePath.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
            lib.archive_write_zip_set_compression_deflate(a.get());
        else
            lib.archive_write_zip_set_compression_store(a.get());
        if (lib.archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) return failWriting();
        qint64 written = 0;
        while (written < size) {
            // Example: a 2.5 MiB file is read as 1 MiB, 1 MiB and 0.5 MiB, the last request capped
            // by size - written.
            const qint64 n = in.read(buffer.data(), std::min(kChunk, size - written));
            if (n <= 0) return fail(QStringLiteral("%1: %2").arg(source.filePath, in.errorString()));
            if (lib.archive_write_data(a.get(), buffer.constData(), size_t(n)) != n) return failWriting();
            written += n;
        }
        if (lib.archive_write_finish_entry(a.get()) != ARCHIVE_OK) return failWriting();
    }
    // close writes the archive's closing records; until it succeeds the stream is not a complete
    // zip, so its failure fails the write.
    if (lib.archive_write_close(a.get()) != ARCHIVE_OK) return failWriting();
    return true;
}

} // namespace

namespace {

// The durable write's outcome as the zip's: the zip stream's own failure when it failed, the write's
// otherwise; a write the system refused names the archive.
std::expected<void, StorageError> zipOutcome(const DurableWriteResult& written, std::optional<StorageError> zipError,
                                             const QString& archivePath) {
    // When writeZip failed, the step refused with only a text, so the StorageError kept in
    // zipError is returned instead, keeping its own kind; otherwise the durable write's error is
    // used. Either way a DurableWriteError is given archivePath as its path.
    if (written) return {};
    StorageError error = zipError ? *zipError : StorageError{written.error()};
    if (auto* write = std::get_if<DurableWriteError>(&error.value)) write->path = archivePath;
    return std::unexpected(error);
}

DurableFileStep zipStep(const QList<ZipEntrySource>& entries, std::optional<StorageError>& zipError) {
    // The step holds references to entries and zipError, so it stays valid only while the caller's
    // frame lives; both zipFiles overloads use it within the same call.
    return [&entries, &zipError](int fd) -> DurableWriteResult {
        if (writeZip(fd, entries, zipError)) return {};
        // zipError is read without a check because writeZip sets it on every path that returns
        // false.
        return std::unexpected(DurableWriteError::refused(zipError->logText()));
    };
}

} // namespace

std::expected<void, StorageError> zipFiles(const QList<ZipEntrySource>& entries, const QString& archivePath) {
    std::optional<StorageError> zipError;
    const auto written = writeFileDurably(archivePath, zipStep(entries, zipError));
    return zipOutcome(written, zipError, archivePath);
}

std::expected<void, StorageError> zipFiles(const QList<ZipEntrySource>& entries, const QString& archivePath, int fd,
                                           const QString& temporary) {
    std::optional<StorageError> zipError;
    const auto written = replaceDurably(fd, temporary, archivePath, zipStep(entries, zipError));
    return zipOutcome(written, zipError, archivePath);
}

std::expected<void, StorageError> zipDirectory(const QString& folderPath, const QString& archivePath) {
    const QDir root(folderPath);
    // Tested first, so a missing or non-folder path fails instead of giving an archive with no
    // entries.
    if (!QFileInfo(folderPath).isDir())
        return std::unexpected(StorageError{FileError{folderPath, QStringLiteral("not a folder")}});
    QList<ZipEntrySource> entries;
    // Hidden and system entries are included so nothing in the folder is left out; folders
    // themselves get no entry, since each file's archive path carries its parents.
    QDirIterator it(folderPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The link test comes before isDir, which would follow the link; a link to a folder is
        // refused, not walked.
        if (info.isSymLink()) return std::unexpected(zipFailed(QStringLiteral("\"%1\" is a link").arg(info.filePath())));
        if (info.isDir()) continue;
        if (!info.isFile())
            return std::unexpected(zipFailed(QStringLiteral("\"%1\" is not a regular file").arg(info.filePath())));
        // Example: "<folder>/media/clip.mov" gets the archive path "media/clip.mov".
        entries.append({root.relativeFilePath(info.filePath()), info.filePath()});
    }
    // Sorting by archive path makes the entry order independent of the order the directory listing
    // returned.
    std::sort(entries.begin(), entries.end(),
              [](const ZipEntrySource& l, const ZipEntrySource& r) { return l.archivePath < r.archivePath; });
    return zipFiles(entries, archivePath);
}

std::expected<void, StorageError> unzipArchive(const QString& archivePath, const QString& folderPath,
                                               const ZipExtractionLimits& limits) {
    const QFileInfo archiveInfo(archivePath);
    if (!archiveInfo.isFile())
        return std::unexpected(zipFailed(QStringLiteral("\"%1\" is not a file").arg(archivePath)));
    const QString root = QFileInfo(folderPath).absoluteFilePath();
    const qint64 archiveSize = archiveInfo.size();
    qint64 byteLimit = limits.maxTotalBytes;
    // The ratio cap applies only where it cannot overflow: archiveSize * ratio + allowance <=
    // maxTotalBytes, rearranged as a division, and max(..., 1) avoids dividing by zero. Example
    // with the defaults: a 10 MiB archive gives min(1 TiB, 1000 MiB + 64 MiB) = 1064 MiB; an
    // archive larger than (1 TiB - 64 MiB) / 100 keeps the 1 TiB cap.
    if (archiveSize <= (byteLimit - limits.expansionAllowance) / std::max<qint64>(limits.maxExpansionRatio, 1))
        byteLimit = std::min(byteLimit, archiveSize * limits.maxExpansionRatio + limits.expansionAllowance);

    const auto loaded = LibArchive::shared();
    if (!loaded) return std::unexpected(zipFailed(loaded.error()));
    const LibArchive& lib = **loaded;
    std::unique_ptr<struct archive, ArchiveReadDeleter> a(lib.archive_read_new());
    lib.archive_read_support_format_zip(a.get());
    // The last argument is the read block size, 64 KiB.
    if (lib.archive_read_open_filename(a.get(), QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        return std::unexpected(zipFailed(archiveMessage(a.get(), "unzip failed")));

    QByteArray buffer(kChunk, Qt::Uninitialized);
    // entries counts every header, folders and skipped names included; total is the unpacked bytes
    // over all files; nextSpaceCheck starts at 0 so the first chunk always triggers a free-space
    // query.
    qint64 entries = 0, total = 0, nextSpaceCheck = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = lib.archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        // ARCHIVE_WARN is accepted because the header was still read; the checks below decide
        // whether the entry is taken.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return std::unexpected(zipFailed(archiveMessage(a.get(), "unzip failed")));
        if (++entries > limits.maxEntries) return std::unexpected(zipFailed(QStringLiteral("too many entries")));

        const char* utf8 = lib.archive_entry_pathname_utf8(entry);
        const char* raw = lib.archive_entry_pathname(entry);
        // The UTF-8 name is preferred, else the raw name is decoded as UTF-8; a missing name
        // becomes empty, which safeComponents reduces to no parts, so the entry is skipped.
        const QString name = utf8 ? QString::fromUtf8(utf8) : QString::fromUtf8(raw ? raw : "");
        // Any link entry fails the whole unpacking, whatever file type it reports.
        if (lib.archive_entry_hardlink(entry) || lib.archive_entry_symlink(entry))
            return std::unexpected(zipFailed(QStringLiteral("link entry \"%1\"").arg(name)));
        const auto type = lib.archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR)
            return std::unexpected(zipFailed(QStringLiteral("special file entry \"%1\"").arg(name)));
        const auto parts = safeComponents(name, limits.maxPathLength);
        if (!parts) return std::unexpected(zipFailed(parts.error()));
        // A name such as "./" stands for root itself and is skipped; its data, if any, is passed
        // over by the next header read.
        if (parts->isEmpty()) continue;

        if (type == AE_IFDIR) {
            if (auto made = makeFolders(root, *parts); !made) return std::unexpected(zipFailed(made.error()));
            continue;
        }
        // Parents are made even when the archive lists no folder entries; mid(0, size - 1) is
        // every component but the last, so [a, b, c.txt] makes a and a/b.
        if (auto made = makeFolders(root, parts->mid(0, parts->size() - 1)); !made)
            return std::unexpected(zipFailed(made.error()));
        // Built only from checked components, joined under the absolute root.
        const QString target = root + QLatin1Char('/') + parts->join(QLatin1Char('/'));
        QFile out(target);
        // NewOnly is O_EXCL: an existing name, a second entry of the same name included, is never reused.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return std::unexpected(zipFailed(QStringLiteral("cannot write \"%1\": %2").arg(name, out.errorString())));
        for (;;) {
            const la_ssize_t n = lib.archive_read_data(a.get(), buffer.data(), size_t(buffer.size()));
            if (n == 0) break;
            if (n < 0) return std::unexpected(zipFailed(archiveMessage(a.get(), "unzip failed")));
            total += n;
            // The limit is on the sum over all entries, not per file, and is tested before the
            // chunk is written, so the chunk that crosses it is never written.
            if (total > byteLimit) return std::unexpected(zipFailed(QStringLiteral("the unpacked contents are too large")));
            // Queries happen at the first chunk and then each time total passes the last query by
            // 256 MiB; each requires room for minimumFreeBytes plus the current chunk. An invalid
            // storage or a negative count skips the test.
            if (total >= nextSpaceCheck) {
                const QStorageInfo storage(root);
                if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < limits.minimumFreeBytes + n)
                    return std::unexpected(zipFailed(QStringLiteral("not enough free space to unpack")));
                nextSpaceCheck = total + kFreeSpaceCheckInterval;
            }
            if (out.write(buffer.constData(), n) != n)
                return std::unexpected(zipFailed(QStringLiteral("cannot write \"%1\": %2").arg(name, out.errorString())));
        }
        // flush reports a failed write of buffered data; close returns nothing and could not.
        if (!out.flush()) return std::unexpected(zipFailed(QStringLiteral("cannot write \"%1\"").arg(name)));
        out.close();
    }
    // Reached only at ARCHIVE_EOF; any earlier failure returns at once and leaves what was already
    // unpacked in the folder.
    return {};
}

std::optional<qint64> declaredUnpackedSize(const QString& archivePath) {
    const auto loaded = LibArchive::shared();
    if (!loaded) return std::nullopt;
    const LibArchive& lib = **loaded;
    std::unique_ptr<struct archive, ArchiveReadDeleter> a(lib.archive_read_new());
    // The seekable reader takes the sizes from the central directory: a streamed entry's local
    // header may not hold them.
    lib.archive_read_support_format_zip_seekable(a.get());
    if (lib.archive_read_open_filename(a.get(), QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        return std::nullopt;
    qint64 total = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = lib.archive_read_next_header(a.get(), &entry);
        // Reaching the end is the only way to get a value; a read error at any entry makes the
        // whole answer nullopt.
        if (status == ARCHIVE_EOF) return total;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return std::nullopt;
        // Folders, links and entries with no size set add nothing, so the result counts only
        // declared sizes of regular files.
        if (lib.archive_entry_filetype(entry) != AE_IFREG || !lib.archive_entry_size_is_set(entry)) continue;
        const qint64 size = lib.archive_entry_size(entry);
        // A negative size, or a total that would pass 2^60 bytes, gives no answer; the test is
        // written as size > 2^60 - total so the addition cannot overflow.
        if (size < 0 || size > (qint64(1) << 60) - total) return std::nullopt;
        total += size;
    }
}

} // namespace norvelin
