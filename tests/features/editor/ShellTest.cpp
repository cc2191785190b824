#include "EditorFixture.h"
#include "app/Dialogs.h"
#include "app/FileRevealer.h"
#include "app/GlobalMenuState.h"
#include "app/ShellBackend.h"
#include "app/MenuView.h"
#include "app/NorvelinApp.h"
#include "app/RootActions.h"
#include "app/SessionShellBackend.h"
#include "app/ShellFakes.h"
#include "app/ShellWorkflows.h"
#include "app/RootView.h"
#include "app/Updater.h"
#include "foundation/GeneralState.h"
#include "features/editor/EditorFeature.h"
#include "features/editor/EventListModel.h"
#include "features/editor/EventListView.h"
#include "features/editor/SubtitleItemBoxView.h"
#include "features/editor/SubtitlesView.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListView>
#include <QMainWindow>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>

namespace norvelin::test {
namespace {

UpdaterConfig noUpdateFeed() {
    UpdaterConfig none;
    none.currentVersion = "0.1.0";
    return none;
}

// The shell's window with only the editor feature installed.
NorvelinApp::Parts editorOnly(Updater& updater) {
    NorvelinApp::Parts parts;
    parts.updater = &updater;
    parts.installFeatures = [](FeatureContext& context) { installEditorFeature(context); };
    return parts;
}

// The Subtitle row of the menu opens the editor page in the window's left column.
TEST(EditorInTheShell, TheSubtitleRowOpensThePage) {
    QSettings().clear();
    GlobalMenuState::shared().reload();
    GlobalAppState& store = GlobalAppState::shared();
    store.setImportedVideo(makeVideo(sandboxRoot() + "/aula.mp4", {}, 60));
    store.addSubtitleGroup(makeGroup("Aula", SubtitleGroupOrigin::manual(), {"Bom dia", "Boa tarde", "Boa noite"}));

    Updater updater(noUpdateFeed());
    NorvelinApp app(editorOnly(updater));
    app.showWindow();
    app.window()->resize(1100, 700);
    QApplication::processEvents();

    app.rootView()->menuView()->toggleMenuItem(MenuGroupName::Resources, GlobalMenuState::menuGroups()[1].items[1]);
    ASSERT_TRUE(waitFor([&] { return app.window()->findChild<SubtitlesView*>() != nullptr; }));
    auto* page = app.window()->findChild<SubtitlesView*>();
    ASSERT_TRUE(waitFor([&] { return page->isVisible(); }));
    EXPECT_EQ(page->listModel().rowCount(), 3);
    // The page fills the column: the list gets the height the panels leave, not a fixed few rows.
    EXPECT_TRUE(waitFor([&] { return page->height() > app.window()->height() / 2; }, [&] { return page->height(); }))
        << "the page is shorter than half the window's " << app.window()->height();
    EXPECT_EQ(page->viewModel().pickerSelection(), SubtitlesViewModel::userPickerId(store.activeSubtitleGroup()->id));
    QApplication::processEvents();
    QDir().mkpath(binaryPath("artifacts"));
    EXPECT_TRUE(app.window()->grab().save(binaryPath("artifacts/editor-in-shell.png")));

    store.closeCurrentVideo();
    QSettings().clear();
    GlobalMenuState::shared().reload();
}

// The editor's flows in the shell's window at its smallest size, light and dark, with a long group: a
// double click opens the row aimed at, the card opens whole in view, the keys come back to the list.
// Each step leaves a picture in artifacts/.
TEST(EditorInTheShell, FlowsAtTheSmallestWindowSize) {
    QDir().mkpath(binaryPath("artifacts"));
    for (const auto& [look, name] : {std::pair{AppAppearancePreference::light, "light"}, std::pair{AppAppearancePreference::dark, "dark"}}) {
        SCOPED_TRACE(name);
        QSettings().clear();
        GeneralState::shared().setAppAppearance(look);
        GlobalMenuState::shared().reload();
        GlobalAppState& store = GlobalAppState::shared();
        store.setImportedVideo(makeVideo(sandboxRoot() + "/longa.mp4", {}, 3600));
        QStringList texts;
        for (int i = 0; i < 1201; ++i) texts << QStringLiteral("Legenda número %1").arg(i + 1);
        store.addSubtitleGroup(makeGroup("Longa", SubtitleGroupOrigin::manual(), texts));
        const auto rowOf = [&](const std::optional<QUuid>& id) {
            const QList<SubtitleEvent> events = store.activeSubtitleGroup()->document.events;
            for (int i = 0; id && i < events.size(); ++i)
                if (events.at(i).id == *id) return i;
            return -1;
        };

        Updater updater(noUpdateFeed());
        NorvelinApp app(editorOnly(updater));
        app.showWindow();
        QMainWindow* window = app.window();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, kPatientMs));
        app.rootView()->menuView()->toggleMenuItem(MenuGroupName::Resources, GlobalMenuState::menuGroups()[1].items[1]);
        ASSERT_TRUE(waitFor([&] { return window->findChild<SubtitlesView*>() != nullptr; }));
        auto* page = window->findChild<SubtitlesView*>();
        ASSERT_TRUE(waitFor([&] { return page->isVisible(); }));
        // The smallest size the window allows: one minimum that every page respects.
        ASSERT_TRUE(waitFor([&] {
            window->resize(window->minimumSize());
            QApplication::processEvents();
            return window->size() == window->minimumSize();
        })) << window->width() << "x" << window->height() << " for " << window->minimumSize().width() << "x"
            << window->minimumSize().height();
        QListView& list = page->listView();
        const auto shot = [&](const char* step) {
            // Painted and on the screen once the window's picture stays the same over a turn of the event loop.
            waitFor(settles([&] { return window->grab().toImage(); }), 5000);
            // On a real display the screen is read, so the window's own backdrop is in the picture.
            const QRect frame = window->frameGeometry();
            const QPixmap picture = QGuiApplication::platformName() == QLatin1String("xcb")
                                        ? window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                                        : window->grab();
            EXPECT_TRUE(picture.save(binaryPath(QStringLiteral("artifacts/editor-shell-%1-%2.png").arg(name, step))));
        };
        const auto at = [&](int row) {
            return list.viewport()->mapTo(window, list.visualRect(list.model()->index(row, 0)).center() - QPoint(20, 0));
        };
        const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(window->windowHandle(), k, modifiers);
            QApplication::processEvents();
        };
        const auto cardInView = [&] {
            QWidget* card = page->editingCard();
            return card && list.viewport()->rect().contains(card->geometry());
        };

