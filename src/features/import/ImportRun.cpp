/*
 * Adapts the media layer's import job to ImportRun by forwarding each job signal as the run's own.
 * Cancellation errors are dropped, so a cancelled import ends without a failed signal.
 * mediaImportPipeline hands out a factory that builds one such run per file.
 */
#include "features/import/ImportRun.h"

#include "media/VideoProcessService.h"

namespace norvelin {

namespace {

class MediaImportRun final : public ImportRun {
public:
    MediaImportRun(const QString& path, bool accessAlreadyHeld) : m_job(VideoProcessService::importVideo(path, accessAlreadyHeld)) {
        ImportJob* job = m_job.get();
        connect(job, &ImportJob::analyzing, this, &ImportRun::analyzing);
        connect(job, &ImportJob::creatingPreview, this, &ImportRun::creatingPreview);
        connect(job, &ImportJob::workingVideoReady, this, &ImportRun::workingVideoReady);
        connect(job, &ImportJob::backgroundProgress, this, &ImportRun::backgroundProgress);
        connect(job, &ImportJob::finished, this, &ImportRun::finished);
        connect(job, &ImportJob::failed, this, [this](const MediaError& error) {
            if (!error.isCancellation()) emit failed(error.description());
        });
    }
    ~MediaImportRun() override {
        // Disconnecting before cancelling stops any event the job emits while it winds down from
        // reaching this run, so no signal follows cancel().
        m_job->disconnect(this);
        m_job->cancel();
    }
    void cancel() override {
        m_job->disconnect(this);
        m_job->cancel();
    }

private:
    std::shared_ptr<ImportJob> m_job;
};

} // namespace

ImportPipeline mediaImportPipeline() {
    return [](const QString& path, bool accessAlreadyHeld) -> std::unique_ptr<ImportRun> {
        return std::make_unique<MediaImportRun>(path, accessAlreadyHeld);
    };
}

} // namespace norvelin
