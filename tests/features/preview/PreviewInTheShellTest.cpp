// The preview beside the subtitle page in the window at its smallest size, with the player paused:
// what the user does in the page's list and cards shows over the picture at once, with no seek.
#include "app/ShellParts.h"

#include "app/GlobalMenuState.h"
#include "app/MenuView.h"
#include "app/NorvelinApp.h"
#include "app/RootView.h"
#include "app/Updater.h"
#include "features/editor/EditorFeature.h"
#include "features/editor/EventListView.h"
#include "features/editor/SubtitlesView.h"
#include "features/preview/PreviewFeature.h"
#include "features/preview/VideoPreviewView.h"
#include "foundation/GeneralState.h"
#include "state/GlobalAppState.h"
#include "ui/PlayerView.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QMainWindow>
#include <QScrollBar>
#include <QSlider>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace norvelin::test {
namespace {

SubtitleEvent timed(qint64 startMs, qint64 endMs, const QString& text) {
    SubtitleEvent event;
    event.start = Duration::fromMilliseconds(startMs);
    event.end = Duration::fromMilliseconds(endMs);
    event.text = SubtitleText::plain(text);
    return event;
}

class PreviewInTheShell : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        GlobalMenuState::shared().reload();
        GeneralState::shared().setAppAppearance(AppAppearancePreference::light);
    }
    void TearDown() override {
        GlobalAppState::shared().setImportedVideo(std::nullopt);
        QApplication::processEvents();
        QSettings().clear();
        GeneralState::shared().setAppAppearance(AppAppearancePreference::system);
        GlobalMenuState::shared().reload();
    }
};

