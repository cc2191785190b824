#pragma once
#include "app/ShellWorkflows.h"
#include "features/import/OpenProjectSheet.h"
#include "features/import/OpenProjectSheetModel.h"
#include "model/VideoMetadata.h"
#include "features/import/VideoImportTrigger.h"
#include "storage/NorvelinProjectFile.h"
#include "storage/ProjectRecentEntry.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <optional>

class QWidget;

namespace norvelin {

class GlobalAppState;
class GlobalMenuState;
class ImporterService;
class ImporterState;
class ToastManager;

// The window's flows that start or end an import: picking a video (also to replace the open one),
// opening a project file or a bundle, resuming a recent project and cancelling. Each reports its
// outcome through a toast. It is the shell's import workflow.
class ImportFlows : public QObject, public ImportWorkflow {
    Q_OBJECT
public:
    ImportFlows(ImporterService& service, ImporterState& state, GlobalAppState& appState, Dialogs& dialogs,
                ToastManager& toasts, GlobalMenuState& menu, QObject* parent = nullptr);

    // The shell's import workflow.
    bool isImporting() const override;
    bool isBackgroundWorking() const override;
    bool hasCompleteVideo() const override;
    QString backgroundJobLabel() const override;
    std::optional<double> backgroundProgress() const override;
    void importVideo(QWidget* parent) override;
    void cancelImport() override;

    // The start screen's choices.
    void requestVideoImport(QWidget* parent) { importVideo(parent); }
    void requestOpenProject(QWidget* parent);
    void openRecentProject(const ProjectRecentEntry& entry);

    // A picked file and whether it can be read.
    void handleVideoImport(const QString& path, bool didAccess);
    void handleOpenProjectSelection(const OpenProjectSelection& selection);

    VideoImportTrigger& videoPicker() { return m_picker; }
    // The open-project sheet while it is up.
    OpenProjectSheet* openProjectSheet() const { return m_sheet; }

signals:
    // A flow started by one of the calls above has ended (for observers such as tests).
    void flowEnded();

private:
    // `sessionKey`: the provisional key to work under, when not the file's own (a resumed entry's).
    void importVideo(const QString& path, bool didAccess, const std::optional<VideoMetadata>& previousVideo,
                     const std::optional<QString>& sessionKey = std::nullopt);
    // `choice`: the store's choice of what to open that the flow belongs to; a later one drops it.
    void openConfigProject(const QString& projectPath, const QString& videoPath, std::uint64_t choice);
    void openBundleProject(const QString& bundlePath, std::uint64_t choice);
    void projectOpened(const NorvelinProjectFile& project, const VideoMetadata& video);
    // An interrupted import's entry whose source path holds a file of its size: imported again when
    // the file has the content the entry recorded, else resumed on the entry's preview clip.
    void resumeIfSameContent(const ProjectRecentEntry& entry);
    // Resumes the entry, on `previewClip` when given (an interrupted import whose source is not there).
    void resumeEntry(const ProjectRecentEntry& entry, const std::optional<QString>& previewClip);

    ImporterService& m_service;
    ImporterState& m_state;
    GlobalAppState& m_appState;
    Dialogs& m_dialogs;
    ToastManager& m_toasts;
    GlobalMenuState& m_menu;
    VideoImportTrigger m_picker;
    QPointer<OpenProjectSheet> m_sheet;
    // The last video whose complete copy was in place: a failed replace gives back only such a video.
    QUrl m_lastCompleteVideo;
};

} // namespace norvelin
