/*
 * Tests the import start screen, ImporterView, built over an ImporterState and a GlobalAppState,
 * with callbacks that ViewFixture counts or collects. The fixture gives the app state a session
 * store in its own temporary folder, so the recents that one test records stay in that test. Tests
 * read the recent list through resumeButtons and each row's "recentName" label. They check which
 * controls stay enabled as an import moves from the foreground to a background job, and the
 * placement of the divider, feature icon and tip at several sizes and in both languages. They also
 * check the list shown before and after a background archive read, and relativeAge's wording.
 */
#include "ImportFakes.h"
#include "features/import/ImporterState.h"
#include "features/import/ImporterView.h"
#include "features/import/RelativeAge.h"
#include "foundation/GeneralState.h"
#include "state/GlobalAppState.h"
#include "ui/AppButton.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Member order matters: dir is built before appState, so its path exists when the store is made,
// and it is destroyed after appState.
struct ViewFixture {
    QTemporaryDir dir;
    // The sessions file sits inside the fresh temporary folder, so each fixture starts with its
    // own store file rather than one shared with other tests.
    GlobalAppState appState{ProjectSessionStore{dir.filePath(QStringLiteral("sessions.json"))}};
    ImporterState state;
    // Incremented by the select and open callbacks; resumed collects the displayName of each entry
    // passed to the resume callback.
    int selects = 0, opens = 0;
    QStringList resumed;

    // The caller owns the returned view. Passing false leaves onOpenProject unset, which the test
    // at the end expects to leave openProjectLink null.
    ImporterView* make(bool withOpen = true) {
        ImporterView::Callbacks callbacks;
        callbacks.onSelectVideo = [this] { ++selects; };
        if (withOpen) callbacks.onOpenProject = [this] { ++opens; };
        callbacks.onResumeRecent = [this](const ProjectRecentEntry& e) { resumed << e.displayName; };
        auto* view = new ImporterView(state, appState, callbacks);
        view->resize(700, 500);
        return view;
    }
    // Records /v/video1.mp4 through /v/videoN.mp4 in rising order with keys such as
    // "/v/video3.mp4|1000", so videoN is the newest entry; a count of 0 records nothing.
    void addRecents(int count) {
        for (int i = 1; i <= count; ++i)
            appState.recordRecentProject(videoAt(QString("/v/video%1.mp4").arg(i)), QString("/v/video%1.mp4|1000").arg(i));
    }
};

// Reads each row's full name from the "recentName" label's fullText property, in the same
// top-to-bottom order as resumeButtons.
QStringList names(const ImporterView& view) {
    QStringList shown;
    for (QPushButton* resume : view.resumeButtons())
        shown << resume->findChild<QLabel*>("recentName")->property("fullText").toString();
    return shown;
}

} // namespace

// Each case is converted into a date a given number of seconds before a fixed now. Expected
// outputs: 5 s stays in seconds, 300 s gives 5 min, 7200 s gives 2 h, 14 days gives 2 weeks and
// 400 days gives 1 year.
TEST(ImporterViewTest, RelativeAges) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QLocale pt(QLocale::Portuguese, QLocale::Brazil);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    struct Case {
        qint64 secondsAgo;
        const char* portuguese;
        const char* english;
    };
    const std::vector<Case> cases{
        {5, "há 5 s", "5 sec ago"},           {300, "há 5 min", "5 min ago"},     {7200, "há 2 h", "2 hr ago"},
        {86400, "há 1 dia", "1 day ago"},     {3 * 86400, "há 3 dias", "3 days ago"},
        {14 * 86400, "há 2 sem.", "2 wk ago"}, {400 * 86400, "há 1 ano", "1 yr ago"}, {-600, "em 10 min", "in 10 min"},
    };
    for (const Case& c : cases) {
        // Subtracting a negative secondsAgo puts the date in the future: -600 gives a date 600 s
        // after now, which reads "em 10 min" / "in 10 min".
        const QDateTime date = now.addSecs(-c.secondsAgo);
        EXPECT_EQ(relativeAge(date, now, pt), QString::fromUtf8(c.portuguese));
        EXPECT_EQ(relativeAge(date, now, en), QString::fromUtf8(c.english));
    }
}