        // Double click on a row of a scrolled list.
        list.verticalScrollBar()->setValue(list.visualRect(list.model()->index(35, 0)).top() + list.verticalScrollBar()->value());
        QApplication::processEvents();
        shot("scrolled");
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at(36));
        waitFor([&] { return rowOf(store.editingSubtitleEventId()) == 36 && cardInView(); });
        EXPECT_EQ(rowOf(store.editingSubtitleEventId()), 36);
        EXPECT_TRUE(cardInView());
        shot("card");
        key(Qt::Key_Escape);
        EXPECT_EQ(QApplication::focusWidget(), &list);
        key(Qt::Key_Escape);
        EXPECT_TRUE(store.selectedSubtitleEventIds().isEmpty());
        key(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(store.selectedSubtitleEventIds().size(), 1201);
        shot("all-selected");
        key(Qt::Key_Escape);

        // A new event from the button under the list.
        auto* add = page->findChild<QWidget*>(QStringLiteral("addEventButton"));
        ASSERT_NE(add, nullptr);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, add->mapTo(window, add->rect().center()));
        waitFor([&] { return store.activeSubtitleGroup()->document.events.size() == 1202 && cardInView(); });
        EXPECT_EQ(store.activeSubtitleGroup()->document.events.size(), 1202);
        EXPECT_TRUE(cardInView());
        shot("new-event");
        key(Qt::Key_Escape);

        // A long source name in the picker, then a video with no group at all.
        store.addSubtitleGroup(makeGroup(QStringLiteral("English — Eng (SRT) — Closed captions for the deaf and hard of hearing"),
                                         SubtitleGroupOrigin::manual(), {"a"}));
        shot("long-name");
        store.setImportedVideo(makeVideo(sandboxRoot() + "/vazia.mp4", {}, 60));
        ASSERT_TRUE(waitFor([&] { return window->findChild<QWidget*>(QStringLiteral("noGroupSelectedState")) != nullptr
                                         && window->findChild<QWidget*>(QStringLiteral("noGroupSelectedState"))->isVisible(); }));
        shot("no-group");

        store.closeCurrentVideo();
    }
    QSettings().clear();
    GeneralState::shared().setAppAppearance(AppAppearancePreference::system);
    GlobalMenuState::shared().reload();
}

// An import whose playback copy finishes when the test says so.
class CopyingImport : public ImportWorkflow {
public:
    bool complete = false;
    bool isImporting() const override { return false; }
    bool isBackgroundWorking() const override { return !complete; }
    bool hasCompleteVideo() const override { return complete; }
    void importVideo(QWidget*) override {}
    void cancelImport() override {}
};

class EditorPlaceTest : public EditorTest {
protected:
    SessionShellBackend backend{state};
    CopyingImport import;
    ScriptedDialogs dialogs;
    RecordingRevealer revealer;
    RootActions actions{backend, dialogs, revealer};

    void SetUp() override {
        backend.setImportWorkflow(&import);
        FeatureContext context{backend, dialogs, actions, revealer};
        installEditorFeature(context);
    }
    void TearDown() override { backend.setImportWorkflow(nullptr); }
    // The picker's entries after "Selecione uma opção", comma separated.
    static std::string pickerEntries(QWidget* page) {
        auto* picker = page->findChild<QComboBox*>(QStringLiteral("groupPicker"));
        QStringList entries;
        for (int i = 1; picker && i < picker->count(); ++i) entries << picker->itemData(i).toString();
        return entries.join(QStringLiteral(", ")).toStdString();
    }
};

// The picker offers the video's streams as soon as the playback copy is in place, with a user group
// active all along.
TEST_F(EditorPlaceTest, EmbeddedStreamsAreOfferedOnceTheImportCompletes) {
    open({makeStream(2, SubtitleCodec::srt, "Legenda", "por")});
    const SubtitleGroup mine = add(makeGroup("Minha", SubtitleGroupOrigin::manual(), {"um"}));
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    QWidget* page = backend.createPlace(ShellPlace::subtitlesPage, &window);
    ASSERT_NE(page, nullptr);
    column->addWidget(page);
    window.resize(420, 700);
    window.show();
    QApplication::processEvents();
    const QString user = SubtitlesViewModel::userPickerId(mine.id);
    EXPECT_EQ(pickerEntries(page), user.toStdString());

    import.complete = true;
    emit backend.changed(); // what the import workflow reports when the copy is done
    QApplication::processEvents();
    EXPECT_EQ(pickerEntries(page), (SubtitlesViewModel::embeddedPickerId(2) + QStringLiteral(", ") + user).toStdString());
    // The user's group stays the active one.
    EXPECT_EQ(page->findChild<QComboBox*>(QStringLiteral("groupPicker"))->currentData().toString(), user);
    EXPECT_EQ(state.activeSubtitleGroup()->id, mine.id);
}

} // namespace
} // namespace norvelin::test
