#include "features/import/ImportFlows.h"

#include "app/GlobalMenuState.h"
#include "features/import/ImportFiles.h"
#include "features/import/ImporterService.h"
#include "features/import/ImporterState.h"
#include "features/import/OpenProjectSheet.h"
#include "features/import/ProjectFileReading.h"
#include "foundation/BackgroundJob.h"
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/ToastManager.h"
#include "state/GlobalAppState.h"
#include "state/SessionKey.h"
#include "storage/ProjectBundle.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

namespace norvelin {

namespace {

bool liesWithin(const QString& path, const QString& folder) {
    const QString root = QFileInfo(folder).absoluteFilePath() + QLatin1Char('/');
    return QFileInfo(path).absoluteFilePath().startsWith(root);
}

} // namespace

ImportFlows::ImportFlows(ImporterService& service, ImporterState& state, GlobalAppState& appState, Dialogs& dialogs,
                         ToastManager& toasts, GlobalMenuState& menu, QObject* parent)
    : QObject(parent), m_service(service), m_state(state), m_appState(appState), m_dialogs(dialogs), m_toasts(toasts),
      m_menu(menu), m_picker(dialogs, [this](const QString& path, bool didAccess) { handleVideoImport(path, didAccess); }) {
    connect(&state, &ImporterState::hasCompleteVideoChanged, this, [this] {
        if (m_state.hasCompleteVideo() && m_appState.importedVideo()) m_lastCompleteVideo = m_appState.importedVideo()->url;
    });
}

bool ImportFlows::isImporting() const { return m_state.isImporting(); }
bool ImportFlows::isBackgroundWorking() const { return m_state.isBackgroundWorking(); }
bool ImportFlows::hasCompleteVideo() const { return m_state.hasCompleteVideo(); }
QString ImportFlows::backgroundJobLabel() const { return m_state.backgroundJobLabel(); }
std::optional<double> ImportFlows::backgroundProgress() const { return m_state.importProgress(); }

void ImportFlows::importVideo(QWidget* parent) { m_picker.present(parent); }

void ImportFlows::handleVideoImport(const QString& path, bool didAccess) {
    importVideo(path, didAccess, m_appState.importedVideo());
}

void ImportFlows::importVideo(const QString& path, bool didAccess, const std::optional<VideoMetadata>& previousVideo,
                              const std::optional<QString>& sessionKey) {
    m_appState.beginOpenChoice();
    // Only a video whose complete copy was in place is given back after a failure: one still in its
    // background stage was cancelled by this import, and its working video may be gone.
    const bool previousWasComplete =
        previousVideo && previousVideo->url == m_lastCompleteVideo && QFileInfo::exists(videoFilePath(*previousVideo));
    QPointer<ImportFlows> self(this);
    auto done = [self, previousVideo, previousWasComplete](const ImportOutcome& outcome) {
        if (!self) return;
        if (!outcome) {
            if (previousVideo && previousWasComplete) {
                self->m_appState.setImportedVideo(previousVideo);
                self->m_state.finishBackgroundJob(0, true);
            }
            self->m_toasts.show(localized(QStringLiteral("Falha ao carregar o vídeo")), outcome.error().description,
                                ToastStyle::error);
            Logger::shared().error(QStringLiteral("Error on file import:"), outcome.error().description);
        }
        // Access on Linux is a readability check: nothing to stop.
        emit self->flowEnded();
    };
    m_service.startImport(path, didAccess, std::move(done), sessionKey);
}

void ImportFlows::cancelImport() {
    m_service.cancelActiveImport();
    if (!m_appState.importedVideo()) {
        m_appState.setImportedVideo(std::nullopt);
    } else if (isProvisionalSessionKey(m_appState.currentVideoKey().value_or(QString()))) {
        // The open video is the import's working video: its session goes with it.
        m_appState.resetAfterCancelledImport();
    } else {
        // The open video is the one the import was to replace: its saved work stays.
        m_appState.closeCurrentVideo();
    }
    m_state.resetImport();
}

void ImportFlows::requestOpenProject(QWidget* parent) {
    if (m_sheet) return;
    QPointer<ImportFlows> self(this);
    auto* sheet = new OpenProjectSheet(
        m_dialogs,
        [self] {
            if (self && self->m_sheet) self->m_sheet->close();
        },
        [self](const OpenProjectSelection& selection) {
            if (!self) return;
            // The sheet closes before the project opens.
            if (self->m_sheet) self->m_sheet->close();
            self->handleOpenProjectSelection(selection);
        },
        parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void ImportFlows::handleOpenProjectSelection(const OpenProjectSelection& selection) {
    const std::uint64_t choice = m_appState.beginOpenChoice();
    if (const auto* config = std::get_if<OpenProjectSelection::Config>(&selection.value))
        openConfigProject(config->projectPath, config->videoPath, choice);
    else if (const auto* bundle = std::get_if<OpenProjectSelection::Bundle>(&selection.value))
        openBundleProject(bundle->bundlePath, choice);
}

void ImportFlows::projectOpened(const NorvelinProjectFile& project, const VideoMetadata& video) {
    m_appState.openProjectFile(project, video);
    m_toasts.show(localized(QStringLiteral("Projeto aberto")), project.displayName, ToastStyle::success);
}

void ImportFlows::openConfigProject(const QString& projectPath, const QString& videoPath, std::uint64_t choice) {
    // The project file is read again: it may have changed since the sheet checked it.
    // The result is delivered only while this lives.
    BackgroundJob::run(
        this, QThreadPool::globalInstance(), [projectPath](std::stop_token) { return readProjectFile(projectPath); },
        [this, videoPath, choice](ImportFlows&, const std::expected<NorvelinProjectFile, StorageError>& project) {
            // Something else was chosen while the file was read: that choice stands.
            if (!m_appState.isLatestOpenChoice(choice)) {
                emit flowEnded();
                return;
            }
            if (!project) {
                m_toasts.show(localized(QStringLiteral("Falha ao abrir projeto")), project.error().description(), ToastStyle::error);
                emit flowEnded();
                return;
            }
            const QFileInfo video(videoPath);
            const bool didAccess = video.isFile() && video.isReadable();
            QPointer<ImportFlows> self(this);
            m_service.startImport(videoPath, didAccess, [self, record = *project](const ImportOutcome& outcome) {
                if (!self) return;
                if (!outcome) {
                    self->m_toasts.show(localized(QStringLiteral("Falha ao abrir projeto")), outcome.error().description,
                                        ToastStyle::error);
                    Logger::shared().error(QStringLiteral("Error opening project:"), outcome.error().description);
                } else if (*outcome) {
                    self->projectOpened(record, **outcome);
                }
                emit self->flowEnded();
            });
        });
}

void ImportFlows::openBundleProject(const QString& bundlePath, std::uint64_t choice) {
    // The bundle carries the whole video: it is unpacked off the GUI thread.
    BackgroundJob::run(
        this, QThreadPool::globalInstance(), [bundlePath](std::stop_token) { return openProjectBundle(bundlePath); },
        [this, choice](ImportFlows&, const std::expected<NorvelinProjectBundleContents, StorageError>& contents) {
            // Something else was chosen while it was unpacked: that choice stands, and the unpacked copy goes.
            if (!m_appState.isLatestOpenChoice(choice)) {
                if (contents) QDir(contents->extractDirectory).removeRecursively();
                emit flowEnded();
                return;
            }
            if (!contents) {
                m_toasts.show(localized(QStringLiteral("Falha ao abrir projeto")), contents.error().description(), ToastStyle::error);
                Logger::shared().error(QStringLiteral("Error opening project bundle:"), contents.error().description());
                emit flowEnded();
                return;
            }
            QPointer<ImportFlows> self(this);
            auto done = [self, opened = *contents](const ImportOutcome& outcome) {
                if (self) {
                    if (!outcome) {
                        self->m_toasts.show(localized(QStringLiteral("Falha ao abrir projeto")), outcome.error().description,
                                            ToastStyle::error);
                        Logger::shared().error(QStringLiteral("Error opening project bundle:"), outcome.error().description);
                    } else if (*outcome && liesWithin(videoFilePath(**outcome), opened.extractDirectory)) {
                        // Only the copy into the data folder failed: the video open is the unpacked one,
                        // which goes with its folder below. No work may be saved against it.
                        self->m_appState.resetAfterCancelledImport();
                        self->m_toasts.show(localized(QStringLiteral("Falha ao abrir projeto")),
                                            localized(QStringLiteral("O vídeo do projeto não pôde ser copiado para a pasta de dados.")),
                                            ToastStyle::error);
                    } else if (*outcome) {
                        self->projectOpened(opened.project, **outcome);
                    }
                }
                // The import copied the video into the data folder: the unpacked folder is no longer needed.
                QDir(opened.extractDirectory).removeRecursively();
                if (self) emit self->flowEnded();
            };
            m_service.startImport(contents->mediaPath, true, std::move(done), std::nullopt, contents->videoName());
        });
}

void ImportFlows::openRecentProject(const ProjectRecentEntry& entry) {
    m_menu.setSelectedMenuItem(std::nullopt);
    // An import interrupted before its copy was made: its source is imported again while it is there
    // (the work saved under the entry's key comes back on the working video), else its preview clip opens.
    std::optional<QString> previewClip;
    // Both keep the entry's key: another file of the same name may have work under the plain one.
    if (isProvisionalSessionKey(entry.sessionKey)) {
        const QFileInfo source(entry.videoPath);
        if (!isImportPreviewClip(entry.videoPath) && source.isFile() && source.size() == entry.fileSize) {
            if (!entry.contentKey.isEmpty()) return resumeIfSameContent(entry);
            return importVideo(source.absoluteFilePath(), source.isReadable(), m_appState.importedVideo(), entry.sessionKey);
        }
        previewClip = isImportPreviewClip(entry.videoPath) ? std::optional(entry.videoPath)
                                                           : existingImportPreviewClip(entry.videoPath, entry.contentKey);
        if (!previewClip) previewClip = importPreviewPath(entry.videoPath, entry.contentKey);
    }
    resumeEntry(entry, previewClip);
}

void ImportFlows::resumeIfSameContent(const ProjectRecentEntry& entry) {
    const std::uint64_t choice = m_appState.beginOpenChoice();
    struct Found {
        bool sameContent = false;
        std::optional<QString> clip;
    };
    // Another file of the same size may be at the path now (a second card in one reader): its content
    // is read off the GUI thread, and only the entry's own file is imported again.
    BackgroundJob::run(
        this, QThreadPool::globalInstance(),
        [entry](std::stop_token) {
            Found found;
            found.sameContent = importContentKey(entry.videoPath) == entry.contentKey;
            if (!found.sameContent) {
                found.clip = existingImportPreviewClip(entry.videoPath, entry.contentKey);
                if (!found.clip) found.clip = importPreviewPath(entry.videoPath, entry.contentKey);
            }
            return found;
        },
        [entry, choice](ImportFlows& self, const Found& found) {
            // Something else was chosen meanwhile: that choice stands.
            if (!self.m_appState.isLatestOpenChoice(choice)) {
                emit self.flowEnded();
                return;
            }
            if (!found.sameContent) return self.resumeEntry(entry, found.clip);
            const QFileInfo source(entry.videoPath);
            self.importVideo(source.absoluteFilePath(), source.isReadable(), self.m_appState.importedVideo(), entry.sessionKey);
        });
}

void ImportFlows::resumeEntry(const ProjectRecentEntry& entry, const std::optional<QString>& previewClip) {
    QPointer<ImportFlows> self(this);
    m_appState.resumeRecentProject(
        entry,
        [self](ResumeOutcome outcome) {
            if (!self) return;
            // One chosen over is not a failure: the later choice is what the user sees.
            if (outcome == ResumeOutcome::unavailable)
                self->m_toasts.show(localized(QStringLiteral("Não foi possível continuar")),
                                    localized(QStringLiteral("O vídeo deste projeto não está mais disponível.")),
                                    ToastStyle::error);
            emit self->flowEnded();
        },
        previewClip);
}

} // namespace norvelin
