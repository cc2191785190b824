#include "media/GroupFileWriter.h"

#include "foundation/BackgroundJob.h"
#include "foundation/SchedulingPolicy.h"
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/ToastManager.h"
#include "media/SubtitlesService.h"


namespace norvelin {

namespace {

using Outcome = std::optional<QString>; // why a write failed, in the user's words

// The group gets a list of events of its own, copied on this thread, when the store's list is shared:
// the store then changes its list in place on its next edit instead of copying it on the GUI thread.
void unshareEvents(SubtitleGroup& group) {
    if (!group.document.events.isDetached()) group.document.events.detach();
}

Outcome run(const std::optional<SubtitleGroup>& group, const QUuid& groupId, const VideoMetadata& video, Logger* log) {
    if (group) {
        const auto written = SubtitlesService::saveGroupSubtitleFile(*group, video);
        if (written) return {};
        // Logged here, once per write, also for one that nobody waits for any more.
        (log ? *log : Logger::shared())
            .error(QStringLiteral("Failed to write a group's subtitle file"), written.error().logText());
        return written.error().description();
    }
    // A removal that fails leaves a stray mirror file and nothing else: not worth a notice.
    (void)SubtitlesService::removeGroupSubtitleFile(groupId, video);
    return {};
}

// The writer knows each file by its name.
QString failureKeyOf(const QString& fileName) { return QStringLiteral("group file ") + fileName; }

} // namespace

GroupFileWriter::GroupFileWriter(ToastManager& toasts, Probes probes, QObject* parent)
    : QObject(parent), m_toasts(toasts), m_probes(std::move(probes)) {}

GroupFileWriter::~GroupFileWriter() {
    // Operations already running finish on their own; what waits behind them is done here.
    for (const BackgroundJob& job : std::as_const(m_running)) job.waitForFinished();
    for (const Request& request : std::as_const(m_waiting))
        (void)run(request.group, request.groupId, request.video, m_probes.log);
}

void GroupFileWriter::save(const SubtitleGroup& group, const VideoMetadata& video) {
    enqueue(SubtitlesService::groupSubtitleFileName(group.id, video), Request{group, group.id, video});
}

void GroupFileWriter::remove(const QUuid& groupId, const VideoMetadata& video) {
    enqueue(SubtitlesService::groupSubtitleFileName(groupId, video), Request{std::nullopt, groupId, video});
}

void GroupFileWriter::enqueue(const QString& key, Request request) {
    if (!m_inFlight.isActive())
        m_inFlight = WritesInFlight::shared().begin(localized(QStringLiteral("Arquivos de legendas dos grupos")));
    request.number = ++m_requests;
    if (const auto replaced = m_waiting.find(key); replaced != m_waiting.end()) release(std::move(replaced->group));
    m_waiting.insert(key, std::move(request));
    if (m_running.contains(key))
        unshareWaiting(key);
    else
        start(key);
}

void GroupFileWriter::unshareWaiting(const QString& key) {
    const Request& waiting = m_waiting[key];
    if (!waiting.group) return;
    BackgroundJob::run(
        this, QThreadPool::globalInstance(),
        [group = waiting.group](std::stop_token) mutable {
            SubtitleGroup own = std::move(*group);
            group.reset();
            unshareEvents(own);
            return own;
        },
        [key, number = waiting.number](GroupFileWriter& writer, SubtitleGroup own) {
            const auto it = writer.m_waiting.find(key);
            if (it != writer.m_waiting.end() && it->number == number)
                it->group = std::move(own);
            else // started or replaced meanwhile
                writer.release(std::move(own));
        });
}

void GroupFileWriter::release(std::optional<SubtitleGroup> group) const {
    if (!group) return;
    if (!group->document.events.isDetached()) return;
    QThreadPool::globalInstance()->start([unwanted = std::move(group), freed = m_probes.copyFreed]() mutable {
        const SchedulingPolicyScope worker(BackgroundJob::kWorkerPolicy);
        unwanted.reset();
        if (freed) freed();
    });
}

QString GroupFileWriter::fileText(const QString& groupName) {
    return localizedFormat(QStringLiteral("Legendas do grupo “%@”"), {groupName});
}

QString GroupFileWriter::failureKey(const QUuid& groupId, const VideoMetadata& video) {
    return failureKeyOf(SubtitlesService::groupSubtitleFileName(groupId, video));
}

void GroupFileWriter::start(const QString& key) {
    Request request = m_waiting.take(key);
    const QString what = request.group ? fileText(request.group->name) : QString();
    m_running.insert(key, BackgroundJob::run(
                              this, QThreadPool::globalInstance(),
                              [request = std::move(request), writing = m_probes.writing,
                               log = m_probes.log](std::stop_token) mutable {
                                  // The store's list is let go of before the long write.
                                  Request taken = std::move(request);
                                  if (taken.group) unshareEvents(*taken.group);
                                  if (writing) writing();
                                  return run(taken.group, taken.groupId, taken.video, log);
                              },
                              [key, what](GroupFileWriter& writer, const Outcome& outcome) {
                                  writer.finish(key, what, outcome);
                              }));
}

void GroupFileWriter::finish(const QString& key, const QString& what, const std::optional<QString>& saveError) {
    m_running.remove(key);
    const QString standing = failureKeyOf(key);
    if (saveError) {
        const QString told = what + QStringLiteral(": ") + *saveError;
        m_toasts.show(localized(QStringLiteral("Erro ao salvar")), told, ToastStyle::error);
        // The toast may go with the window (a quit under way has none): the quit's notice tells it
        // until the file is written, unless a newer write of it is still to come.
        if (!m_waiting.contains(key)) m_inFlight.failPart(what, *saveError, standing);
        emit saveFailed(told);
    } else {
        // Written, or removed with its group: nothing of it stays to tell.
        m_inFlight.partWritten(standing);
    }
    if (m_waiting.contains(key)) {
        start(key);
    } else if (isIdle()) {
        m_inFlight.end();
        emit idle();
    }
}

} // namespace norvelin
