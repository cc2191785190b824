#pragma once
#include "foundation/DurableFile.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace norvelin {

// A file written outside the data folder while an export or an update's install runs (the hidden file
// beside the chosen one, or beside the executable, that takes its name when complete). It is made new, never over an existing file or through a link,
// and recorded in the data folder's "pending-exports" (its path and its inode) for as long as it may
// exist, so the start after a kill removes it, and nothing else. The file is held under an advisory
// lock (flock) while this object lives: a clean-up never removes a file whose writer still runs.
class PendingOutputFile {
public:
    // ".<name>.<12 hex digits>.part[.<extension>]" beside the destination, shortened to fit a file name.
    static QString temporaryPathFor(const QString& destination);
    static bool isTemporaryName(const QString& fileName);

    // Makes the file at `temporary` (a temporaryPathFor name) and records it. A record that cannot be
    // written is logged: the export still runs.
    static std::expected<std::unique_ptr<PendingOutputFile>, DurableWriteError> create(const QString& temporary);
    // Removes the file when it is still at its temporary name (the run failed), closes it and removes
    // its record.
    ~PendingOutputFile();
    PendingOutputFile(const PendingOutputFile&) = delete;
    PendingOutputFile& operator=(const PendingOutputFile&) = delete;

    int fd() const { return m_fd; }
    const QString& path() const { return m_path; }

    // Removes the recorded files of runs that were killed, and the records. A record removes only the
    // file it names, in the folder it names, reached through no link, with a temporary file's name,
    // still the file that was made (same device and inode; an empty file when the run was killed
    // before the identity was recorded), and not a file saved work names
    // (`isInUse`), and not held locked by the process still writing it (whose record stays); then the
    // timed-text copies an export makes beside it ("<name>.<n>.srt"). Gives how many files went. Nothing
    // is read through a "pending-exports" that is a link.
    static int removeAbandoned(const QString& dataFolder, const std::function<bool(const QString&)>& isInUse);

private:
    PendingOutputFile(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}
    // Writes the record: the path, and once the file is made, its identity.
    void record(const std::optional<struct stat>& made);

    int m_fd = -1;
    QString m_path;
    QString m_record;
};

} // namespace norvelin
