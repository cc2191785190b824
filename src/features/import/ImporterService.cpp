#include "features/import/ImporterService.h"

#include "app/ClipGroupFiles.h"

#include "foundation/BackgroundJob.h"
#include "foundation/Localization.h"
#include "foundation/ToastManager.h"
#include "features/import/ImportFiles.h"
#include "state/GlobalAppState.h"
#include "state/SessionKey.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <QPointer>

namespace norvelin {

namespace {

// The record under the name the user knows its file by, when the import was given one.
VideoMetadata knownAs(VideoMetadata video, const QString& name) {
    if (!name.isEmpty()) video.sourceFileName = name;
    return video;
}

} // namespace

struct ImporterService::Task {
    QString path;
    QString knownName;
    bool accessAlreadyHeld = false;
    std::uint64_t generation = 0;
    QString key;
    bool workingVideoDelivered = false;
    bool cancelled = false;
    bool ended = false;
    // Where this import cuts its preview clip (empty when unknown), and whether a clip was there before
    // it: another import made it, and may still use it.
    QString previewPath;
    bool previewExisted = false;
    std::unique_ptr<ImportRun> run;
    std::function<void(ImportOutcome)> done;
};

ImporterService::ImporterService(ImporterState& state, GlobalAppState& appState, ToastManager& toasts,
                                 ImportPipeline pipeline, QObject* parent)
    : QObject(parent), m_state(state), m_appState(appState), m_toasts(toasts), m_pipeline(std::move(pipeline)) {
    // The session store's resets and resumes reach the import state in order.
    connect(&appState, &GlobalAppState::importResetRequested, &state, &ImporterState::resetImport, Qt::DirectConnection);
    connect(&appState, &GlobalAppState::backgroundJobFinishRequested, &state,
            [&state] { state.finishBackgroundJob(0, true); }, Qt::DirectConnection);
    // A reset of the import state (closing the video, clearing the storage) makes the running import
    // stale: its pipeline stops instead of working on for nothing.
    connect(&state, &ImporterState::importPhaseChanged, this, [this] {
        if (m_active && m_active->generation != m_state.importGeneration())
            QMetaObject::invokeMethod(this, &ImporterService::endStaleTask, Qt::QueuedConnection);
    });
}

ImporterService::~ImporterService() {
    if (m_active && m_active->run) m_active->run->cancel();
}

ImportBackgroundJob ImporterService::backgroundJobFor(const VideoMetadata& workingVideo) {
    return isImportPreviewClip(videoFilePath(workingVideo)) ? ImportBackgroundJob::preparingProxy
                                                           : ImportBackgroundJob::copying;
}

void ImporterService::startImport(const QString& path, bool accessAlreadyHeld, std::function<void(ImportOutcome)> done,
                                  const std::optional<QString>& sessionKey, const QString& knownName) {
    const std::shared_ptr<Task> previous = m_active;
    const std::optional<QString> previousSource = m_activeSource;
    if (previous) {
        previous->cancelled = true;
        if (previous->run) previous->run->cancel();
    }
    m_active.reset();
    m_activeSource.reset();
    // The superseded import runs its own cancellation handling while its generation is still current.
    if (previous) handleCancellation(previous);
    if (previous && previousSource) removeImportFiles(*previous);

    m_state.beginImport();
    auto task = std::make_shared<Task>();
    task->path = path;
    task->knownName = knownName;
    task->accessAlreadyHeld = accessAlreadyHeld;
    task->generation = m_state.importGeneration();
    task->key = sessionKey.value_or(provisionalSessionKey(path));
    task->done = std::move(done);
    if (const auto preview = importPreviewPath(path)) {
        task->previewPath = *preview;
        task->previewExisted = QFileInfo::exists(*preview);
    }
    m_activeSource = path;
    m_active = task;
    task->run = m_pipeline(path, accessAlreadyHeld);
    connectRun(task);
}

void ImporterService::connectRun(const std::shared_ptr<Task>& task) {
    ImportRun* run = task->run.get();
    const std::weak_ptr<Task> weak = task;
    auto live = [this, weak]() -> std::shared_ptr<Task> {
        std::shared_ptr<Task> t = weak.lock();
        return t && isLive(t) ? t : nullptr;
    };
    connect(run, &ImportRun::analyzing, this, [this, live] {
        if (live()) m_state.setImportPhase(ImportPhase::analyzing);
    });
    connect(run, &ImportRun::creatingPreview, this, [this, live] {
        if (live()) m_state.markCreatingPreview();
    });
    connect(run, &ImportRun::workingVideoReady, this, [this, weak](const VideoMetadata& video) {
        if (const auto t = weak.lock(); t && !t->ended) handleWorkingVideo(*t, video);
    });
    connect(run, &ImportRun::backgroundProgress, this, [this, weak](double fraction) {
        const auto t = weak.lock();
        if (t && !t->ended && t->generation == m_state.importGeneration())
            m_state.updateBackgroundProgress(t->generation, fraction);
    });
    connect(run, &ImportRun::finished, this, [this, live](const VideoMetadata& video) {
        if (const auto t = live()) handleFinished(t, video);
    });
    connect(run, &ImportRun::failed, this, [this, live](const QString& description) {
        if (const auto t = live()) handleFailure(t, description);
    });
}

bool ImporterService::isLive(const std::shared_ptr<Task>& task) {
    if (task->ended) return false;
    if (task->cancelled || task->generation != m_state.importGeneration()) {
        handleCancellation(task);
        return false;
    }
    return true;
}

void ImporterService::handleWorkingVideo(Task& task, const VideoMetadata& video) {
    if (task.generation != m_state.importGeneration()) return;
    // The entry of the working video names the picked file: an interrupted import is resumed from it.
    m_appState.setImportedVideo(knownAs(video, task.knownName), task.key, QFileInfo(task.path).absoluteFilePath());
    task.workingVideoDelivered = true;
    // The clip is where the pipeline cut it: a clip of another file of the same name may have been
    // removed meanwhile, freeing the name this import first saw taken.
    if (const QString working = videoFilePath(video);
        isImportPreviewClip(working) && canonicalOrAbsolute(working) != canonicalOrAbsolute(task.path))
        task.previewPath = working;
    m_state.beginBackgroundJob(backgroundJobFor(video), task.generation);
}

void ImporterService::handleFinished(const std::shared_ptr<Task>& task, const VideoMetadata& copied) {
    const VideoMetadata video = knownAs(copied, task->knownName);
    m_appState.rekeySessionForCopiedVideo(video, task->key);
    // The working video was listed under its provisional key; the complete one now stands for it.
    if (std::any_of(m_appState.recentProjects().cbegin(), m_appState.recentProjects().cend(),
                    [&](const ProjectRecentEntry& entry) { return entry.sessionKey == task->key; }))
        m_appState.removeRecentProject(task->key);
    m_state.setImporting(false);
    m_state.setImportPhase(ImportPhase::ready);
    m_state.setImportProgress(std::nullopt);
    m_state.setHasCompleteVideo(true);
    m_state.setBackgroundJob(ImportBackgroundJob::copying);
    // Nothing follows the finished event: the stream has ended.
    endTask(task, std::optional<VideoMetadata>(video));
}

void ImporterService::handleFailure(const std::shared_ptr<Task>& task, const QString& description) {
    if (task->workingVideoDelivered && m_state.importPhase() == ImportPhase::copyingBackground) {
        // Only the background job failed: the editor stays on the working video.
        m_state.endImport();
        m_toasts.show(localized(QStringLiteral("Falha ao copiar o vídeo")), description, ToastStyle::error);
        return endTask(task, m_appState.importedVideo());
    }
    if (task->workingVideoDelivered) m_appState.setImportedVideo(std::nullopt);
    m_state.resetImport();
    endTask(task, std::unexpected(ImportError{description}));
}

void ImporterService::handleCancellation(const std::shared_ptr<Task>& task) {
    if (task->ended) return;
    if (task->run) task->run->cancel();
    if (task->generation == m_state.importGeneration()) {
        // Only the session this import opened is dropped. A video that was open before it (the
        // user is replacing it) keeps its saved session and stays open.
        if (task->workingVideoDelivered) m_appState.resetAfterCancelledImport();
        else if (!m_appState.importedVideo()) m_appState.setImportedVideo(std::nullopt);
        m_state.resetImport();
    }
    endTask(task, std::optional<VideoMetadata>());
}

void ImporterService::endStaleTask() {
    // A copy: ending the task clears m_active.
    const std::shared_ptr<Task> task = m_active;
    if (task && task->generation != m_state.importGeneration()) handleCancellation(task);
}

void ImporterService::endTask(const std::shared_ptr<Task>& task, ImportOutcome outcome) {
    task->ended = true;
    if (m_active == task) m_active.reset();
    if (m_activeSource == task->path) m_activeSource.reset();
    if (task->run) {
        task->run->cancel();
        // The run may be emitting the signal that got us here.
        task->run.release()->deleteLater();
    }
    if (auto done = std::move(task->done)) done(std::move(outcome));
}

void ImporterService::cancelActiveImport() {
    const std::optional<QString> source = m_activeSource;
    const std::shared_ptr<Task> task = m_active;
    if (task) {
        task->cancelled = true;
        if (task->run) task->run->cancel();
        // The task ends on its next turn, after the caller's resets have made it stale.
        QPointer<ImporterService> self(this);
        QMetaObject::invokeMethod(
            this, [self, task] { if (self) self->handleCancellation(task); }, Qt::QueuedConnection);
    }
    m_active.reset();
    m_activeSource.reset();
    if (task && source) removeImportFiles(*task);
}

QSet<QString> ImporterService::pathsInUse(const QString& provisionalKey) const {
    QSet<QString> used;
    for (const ProjectRecentEntry& entry : m_appState.recentProjects())
        if (entry.sessionKey != provisionalKey) used.insert(canonicalOrAbsolute(entry.videoPath));
    // Keys only: decoding every stored session would take seconds with hundreds of projects.
    for (const QString& key : m_appState.storedSessionKeys())
        if (!isProvisionalSessionKey(key)) used.insert(canonicalOrAbsolute(sessionKeyFilePath(key)));
    if (const auto& open = m_appState.importedVideo(); open && m_appState.currentVideoKey() != provisionalKey)
        used.insert(canonicalOrAbsolute(videoFilePath(*open)));
    return used;
}

void ImporterService::removeImportFiles(const Task& task) {
    // Only what this import made: never the picked file, never a file another session still uses.
    QSet<QString> keep = pathsInUse(task.key);
    keep.insert(canonicalOrAbsolute(task.path));
    // The clip's group files are found by its name's stem, which another video's name may give too.
    if (!task.previewPath.isEmpty()) {
        const QDir folder = QFileInfo(task.previewPath).absoluteDir();
        const auto read = [this](const QString& key) { return m_appState.storedSession(key); };
        for (const QString& name :
             groupFileNamesOfOtherVideos(QFileInfo(task.previewPath).fileName(), m_appState.storedSessionKeys(), read))
            keep.insert(canonicalOrAbsolute(folder.filePath(name)));
    }
    BackgroundJob::run(
        this, QThreadPool::globalInstance(),
        [source = task.path, preview = task.previewPath, keep, keepPreview = task.previewExisted](std::stop_token) {
            norvelin::removeImportFiles(source, preview, keep, keepPreview);
            return source;
        },
        [](ImporterService& service, const QString& source) { emit service.importFilesRemoved(source); });
}

} // namespace norvelin
