// "Exportar vídeo…" from the root actions to the sheet, the reveal and the toast.
#include "FakeExportMux.h"
#include "app/Dialogs.h"
#include "app/ExportProgressDialog.h"
#include "app/FileRevealer.h"
#include "app/RootActions.h"
#include "app/SessionShellBackend.h"
#include "features/export/ExportWorkflowAdapter.h"
#include "features/export/ExporterService.h"
#include "features/export/ExporterState.h"
#include "features/export/GlobalAppStateExportStatus.h"
#include "features/export/QtExportSavePanel.h"
#include "foundation/ToastManager.h"
#include "state/GlobalAppState.h"
#include "support/FileDialogColumns.h"
#include "support/TestEnvironment.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QProgressBar>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Stands for an import that is finished and idle: a complete video, no import or background work
// running, and its import and cancel calls do nothing.
struct CompleteImport final : ImportWorkflow {
    bool isImporting() const override { return false; }
    bool isBackgroundWorking() const override { return false; }
    bool hasCompleteVideo() const override { return true; }
    void importVideo(QWidget*) override {}
    void cancelImport() override {}
};

// Every dialog reads as dismissed: no save or open path, and any alert answers -1; the same object
// is handed to both the service and the root actions.
struct NoDialogs final : Dialogs {
    std::optional<QString> chooseSaveFile(QWidget*, const SaveDialogRequest&) override { return std::nullopt; }
    std::optional<QString> chooseOpenFile(QWidget*, const OpenDialogRequest&) override { return std::nullopt; }
    int alert(QWidget*, const AlertRequest&) override { return -1; }
};

// Keeps each revealed path in order and runs onReveal inside reveal itself, so the test can look
// at other widgets at that exact moment.
struct Revealed final : FileRevealer {
    QStringList paths;
    std::function<void()> onReveal;
    void reveal(const QString& path) override {
        paths << path;
        if (onReveal) onReveal();
    }
};

// Calls done with answer before choose returns, so the answer must be set before an export starts;
// an empty answer plays a dismissed panel.
struct Panel final : ExportSavePanel {
    std::optional<QString> answer;
    void choose(QWidget*, const ExportSaveRequest&, std::function<void(std::optional<QString>)> done) override {
        done(answer);
    }
};

// The file dialog the save panel shows, once it is on the screen.
QFileDialog* shownFileDialog() {
    // Walks every top-level widget and keeps the last visible QFileDialog; it returns null until
    // the panel has shown one, which is why callers poll it through waitFor.
    QFileDialog* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) shown = d;
    return shown;
}

// Builds a group with a fresh id and one plain line from 0 to 900 ms, enough for the session to
// hold a group with lines to export.
SubtitleGroup oneLineGroup() {
    SubtitleGroup g;
    g.id = QUuid::createUuid();
    g.name = QStringLiteral("Legendas");
    g.document.events.append(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(0), Duration::fromMilliseconds(900),
                                           std::nullopt, std::nullopt, SubtitleText::plain(QStringLiteral("oi"))));
    return g;
}

