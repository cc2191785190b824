// Qt's open dialog as the shell shows it: a typed name the chosen filter does not match is refused there.
#include "app/Dialogs.h"
#include "app/NorvelinApp.h"
#include "support/FileDialogColumns.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <utility>

using namespace norvelin;
using namespace norvelin::test;

namespace {

TEST(OpenDialogFilter, NamesMatchTheFiltersPatternsInAnyCase) {
    struct Case {
        const char* path;
        const char* filter;
        bool matches;
    };
    const Case cases[] = {
        {"/v/clip.mp4", "Vídeos (*.mp4 *.mkv)", true},
        {"/v/CLIP.MP4", "Vídeos (*.mp4 *.mkv)", true},
        {"/v/show.norvelin", "Vídeos (*.mp4 *.mkv)", false},
        {"/v/clip.mp4.norvelin", "Vídeos (*.mp4 *.mkv)", false},
        {"/v/noext", "Vídeos (*.mp4 *.mkv)", false},
        {"/v/show.norvelin", "Projetos (*.norvelin *.norvelinbundle)", true},
        {"/v/anything.bin", "*", true},
        {"/v/anything.bin", "Todos ()", true},
        {"/v/(odd) name.mkv", "Vídeos (*.mp4 *.mkv)", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesNameFilter(QString::fromUtf8(c.path), QString::fromUtf8(c.filter)), c.matches)
            << c.path << " / " << c.filter;
}

// Runs `step` on the dialogs that open, one after the other, until it says it is done.
void whileModal(std::function<bool(QWidget*)> step) {
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && step(modal)) timer->deleteLater();
    });
    timer->start();
}

TEST(OpenDialogFilter, ATypedPathToAnotherKindOfFileIsRefusedAndTheDialogStays) {
    QTemporaryDir dir;
    const QString project = QDir(dir.path()).filePath(QStringLiteral("show.norvelin"));
    const QString video = QDir(dir.path()).filePath(QStringLiteral("CLIP.MP4"));
    ASSERT_TRUE(writeFile(project, "{}"));
    ASSERT_TRUE(writeFile(video, "not really"));

    QString refusal;
    int stage = 0;
    whileModal([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            refusal = box->text();
            QTest::keyClick(box, Qt::Key_Escape);
            return false;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) return false;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) return false;
        if (!dialog->isActiveWindow()) {
            // Back from the refusal: the offscreen platform has no window manager to hand the dialog
            // its activation back, so the test does what the window manager would.
            dialog->activateWindow();
            return false;
        }
        if (!name->hasFocus()) return false;
        // First the project file's path, then, once refused, the video's.
        if (stage == 0 || (stage == 1 && !refusal.isEmpty())) {
            name->selectAll();
            QTest::keyClicks(name, stage == 0 ? project : video);
            // Queued: the refusal runs its own loop, and this timer does not fire inside its own call.
            QMetaObject::invokeMethod(name, [name] { QTest::keyClick(name, Qt::Key_Return); }, Qt::QueuedConnection);
            return ++stage == 2;
        }
        return false;
    });
    QtDialogs dialogs;
    const auto chosen = dialogs.chooseOpenFile(nullptr, {QStringLiteral("Selecionar vídeo"),
                                                         {QStringLiteral("Vídeos (*.mp4 *.mkv *.MP4 *.MKV)")}});
    EXPECT_EQ(refusal, QStringLiteral("“show.norvelin” não é do tipo “Vídeos”."));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, video);
}

