#pragma once
#include "storage/ProjectSessionArchive.h"
#include "storage/ProjectSessionWriter.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace norvelin {

class WritesInFlight;

// The saving of the session archive, owned by the store: the saves asked for in one turn of the
// event loop are handed to the archive's writer thread once, at the end of that turn, and the
// outcome of each write comes back here on the GUI thread. GUI thread only.
class SessionSaving : public QObject {
    Q_OBJECT

public:
    // `snapshot` gives what to write, with the archive read in; it runs when a save is handed over. A
    // failed save is told to `writes` (where a quit finds it) until a save succeeds.
    SessionSaving(ProjectSessionStore store, std::function<StoredProjectSessionArchive()> snapshot,
                  WritesInFlight& writes, QObject* parent = nullptr);
    ~SessionSaving() override;

    // Asks for a save at the end of this turn of the event loop; asking again before then adds nothing.
    void requestSave();
    bool hasPendingSave() const { return m_savePending; }
    // Hands an asked-for save over now and waits until every save handed over is on disk.
    void flush();
    // Called before the store changes a list of events in place: a save handed over that still
    // shares the lists, waiting behind a write, is taken back and asked for again, so that the edit
    // copies no list.
    void takeBackWaitingSave();

    // Whether the file on disk may be replaced: not while an unreadable archive is kept in its place.
    bool isArchiveWritable() const { return m_archiveWritable; }
    void setArchiveWritable(bool writable) { m_archiveWritable = writable; }

signals:
    // The outcome of each write of the session archive, on the GUI thread.
    void sessionSaveFailed(const QString& description);
    void sessionSaved();

private:
    void handPendingSaveToWriter();

    std::function<StoredProjectSessionArchive()> m_snapshot;
    std::unique_ptr<ProjectSessionWriter> m_writer;
    bool m_savePending = false;
    bool m_archiveWritable = true;
};

} // namespace norvelin
