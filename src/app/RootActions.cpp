/*
 * Carries out the window's actions on the ShellBackend. Dialogs supply file paths and
 * confirmations, and FileRevealer shows written files. Each outcome is reported through a toast
 * from the shared ToastManager. Most actions first check a predicate from ToolbarLogic against a
 * fresh toolbarInputs snapshot and quietly do nothing when it fails. The backend calls that answer
 * later take callbacks that hold a QPointer, so an answer that comes after this object is gone is
 * dropped.
 */
#include "app/RootActions.h"

#include "app/Dialogs.h"
#include "app/FileRevealer.h"
#include "app/ShellBackend.h"
#include "foundation/AppFileSystem.h"
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/ToastManager.h"

#include <QFile>
#include <QFileInfo>

namespace norvelin {

namespace {
// Only the title is localized here; callers pass messages that are already localized, or file
// names and error texts as they came.
void toast(const char* title, const QString& message, ToastStyle style) {
    ToastManager::shared().show(localized(QString::fromUtf8(title)), message, style);
}

// The proposed name of a project file, within the file name limit.
QString fittedName(const QString& name, const QString& extension) {
    // The budget is counted in encoded bytes, not characters. With ".norvelin" (9 bytes) the name
    // is shortened to maxFileNameBytes − 9 bytes, so name plus extension stays within the limit.
    return AppFileSystem::shortenedName(name, AppFileSystem::maxFileNameBytes - QFile::encodeName(extension).size())
           + extension;
}
} // namespace

RootActions::RootActions(ShellBackend& backend, Dialogs& dialogs, FileRevealer& revealer, QObject* parent)
    : QObject(parent), m_backend(backend), m_dialogs(dialogs), m_revealer(revealer) {
    // A cancel the backend asks for goes through cancelImport, so it also gets its toast.
    connect(&backend, &ShellBackend::cancelImportRequested, this, &RootActions::cancelImport);
}

// Read anew from the backend on every call, so each check sees the state of that moment.
ToolbarInputs RootActions::toolbarInputs() const {
    ToolbarInputs in;
    in.hasVideo = m_backend.hasOpenVideo();
    in.sessionBusy = m_backend.isSessionBusy();
    in.transcribing = m_backend.isTranscribing();
    in.importing = m_backend.isImporting();
    in.backgroundWorking = m_backend.isBackgroundWorking();
    in.exporting = m_backend.isExporting();
    in.importAvailable = m_backend.supportsVideoImport();
    in.exportAvailable = m_backend.supportsVideoExport();
    return in;
}

void RootActions::requestVideoImport() {
    if (!m_backend.supportsVideoImport()) return;
    m_backend.importVideo(m_window);
}

void RootActions::replaceVideo() {
    if (!isReplaceVideoEnabled(toolbarInputs())) return;
    m_backend.importVideo(m_window);
}

void RootActions::cancelImport() {
    m_backend.cancelImport();
    toast("Importação cancelada", localized(QStringLiteral("O app voltou ao estado inicial.")), ToastStyle::info);
}

void RootActions::exportVideo() {
    // The two cases that have an explanation are told before the general predicate, which fails
    // silently.
    if (!m_backend.hasOpenVideo()) {
        toast("Exportação indisponível", localized(QStringLiteral("Importe um vídeo e adicione legendas antes de exportar.")),
              ToastStyle::error);
        return;
    }
    if (!m_backend.hasCompleteVideo()) {
        toast("Exportação indisponível", localized(QStringLiteral("Aguarde a importação completa antes de exportar.")),
              ToastStyle::error);
        return;
    }
    if (!isExportVideoEnabled(toolbarInputs())) return;
    // The export answers later; if this object is destroyed first, the result is ignored.
    QPointer<RootActions> self(this);
    m_backend.exportVideo(m_window, [self](const std::optional<std::expected<QString, QString>>& outcome) {
        if (self) self->handleExportResult(outcome);
    });
}

void RootActions::handleExportResult(const std::optional<std::expected<QString, QString>>& outcome) {
    if (!outcome) return; // cancelled: the export workflow has reset its own state
    if (*outcome) {
        m_revealer.reveal(**outcome);
        toast("Exportação concluída", QFileInfo(**outcome).fileName(), ToastStyle::success);
    } else {
        toast("Falha na exportação", outcome->error(), ToastStyle::error);
    }
    // Sent after a success or a failure alike; a cancel returns before it.
    emit storageChanged();
}

void RootActions::exportProject() {
    // Without an open video no name is asked for. A nullopt name from the backend gets the same
    // toast.
    const std::optional<QString> name = m_backend.hasOpenVideo() ? m_backend.projectDisplayName() : std::nullopt;
    if (!name) {
        toast("Exportação indisponível",
              localized(QStringLiteral("Importe um vídeo e edite legendas antes de exportar o projeto.")), ToastStyle::error);
        return;
    }
    const auto path = m_dialogs.chooseSaveFile(
        m_window, {localized(QStringLiteral("Exportar projeto…")), fittedName(*name, QStringLiteral(".norvelin")),
                   QStringLiteral("norvelin")});
    // A dismissed dialog and an empty path both count as a cancel: no toast.
    if (!path || path->isEmpty()) return;
    // The project file is written right away, unlike the bundle, whose outcome comes through a
    // callback.
    if (const auto written = m_backend.writeProjectFile(*path); !written) {
        toast("Falha ao exportar projeto", written.error(), ToastStyle::error);
        return;
    }
    m_revealer.reveal(*path);
    toast("Projeto exportado", QFileInfo(*path).fileName(), ToastStyle::success);
}

void RootActions::exportProjectWithVideo() {
    const std::optional<QString> name = m_backend.hasOpenVideo() ? m_backend.projectDisplayName() : std::nullopt;
    if (!name) {
        toast("Exportação indisponível",
              localized(QStringLiteral("Importe um vídeo e edite legendas antes de exportar o projeto.")), ToastStyle::error);
        return;
    }
    const auto path = m_dialogs.chooseSaveFile(m_window, {localized(QStringLiteral("Exportar projeto com vídeo…")),
                                                          fittedName(*name, QStringLiteral(".norvelinbundle")),
                                                          QStringLiteral("norvelinbundle")});
    if (!path || path->isEmpty()) return;
    QPointer<RootActions> self(this);
    m_backend.writeProjectBundle(*path, [self](const std::expected<QString, QString>& written) {
        // The toasts go through the shared manager, but the reveal needs this object, so a
        // callback after its destruction does neither.
        if (!self) return;
        if (!written) {
            toast("Falha ao exportar projeto", written.error(), ToastStyle::error);
            return;
        }
        self->m_revealer.reveal(*written);
        toast("Projeto exportado", QFileInfo(*written).fileName(), ToastStyle::success);
    });
}

void RootActions::goHome() {
    if (!isHomeEnabled(toolbarInputs())) return;
    m_backend.closeCurrentVideo();
}

void RootActions::requestClearStorage() {
    if (!isClearStorageEnabled(toolbarInputs())) return;
    const int answer = m_dialogs.alert(
        m_window, {localized(QStringLiteral("Limpar armazenamento?")),
                   localized(QStringLiteral("Todos os arquivos em \"norvelin\" serão removidos (vídeos copiados, legendas "
                                            "salvas). O projeto atual será fechado. Esta ação não pode ser desfeita.")),
                   {{localized(QStringLiteral("Limpar")), AlertButtonRole::destructive},
                    {localized(QStringLiteral("Cancelar")), AlertButtonRole::cancel}}});
    // 0 is the first button, "Limpar"; the cancel button and a dismissed alert do nothing.
    if (answer == 0) clearStorage();
}

void RootActions::clearStorage() {
    // A job may have started while the question was up: its files must stay.
    if (!isClearStorageEnabled(toolbarInputs())) return;
    // storageChanged is only sent when the backend reports the folder as cleared.
    if (const auto cleared = m_backend.clearStorage(); !cleared) {
        toast("Erro ao limpar armazenamento", cleared.error(), ToastStyle::error);
        return;
    }
    emit storageChanged();
    toast("Armazenamento limpo", localized(QStringLiteral("A pasta norvelin foi esvaziada.")), ToastStyle::success);
}

} // namespace norvelin
