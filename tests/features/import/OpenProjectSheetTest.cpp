/*
 * Tests the open-project sheet and its model, OpenProjectSheetModel, driven through QueuedDialogs.
 * Its openAnswers and alertAnswers queues hold the answers the next file chooser or alert will
 * give, and its openRequests and alerts lists record what was asked. SheetFixture counts cancels
 * and collects each OpenProjectSelection the model hands on. Project files are written into a
 * sandbox folder by NorvelinProjectFile::encode, with a chosen recorded video name, size, version
 * and kind; videos are files of repeated bytes of a given size. Tests cover when opening is
 * allowed, bundles handed on unread, the name-and-size match rule, the mismatch alert's answers,
 * load errors, the sheet's widgets, and the video filter shared with VideoImportTrigger.
 */
#include "ImportFakes.h"
#include "features/import/OpenProjectSheet.h"
#include "features/import/OpenProjectSheetModel.h"
#include "features/import/ProjectFileReading.h"
#include "features/import/VideoImportTrigger.h"
#include "support/TestEnvironment.h"
#include "ui/AppButton.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Builds the sandbox's "sheet" folder on each call; mkpath also succeeds when the folder is
// already there.
QString folder() {
    const QString dir = QDir(sandboxRoot()).filePath(QStringLiteral("sheet"));
    QDir().mkpath(dir);
    return dir;
}

// The defaults, version 2 and the project kind, are the values the model accepts; tests pass other
// versions or kinds to provoke errors.
QString projectFile(const QString& name, std::optional<QString> sourceName, std::optional<qint64> sourceSize,
                    qint64 version = 2, const QString& kind = NorvelinProjectFile::projectKind()) {
    NorvelinProjectFile project;
    project.version = version;
    project.kind = kind;
    project.exportedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    project.displayName = QStringLiteral("clip");
    project.sourceFileName = sourceName;
    project.sourceFileSize = sourceSize;
    project.session = VideoWorkSession::fresh(QStringLiteral("/v/clip.mp4|10"));
    const QString path = QDir(folder()).filePath(name);
    // EXPECT rather than ASSERT because this helper returns a value, and gtest's fatal assertions
    // only work in functions returning void.
    EXPECT_TRUE(writeFile(path, project.encode()));
    return path;
}

QString videoFile(const QString& name, qint64 size) {
    const QString path = QDir(folder()).filePath(name);
    // The file holds exactly size bytes, so its size on disk equals the size a case records or
    // compares against.
    EXPECT_TRUE(writeFile(path, QByteArray(size, 'v')));
    return path;
}

// dialogs is declared before model, so it exists when the model is built with a reference to it.
struct SheetFixture {
    QueuedDialogs dialogs;
    int cancels = 0;
    QList<OpenProjectSelection> opened;
    OpenProjectSheetModel model{dialogs, [this] { ++cancels; }, [this](const OpenProjectSelection& s) { opened << s; }};

    // Each answer is queued before its chooser is called, because the chooser takes the next
    // queued answer; without a video argument only the project is chosen.
    void choose(const QString& project, const std::optional<QString>& video = std::nullopt) {
        dialogs.openAnswers.push_back(project);
        model.chooseProjectFile();
        if (video) {
            dialogs.openAnswers.push_back(*video);
            model.chooseVideoFile();
        }
    }
    // Opening a project file may be checked asynchronously, so this waits until isChecking is
    // false and returns false if the wait runs out.
    bool openAndWait() {
        model.openSelectedProject();
        return waitFor([&] { return !model.isChecking(); });
    }
};

} // namespace

// A .norvelin project needs a video before it can open. A bundle, recognised here with mixed-case
// ".NorvelinBundle", opens alone, and choosing it clears the earlier video.
TEST(OpenProjectSheetTest, WhatCanBeOpened) {
    SheetFixture f;
    EXPECT_FALSE(f.model.canOpenProject());
    f.choose("/p/show.norvelin");
    EXPECT_FALSE(f.model.isBundle());
    EXPECT_FALSE(f.model.canOpenProject()) << "a project file needs its video";
    f.dialogs.openAnswers.push_back("/v/show.mp4");
    f.model.chooseVideoFile();
    EXPECT_TRUE(f.model.canOpenProject());
    f.choose("/p/show.NorvelinBundle");
    EXPECT_TRUE(f.model.isBundle());
    EXPECT_TRUE(f.model.canOpenProject());
    EXPECT_FALSE(f.model.videoPath()) << "another project empties the video choice";
    // A closed chooser changes nothing.
    f.model.chooseProjectFile();
    EXPECT_EQ(f.model.projectPath(), std::optional<QString>("/p/show.NorvelinBundle"));
}

