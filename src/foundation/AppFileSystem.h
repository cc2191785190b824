#pragma once
#include <QString>

#include <expected>
#include <optional>

namespace norvelin {

// The one error of its own: the data folder could not be walked to measure it.
enum class FileSystemError { failedToGetFileSize };
QString description(FileSystemError error);

// A failing file-system operation: the file manager's message, or one of our own errors.
struct FileSystemFailure {
    QString description;
    std::optional<FileSystemError> error = std::nullopt;
};

// The application data folder (~/.local/share/<display name>), created on every call.
class AppFileSystem {
public:
    static std::expected<QString, FileSystemFailure> appDataDirectory();
    // Sum of the logical sizes of every regular file below the folder (hidden ones too).
    static std::expected<qint64, FileSystemFailure> totalSize();
    // Deletes everything in the folder but the running instance's lock, and the folder itself when
    // nothing is left; the next appDataDirectory() makes it again.
    static std::expected<void, FileSystemFailure> removeAll();
    // Free space a copy into the folder leaves on its disk.
    static constexpr qint64 freeSpaceReserve = qint64(16) << 20;
    // Bytes an unprivileged writer may still use on the file system of path; none when unknown.
    static std::optional<qint64> availableBytes(const QString& path);
    // True when both existing paths lie on one file system.
    static bool onSameFileSystem(const QString& a, const QString& b);
    // The longest file name the file systems we write to store, in bytes.
    static constexpr qsizetype maxFileNameBytes = 255;
    // The name cut to at most maxBytes bytes as the file system stores it, by whole characters.
    static QString shortenedName(QString name, qsizetype maxBytes);
    // The lock by which one running instance holds the folder.
    static QString instanceLockFileName() { return QStringLiteral(".norvelin-instance.lock"); }
    // The folder name below the data location; never empty, never "." or "..", never a path.
    static QString folderName();
    // Names the app keeps for its own files in the folder (the session archive and its companions):
    // nothing copied or written there on a video's behalf may take one of them.
    static bool isReservedFileName(const QString& fileName);
};

} // namespace norvelin