// The first row's event is under the playhead; moved away it goes, a new event typed under the
// paused playhead shows, and the first event moved back under it (first in list order) shows again.
TEST_F(PreviewInTheShell, EventsAddedOrMovedUnderThePausedPlayheadShowAtOnce) {
    QTemporaryDir dir;
    const QString path = makePatternVideo(dir.path());
    ASSERT_FALSE(path.isEmpty()) << "ffmpeg could not make the test video";
    Updater updater(noUpdates());
    NorvelinApp app(shellParts(updater, [](FeatureContext& context) {
        installPreviewFeature(context);
        installEditorFeature(context);
    }));
    app.showWindow();
    QMainWindow* window = app.window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, kPatientMs));

    GlobalAppState& state = GlobalAppState::shared();
    state.setImportedVideo(patternVideo(path));
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Legendas");
    group.origin = SubtitleGroupOrigin::manual();
    group.defaultStyle.fontScale = 0.08;
    group.document.events << timed(1000, 1500, QStringLiteral("Primeira"));
    for (int i = 1; i < 1200; ++i) group.document.events << timed(5000 + i * 1000, 5500 + i * 1000, QStringLiteral("Legenda %1").arg(i));
    state.addSubtitleGroup(group);

    auto* preview = qobject_cast<VideoPreviewView*>(app.rootView()->currentScreen());
    ASSERT_NE(preview, nullptr) << "the screen is not the preview";
    ASSERT_TRUE(waitFor([&] { return preview->model().player() != nullptr; }));
    VideoSurface* surface = preview->playerView()->surface();
    ASSERT_TRUE(waitFor([&] { return !surface->currentFrame().isNull(); }));

    app.rootView()->menuView()->toggleMenuItem(MenuGroupName::Resources, GlobalMenuState::menuGroups()[1].items[1]);
    ASSERT_TRUE(waitFor([&] { return window->findChild<SubtitlesView*>() && window->findChild<SubtitlesView*>()->isVisible(); }));
    auto* page = window->findChild<SubtitlesView*>();
    ASSERT_TRUE(waitFor([&] {
        window->resize(window->minimumSize());
        QApplication::processEvents();
        return window->size() == window->minimumSize();
    }));
    ASSERT_TRUE(surface->isVisible() && surface->width() > 0) << "the preview is hidden at the smallest size";
    QListView& list = page->listView();

    const auto click = [&](QWidget* widget, QPoint at) {
        QTest::mouseMove(window->windowHandle(), widget->mapTo(window, at));
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(window, at));
        QApplication::processEvents();
        QApplication::processEvents();
    };
    const auto rowPoint = [&](int row) { return list.visualRect(list.model()->index(row, 0)).center() - QPoint(20, 0); };
    const auto find = [&](const char* name) { return window->findChild<QWidget*>(QString::fromLatin1(name)); };
    const auto type = [&](const char* field, const QString& text) {
        QWidget* edit = find(field);
        ASSERT_NE(edit, nullptr) << field;
        click(edit, edit->rect().center());
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == edit; })) << field << " took no focus from the click";
        QTest::keyClick(window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window->windowHandle(), Qt::Key_Delete);
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QApplication::processEvents();
    };
    const auto openCard = [&](int row) {
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, list.viewport()->mapTo(window, rowPoint(row)));
        ASSERT_TRUE(waitFor([&] { return page->editingCard() != nullptr; })) << "the double click opened no card";
    };
    const auto save = [&] {
        QWidget* button = find("eventCardSave");
        ASSERT_NE(button, nullptr);
        click(button, button->rect().center());
        ASSERT_TRUE(waitFor([&] { return page->editingCard() == nullptr; })) << "the card stayed open";
    };
    // What the surface drew last, with no repaint forced: only the preview's own redraw updates it.
    const auto shownText = [&] {
        const auto caption = preview->model().displayedCaption();
        return preview->captionRect().isEmpty() || !caption ? QString() : caption->text;
    };

    // A click on the first row pauses the player on its start.
    click(list.viewport(), rowPoint(0));
    ASSERT_TRUE(waitFor([&] { return shownText() == QStringLiteral("Primeira"); })) << shownText().toStdString();

    openCard(0);
    type("eventCardEnd", QStringLiteral("00:00:03.500"));
    type("eventCardStart", QStringLiteral("00:00:03.000"));
    save();
    EXPECT_TRUE(waitFor([&] { return shownText().isEmpty(); })) << "moved away, still shown: " << shownText().toStdString();

    QWidget* add = find("addEventButton");
    ASSERT_NE(add, nullptr);
    click(add, add->rect().center());
    ASSERT_TRUE(waitFor([&] { return page->editingCard() != nullptr; }));
    type("eventCardText", QStringLiteral("Nova legenda"));
    save();
    EXPECT_TRUE(waitFor([&] { return shownText() == QStringLiteral("Nova legenda"); }))
        << "a new caption under the paused playhead is not drawn; shown: \"" << shownText().toStdString() << "\"";
    const QRectF added = preview->captionRect();

    // The first event's card (its click seeks to it), the seek bar scrubbed back to the new caption,
    // then the card's "current time" button moves the first event's start under the playhead: first
    // in the list, it is the one shown.
    list.verticalScrollBar()->setValue(0); // the new row was scrolled into view at the end
    QApplication::processEvents();
    openCard(0);
    QSlider* seek = preview->playerView()->seekSlider();
    click(seek, QPoint(seek->width() / 4, seek->height() / 2));
    ASSERT_TRUE(waitFor([&] { return shownText() == QStringLiteral("Nova legenda"); }))
        << "the seek bar did not bring the playhead back; shown: \"" << shownText().toStdString() << "\" at "
        << state.playbackTime();
    const double scrubbed = state.playbackTime();
    ASSERT_NE(page->editingCard(), nullptr) << "the seek bar closed the card";
    QWidget* now = find("eventCardStartNow");
    ASSERT_NE(now, nullptr);
    click(now, now->rect().center());
    save();
    EXPECT_TRUE(waitFor([&] { return shownText() == QStringLiteral("Primeira") && preview->captionRect() != added; }))
        << "the first event moved under the playhead is not drawn; shown: \"" << shownText().toStdString() << "\"";
    EXPECT_NEAR(state.playbackTime(), scrubbed, 0.05) << "nothing may seek meanwhile";
}

} // namespace
} // namespace norvelin::test