// Seven recents are recorded, but only five are listed, newest first: video7 down to video3.
TEST(ImporterViewTest, ListsTheFiveNewestRecentsAndRemovingOneBringsTheNext) {
    ViewFixture f;
    f.addRecents(7);
    std::unique_ptr<ImporterView> view(f.make());
    EXPECT_EQ(names(*view), QStringList({"video7.mp4", "video6.mp4", "video5.mp4", "video4.mp4", "video3.mp4"}));
    view->removeButtons().first()->click();
    // The rows are rebuilt after the removal reaches the app state, not inside click, so the test
    // polls until video6 leads. Then video2, the sixth newest, fills the freed fifth slot.
    ASSERT_TRUE(waitFor([&] { return names(*view).value(0) == "video6.mp4"; }));
    EXPECT_EQ(names(*view).last(), "video2.mp4");
    EXPECT_EQ(view->removeButtons().first()->toolTip(), "Remover dos recentes");

    // Clicking a resume row passes that entry to onResumeRecent, and the row also carries a
    // non-empty "recentAge" label.
    view->resumeButtons().first()->click();
    EXPECT_EQ(f.resumed, QStringList{"video6.mp4"});
    auto* age = view->resumeButtons().first()->findChild<QLabel*>("recentAge");
    ASSERT_TRUE(age);
    EXPECT_FALSE(age->text().isEmpty());
}

// beginImport disables select, open and resume, but remove stays usable, and its click still
// shrinks the recents to one.
TEST(ImporterViewTest, WhileImportingOnlyRemoveStaysEnabled) {
    ViewFixture f;
    f.addRecents(2);
    std::unique_ptr<ImporterView> view(f.make());
    f.state.beginImport();
    EXPECT_TRUE(view->selectButton()->isDisabled());
    EXPECT_FALSE(view->openProjectLink()->isEnabled());
    for (QPushButton* resume : view->resumeButtons()) EXPECT_FALSE(resume->isEnabled());
    for (QPushButton* remove : view->removeButtons()) EXPECT_TRUE(remove->isEnabled());
    view->removeButtons().first()->click();
    ASSERT_TRUE(waitFor([&] { return f.appState.recentProjects().size() == 1; }));
    EXPECT_EQ(view->resumeButtons().size(), 1);
    // Rows built after the import began must pick up the disabled state, not just the rows that
    // existed when it started.
    EXPECT_FALSE(view->resumeButtons().first()->isEnabled()) << "a rebuilt row is still disabled";

    // Moving the import to a background copy job tied to the current importGeneration re-enables
    // select and open, and each click then reaches its callback exactly once.
    f.state.beginBackgroundJob(ImportBackgroundJob::copying, f.state.importGeneration());
    EXPECT_FALSE(view->selectButton()->isDisabled());
    EXPECT_TRUE(view->openProjectLink()->isEnabled());
    view->openProjectLink()->click();
    view->selectButton()->click();
    EXPECT_EQ(f.opens, 1);
    EXPECT_EQ(f.selects, 1);
}

// Without recent projects nothing hangs under "Abrir projeto…": the rule that closes the list goes with
// it. The feature line's icon keeps a gap before its text.
TEST(ImporterViewTest, TheRecentsRuleGoesWithTheListAndTheFeatureIconKeepsItsGap) {
    // The view is shown and events are processed so that isVisible reflects the layout; an unshown
    // widget reports not visible regardless.
    ViewFixture f;
    std::unique_ptr<ImporterView> view(f.make());
    view->show();
    QApplication::processEvents();
    QWidget* rule = view->findChild<QWidget*>("recentsDivider");
    ASSERT_NE(rule, nullptr);
    EXPECT_FALSE(rule->isVisible()) << "a rule under the links with no list above it";
    // The recents are added after the view exists, so the view must react to the app state's
    // change to show the list and the rule.
    f.addRecents(2);
    QApplication::processEvents();
    EXPECT_TRUE(view->findChild<QWidget*>("recentProjects")->isVisible());
    EXPECT_TRUE(rule->isVisible());
    // The rule must lie below the list's bottom edge, that is, it closes the list.
    EXPECT_GT(rule->y(), view->findChild<QWidget*>("recentProjects")->geometry().bottom());

    const QWidget* icon = view->findChild<QWidget*>("featureIcon");
    const QWidget* text = view->findChild<QWidget*>("featureText");
    ASSERT_TRUE(icon && text);
    // At least 6 px must separate the icon's right edge from the start of the text.
    EXPECT_GE(text->x() - (icon->x() + icon->width()), 6) << "the waveform touches its text";
}