// Drives one export from the root action through the mux, the progress sheet, the reveal and the
// success toast, then a second export that fails and must neither reveal a file nor leave the
// sheet up.
TEST(ExportShellFlow, SheetThenRevealThenToast) {
    QTemporaryDir dir;
    GlobalAppState session(ProjectSessionStore{dir.filePath("data/project-sessions.json")});
    SessionShellBackend backend(session);
    GlobalAppStateExportStatus status(session);
    ExporterState state;
    Panel panel;
    FakeExportMux mux;
    NoDialogs dialogs;
    // The service gets the status over the session, the scripted panel, the dialogs, the exporter
    // state and the fake mux; the adapter joins it to the backend that the root actions and the
    // sheet both read.
    ExporterService service(status, panel, dialogs, state, mux.muxing());
    ExportWorkflowAdapter workflow(backend, service, state, status);
    CompleteImport import;
    backend.setExportWorkflow(&workflow);
    backend.setImportWorkflow(&import);
    Revealed revealer;
    RootActions actions(backend, dialogs, revealer);
    QWidget window;
    window.resize(700, 500);
    window.show();
    // The sheet reads the same backend and is parented to the window shown above.
    ExportProgressDialog sheet(backend, &window);

    VideoMetadata video;
    video.url = QUrl::fromLocalFile(dir.filePath("clip.mp4"));
    video.fileName = QStringLiteral("clip.mp4");
    video.fileType = QStringLiteral("mp4");
    // The 10 s duration is what the percent is measured against: a report of 4999000 becomes
    // 0.4999 of it.
    video.duration = MediaTime::fromSeconds(10);
    session.setImportedVideo(video, QStringLiteral("clip|1"));
    session.addSubtitleGroup(oneLineGroup());

    QList<ToastMessage> toasts;
    // Each toastChanged appends the current toast when there is one; using the window as context
    // ties the connection to the window's life.
    QObject::connect(&ToastManager::shared(), &ToastManager::toastChanged, &window, [&] {
        if (const auto& toast = ToastManager::shared().toast()) toasts << *toast;
    });
    // The sheet must be gone when the file is revealed.
    std::optional<bool> sheetShownAtReveal;
    // Read at the moment of the reveal, because a check made after the toast would pass even if
    // the sheet had still been up when the file was revealed.
    revealer.onReveal = [&] { sheetShownAtReveal = sheet.isVisible(); };

    // Set before exportVideo, because Panel answers synchronously inside the export.
    panel.answer = dir.filePath("clip-Norvelin.mkv");
    actions.exportVideo();
    // Waits for the mux call first and then for the sheet to show, as either may take turns of the
    // event loop.
    ASSERT_TRUE(waitFor([&] { return mux.muxCalls() == 1; }));
    ASSERT_TRUE(waitFor([&] { return sheet.isVisible(); }));
    EXPECT_EQ(sheet.captionLabel()->text(), "Exportando vídeo...");
    EXPECT_EQ(sheet.percentLabel()->text(), "0%");
    // 4999000 over 10 s is 0.4999, shown as 49% and bar value 49, so the percent is cut down
    // rather than rounded to 50.
    mux.progress("4999000");
    EXPECT_EQ(sheet.percentLabel()->text(), "49%");
    EXPECT_EQ(sheet.bar()->value(), 49);
    // There is no stopping the export halfway: Esc and closing leave the sheet up.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Esc is sent straight to the sheet and a close is asked for too; the sheet staying visible
    // and the state still exporting show that neither ends the export.
    QCoreApplication::sendEvent(&sheet, &escape);
    sheet.close();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(state.isExporting());

    // Finishing with the output path leads to the reveal and the toast; waiting on the toast
    // covers both.
    mux.finish(dir.filePath("clip-Norvelin.mkv"));
    ASSERT_TRUE(waitFor([&] { return !toasts.isEmpty(); }));
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(revealer.paths, QStringList{dir.filePath("clip-Norvelin.mkv")});
    // false, not empty: the reveal did run and found the sheet already hidden.
    EXPECT_EQ(sheetShownAtReveal, false);
    // The toast body is the file name alone, not the full path handed to the mux.
    EXPECT_EQ(toasts.last(), (ToastMessage{"Exportação concluída", "clip-Norvelin.mkv", ToastStyle::success}));

    // The panel still answers the same path, so the second export goes straight on to a second mux
    // call.
    actions.exportVideo();
    ASSERT_TRUE(waitFor([&] { return mux.muxCalls() == 2; }));
    // The failure text becomes the toast body, and revealer.paths keeps only the first export's
    // path.
    mux.fail(QStringLiteral("Permission denied"));
    ASSERT_TRUE(waitFor([&] { return toasts.size() == 2; }));
    EXPECT_EQ(toasts.last(), (ToastMessage{"Falha na exportação", "Permission denied", ToastStyle::error}));
    EXPECT_EQ(revealer.paths.size(), 1);
    EXPECT_FALSE(sheet.isVisible());
}

