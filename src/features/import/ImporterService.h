#pragma once
#include "features/import/ImportRun.h"
#include "features/import/ImporterState.h"
#include "model/VideoMetadata.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace norvelin {

class GlobalAppState;
class ToastManager;

// The end of one import: the complete video (or the working video that stays open when only the
// background job failed), nothing when it was cancelled or superseded, or the pipeline's error.
struct ImportError {
    QString description;
};
using ImportOutcome = std::expected<std::optional<VideoMetadata>, ImportError>;

// Runs the import of one video file at a time: turns the pipeline's events into changes of the
// import state and of the session store. Starting an import cancels the running one first.
// GUI thread only.
class ImporterService : public QObject {
    Q_OBJECT
public:
    ImporterService(ImporterState& state, GlobalAppState& appState, ToastManager& toasts,
                    ImportPipeline pipeline = mediaImportPipeline(), QObject* parent = nullptr);
    ~ImporterService() override;

    // A working video that is a preview clip: the full playback copy is made then.
    static ImportBackgroundJob backgroundJobFor(const VideoMetadata& workingVideo);

    // done runs once, when both stages have ended (or the import was cancelled or superseded).
    // `sessionKey`: the provisional key of an interrupted import resumed (else the file's own).
    // `knownName`: the name the user knows the file by, when not its own (a bundle's video).
    void startImport(const QString& path, bool accessAlreadyHeld, std::function<void(ImportOutcome)> done,
                     const std::optional<QString>& sessionKey = std::nullopt, const QString& knownName = {});
    // Stops the running import without waiting for it; the caller resets the state and the store.
    void cancelActiveImport();

    bool hasActiveImport() const { return m_active != nullptr; }
    std::optional<QString> activeImportSourcePath() const { return m_activeSource; }

signals:
    // The files a cancelled or superseded import made have been removed.
    void importFilesRemoved(const QString& source);

private:
    struct Task;
    void connectRun(const std::shared_ptr<Task>& task);
    // False when the task has ended; ends it as cancelled when it was cancelled or is stale.
    bool isLive(const std::shared_ptr<Task>& task);
    void handleWorkingVideo(Task& task, const VideoMetadata& video);
    void handleFinished(const std::shared_ptr<Task>& task, const VideoMetadata& copied);
    void handleFailure(const std::shared_ptr<Task>& task, const QString& description);
    void handleCancellation(const std::shared_ptr<Task>& task);
    void endTask(const std::shared_ptr<Task>& task, ImportOutcome outcome);
    void endStaleTask();
    void removeImportFiles(const Task& task);
    // Videos the saved sessions and recent entries still use, apart from the given import's own.
    QSet<QString> pathsInUse(const QString& provisionalKey) const;

    ImporterState& m_state;
    GlobalAppState& m_appState;
    ToastManager& m_toasts;
    ImportPipeline m_pipeline;
    std::shared_ptr<Task> m_active;
    std::optional<QString> m_activeSource;
};

} // namespace norvelin
