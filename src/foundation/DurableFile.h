#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <expected>
#include <functional>

namespace norvelin {

// Why a durable write failed. The system's refusals the user can act on are told apart (a full disk, no
// permission, a folder gone), whatever language the system speaks.
struct DurableWriteError {
    enum class Kind { noSpace, noPermission, folderGone, system, refused };
    Kind kind = Kind::system;
    QString path;   // the file being replaced; empty from writeAllDurably
    QString reason; // the system's words, or those of the step that refused
    static DurableWriteError fromErrno(int error);
    static DurableWriteError refused(const QString& reason) { return {Kind::refused, {}, reason}; }
    // The file and the reason, as the log keeps them.
    QString description() const;
    // Why, in the user's words and without the path (the caller names what was not written).
    QString userText() const;
};
using DurableWriteResult = std::expected<void, DurableWriteError>;

// Replaces the file at `path` with `bytes`, or leaves it as it was. The bytes go to a temporary file
// beside the target ("<name>.XXXXXX", a long name shortened before its extension); every write, the fsync and the close are checked before the
// rename, so a full disk can never leave an empty or truncated file in place of the old one. A link
// at `path` is replaced itself, never the file it points to. The error is a sentence naming the file
// and the system's reason.
DurableWriteResult writeFileDurably(const QString& path, const QByteArray& bytes);
// The same, for a file made of pieces written one after the other: a large file need not be joined
// in memory first.
DurableWriteResult writeFileDurably(const QString& path, const QList<QByteArrayView>& pieces);

// The same for contents too large to hold in memory: `fill` writes them to the temporary file's
// descriptor (with writeAllDurably), then `check`, when given, may read the written file back
// through the descriptor before it takes the target's place. Either one failing keeps the old file.
using DurableFileStep = std::function<DurableWriteResult(int fd)>;
DurableWriteResult writeFileDurably(const QString& path, const DurableFileStep& fill,
                                    const DurableFileStep& check = {});

// The same into a temporary file the caller made beside the target and holds open at `fd` (one recorded
// as pending while it is written): on failure it is removed. The caller closes `fd` afterwards.
DurableWriteResult replaceDurably(int fd, const QString& temporary, const QString& path, const DurableFileStep& fill,
                                  const DurableFileStep& check = {});

// Writes every byte to the descriptor, or gives the system's reason.
DurableWriteResult writeAllDurably(int fd, const char* data, qint64 size);

// True when the file is a temporary file of a durable write that nobody is writing any more (its
// writer holds a lock on it until the rename). Used to clear what a killed run left behind.
bool isAbandonedWrite(const QString& path);
// A regular expression for the names of durable writes' temporary files ("<name>.XXXXXX"), whole, whose
// targets' names match `target` (a regular expression itself). A long target name is shortened before
// its extension, which stays.
QString durableWriteTemporaryPattern(const QString& target);
// Locks an open file the way durable writes do, so isAbandonedWrite() leaves it alone.
void markAsBeingWritten(int fd);

} // namespace norvelin
