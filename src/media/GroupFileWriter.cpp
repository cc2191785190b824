#include "media/GroupFileWriter.h"

#include "foundation/BackgroundJob.h"
#include "foundation/Localization.h"
#include "foundation/ToastManager.h"
#include "media/SubtitlesService.h"


namespace norvelin {

namespace {

using Outcome = std::optional<QString>; // a failed write's description

Outcome run(const std::optional<SubtitleGroup>& group, const QUuid& groupId, const VideoMetadata& video) {
    if (group) {
        const auto written = SubtitlesService::saveGroupSubtitleFile(*group, video);
        return written ? Outcome{} : Outcome{written.error().description()};
    }
    // A removal that fails leaves a stray mirror file and nothing else: not worth a notice.
    (void)SubtitlesService::removeGroupSubtitleFile(groupId, video);
    return {};
}

} // namespace

GroupFileWriter::GroupFileWriter(ToastManager& toasts, QObject* parent) : QObject(parent), m_toasts(toasts) {}

GroupFileWriter::~GroupFileWriter() {
    // Operations already running finish on their own; what waits behind them is done here.
    for (const BackgroundJob& job : std::as_const(m_running)) job.waitForFinished();
    for (const Request& request : std::as_const(m_waiting)) (void)run(request.group, request.groupId, request.video);
}

void GroupFileWriter::save(const SubtitleGroup& group, const VideoMetadata& video) {
    enqueue(SubtitlesService::groupSubtitleFileName(group.id, video), Request{group, group.id, video});
}

void GroupFileWriter::remove(const QUuid& groupId, const VideoMetadata& video) {
    enqueue(SubtitlesService::groupSubtitleFileName(groupId, video), Request{std::nullopt, groupId, video});
}

void GroupFileWriter::enqueue(const QString& key, Request request) {
    m_waiting.insert(key, std::move(request));
    if (!m_running.contains(key)) start(key);
}

void GroupFileWriter::start(const QString& key) {
    const Request request = m_waiting.take(key);
    m_running.insert(key, BackgroundJob::run(
                              this, QThreadPool::globalInstance(),
                              [request](std::stop_token) { return run(request.group, request.groupId, request.video); },
                              [key](GroupFileWriter& writer, const Outcome& outcome) { writer.finish(key, outcome); }));
}

void GroupFileWriter::finish(const QString& key, const std::optional<QString>& saveError) {
    m_running.remove(key);
    if (saveError) {
        m_toasts.show(localized(QStringLiteral("Erro ao salvar")), *saveError, ToastStyle::error);
        emit saveFailed(*saveError);
    }
    if (m_waiting.contains(key))
        start(key);
    else if (isIdle())
        emit idle();
}

} // namespace norvelin
