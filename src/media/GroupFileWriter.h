#pragma once
#include "foundation/BackgroundJob.h"
#include "model/SubtitleGroup.h"
#include "model/VideoMetadata.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace norvelin {

class ToastManager;


// Keeps the ASS mirror file of each group in step with the store, off the GUI thread. Writes and
// removals of one file run one at a time in the order they were asked for; while one runs, only the
// latest request for that file waits (a newer group makes the older write pointless). A failed
// write shows "Erro ao salvar"; a failed removal is ignored. A group handed over shares the store's list
// of events, which the store changes in place: the writer copies it off the GUI thread as soon as it is
// handed over, also while it waits behind a running write. GUI thread only.
class GroupFileWriter : public QObject {
    Q_OBJECT
public:
    explicit GroupFileWriter(ToastManager& toasts, QObject* parent = nullptr);
    // Whatever is still waiting is written before the writer goes, so quitting loses no edit.
    ~GroupFileWriter() override;

    void save(const SubtitleGroup& group, const VideoMetadata& video);
    void remove(const QUuid& groupId, const VideoMetadata& video);

    // No file operation runs or waits.
    bool isIdle() const { return m_running.isEmpty() && m_waiting.isEmpty(); }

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
    void start(const QString& key);
    void finish(const QString& key, const std::optional<QString>& saveError);

    ToastManager& m_toasts;
    QHash<QString, Request> m_waiting;
    QHash<QString, BackgroundJob> m_running;
    quint64 m_requests = 0;
};

} // namespace norvelin
