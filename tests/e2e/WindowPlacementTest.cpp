// The window opens at its smallest size the first time, and afterwards where and as large as the user
// left it (maximised too), always on the screen.
#include "e2e/WindowDriver.h"

#include "app/GlobalMenuState.h"
#include "app/NorvelinApp.h"
#include "app/SessionShellBackend.h"
#include "state/GlobalAppState.h"
#include "support/TestEnvironment.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QSettings>
#include <QTest>

using namespace norvelin;
using namespace norvelin::e2e;
using test::waitFor;

namespace {

std::string text(QRect r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

std::unique_ptr<NorvelinApp> start() {
    auto app = makeApp();
    app->showWindow();
    if (!QTest::qWaitForWindowExposed(app->window(), test::kPatientMs)) ADD_FAILURE() << "the window does not show";
    return app;
}

// Ends the app the way the user does: the window is closed.
void quit(std::unique_ptr<NorvelinApp>& app) {
    app->window()->close();
    app.reset();
}

TEST(WindowPlacement, LaterStartsRestoreTheSizePlaceAndMaximisedStateOnScreen) {
    QSettings().clear();
    GlobalMenuState::shared().reload();

    // First start: the smallest size.
    auto app = start();
    EXPECT_EQ(app->window()->size(), NorvelinApp::kMinimumWindowSize);
    Screenshots(app->window(), 70).take(QStringLiteral("placement-first-start"));
    const QRect chosen(120, 90, 1100, 640);
    app->window()->setGeometry(chosen);
    ASSERT_TRUE(waitFor([&] { return app->window()->geometry() == chosen; }))
        << "the window manager gave " << text(app->window()->geometry());
    quit(app);

    // The next start: the same size at the same place.
    app = start();
    EXPECT_TRUE(waitFor([&] { return app->window()->geometry() == chosen; }))
        << "opened at " << text(app->window()->geometry()) << ", left at " << text(chosen);
    Screenshots(app->window(), 71).take(QStringLiteral("placement-restored"));
    {
        // At that size the Subtitle page's three columns fit side by side.
        const QString clip = QDir(test::sandboxRoot()).filePath(QStringLiteral("placed.mp4"));
        QString err;
        ASSERT_TRUE(test::runFfmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=3", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p", clip},
                                    &err))
            << err.toStdString();
        GlobalAppState& session = dynamic_cast<SessionShellBackend&>(app->backend()).session();
        VideoMetadata metadata;
        metadata.url = QUrl::fromLocalFile(clip);
        metadata.fileName = QStringLiteral("placed.mp4");
        metadata.fileType = QStringLiteral("mp4");
        metadata.width = 640;
        metadata.height = 360;
        metadata.duration = MediaTime::fromSeconds(3);
        session.setImportedVideo(metadata);
        SubtitleGroup group;
        group.id = QUuid::createUuid();
        group.name = QStringLiteral("Legendas");
        for (int i = 0; i < 1000; ++i)
            group.document.events << SubtitleEvent(QUuid::createUuid(), Duration::fromMilliseconds(i * 3),
                                                   Duration::fromMilliseconds(i * 3 + 2), QStringLiteral("Default"), {},
                                                   SubtitleText::plain(QStringLiteral("Legenda %1").arg(i + 1)));
        session.addSubtitleGroup(group);
        click(waitForWidget(QStringLiteral("menuRowSubtitle")));
        ASSERT_TRUE(waitForWidget(QStringLiteral("templatesView"))) << "the inspector shows beside the page";
        auto* scroller = app->window()->findChild<QScrollArea*>(QStringLiteral("rootScroller"));
        ASSERT_TRUE(scroller);
        EXPECT_TRUE(waitFor([&] { return scroller->horizontalScrollBar()->maximum() == 0; }))
            << "the three columns ask " << scroller->horizontalScrollBar()->maximum() << " px more";
        Screenshots(app->window(), 72).take(QStringLiteral("placement-restored-subtitles"));
        click(waitForWidget(QStringLiteral("pageBack")));
        session.closeCurrentVideo();
        waitFor([&] { return !session.hasPendingSave(); });
    }

    // Maximised, then started again: maximised, and back to the chosen size when restored.
    app->window()->showMaximized();
    ASSERT_TRUE(waitFor([&] { return app->window()->isMaximized(); }));
    quit(app);
    app = start();
    EXPECT_TRUE(waitFor([&] { return app->window()->isMaximized(); })) << "the window opened unmaximised";
    Screenshots(app->window(), 73).take(QStringLiteral("placement-maximised"));
    app->window()->showNormal();
    EXPECT_TRUE(waitFor([&] { return app->window()->geometry() == chosen; }))
        << "restored to " << text(app->window()->geometry()) << ", left at " << text(chosen);
    quit(app);

    // Left on a screen that is gone: it opens on the one there is, whole.
    {
        QWidget elsewhere;
        elsewhere.setGeometry(4000, 3000, 900, 600);
        QSettings().setValue(NorvelinApp::kWindowGeometryKey, elsewhere.saveGeometry());
    }
    app = start();
    const QRect screen = app->window()->screen()->availableGeometry();
    EXPECT_TRUE(waitFor([&] { return screen.contains(app->window()->geometry()); }))
        << "opened at " << text(app->window()->geometry()) << " on a screen of " << text(screen);
    EXPECT_EQ(app->window()->size(), QSize(900, 600));
    quit(app);

    QSettings().clear();
    GlobalMenuState::shared().reload();
}

// Left with only 89x42 px of it in the screen's corner, the window opens moved wholly onto the screen at
// the same size, its title bar there to grab.
TEST(WindowPlacement, AWindowLeftMostlyOffTheScreenOpensWithItsTitleBarOnIt) {
    QSettings().clear();
    GlobalMenuState::shared().reload();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect left(screen.right() - 88, screen.bottom() - 41, 900, 600);
    {
        QWidget corner;
        corner.setGeometry(left);
        QSettings().setValue(NorvelinApp::kWindowGeometryKey, corner.saveGeometry());
    }
    auto app = start();
    const auto titleBarOnScreen = [&] {
        // The title bar: above the window's content, as wide.
        const QRect content = app->window()->geometry();
        const QRect titleBar(content.left(), app->window()->frameGeometry().top(), content.width(), 30);
        return screen.contains(content) && screen.contains(titleBar);
    };
    EXPECT_TRUE(waitFor(titleBarOnScreen))
        << "left at " << text(left) << ", opened at " << text(app->window()->geometry()) << " (frame "
        << text(app->window()->frameGeometry()) << ") on a screen of " << text(screen);
    EXPECT_EQ(app->window()->size(), left.size());
    quit(app);

    QSettings().clear();
    GlobalMenuState::shared().reload();
}

} // namespace
