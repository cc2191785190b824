// The window under a system locale the app has no texts for: with "Sistema" everything, Qt's own
// dialogs, the recent entries' ages and numbers included, is in the language the texts fall back to.
#include "ImportFakes.h"
#include "app/Dialogs.h"
#include "app/FileRevealer.h"
#include "app/NorvelinApp.h"
#include "app/RootView.h"
#include "app/ShellBackend.h"
#include "app/ShellWorkflows.h"
#include "app/Updater.h"
#include "features/import/ImportFeature.h"
#include "features/import/ImporterView.h"
#include "foundation/GeneralState.h"
#include "foundation/Localization.h"
#include "state/GlobalAppState.h"
#include "state/SessionKey.h"
#include "support/FileDialogColumns.h"
#include "support/TestEnvironment.h"
#include "ui/AppButton.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QTreeView>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QSettings>

#include <utility>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Its reveal ignores the path, so the app built in the child test opens nothing when asked to show
// a file.
class QuietRevealer : public FileRevealer {
public:
    void reveal(const QString&) override {}
};

// Run in a child process whose environment carries the system locale (see below).
TEST(SystemLanguageWindow, DISABLED_FollowsTheShownLanguage) {
    // Clearing the stored settings and reloading leaves the language preference at system, which
    // the next line requires.
    QSettings().clear();
    GeneralState::shared().reload();
    ASSERT_EQ(GeneralState::shared().appLanguage(), AppLanguagePreference::system);
    const QString video = QDir(sandboxRoot()).filePath(QStringLiteral("Entrevista com a professora.mp4"));
    // A few kilobytes, so the listed size has decimals and the mark between them is checked.
    ASSERT_TRUE(writeFile(video, QByteArray(2600, 'v')));
    VideoMetadata record;
    record.url = QUrl::fromLocalFile(video);
    record.fileName = QFileInfo(video).fileName();
    record.fileType = QStringLiteral("mp4");
    // The recent entry is keyed by sessionKey of this hand-built record, so the start screen lists
    // one row with an age.
    GlobalAppState::shared().recordRecentProject(record, sessionKey(record));

    UpdaterConfig none;
    none.currentVersion = QStringLiteral("0.1.0");
    // Declared before app, so the updater, handed over by pointer, outlives it.
    Updater updater(none);
    NorvelinApp::Parts parts;
    parts.dialogs = std::make_unique<QueuedDialogs>();
    parts.revealer = std::make_unique<QuietRevealer>();
    parts.updater = &updater;
    // Only the import feature is installed, so the root view's first screen is the ImporterView.
    parts.installFeatures = [](FeatureContext& context) { installImportFeature(context); };
    NorvelinApp app(std::move(parts));
    app.showWindow();

    // The app's texts fall back to Portuguese...
    auto* screen = qobject_cast<ImporterView*>(app.rootView()->currentScreen());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->selectButton()->title(), QStringLiteral("Selecionar vídeo"));
    // ...and so do the formats and the recent entry's age under "Continuar".
    EXPECT_EQ(QLocale().language(), QLocale::Portuguese);
    // 1234567 with "%lld" is grouped with dots, the Portuguese thousands mark.
    EXPECT_EQ(localizedFormat(QStringLiteral("%lld"), {1234567}), QStringLiteral("1.234.567"));
    auto* age = screen->findChild<QLabel*>(QStringLiteral("recentAge"));
    ASSERT_TRUE(age);
    EXPECT_TRUE(age->text().startsWith(QStringLiteral("há "))) << age->text().toStdString();

    // Qt's own file dialog, as the pickers show it.
    QFileDialog dialog(app.window(), QStringLiteral("Selecionar vídeo"));
    // The non-native dialog is Qt's own widget dialog, whose named children are looked up below.
    // Save mode makes its accept button read "Salvar".
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.show();
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    auto* fileName = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(lookIn && fileName && buttons);
    EXPECT_EQ(lookIn->text(), QStringLiteral("Procurar em:"));
    // The '&' mnemonic marks are removed before comparing the labels and button texts.
    EXPECT_EQ(fileName->text().remove(QLatin1Char('&')), QStringLiteral("Nome do arquivo:"));
    QStringList buttonTexts;
    for (QAbstractButton* button : buttons->buttons()) buttonTexts << button->text().remove(QLatin1Char('&'));
    EXPECT_TRUE(buttonTexts.contains(QStringLiteral("Cancelar"))) << buttonTexts.join(',').toStdString();
    EXPECT_TRUE(buttonTexts.contains(QStringLiteral("Salvar"))) << buttonTexts.join(',').toStdString();
    // The type column's name for a folder.
    EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(sandboxRoot())), QStringLiteral("Pasta"));
    dialog.close();

    // The video picker's list: a file's size and date as the interface writes them (no English month), and
    // its columns whole once they have taken their widths for what is listed.
    QString listedSize;
    QString listedDate;
    // Starts with a message, so if the video never appears in the list the final check fails with
    // that text.
    QStringList cut{QStringLiteral("the picker never listed the video")};
    QList<int> lastWidths;
    // chooseOpenFile blocks in a modal loop, so a 20 ms timer inspects the active modal picker
    // from inside that loop.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* list = picker ? picker->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
        if (!list || !list->model()) return;
        // The picker is moved to the video's folder only when it shows another one, so it is not
        // re-listed on every tick.
        if (picker->directory() != QFileInfo(video).absoluteDir()) picker->setDirectory(QFileInfo(video).absolutePath());
        const QModelIndex folder = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(folder); ++row)
            if (list->model()->index(row, 0, folder).data().toString() == QFileInfo(video).fileName()) {
                // Column 1 is the size and column 3 the modification date of the video's row.
                listedSize = list->model()->index(row, 1, folder).data().toString();
                listedDate = list->model()->index(row, 3, folder).data().toString();
                const QList<int> widths = fileDialogColumnWidths(*picker);
                // std::exchange stores the new widths and returns the previous ones. The columns
                // are checked only once two consecutive polls report the same widths.
                if (widths != std::exchange(lastWidths, widths)) return;
                cut = cutFileDialogColumns(*picker);
                // Rejecting the picker ends its modal loop, so chooseOpenFile returns and the
                // timer is stopped.
                picker->reject();
            }
    });
    poll.start();
    QtDialogs pickers;
    (void)pickers.chooseOpenFile(app.window(), {QStringLiteral("Selecionar vídeo"), {QStringLiteral("Vídeos (*.mp4)")}});
    poll.stop();
    const QFileInfo listed(video);
    // Both the size and the date must match what the current locale formats for the file.
    EXPECT_EQ(listedSize, QLocale().formattedDataSize(listed.size()));
    EXPECT_EQ(listedSize, QStringLiteral("2,54 KiB"));
    EXPECT_EQ(listedDate, QLocale().toString(listed.lastModified(), QLocale::ShortFormat));
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();

}

