/*
 * Holds the user's choices in the open-project sheet and decides what opens. A bundle opens at
 * once, leaving the reading to the owner. A project file with a separate video is first checked
 * off the GUI thread against the chosen video. A mismatch raises a three-way alert, and a match
 * opens directly. A serial number is raised by every new choice, by cancelling and by each check
 * started, so a result that arrives after any of these is dropped.
 */
#include "features/import/OpenProjectSheetModel.h"

#include "app/Dialogs.h"
#include "features/import/ProjectFileReading.h"
#include "features/import/VideoImportTrigger.h"

#include "foundation/BackgroundJob.h"
#include "foundation/Localization.h"

#include <QFileInfo>

namespace norvelin {

namespace {

// The result of one check: a read error, if any, and whether the recorded details fit the video.
struct ProjectCheck {
    std::optional<QString> error;
    bool matches = true;
};

// The recorded name (any letter case) and size must be the chosen video's; a video whose size
// cannot be read counts as 0 bytes.
ProjectCheck checkProject(const QString& project, const QString& video) {
    const auto record = readProjectFile(project);
    // A file that cannot be read gives its error description, and the result counts as a mismatch.
    if (!record) return {record.error().description(), false};
    const QFileInfo info(video);
    const qint64 size = info.exists() ? info.size() : 0;
    bool matches = true;
    // Only the details the project recorded are compared; a missing name or size counts as a
    // match. A recorded name of "Clip.MOV" matches a chosen "clip.mov".
    if (record->sourceFileName && info.fileName().compare(*record->sourceFileName, Qt::CaseInsensitive) != 0)
        matches = false;
    if (record->sourceFileSize && *record->sourceFileSize != size) matches = false;
    return {std::nullopt, matches};
}

} // namespace

OpenProjectSheetModel::OpenProjectSheetModel(Dialogs& dialogs, std::function<void()> onCancel,
                                             std::function<void(const OpenProjectSelection&)> onOpen, QObject* parent)
    : QObject(parent), m_dialogs(dialogs), m_onCancel(std::move(onCancel)), m_onOpen(std::move(onOpen)) {}

bool OpenProjectSheetModel::canOpenProject() const {
    if (!m_projectPath) return false;
    // A bundle needs nothing more; a project file also needs a video.
    if (m_isBundle) return true;
    return m_videoPath.has_value();
}

bool OpenProjectSheetModel::isBundlePath(const QString& path) {
    // The suffix is lowercased first, so "a.NorvelinBundle" also counts as a bundle.
    return QFileInfo(path).suffix().toLower() == QStringLiteral("norvelinbundle");
}

QStringList OpenProjectSheetModel::projectNameFilters() {
    // Both letter cases are listed so that the filter matches upper-case extensions.
    return {localized(QStringLiteral("Projetos")) + QStringLiteral(" (*.norvelin *.norvelinbundle *.NORVELIN *.NORVELINBUNDLE)")};
}

QStringList OpenProjectSheetModel::videoNameFilters() { return VideoImportTrigger::nameFilters(); }

void OpenProjectSheetModel::chooseProjectFile() {
    const auto path = m_dialogs.chooseOpenFile(m_window, {localized(QStringLiteral("Arquivo do projeto")), projectNameFilters()});
    // A cancelled chooser or an empty path leaves the current choice unchanged.
    if (!path || path->isEmpty()) return;
    ++m_checkSerial; // a check still running belongs to the earlier choice
    m_checking = false;
    m_projectPath = *path;
    m_isBundle = isBundlePath(*path);
    // A new project clears the video and any error, because the video belonged to the earlier
    // project.
    m_videoPath.reset();
    m_loadErrorMessage.reset();
    emit changed();
}

void OpenProjectSheetModel::chooseVideoFile() {
    const auto path = m_dialogs.chooseOpenFile(m_window, {localized(QStringLiteral("Vídeo")), videoNameFilters()});
    if (!path || path->isEmpty()) return;
    // The video goes through the same acceptance as a video import; if it is refused, the earlier
    // choice stays.
    if (!VideoImportTrigger::acceptChosenMovie(m_dialogs, m_window, *path)) return;
    ++m_checkSerial;
    m_checking = false;
    m_videoPath = *path;
    m_loadErrorMessage.reset();
    emit changed();
}

void OpenProjectSheetModel::cancel() {
    // Raising the serial drops the result of a check still running, so the owner is not called
    // after cancelling.
    ++m_checkSerial;
    if (m_onCancel) m_onCancel();
}

void OpenProjectSheetModel::openSelectedProject() {
    // Nothing happens without a project or while a check is running.
    if (!m_projectPath || m_checking) return;
    m_loadErrorMessage.reset();
    if (m_isBundle) {
        emit changed();
        // The bundle is read by whoever opens it.
        if (m_onOpen) m_onOpen({OpenProjectSelection::Bundle{*m_projectPath}});
        return;
    }
    // The changed signal still goes out so the view clears an error it showed before.
    if (!m_videoPath) return emit changed();
    // The project file comes from the user: it is read, size-capped, off the GUI thread.
    m_checking = true;
    emit changed();
    // The serial is captured with copies of both paths; the job reads only these copies, never the
    // model.
    const int serial = ++m_checkSerial;
    const QString project = *m_projectPath;
    const QString video = *m_videoPath;
    BackgroundJob::run(
        this, QThreadPool::globalInstance(), [project, video](std::stop_token) { return checkProject(project, video); },
        [serial, project, video](OpenProjectSheetModel& model, const ProjectCheck& check) {
            // A choice, cancel or newer check since this job started has raised the serial, so
            // this result is ignored.
            if (serial != model.m_checkSerial) return;
            model.checkedProject(project, video, check.error, check.matches);
        });
}

void OpenProjectSheetModel::checkedProject(const QString& project, const QString& video, std::optional<QString> error,
                                           bool matches) {
    m_checking = false;
    if (error) {
        m_loadErrorMessage = error;
        return emit changed();
    }
    if (!matches) {
        // The pair is kept for the alert's "continue anyway" answer.
        m_pendingConfigOpen = PendingConfig{project, video};
        m_showMismatchAlert = true;
        emit changed();
        return presentMismatchAlert();
    }
    emit changed();
    if (m_onOpen) m_onOpen({OpenProjectSelection::Config{project, video}});
}

void OpenProjectSheetModel::presentMismatchAlert() {
    const int answer = m_dialogs.alert(
        m_window, {localized(QStringLiteral("Vídeo incompatível")),
                   localized(QStringLiteral(
                       "Este vídeo parece incompatível com o arquivo do projeto. Você pode continuar mesmo assim.")),
                   {{localized(QStringLiteral("Trocar vídeo")), AlertButtonRole::normal},
                    {localized(QStringLiteral("Continuar mesmo assim")), AlertButtonRole::normal},
                    {localized(QStringLiteral("Cancelar")), AlertButtonRole::cancel}}});
    // The alert's answer is the index of the button pressed, in the order given: 0 change video, 1
    // continue, 2 cancel.
    answerMismatch(answer);
}

void OpenProjectSheetModel::answerMismatch(int button) {
    m_showMismatchAlert = false;
    // The pending pair is copied and cleared before any callback, so a new check started from here
    // cannot find a stale pair.
    const std::optional<PendingConfig> pending = m_pendingConfigOpen;
    m_pendingConfigOpen.reset();
    emit changed();
    // Any answer but 0 or 1 just closes the alert and leaves the sheet open with its current
    // choices.
    if (button == 0) {
        chooseVideoFile();
    } else if (button == 1 && pending) {
        if (m_onOpen) m_onOpen({OpenProjectSelection::Config{pending->project, pending->video}});
    }
}

} // namespace norvelin
