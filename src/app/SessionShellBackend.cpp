/*
 * Adapts the session store and the application data folder to the shell's backend interface, and
 * forwards import and export requests to whichever workflows a feature has installed. Every
 * workflow query and action checks for a missing workflow first and falls back to an idle answer,
 * a no-op or a cancelled outcome. Changes to the session's open video or its busy state are
 * re-emitted as the backend's changed() signal. Writing a project bundle runs on the global thread
 * pool and is registered with WritesInFlight until its completion has been handled.
 */
#include "app/SessionShellBackend.h"

#include "foundation/AppFileSystem.h"
#include "foundation/BackgroundJob.h"
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/WritesInFlight.h"
#include "state/GlobalAppState.h"
#include "storage/ProjectBundle.h"

#include <QFileInfo>
#include <QThreadPool>

namespace norvelin {

SessionShellBackend::SessionShellBackend(QObject* parent) : SessionShellBackend(GlobalAppState::shared(), parent) {}

SessionShellBackend::SessionShellBackend(GlobalAppState& session, QObject* parent)
    : SessionShellBackend(session, Probes{}, parent) {}

SessionShellBackend::SessionShellBackend(GlobalAppState& session, Probes probes, QObject* parent)
    : ShellBackend(parent), m_session(session), m_probes(std::move(probes)) {
    // Forwarding both session signals lets a view that watches only the backend refresh when the
    // video opens or closes, or when a job starts or ends.
    connect(&session, &GlobalAppState::importedVideoChanged, this, &ShellBackend::changed);
    connect(&session, &GlobalAppState::resourceLoadingChanged, this, &ShellBackend::changed);
}

bool SessionShellBackend::hasOpenVideo() const { return m_session.importedVideo().has_value(); }

bool SessionShellBackend::isSessionBusy() const { return m_session.resourceLoading().has_value(); }

bool SessionShellBackend::isTranscribing() const {
    return m_session.resourceLoading() == GlobalAppStateAction::Transcribing;
}

// Export counts as running if either the export workflow reports it or the session is marked
// Exporting, so the answer holds whichever side starts first.
bool SessionShellBackend::isExporting() const {
    if (m_export && m_export->isExporting()) return true;
    return m_session.resourceLoading() == GlobalAppStateAction::Exporting;
}

void SessionShellBackend::setImportWorkflow(ImportWorkflow* workflow) {
    m_import = workflow;
    emit changed();
}

void SessionShellBackend::setExportWorkflow(ExportWorkflow* workflow) {
    m_export = workflow;
    emit changed();
}

bool SessionShellBackend::isImporting() const { return m_import && m_import->isImporting(); }

bool SessionShellBackend::isBackgroundWorking() const { return m_import && m_import->isBackgroundWorking(); }

bool SessionShellBackend::hasCompleteVideo() const { return m_import && m_import->hasCompleteVideo(); }

// With no export workflow installed, progress reads 0 and the label is empty.
double SessionShellBackend::exportProgress() const { return m_export ? m_export->exportProgress() : 0; }

QString SessionShellBackend::exportLabel() const { return m_export ? m_export->exportLabel() : QString(); }

void SessionShellBackend::importVideo(QWidget* parent) {
    if (m_import) m_import->importVideo(parent);
}

void SessionShellBackend::cancelImport() {
    if (m_import) m_import->cancelImport();
}

// Without an export workflow, `done` runs at once with nullopt, which is the same outcome as a
// cancelled export.
void SessionShellBackend::exportVideo(QWidget* parent, std::function<void(ExportWorkflow::Outcome)> done) {
    if (m_export) m_export->exportVideo(parent, std::move(done));
    else done(std::nullopt);
}

void SessionShellBackend::closeCurrentVideo() { m_session.closeCurrentVideo(); }

std::optional<QString> SessionShellBackend::projectDisplayName() const {
    const auto project = m_session.makeProjectFile();
    if (!project) return std::nullopt;
    return project->displayName;
}

std::expected<void, QString> SessionShellBackend::writeProjectFile(const QString& path) {
    const auto project = m_session.makeProjectFile();
    // The error text comes from the reason the session could not build a project record.
    if (!project) return std::unexpected(description(project.error()));
    if (const auto written = project->write(path); !written) {
        Logger::shared().error(QStringLiteral("Failed to write the project file"), written.error().logText());
        return std::unexpected(written.error().description());
    }
    return {};
}

void SessionShellBackend::writeProjectBundle(const QString& path, Completion done) {
    const auto project = m_session.makeProjectFile();
    if (!project || !m_session.importedVideo()) {
        // A project record without an imported video fails with an empty error text. Only a
        // missing record carries a description.
        done(std::unexpected(project ? QString() : description(project.error())));
        return;
    }
    // The bundle carries the whole video: it is zipped off the GUI thread. The user asked for it, so the
    // quit waits for it (and its outcome) before the process ends.
    WritesInFlight::Write write = WritesInFlight::shared().begin(
        localizedFormat(QStringLiteral("Projeto com vídeo “%@”"), {QFileInfo(path).fileName()}));
    // The worker gets its own copies of the path, the project record and the video's local file
    // path, so it reads no session state while it runs.
    BackgroundJob::run(
        this, QThreadPool::globalInstance(),
        [path, project = *project, video = m_session.importedVideo()->url.toLocalFile(),
         writing = m_probes.writingBundle](std::stop_token) {
            return norvelin::writeProjectBundle(path, project, video, writing);
        },
        [path, done = std::move(done), write](SessionShellBackend&, const std::expected<void, StorageError>& written) mutable {
            // The same label identifies this bundle to WritesInFlight whether the write fails or
            // succeeds.
            const QString standing = QStringLiteral("bundle ") + path;
            if (!written) {
                Logger::shared().error(QStringLiteral("Failed to write the project bundle"), written.error().logText());
                done(std::unexpected(written.error().description()));
                // During a quit no window shows the outcome, and a toast just before it goes with the
                // window: the quit's notice tells it until that bundle is written.
                write.fail(written.error().description(), standing);
            } else {
                // `done` runs before the write is ended, so the write stays in flight until its
                // completion has run.
                done(path);
                write.partWritten(standing);
                write.end();
            }
        });
}

std::expected<qint64, QString> SessionShellBackend::storageSize() const {
    const auto size = AppFileSystem::totalSize();
    // Measurement failures reach the caller as the error's description text only.
    if (!size) return std::unexpected(size.error().description);
    return *size;
}

std::expected<void, QString> SessionShellBackend::clearStorage() {
    const auto removed = AppFileSystem::removeAll();
    if (!removed) return std::unexpected(removed.error().description);
    // Saved sessions are forgotten only after the folder was fully emptied. If removal fails, they
    // and the open video stay untouched and no change is signalled.
    m_session.clearStoredSessions();
    emit changed();
    return {};
}

} // namespace norvelin