// The open and save dialogs, over the window at its smallest, show a long name and its size, type and
// date whole at the size they open with, in the interface's wordings and formats (longer than Qt's English).
TEST(FileDialogColumns, TheNameSizeTypeAndDateShowWholeAtTheOpeningSize) {
    QTemporaryDir dir;
    const QString video = QDir(dir.path()).filePath(QStringLiteral("Entrevista com a professora.mkv"));
    ASSERT_TRUE(writeFile(video, QByteArray(2600, 'v'))); // a size with decimals: "2,54 KiB"
    QWidget window;
    window.resize(NorvelinApp::kMinimumWindowSize);
    window.show();

    struct Case {
        const char* name;
        std::function<void(QtDialogs&)> open;
    };
    const Case cases[] = {
        {"open", [&](QtDialogs& dialogs) {
             (void)dialogs.chooseOpenFile(&window, {QStringLiteral("Selecionar vídeo"), {QStringLiteral("Vídeos (*.mkv)")}});
         }},
        {"save", [&](QtDialogs& dialogs) {
             (void)dialogs.chooseSaveFile(&window, {QStringLiteral("Salvar"), video, QStringLiteral("mkv")});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList cut{QStringLiteral("the dialog never listed the video")};
        QList<int> lastWidths;
        whileModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog || !fileDialogList(*dialog)) return false;
            if (dialog->directory().absolutePath() != QDir(dir.path()).absolutePath()) {
                dialog->setDirectory(dir.path());
                return false;
            }
            if (!fileDialogLists(*dialog, QFileInfo(video).fileName())) return false;
            const QList<int> widths = fileDialogColumnWidths(*dialog);
            if (widths != std::exchange(lastWidths, widths)) return false;
            cut = cutFileDialogColumns(*dialog);
            dialog->reject();
            return true;
        });
        QtDialogs dialogs;
        c.open(dialogs);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
    }
}

// A file whose name holds quotes opens however it is picked: Qt's dialog reads quotes in its name field
// as a list of names, and looked for "2024" ("2024 — Arquivo não encontrado").
TEST(OpenDialogQuotes, ANameWithQuotesOpensTypedOrDoubleClicked) {
    QTemporaryDir dir;
    const QString video = QDir(dir.path()).filePath(QStringLiteral("Férias \"2024\".mp4"));
    ASSERT_TRUE(writeFile(video, "not really"));
    enum class Pick { typedName, typedPath, doubleClicked };
    for (const Pick pick : {Pick::typedName, Pick::typedPath, Pick::doubleClicked}) {
        SCOPED_TRACE(int(pick));
        QString alert;
        bool picked = false;
        // Drives the dialog until it closes: a refusal Qt shows is noted and closed, and then the dialog.
        QTimer driver;
        driver.setInterval(50);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                alert = box->text();
                box->reject();
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!name) return;
            if (!alert.isEmpty()) {
                dialog->reject();
                return;
            }
            if (picked) return;
            if (dialog->directory().absolutePath() != QDir(dir.path()).absolutePath()) {
                dialog->setDirectory(dir.path());
                return;
            }
            if (!fileDialogLists(*dialog, QFileInfo(video).fileName()) || !name->hasFocus()) return;
            picked = true;
            // Queued: a refusal runs its own loop, and this timer does not fire inside its own call.
            if (pick == Pick::doubleClicked) {
                QTreeView* list = fileDialogList(*dialog);
                const QModelIndexList found = list->model()->match(list->model()->index(0, 0, list->rootIndex()),
                                                                   Qt::DisplayRole, QFileInfo(video).fileName(), 1,
                                                                   Qt::MatchExactly);
                ASSERT_FALSE(found.isEmpty());
                list->scrollTo(found.constFirst());
                const QPoint at = list->visualRect(found.constFirst()).center();
                // A press picks the item, as a person's first click does; the double click opens it.
                QMetaObject::invokeMethod(list, [list, at] {
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
                }, Qt::QueuedConnection);
            } else {
                name->selectAll();
                // One key event per letter: QTest::keyClicks takes only ASCII, and the name has an "é".
                for (const QChar letter : pick == Pick::typedName ? QFileInfo(video).fileName() : video)
                    QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(letter), Qt::NoModifier);
                QMetaObject::invokeMethod(name, [name] { QTest::keyClick(name, Qt::Key_Return); }, Qt::QueuedConnection);
            }
        });
        driver.start();
        QtDialogs dialogs;
        const auto chosen = dialogs.chooseOpenFile(nullptr, {QStringLiteral("Selecionar vídeo"),
                                                             {QStringLiteral("Vídeos (*.mp4 *.mkv)")}});
        EXPECT_EQ(alert, QString());
        EXPECT_EQ(chosen, std::optional(video));
    }
}

} // namespace