// The path does not exist, yet the bundle is handed on synchronously, right after
// openSelectedProject and without waiting, because a bundle is not read here.
TEST(OpenProjectSheetTest, ABundleIsHandedOnUnread) {
    SheetFixture f;
    f.choose("/nowhere/damaged.norvelinbundle");
    f.model.openSelectedProject();
    ASSERT_EQ(f.opened.size(), 1);
    EXPECT_EQ(f.opened[0], (OpenProjectSelection{OpenProjectSelection::Bundle{"/nowhere/damaged.norvelinbundle"}}));
}

// A recorded name is compared ignoring case, and having nothing recorded matches any video. A
// wrong name or size fails. A missing video counts as size 0, so a recorded 64 fails.
TEST(OpenProjectSheetTest, NameAndSizeDecideWhetherTheVideoMatches) {
    struct Case {
        const char* what;
        std::optional<QString> recordedName;
        std::optional<qint64> recordedSize;
        QString videoName;
        bool videoExists;
        bool matches;
    };
    const std::vector<Case> cases{
        {"name differs only in case", QString("Clip.MP4"), 64, "clip.mp4", true, true},
        {"nothing recorded", std::nullopt, std::nullopt, "whatever.mkv", true, true},
        {"other name", QString("other.mp4"), 64, "clip.mp4", true, false},
        {"other size", QString("clip.mp4"), 65, "clip.mp4", true, false},
        {"size of a missing video counts as 0", std::nullopt, 64, "gone.mp4", false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SheetFixture f;
        // n gives each case its own project file name, so no case reads a file written by another.
        const QString project = projectFile(QString("case%1.norvelin").arg(n++), c.recordedName, c.recordedSize);
        // For the missing-video case, only the path is built and no file is written.
        const QString video = c.videoExists ? videoFile(c.videoName, 64) : QDir(folder()).filePath(c.videoName);
        f.choose(project, video);
        // Answer 2 cancels a mismatch, so mismatching cases end with one alert and nothing opened;
        // matching cases show no alert and leave this answer unused.
        f.dialogs.alertAnswers.push_back(2); // "Cancelar"
        ASSERT_TRUE(f.openAndWait()) << c.what;
        EXPECT_EQ(f.opened.size(), c.matches ? 1 : 0) << c.what;
        EXPECT_EQ(f.dialogs.alerts.size(), c.matches ? 0 : 1) << c.what;
        EXPECT_FALSE(f.model.loadErrorMessage()) << c.what;
        if (c.matches) {
            EXPECT_EQ(f.opened[0], (OpenProjectSelection{OpenProjectSelection::Config{project, video}})) << c.what;
        }
        EXPECT_FALSE(f.model.showMismatchAlert()) << c.what;
        EXPECT_FALSE(f.model.pendingConfigOpen()) << c.what;
    }
}

TEST(OpenProjectSheetTest, TheMismatchAlertsAnswers) {
    // Only a name is recorded, no size, so the name alone decides whether a video matches.
    const QString project = projectFile("mismatch.norvelin", QString("recorded.mp4"), std::nullopt);
    const QString video = videoFile("chosen.mp4", 10);
    {
        SheetFixture f;
        f.choose(project, video);
        // Answer 1 opens the project with the mismatched video anyway; the alert offers three
        // buttons under the title "Vídeo incompatível".
        f.dialogs.alertAnswers.push_back(1); // "Continuar mesmo assim"
        ASSERT_TRUE(f.openAndWait());
        ASSERT_EQ(f.opened.size(), 1);
        EXPECT_EQ(f.opened[0], (OpenProjectSelection{OpenProjectSelection::Config{project, video}}));
        EXPECT_EQ(f.dialogs.alerts[0].title, QStringLiteral("Vídeo incompatível"));
        EXPECT_EQ(f.dialogs.alerts[0].buttons.size(), 3);
    }
    {
        SheetFixture f;
        f.choose(project, video);
        f.dialogs.alertAnswers.push_back(0); // "Trocar vídeo", then the chooser is closed
        ASSERT_TRUE(f.openAndWait());
        EXPECT_TRUE(f.opened.isEmpty());
        // Three requests: the project chooser, the first video chooser, and the one reopened by
        // "Trocar vídeo". It got no queued answer, so it returned nothing.
        EXPECT_EQ(f.dialogs.openRequests.size(), 3) << "the video chooser opened again at once";
        EXPECT_EQ(f.model.videoPath(), std::optional<QString>(video)) << "the earlier video stays chosen";
        EXPECT_FALSE(f.model.showMismatchAlert());

        // A matching video chosen there is tested when "Abrir" is pressed again.
        const QString recorded = videoFile("recorded.mp4", 10);
        f.dialogs.openAnswers.push_back(recorded);
        f.model.chooseVideoFile();
        // recorded.mp4 matches by name and no size was recorded, so this second open passes
        // without an alert.
        ASSERT_TRUE(f.openAndWait());
        ASSERT_EQ(f.opened.size(), 1);
        EXPECT_EQ(f.opened[0], (OpenProjectSelection{OpenProjectSelection::Config{project, recorded}}));
    }
}

TEST(OpenProjectSheetTest, BadProjectFilesShowTheirErrorAndKeepTheChoices) {
    const QString video = videoFile("any.mp4", 10);
    const QString big = QDir(folder()).filePath("huge.norvelin");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing past kProjectFileSizeLimit by 10 bytes makes the file too large without writing
        // any content.
        ASSERT_TRUE(file.resize(kProjectFileSizeLimit + 10));
    }
    const QString corrupt = QDir(folder()).filePath("corrupt.norvelin");
    ASSERT_TRUE(writeFile(corrupt, "{ not json"));
    struct Case {
        QString project;
        QString expected;
    };
    // Each bad file must give an error containing its phrase: a wrong kind, version 3, text that
    // is not JSON, an oversized file, a missing path, or a folder path, which reads as missing.
    const std::vector<Case> cases{
        {projectFile("kind.norvelin", std::nullopt, std::nullopt, 2, "other.kind"), "Este arquivo não é um projeto"},
        {projectFile("v3.norvelin", std::nullopt, std::nullopt, 3), "versão mais nova"},
        {corrupt, "corrompido"},
        {big, "grande demais"},
        {QDir(folder()).filePath("missing.norvelin"), "não existe"},
        {folder(), "não existe"},
    };
    for (const Case& c : cases) {
        SheetFixture f;
        f.choose(c.project, video);
        ASSERT_TRUE(f.openAndWait()) << c.project.toStdString();
        ASSERT_TRUE(f.model.loadErrorMessage()) << c.project.toStdString();
        EXPECT_TRUE(f.model.loadErrorMessage()->contains(c.expected)) << f.model.loadErrorMessage()->toStdString();
        EXPECT_TRUE(f.opened.isEmpty());
        // No cancel means the sheet stays up showing the error, and both chosen paths are kept for
        // another try.
        EXPECT_EQ(f.cancels, 0) << "the sheet stays up";
        EXPECT_EQ(f.model.projectPath(), std::optional<QString>(c.project));
        EXPECT_EQ(f.model.videoPath(), std::optional<QString>(video));
        // Choosing another project hides the error.
        f.choose("/p/next.norvelin");
        EXPECT_FALSE(f.model.loadErrorMessage());
    }
    SheetFixture f;
    // The same flow with a valid version-2 file opens once, so the loop's errors come from the
    // files and not from the flow.
    f.choose(projectFile("v2.norvelin", std::nullopt, std::nullopt, 2), video);
    ASSERT_TRUE(f.openAndWait());
    EXPECT_EQ(f.opened.size(), 1) << "version 2 is accepted";
}