// The tip at the bottom wraps when the screen is narrow: at every size its box holds all its lines.
TEST(ImporterViewTest, TheTipIsNeverClippedAtAnySize) {
    // The language lives in the shared GeneralState, so it is saved here and set back at the end
    // for later tests.
    const AppLanguagePreference before = GeneralState::shared().appLanguage();
    for (const AppLanguagePreference language : {AppLanguagePreference::ptBR, AppLanguagePreference::en}) {
        SCOPED_TRACE(language == AppLanguagePreference::en ? "English" : "Portuguese");
        GeneralState::shared().setAppLanguage(language);
        ViewFixture f;
        std::unique_ptr<ImporterView> view(f.make());
        view->show();
        QApplication::processEvents();
        // Takes the larger of minimumSizeHint and minimumSize in each dimension. Each asked size
        // is expanded to it, so {360, 400} grows to this floor where the floor is larger.
        const QSize smallest = view->minimumSizeHint().expandedTo(view->minimumSize());
        const QList<QSize> sizes = {smallest, {360, 400}, {500, 500}, {700, 500}, {680, 620}, {1000, 676}, {1600, 900}};
        for (const QSize& asked : sizes) {
            view->resize(asked.expandedTo(smallest));
            QApplication::processEvents();
            SCOPED_TRACE(QString("%1x%2").arg(view->width()).arg(view->height()).toStdString());
            const QWidget* box = view->findChild<QWidget*>("tip");
            const QLabel* text = view->findChild<QLabel*>("tipText");
            ASSERT_TRUE(box && text);
            ASSERT_TRUE(text->text().startsWith(language == AppLanguagePreference::en ? "Tip" : "Dica"));
            // A height at least heightForWidth at the current width means every wrapped line of
            // the tip fits.
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the text's lines are cut";
            EXPECT_TRUE(box->rect().contains(text->geometry())) << "the text goes past its box";
            // The box's top-left corner is mapped into the view's coordinates, and its whole
            // rectangle must lie inside the view.
            EXPECT_TRUE(view->rect().contains(QRect(box->mapTo(view.get(), QPoint(0, 0)), box->size())))
                << "the box goes past the screen";
        }
    }
    GeneralState::shared().setAppLanguage(before);
}

TEST(ImporterViewTest, NoRecentsNoListAndNoOpenLinkWithoutItsCallback) {
    ViewFixture f;
    std::unique_ptr<ImporterView> view(f.make(false));
    // With onOpenProject left unset, no open link is created at all, and an empty recents store
    // leaves the list hidden with no rows.
    EXPECT_FALSE(view->openProjectLink());
    EXPECT_TRUE(view->findChild<QWidget*>("recentProjects")->isHidden());
    EXPECT_TRUE(view->resumeButtons().isEmpty());
}

// At start the archive is read after the window's first frame: the list comes as soon as it is read.
// Listed at once from the head of the archive, before its background read, and the same once it is read.
TEST(ImporterViewTest, TheRecentsOfAnArchiveReadInTheBackgroundAppearAtOnceAndResume) {
    // persistSessions followed by flushPendingSave puts the three recents into the sessions file
    // before a second GlobalAppState reads that same store.
    ViewFixture f;
    f.addRecents(3);
    f.appState.persistSessions();
    f.appState.flushPendingSave();
    // This instance is built with inBackground loading, so its archive is not read until
    // startReadingArchive; the listing just below comes before that read.
    GlobalAppState background(f.appState.sessionStore(), nullptr, GlobalAppState::ArchiveLoading::inBackground);
    ImporterView::Callbacks callbacks;
    QStringList resumed;
    callbacks.onSelectVideo = [] {};
    callbacks.onResumeRecent = [&](const ProjectRecentEntry& e) { resumed << e.displayName; };
    ImporterView view(f.state, background, callbacks);
    view.resize(700, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, kPatientMs));
    EXPECT_EQ(names(view), QStringList({"video3.mp4", "video2.mp4", "video1.mp4"}));
    EXPECT_FALSE(background.isArchiveLoaded());
    // The spy is attached before the read starts, so an archiveLoaded emitted quickly is still
    // counted.
    QSignalSpy loaded(&background, &GlobalAppState::archiveLoaded);
    background.startReadingArchive();
    ASSERT_TRUE(waitFor([&] { return loaded.count() == 1; }));
    EXPECT_EQ(names(view), QStringList({"video3.mp4", "video2.mp4", "video1.mp4"}));
    QPushButton* first = view.resumeButtons().first();
    // A real mouse click at the row's centre, rather than click(), so the row still resumes
    // through mouse events after the archive load.
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    EXPECT_EQ(resumed, QStringList{"video3.mp4"});
}
