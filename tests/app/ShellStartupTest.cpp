#include "ShellFakes.h"

#include "app/NorvelinApp.h"
#include "app/Updater.h"
#include "foundation/GeneralState.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QPlatformSurfaceEvent>
#include <QSettings>
#include <QTest>
#include <QWindow>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Counts the native surfaces made for the application's main window, and its show events.
class MainWindowSurfaces : public QObject {
public:
    int created = 0;
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated &&
            isMainWindowHandle(watched))
            ++created;
        if (event->type() == QEvent::Show && qobject_cast<QMainWindow*>(watched)) ++shown;
        return false;
    }

private:
    static bool isMainWindowHandle(QObject* watched) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow*>(top) && top->windowHandle() == watched) return true;
        return false;
    }
};

} // namespace

// The window's flags are set before it is first shown: set after, they hide the shown window and show
// it again (a flicker at start-up, on X as offscreen).
TEST(ShellStartup, TheMainWindowIsMadeAndShownOnce) {
    QSettings().clear();
    GeneralState::shared().reload();
    MainWindowSurfaces surfaces;
    qApp->installEventFilter(&surfaces);
    UpdaterConfig none;
    none.currentVersion = "0.1.0";
    Updater updater(none);
    {
        NorvelinApp app(NorvelinApp::Parts{std::make_unique<FakeBackend>(), nullptr,
                                           std::make_unique<RecordingRevealer>(), &updater});
        app.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window()));
        // The turns after the first show, where a late reconfiguration would land.
        QTest::qWait(100);
        EXPECT_TRUE(app.window()->isVisible());
        EXPECT_EQ(surfaces.created, 1);
        EXPECT_EQ(surfaces.shown, 1);
        EXPECT_TRUE(app.window()->windowFlags().testFlag(Qt::WindowTitleHint)) << "the window was configured";
    }
    qApp->removeEventFilter(&surfaces);
    QSettings().clear();
    GeneralState::shared().reload();
}