// The sheet starts with Open disabled, the hint and note hidden, and a placeholder project name.
TEST(OpenProjectSheetTest, TheSheetShowsWhatIsChosen) {
    QueuedDialogs dialogs;
    int cancels = 0;
    OpenProjectSheet sheet(dialogs, [&] { ++cancels; }, [](const OpenProjectSelection&) {});
    auto* hint = sheet.findChild<QLabel*>("videoHint");
    auto* note = sheet.findChild<QLabel*>("bundleNote");
    ASSERT_TRUE(hint && note);
    EXPECT_TRUE(sheet.openButton()->isDisabled());
    EXPECT_TRUE(hint->isHidden());
    EXPECT_TRUE(note->isHidden());
    EXPECT_EQ(sheet.findChild<QLabel*>("projectName")->property("fullText").toString(), "Nenhum arquivo selecionado");

    // The hint names the project without its last extension, keeping the inner dot:
    // "Meu.Projeto.norvelin" becomes "Meu.Projeto".
    dialogs.openAnswers.push_back("/p/Meu.Projeto.norvelin");
    sheet.model().chooseProjectFile();
    EXPECT_FALSE(hint->isHidden());
    EXPECT_EQ(hint->text(), "Projeto \"Meu.Projeto\" não inclui vídeo. Escolha o arquivo de vídeo correspondente.");
    EXPECT_TRUE(sheet.openButton()->isDisabled());

    // A lowercase .norvelinbundle hides the video hint, shows the bundle note and enables Open
    // with no video.
    dialogs.openAnswers.push_back("/p/pack.norvelinbundle");
    sheet.model().chooseProjectFile();
    EXPECT_TRUE(hint->isHidden());
    EXPECT_FALSE(note->isHidden());
    EXPECT_FALSE(sheet.openButton()->isDisabled());

    sheet.findChild<AppButton*>("cancelButton")->click();
    EXPECT_EQ(cancels, 1);
}

