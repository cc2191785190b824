#include "features/import/ImportRun.h"

#include "media/VideoProcessService.h"

#include <vector>

namespace norvelin {

namespace {

// A queued event of a job holds a handle on it. When such an event is discarded at quit while it
// holds the last handle, the job's deleter posts an event under the lock of the event queue and
// the process hangs. So a finished or cancelled job is kept until no one else holds it.
void retire(std::shared_ptr<ImportJob> job) {
    static auto* retired = new std::vector<std::shared_ptr<ImportJob>>; // never destroyed: see above
    std::erase_if(*retired, [](const std::shared_ptr<ImportJob>& j) { return j.use_count() == 1; });
    retired->push_back(std::move(job));
}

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
        m_job->disconnect(this);
        m_job->cancel();
        retire(std::move(m_job));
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
