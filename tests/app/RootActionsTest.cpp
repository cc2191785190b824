/*
 * Tests RootActions against fakes: a FakeBackend whose flags stand for the session's state and
 * whose calls list records what reached it, ScriptedDialogs that answer save panels and alerts
 * from queued answers and record each request, and a RecordingRevealer that writes into the shared
 * log. The fixture copies each toast the shared ToastManager shows into toasts, and a "toast
 * <title>" line into that same log, so the order of reveals and toasts can be checked. Each test
 * sets backend flags and answers, calls an action, then checks calls, requests and toasts.
 */
#include "ShellFakes.h"

#include "app/RootActions.h"
#include "foundation/Localization.h"
#include "foundation/ToastManager.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace norvelin;
using namespace norvelin::test;

namespace {

class RootActionsTest : public ::testing::Test {
protected:
    // Members are built in declaration order. The log, backend and dialogs therefore exist before
    // the revealer and actions are given pointers and references to them.
    RootActionsTest() : revealer(&log), actions(backend, dialogs, revealer) {
        // ToastManager is process-wide and outlives the fixture. With context as receiver, the
        // connection goes when the fixture is destroyed, so no later toast reaches a dangling
        // this.
        QObject::connect(&ToastManager::shared(), &ToastManager::toastChanged, &context, [this] {
            // toastChanged also fires when the toast goes away. Only a shown toast is recorded.
            if (const auto& toast = ToastManager::shared().toast()) {
                toasts << *toast;
                log << "toast " + toast->title;
            }
        });
    }
    QStringList log;
    FakeBackend backend;
    ScriptedDialogs dialogs;
    RecordingRevealer revealer;
    RootActions actions;
    QObject context;
    QList<ToastMessage> toasts;
};

// Export is supported but there is no video, so the first call gives the "import a video" error.
// The second call has a video that is not complete, so it asks the user to wait for the import.
// Neither call reaches the backend or opens a save panel.
TEST_F(RootActionsTest, ExportVideoPreconditions) {
    backend.exportSupported = true;
    actions.exportVideo();
    backend.video = true;
    actions.exportVideo();
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts[0], (ToastMessage{localized("Exportação indisponível"),
                                       localized("Importe um vídeo e adicione legendas antes de exportar."),
                                       ToastStyle::error}));
    EXPECT_EQ(toasts[1].message, localized("Aguarde a importação completa antes de exportar."));
    EXPECT_FALSE(backend.calls.contains("exportVideo"));
    EXPECT_TRUE(dialogs.saveRequests.isEmpty());
}

// A running transcription and, after it, a running export each block both export and replacing the
// video. Only once busy, transcribing and exporting are all false do both actions reach the
// backend, in the order called.
TEST_F(RootActionsTest, NoSecondExportWhileATranscriptionOrExportRuns) {
    backend.video = backend.complete = backend.exportSupported = backend.importSupported = true;
    backend.busy = backend.transcribing = true;
    actions.exportVideo();
    actions.replaceVideo();
    backend.transcribing = false;
    backend.exporting = true;
    actions.exportVideo();
    actions.replaceVideo();
    EXPECT_TRUE(backend.calls.isEmpty());
    backend.busy = backend.exporting = false;
    backend.exportOutcome = std::nullopt;
    actions.exportVideo();
    actions.replaceVideo();
    EXPECT_EQ(backend.calls, QStringList({"exportVideo", "importVideo"}));
}

// A nullopt result is a cancel and shows nothing. A value is the written path: it is revealed, and
// then the success toast gives just its file name. An error shows an error toast with the error's
// text.
TEST_F(RootActionsTest, ExportOutcomes) {
    actions.handleExportResult(std::nullopt); // cancelled: nothing shown
    EXPECT_TRUE(toasts.isEmpty());
    actions.handleExportResult(std::expected<QString, QString>(QStringLiteral("/tmp/out/clip-Norvelin.mkv")));
    actions.handleExportResult(std::expected<QString, QString>(std::unexpected(QStringLiteral("boom"))));
    // The file is shown before the notice.
    EXPECT_EQ(log, QStringList({"reveal /tmp/out/clip-Norvelin.mkv", "toast " + localized("Exportação concluída"),
                                "toast " + localized("Falha na exportação")}));
    EXPECT_EQ(toasts[0].message, "clip-Norvelin.mkv");
    EXPECT_EQ(toasts[1], (ToastMessage{localized("Falha na exportação"), "boom", ToastStyle::error}));
}