TEST(VideoChoosers, OfferOneListOfTypesAndRefuseAnyOtherFile) {
    // The start screen's picker and the sheet's video chooser ask with the same filter.
    QueuedDialogs pickerDialogs;
    QStringList imported;
    // With no answer queued, present asks once and imports nothing, giving a request whose filter
    // can be compared with the sheet's.
    VideoImportTrigger picker(pickerDialogs, [&](const QString& path, bool) { imported << path; });
    picker.present(nullptr);
    SheetFixture f;
    f.model.chooseVideoFile();
    ASSERT_EQ(pickerDialogs.openRequests.size(), 1);
    ASSERT_EQ(f.dialogs.openRequests.size(), 1);
    EXPECT_EQ(f.dialogs.openRequests[0].nameFilters, pickerDialogs.openRequests[0].nameFilters);
    // The filters are joined with spaces, and each glob must be followed by a space or ')', so a
    // glob counts only as a whole entry.
    const QString filter = f.dialogs.openRequests[0].nameFilters.join(' ');
    for (const char* glob : {"*.mp4", "*.MP4", "*.qt", "*.mkv", "*.webm", "*.mpg", "*.ts", "*.wmv", "*.avi"})
        EXPECT_TRUE(filter.contains(QString::fromLatin1(glob) + QLatin1Char(' ')) ||
                    filter.contains(QString::fromLatin1(glob) + QLatin1Char(')')))
            << glob;

    // A path typed past the filter: only videos go on.
    struct Case {
        const char* path;
        bool video;
    };
    const Case cases[] = {{"/v/show.norvelin", false}, {"/v/notes.txt", false}, {"/v/noext", false},
                          {"/v/CLIP.MP4", true},        {"/v/tape.mpg", true},    {"/v/broadcast.ts", true},
                          {"/v/old.wmv", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromLatin1(c.path);
        // The counts before each case let the checks measure only that case's import or alert.
        const qsizetype importsBefore = imported.size();
        const qsizetype alertsBefore = pickerDialogs.alerts.size();
        pickerDialogs.openAnswers.push_back(path);
        picker.present(nullptr);
        EXPECT_EQ(imported.size(), importsBefore + (c.video ? 1 : 0));
        ASSERT_EQ(pickerDialogs.alerts.size(), alertsBefore + (c.video ? 0 : 1));
        if (!c.video) {
            // The alert title quotes the file name alone, without its folder.
            EXPECT_EQ(pickerDialogs.alerts.last().title,
                      QStringLiteral("“%1” não é um vídeo").arg(QFileInfo(path).fileName()));
        }

        // A fresh sheet per case: a path that is not a video leaves videoPath empty and raises one
        // alert, just as the picker does.
        SheetFixture sheet;
        sheet.choose("/p/show.norvelin", path);
        EXPECT_EQ(sheet.model.videoPath().has_value(), c.video);
        EXPECT_EQ(sheet.dialogs.alerts.size(), c.video ? 0 : 1);
    }
}
