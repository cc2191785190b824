#pragma once
#include "foundation/BackgroundJob.h"
#include "foundation/WritesInFlight.h"
#include "model/SubtitleGroup.h"
#include "model/VideoMetadata.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace norvelin {

class Logger;
class ToastManager;


// Keeps the ASS mirror file of each group in step with the store, off the GUI thread. Writes and
// removals of one file run one at a time in the order they were asked for; while one runs, only the
// latest request for that file waits (a newer group makes the older write pointless). A failed
// write is logged, shows "Erro ao salvar" naming the group, and is told to the write in flight, where it
// stands until the file is written; a failed removal is ignored. A group handed over shares the store's list
// of events, which the store changes in place: the writer copies it off the GUI thread as soon as it is
// handed over, also while it waits behind a running write. While any operation runs or waits it counts
// as a write in flight (WritesInFlight), so a quit waits for the last edit's file. GUI thread only.
class GroupFileWriter : public QObject {
    Q_OBJECT
public:
    // Run on the pool, for tests to follow or hold the writer back: `writing` as a write starts,
    // `copyFreed` as a copy of a group's events that is no longer wanted is freed.
    struct Probes {
        std::function<void()> writing;
        std::function<void()> copyFreed;
        Logger* log = nullptr; // where a failed write is logged; none: the shared logger
    };
    explicit GroupFileWriter(ToastManager& toasts, QObject* parent = nullptr) : GroupFileWriter(toasts, {}, parent) {}
    GroupFileWriter(ToastManager& toasts, Probes probes, QObject* parent = nullptr);
    // Whatever is still waiting is written before the writer goes, so quitting loses no edit.
    ~GroupFileWriter() override;

    void save(const SubtitleGroup& group, const VideoMetadata& video);
    void remove(const QUuid& groupId, const VideoMetadata& video);

    // No file operation runs or waits.
    bool isIdle() const { return m_running.isEmpty() && m_waiting.isEmpty(); }

    // A group's file as the user is told of it: being written, or not written.
    static QString fileText(const QString& groupName);
    // The key a failure of a group's file stands under (WritesInFlight) until the file is written.
    static QString failureKey(const QUuid& groupId, const VideoMetadata& video);

signals:
    void saveFailed(const QString& description);
    // The last running operation ended and nothing waits.
    void idle();

private:
    struct Request {
        std::optional<SubtitleGroup> group; // none: remove the file
        QUuid groupId;
        VideoMetadata video;
        quint64 number = 0; // tells a waiting request from the one that replaced it
    };
    void enqueue(const QString& key, Request request);
    // Replaces the waiting request's group with a copy made on the pool.
    void unshareWaiting(const QString& key);
    // A copy of the events made for a request no longer wanted is as long to free as it was to make:
    // that is done on the pool. A group still sharing the store's list only lets go of a reference.
    void release(std::optional<SubtitleGroup> group) const;
    void start(const QString& key);
    // `what`: the file as the user is told of it.
    void finish(const QString& key, const QString& what, const std::optional<QString>& saveError);

    ToastManager& m_toasts;
    Probes m_probes;
    QHash<QString, Request> m_waiting;
    QHash<QString, BackgroundJob> m_running;
    quint64 m_requests = 0;
    WritesInFlight::Write m_inFlight; // held while not idle
};

} // namespace norvelin