TEST(ExportSavePanelTest, ProposesTheNameAndShowsTheNote) {
    // The request holds the title, the proposed name, the name filters and an optional note, in
    // that order.
    ExportSaveRequest request{QStringLiteral("Exportar Vídeo - Norvelin"), QStringLiteral("clip-Norvelin.mkv"),
                              {QStringLiteral("Filmes (*.mp4 *.mkv)"), QStringLiteral("Matroska (*.mkv)")},
                              QStringLiteral("MKV preserva os estilos visuais das legendas.")};
    // makeDialog builds the dialog without showing it; the test owns it and deletes it.
    QFileDialog* dialog = QtExportSavePanel::makeDialog(nullptr, request);
    EXPECT_EQ(dialog->windowTitle(), request.title);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), request.nameFilters);
    // fileNameEdit is the object name of the name field in Qt's own non-native file dialog;
    // exportNote is the label the panel adds for the note.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "clip-Norvelin.mkv");
    auto* note = dialog->findChild<QLabel*>(QStringLiteral("exportNote"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), *request.note);
    delete dialog;
    // With the note reset no exportNote label is added at all, rather than an empty one.
    request.note.reset();
    dialog = QtExportSavePanel::makeDialog(nullptr, request);
    EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("exportNote")));
    delete dialog;

    // Dismissing the panel answers nothing.
    std::optional<std::optional<QString>> answer;
    QtExportSavePanel panel;
    // The outer optional tells whether done was called and the inner one holds the path, empty
    // when dismissed; choose shows a real dialog and returns before any answer, so the dialog is
    // found by polling and rejected, and done has run by the time reject returns.
    panel.choose(nullptr, request, [&](std::optional<QString> path) { answer = path; });
    QFileDialog* shown = nullptr;
    ASSERT_TRUE(waitFor([&] { return (shown = shownFileDialog()) != nullptr; }));
    shown->reject();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

// The panel shows a long name and its size, type and date whole at the size it opens with, in the
// interface's wordings and formats (longer than the English ones Qt sizes them for).
TEST(ExportSavePanelTest, TheNameSizeTypeAndDateShowWholeAtTheOpeningSize) {
    QTemporaryDir folder;
    const QString video = QDir(folder.path()).filePath(QStringLiteral("Entrevista com a professora.mkv"));
    ASSERT_TRUE(writeFile(video, QByteArray(2600, 'v'))); // a size with decimals: "2,54 KiB"
    const ExportSaveRequest request{QStringLiteral("Exportar Vídeo - Norvelin"), QStringLiteral("clip-Norvelin.mkv"),
                                    {QStringLiteral("Filmes (*.mp4 *.mkv)")},
                                    QStringLiteral("MKV preserva os estilos visuais das legendas.")};
    // QPointer becomes null if the dialog is deleted elsewhere, and deleting a null pointer at the
    // end does nothing.
    QPointer<QFileDialog> dialog = QtExportSavePanel::makeDialog(nullptr, request);
    dialog->setDirectory(folder.path());
    dialog->show();
    ASSERT_TRUE(fileDialogList(*dialog));
    // The video has to be listed before the column widths mean anything, and the listing can take
    // turns of the event loop.
    ASSERT_TRUE(waitFor([&] { return fileDialogLists(*dialog, QFileInfo(video).fileName()); })) << "the panel never listed the video";
    // Measured once the columns have taken their widths for what is listed.
    waitFor(settles([&] { return fileDialogColumnWidths(*dialog); }));
    // Each entry names a cell whose text is cut; the list is empty when the name, size, type and
    // date all show whole, and is printed one entry per line otherwise.
    const QStringList cut = cutFileDialogColumns(*dialog);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
    delete dialog;
}