// fileAnswers are used in order. The nullopt stands for a dismissed panel, and the path for a
// chosen file. The proposed name is the display name plus the extension. A failed write shows the
// error and reveals nothing, so revealed keeps its single entry.
TEST_F(RootActionsTest, ExportProjectFlows) {
    actions.exportProject(); // no video
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].message, localized("Importe um vídeo e edite legendas antes de exportar o projeto."));

    backend.video = true;
    backend.displayName = QStringLiteral("Entrevista");
    dialogs.fileAnswers = {std::nullopt, QStringLiteral("/tmp/p/Entrevista.norvelin")};
    actions.exportProject(); // panel dismissed: nothing written, nothing shown
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_TRUE(backend.calls.isEmpty());
    ASSERT_EQ(dialogs.saveRequests.size(), 1);
    EXPECT_EQ(dialogs.saveRequests[0].proposedName, "Entrevista.norvelin");
    EXPECT_EQ(dialogs.saveRequests[0].suffix, "norvelin");
    EXPECT_EQ(dialogs.saveRequests[0].title, localized("Exportar projeto…"));

    actions.exportProject();
    EXPECT_EQ(backend.calls, QStringList({"writeProjectFile /tmp/p/Entrevista.norvelin"}));
    EXPECT_EQ(revealer.revealed, QStringList({"/tmp/p/Entrevista.norvelin"}));
    EXPECT_EQ(toasts.last(), (ToastMessage{localized("Projeto exportado"), "Entrevista.norvelin", ToastStyle::success}));

    backend.writeResult = std::unexpected(QStringLiteral("disco cheio"));
    dialogs.fileAnswers = {QStringLiteral("/tmp/p/Entrevista.norvelinbundle")};
    actions.exportProjectWithVideo();
    EXPECT_EQ(dialogs.saveRequests.last().proposedName, "Entrevista.norvelinbundle");
    EXPECT_EQ(dialogs.saveRequests.last().suffix, "norvelinbundle");
    EXPECT_EQ(toasts.last(), (ToastMessage{localized("Falha ao exportar projeto"), "disco cheio", ToastStyle::error}));
    EXPECT_EQ(revealer.revealed.size(), 1);
}

// The extension is 9 or 15 bytes long. With 250 leading 'p's, the names would be 259 and 265
// bytes, which is over the 255 checked here. The name must be cut to fit, must keep its extension,
// and must still start with at least 200 'p's.
TEST_F(RootActionsTest, TheProposedProjectNamesOfALongVideoNameFitTheLimit) {
    backend.video = true;
    backend.displayName = QString(250, QChar('p'));
    actions.exportProject();
    actions.exportProjectWithVideo();
    ASSERT_EQ(dialogs.saveRequests.size(), 2);
    for (const auto& [request, extension] : {std::pair{dialogs.saveRequests[0], QStringLiteral(".norvelin")},
                                             std::pair{dialogs.saveRequests[1], QStringLiteral(".norvelinbundle")}}) {
        EXPECT_LE(QFile::encodeName(request.proposedName).size(), 255);
        EXPECT_TRUE(request.proposedName.endsWith(extension));
        EXPECT_TRUE(request.proposedName.startsWith(QString(200, QChar('p'))));
    }
}

// An alert answer is the index of the button pressed. Here 1 is the second button, "Cancelar", and
// 0 is the first, the destructive one.
TEST_F(RootActionsTest, ClearStorageAsksAndRespectsTheAnswer) {
    backend.video = true;
    dialogs.alertAnswers = {1}; // "Cancelar"
    actions.requestClearStorage();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].title, localized("Limpar armazenamento?"));
    ASSERT_EQ(dialogs.alerts[0].buttons.size(), 2);
    EXPECT_EQ(dialogs.alerts[0].buttons[0].role, AlertButtonRole::destructive);
    EXPECT_TRUE(backend.calls.isEmpty());
    EXPECT_TRUE(backend.video);

    dialogs.alertAnswers = {0};
    actions.requestClearStorage();
    EXPECT_EQ(backend.calls, QStringList({"clearStorage"}));
    EXPECT_FALSE(backend.video);
    EXPECT_EQ(toasts.last(), (ToastMessage{localized("Armazenamento limpo"), localized("A pasta norvelin foi esvaziada."),
                                           ToastStyle::success}));

    // clearStorage is called directly, without the alert, so that the backend's failure is shown
    // as an error toast.
    backend.clearResult = std::unexpected(QStringLiteral("sem permissão"));
    actions.clearStorage();
    EXPECT_EQ(toasts.last(), (ToastMessage{localized("Erro ao limpar armazenamento"), "sem permissão", ToastStyle::error}));
}

// A background job blocks both paths, even with an answer queued. No alert is shown and the
// backend is not called.
TEST_F(RootActionsTest, NothingIsClearedWhileAJobRuns) {
    backend.video = true;
    backend.background = true;
    dialogs.alertAnswers = {0};
    actions.requestClearStorage();
    actions.clearStorage();
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_TRUE(backend.calls.isEmpty());
}

// goHome does nothing while the session is busy. The backend's cancelImportRequested signal alone
// makes the actions cancel the import and show an info toast.
TEST_F(RootActionsTest, HomeAndCancel) {
    backend.video = true;
    backend.busy = true;
    actions.goHome();
    EXPECT_TRUE(backend.calls.isEmpty());
    backend.busy = false;
    actions.goHome();
    EXPECT_EQ(backend.calls, QStringList({"closeCurrentVideo"}));

    emit backend.cancelImportRequested();
    EXPECT_EQ(backend.calls.last(), "cancelImport");
    EXPECT_EQ(toasts.last(), (ToastMessage{localized("Importação cancelada"), localized("O app voltou ao estado inicial."),
                                           ToastStyle::info}));
}

} // namespace