TEST(SystemLanguageWindow, UnderLocalesWithoutTextsEverythingIsInTheFallbackLanguage) {
    // For each locale the same test binary is run as a child with only the disabled test, under a
    // locale for which the app has no texts.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // These variables are removed so that LANG and LC_ALL alone set the child's locale.
        for (const char* name : {"LANGUAGE", "LC_MESSAGES", "LC_NUMERIC", "LC_TIME"}) environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        QProcess child;
        child.setProcessEnvironment(environment);
        // Merged channels let readAll return both standard output and error in one stream.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=SystemLanguageWindow.DISABLED_FollowsTheShownLanguage")});
        ASSERT_TRUE(child.waitForFinished(kPatientMs)) << "the child never ended: " << child.readAll().toStdString();
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // gtest exits with 0 even when its filter matches no test, so the summary line proves the
        // disabled test really ran and passed.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    }
}

TEST(SystemLanguage, TheShownLanguagesLocaleForEverySetting) {
    struct Case {
        AppLanguagePreference preference;
        const char* system;
        const char* expected;
    };
    // Under system, pt and en locales keep their region (pt_PT, en_GB) and others fall to pt_BR;
    // explicit ptBR gives pt_BR and en gives en_US regardless.
    const Case cases[] = {
        {AppLanguagePreference::system, "C", "pt_BR"},     {AppLanguagePreference::system, "de_DE", "pt_BR"},
        {AppLanguagePreference::system, "fr_FR", "pt_BR"}, {AppLanguagePreference::system, "pt_BR", "pt_BR"},
        {AppLanguagePreference::system, "pt_PT", "pt_PT"}, {AppLanguagePreference::system, "en_GB", "en_GB"},
        {AppLanguagePreference::system, "en_US", "en_US"}, {AppLanguagePreference::ptBR, "de_DE", "pt_BR"},
        {AppLanguagePreference::en, "de_DE", "en_US"},     {AppLanguagePreference::en, "pt_BR", "en_US"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " " + rawValue(c.preference).toStdString());
        const QLocale shown = interfaceLocale(c.preference, QLocale(QString::fromLatin1(c.system)));
        EXPECT_EQ(shown.name(), QString::fromLatin1(c.expected));
        // Qt's own table for it is there (Debian's qt6-translations-l10n).
        EXPECT_TRUE(installQtTranslation(shown));
        // The type the file dialog gives a folder, which Qt's Portuguese table leaves in English.
        const bool portuguese = QString::fromLatin1(c.expected).startsWith(QLatin1String("pt"));
        // Portuguese locales must name a folder "Pasta", and the English ones "Folder".
        EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(QDir::tempPath())),
                  portuguese ? QStringLiteral("Pasta") : QStringLiteral("Folder"));
    }
    // Loads Qt's table for the current app language again, so later tests do not run under the
    // last case's translation.
    installQtTranslation(interfaceLocale(GeneralState::shared().appLanguage()));
}

} // namespace