TEST(ExportSavePanelTest, ANameTypedWithoutAnExtensionTakesTheChosenFiltersOne) {
    // The first filter lists six types and the second only Matroska; each case's row index picks
    // between them.
    const QStringList filters{QStringLiteral("Filmes (*.mp4 *.m4v *.mov *.mkv *.avi *.webm)"),
                              QStringLiteral("Matroska (*.mkv)")};
    struct Case {
        const char* proposed;
        int filter; // the row picked in the file type list
        const char* typed; // null: the proposed name as it is
        const char* expected;
    };
    const Case cases[] = {
        {"clip-Norvelin.mkv", 0, "mine", "mine.mkv"},       // the proposed ".mkv" by default
        {"clip-Norvelin.mp4", 0, "mine", "mine.mp4"},       // no groups: the video's own type
        {"clip-Norvelin.mp4", 1, "mine", "mine.mkv"},       // Matroska chosen
        {"clip-Norvelin.srt", 0, "mine", "mine.mp4"},       // a type the filter lacks: its first
        {"clip-Norvelin.mkv", 0, "mine.mov", "mine.mov"},   // a typed extension stays
        {"clip-Norvelin.mkv", 1, "mine.srt", "mine.srt"},
        // Qt reads quotes as a list of names, and saved these as "2024.mkv" and "b.mov"
        {"Ferias \"2024\"-Norvelin.mkv", 0, nullptr, "Ferias \"2024\"-Norvelin.mkv"},
        {"clip-Norvelin.mkv", 0, "Ferias \"2024\"", "Ferias \"2024\".mkv"},
        {"clip-Norvelin.mkv", 1, "a \"b\".mov", "a \"b\".mov"},
    };
    QTemporaryDir folder;
    // One folder serves all cases; each case opens its own panel and dialog and must end with an
    // answer before the next one starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.proposed) + " " + (c.typed ? c.typed : ""));
        ExportSaveRequest request{QStringLiteral("Exportar Vídeo - Norvelin"), QString::fromLatin1(c.proposed), filters,
                                  std::nullopt};
        std::optional<std::optional<QString>> answer;
        QtExportSavePanel panel;
        panel.choose(nullptr, request, [&](std::optional<QString> path) { answer = path; });
        QFileDialog* shown = nullptr;
        ASSERT_TRUE(waitFor([&] { return (shown = shownFileDialog()) != nullptr; }));
        // The offscreen platform has no window manager to activate a new dialog after the last one closed.
        if (!shown->isActiveWindow()) shown->activateWindow();
        // The keys below go to QApplication::focusWidget, which only follows this dialog once it
        // is the active window.
        ASSERT_TRUE(waitFor([&] { return shown->isActiveWindow(); }));
        shown->setDirectory(folder.path());
        auto* types = shown->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_TRUE(types);
        // One Down moves a single row from the current type, so only a step to the next row is
        // reached; the ASSERT confirms the filter reached is the one the case asks for.
        if (c.filter != types->currentIndex()) {
            // A click on the list gives it focus (its popup is closed again), then the arrow key picks the next type.
            QTest::mouseClick(types, Qt::LeftButton);
            // The popup is dismissed only if the click opened one.
            if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
            ASSERT_TRUE(waitFor([&] { return types->hasFocus(); }));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            ASSERT_EQ(shown->selectedNameFilter(), filters[c.filter]);
        }
        auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        // Clicking the name field gives it focus, so the typed text and Return go to it.
        QTest::mouseClick(name, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return name->hasFocus(); }));
        if (c.typed) {
            // Selecting all makes the typed text replace the proposed name instead of adding to
            // it.
            name->selectAll();
            QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
        }
        // Return accepts the dialog as the Save button would; with nothing typed it accepts the
        // proposed name unchanged.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
        ASSERT_TRUE(*answer);
        // The answer is a full path in the chosen folder with the expected name, e.g. "mine" under
        // Matroska becomes folder/mine.mkv.
        EXPECT_EQ(**answer, QDir(folder.path()).filePath(QString::fromLatin1(c.expected)));
    }
}

// A quoted name that is already taken is asked about before it is replaced, as any other name is.
TEST(ExportSavePanelTest, AQuotedNameAlreadyTakenIsAskedAboutFirst) {
    // A file already at the quoted name makes the save a replacement.
    QTemporaryDir folder;
    const QString taken = QDir(folder.path()).filePath(QStringLiteral("a \"b\".mkv"));
    ASSERT_TRUE(writeFile(taken, "earlier export"));
    const ExportSaveRequest request{QStringLiteral("Exportar Vídeo - Norvelin"), QStringLiteral("a \"b\".mkv"),
                                    {QStringLiteral("Matroska (*.mkv)")}, std::nullopt};
    std::optional<std::optional<QString>> answer;
    QtExportSavePanel panel;
    panel.choose(nullptr, request, [&](std::optional<QString> path) { answer = path; });
    QFileDialog* shown = nullptr;
    ASSERT_TRUE(waitFor([&] { return (shown = shownFileDialog()) != nullptr; }));
    shown->setDirectory(folder.path());
    // Counts the questions seen; after a No a second accept must ask again, so the count reaches
    // two.
    int questions = 0;
    for (const auto reply : {QMessageBox::No, QMessageBox::Yes}) {
        // The question runs its own loop: answered from a queued call.
        QMetaObject::invokeMethod(shown, [&, reply] {
            ASSERT_TRUE(waitFor([&] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
            ++questions;
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            box->button(reply)->click();
        }, Qt::QueuedConnection);
        static_cast<QDialog*>(shown)->accept(); // as Return or the Save button does
        // After No one question has been asked, after Yes two, one for each accept.
        ASSERT_EQ(questions, reply == QMessageBox::No ? 1 : 2);
        if (reply == QMessageBox::No) {
            // On No the dialog stays up and done is not called.
            EXPECT_FALSE(answer) << "the panel closed without the user's yes";
        }
    }
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    // The Yes lets the taken path through unchanged, quotes included.
    EXPECT_EQ(*answer, std::optional(taken));
}

} // namespace
