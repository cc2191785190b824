// The window with the preview and the inspector installed: opening a video shows the preview as the
// screen, a click on its caption opens the subtitle page with the inspector in the right column.
// Pictures of the whole window (light and dark) when NORVELIN_ARTIFACTS_DIR is set.
#include "app/ShellParts.h"

#include "app/GlobalMenuState.h"
#include "app/MenuView.h"
#include "app/NorvelinApp.h"
#include "app/RootView.h"
#include "app/ShellWorkflows.h"
#include "app/Updater.h"
#include "features/preview/PreviewFeature.h"
#include "features/preview/VideoPreviewView.h"
#include "features/templates/TemplatesFeature.h"
#include "features/templates/TemplatesView.h"
#include "foundation/FontLoader.h"
#include "foundation/GeneralState.h"
#include "foundation/Theme.h"
#include "model/CaptionAppearanceOverride.h"
#include "state/GlobalAppState.h"
#include "ui/PlayerView.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QMainWindow>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>

namespace norvelin::test {
namespace {

// Each pass builds a fresh app under one appearance, so the appearance is set before the app
// exists. The shared states outlive every pass, which is why the video is cleared at the end of a
// pass and the appearance goes back to the system's after both.
TEST(ShellPlaces, PreviewIsTheScreenAndACaptionClickOpensTheInspector) {
    // The temporary folder holds the generated video for both passes and is removed only when the
    // test returns.
    QTemporaryDir dir;
    const QString path = makePatternVideo(dir.path());
    // An empty path stops the test before any window is built, so nothing below has to cope with a
    // missing video.
    ASSERT_FALSE(path.isEmpty()) << "ffmpeg could not make the test video";
    const QString folder = qEnvironmentVariable("NORVELIN_ARTIFACTS_DIR");
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        // The menu state is shared and the first pass leaves the subtitle page selected, so it is
        // reloaded before each app is built.
        GlobalMenuState::shared().reload();
        GeneralState::shared().setAppAppearance(appearance == Appearance::dark ? AppAppearancePreference::dark
                                                                                : AppAppearancePreference::light);
        // The updater is declared before the app, so it is destroyed after it and outlives
        // everything the app was given.
        Updater updater(noUpdates());
        // Only the preview and the templates features are installed, so these are the only screens
        // and inspectors the window can show.
        NorvelinApp app(shellParts(updater, [](FeatureContext& context) {
            installPreviewFeature(context);
            installTemplatesFeature(context);
        }));
        app.showWindow();
        // A fixed size gives both passes the same layout, so their pictures can be set side by
        // side.
        app.window()->resize(1200, 760);
#ifdef NORVELIN_APP_FONTS_DIR
        // The application registers the fonts beside its binary; a test binary has them elsewhere.
        FontLoader::loadFonts(QStringLiteral(NORVELIN_APP_FONTS_DIR));
#endif

        GlobalAppState& state = GlobalAppState::shared();
        // The screen is read right after the video is set, without waiting, so the root view must
        // switch to the preview within this call.
        state.setImportedVideo(patternVideo(path));
        auto* preview = qobject_cast<VideoPreviewView*>(app.rootView()->currentScreen());
        ASSERT_NE(preview, nullptr) << "the screen is not the preview";

        // One caption from 0.5 s to 3.5 s; the seek to 2.0 s below falls inside it, so the caption
        // is on the picture.
        SubtitleGroup group;
        group.id = QUuid::createUuid();
        group.name = QStringLiteral("Legendas");
        SubtitleEvent event;
        event.start = Duration::fromMilliseconds(500);
        event.end = Duration::fromMilliseconds(3500);
        event.text = SubtitleText::plain(QStringLiteral("Uma legenda sobre o vídeo\\Nem duas linhas"));
        group.document.events << event;
        group.defaultStyle.backgroundColor = CaptionColor::fromHex(QStringLiteral("#000000AA"));
        group.defaultStyle.fontScale = 0.05;
        // The group takes a copy of the event; the check after the click compares against the
        // local event's id, which the copy shares.
        state.addSubtitleGroup(group);

        // The player is created after the video is set, so it is polled for rather than read at
        // once.
        ASSERT_TRUE(waitFor([&] { return preview->model().player() != nullptr; })) << "no player";
        VideoSurface* surface = preview->playerView()->surface();
        // The caption's place is measured over a picture, so the first decoded frame must be on
        // the surface before seeking.
        ASSERT_TRUE(waitFor([&] { return !surface->currentFrame().isNull(); })) << "no picture";
        state.setSeekToTime(2.0);
        // Each poll forces a paint, so the preview's caption rectangle can follow the seeked frame
        // without waiting for a scheduled paint.
        ASSERT_TRUE(waitFor([&] {
            surface->repaint();
            return !preview->captionRect().isEmpty();
        })) << "no caption over the picture";

        // The caption rectangle is given in the surface's coordinates, and its centre is rounded
        // to whole pixels for the click.
        QTest::mouseClick(surface, Qt::LeftButton, {}, preview->captionRect().center().toPoint());
        // The page and the selection are checked right after the click, so both must change within
        // the click's handling.
        EXPECT_EQ(pageKey(GlobalMenuState::shared().selectedMenuItem()), QStringLiteral("ResourcesSubtitle"));
        EXPECT_EQ(state.selectedSubtitleEventIds(), QSet<QUuid>{event.id});
        // The right column is filled through the event loop, so it is searched only after pending
        // events have run.
        QApplication::processEvents();
        QWidget* right = app.rootView()->menuView()->rightColumn();
        ASSERT_NE(right, nullptr);
        auto* inspector = right->findChild<TemplatesView*>();
        ASSERT_NE(inspector, nullptr) << "no inspector in the right column";
        // Even with the clicked caption selected, the inspector is expected to edit the whole
        // group.
        EXPECT_EQ(inspector->model().scope(), TemplatesInspectorModel::InspectorScope::group);

        // Pictures are written only when the artifacts folder is named; otherwise the pass ends
        // after the checks.
        if (!folder.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(folder));
            // Painted and on the screen once the window's picture stays the same over a turn of the event loop.
            waitFor(settles([&] { return app.window()->grab().toImage(); }), 5000);
            const QString name = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
            // What the X server shows (the window's backdrop included), not just what the widgets paint.
            QWidget* window = app.window();
            // On X11 the screen grab includes what the server composites; without a native window,
            // or on other platforms, the widget grab is used.
            const QImage shot = QGuiApplication::platformName() == QLatin1String("xcb") && window->windowHandle()
                                    ? window->windowHandle()->screen()->grabWindow(window->winId()).toImage()
                                    : window->grab().toImage();
            ASSERT_TRUE(shot.save(QDir(folder).filePath(QStringLiteral("window-preview-inspector-%1.png").arg(name))));
        }
        // Clearing the video and running pending events lets the views let go of the preview
        // before the app is destroyed.
        state.setImportedVideo(std::nullopt);
        QApplication::processEvents();
    }
    // The appearance lives in shared state, so it is handed back to the system setting for later
    // tests.
    GeneralState::shared().setAppAppearance(AppAppearancePreference::system);
}

// In selection scope the inspector adds the reset buttons beside the font and the text colour and the
// status row ("Herdado do grupo" beside "Limpar todas as substituições"): its content still fits the
// column, with nothing under the column's scroll bar, at the window's smallest size and at larger ones.
TEST(ShellPlaces, TheInspectorFitsItsColumnInBothScopes) {
    // The folder only supplies a path: no file is written there, and the metadata alone stands for
    // the video.
    QTemporaryDir dir;
    GlobalMenuState::shared().reload();
    Updater updater(noUpdates());
    NorvelinApp app(shellParts(updater, [](FeatureContext& context) { installTemplatesFeature(context); }));
    app.showWindow();

    GlobalAppState& state = GlobalAppState::shared();
    // A portrait video of 720 by 1280 lasting 8 s, built by hand so that no player or preview is
    // needed.
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("v.mp4")));
    video.fileName = QStringLiteral("v.mp4");
    video.width = 720;
    video.height = 1280;
    video.duration = MediaTime::fromSeconds(8);
    state.setImportedVideo(video);
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Legendas");
    // Three captions at 0–1.5 s, 2–3.5 s and 4–5.5 s; the first keeps the group's look.
    for (int i = 0; i < 3; ++i) {
        SubtitleEvent event;
        event.start = Duration::fromMilliseconds(i * 2000);
        event.end = Duration::fromMilliseconds(i * 2000 + 1500);
        event.text = SubtitleText::plain(QStringLiteral("Legenda %1").arg(i + 1));
        group.document.events << event;
    }
    // The second caption has its own font and colour: their reset buttons show.
    CaptionAppearanceOverride own;
    own.fontFamily = CaptionFieldOverride<QString>::set(QStringLiteral("Helvetica"));
    own.textColor = CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex(QStringLiteral("#FF0000")));
    // Only the second caption carries overrides, so the cases that select it show the filled reset
    // state.
    group.document.events[1].appearanceOverride = own;
    state.addSubtitleGroup(group);
    // The subtitle page is opened directly, since no preview is installed to click on.
    GlobalMenuState::shared().openSubtitleEditorPage();
    QApplication::processEvents();

    struct Case {
        const char* name;
        QSize window;
        // An engaged zero counts as a selection: case 0 is still in selection scope.
        std::optional<int> selected; // the caption clicked, if any
    };
    // Three sizes: the window's minimum and 1000x651 each get all three scopes, and 1280x800 only
    // the caption with the group's look.
    const QList<Case> cases = {
        {"smallest, group", NorvelinApp::kMinimumWindowSize, std::nullopt},
        {"smallest, a caption with the group's look", NorvelinApp::kMinimumWindowSize, 0},
        {"smallest, a caption with its own look", NorvelinApp::kMinimumWindowSize, 1},
        {"1000x651, group", {1000, 651}, std::nullopt},
        {"1000x651, a caption with the group's look", {1000, 651}, 0},
        {"1000x651, a caption with its own look", {1000, 651}, 1},
        {"1280x800, a caption with the group's look", {1280, 800}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.window()->resize(c.window);
        // Selecting a caption moves the inspector into selection scope; clearing the selection
        // brings it back to group scope.
        if (c.selected) state.selectSubtitleEvent(group.document.events[*c.selected].id, false, false);
        else state.clearSubtitleEventSelection();
        // Each layout level asks its parent again through a posted event: the column is laid out once the
        // places of its widgets stay the same over a turn of the event loop; then its content fits.
        const auto column = [&]() -> std::string {
            // The text returned serves both as the poll's test, through its "fits" prefix, and as
            // waitFor's failure message, so a timeout reports which widgets overflowed.
            auto* scroller = app.window()->findChild<QScrollArea*>(QStringLiteral("rightColumnScroller"));
            auto* inspector = scroller ? scroller->findChild<TemplatesView*>() : nullptr;
            if (!inspector) return "no inspector column";
            // Both reset buttons are required in selection scope, even for the caption with the
            // group's look.
            if (c.selected && !(inspector->inheritButton(0)->isVisible() && inspector->inheritButton(1)->isVisible()))
                return "no reset buttons";
            QWidget* content = scroller->widget();
            const int room = scroller->viewport()->width();
            std::string past;
            for (QWidget* child : content->findChildren<QWidget*>())
                if (child->isVisibleTo(content) && child->mapTo(content, QPoint(child->width(), 0)).x() > room)
                    past += " " + child->objectName().toStdString();
            const std::string sizes = std::to_string(content->width()) + " wide in " + std::to_string(room);
            // For example: "fits, 340 wide in 360", or "does not fit, 380 wide in 360" followed by
            // the names of the overflowing widgets.
            return (content->width() <= room && past.empty() ? "fits, " : "does not fit, ") + sizes + past;
        };
        // A snapshot of every visible widget's rectangle in window coordinates; the layout counts
        // as settled when two polls in a row return the same list.
        const auto places = [&] {
            QList<QRect> all;
            for (QWidget* child : app.window()->findChildren<QWidget*>())
                if (child->isVisible()) all << QRect(child->mapTo(app.window(), QPoint()), child->size());
            return all;
        };
        // The settle predicate is captured by value in a mutable lambda, so it keeps the previous
        // snapshot from poll to poll. A fresh one is made for each case.
        EXPECT_TRUE(waitFor([&, laidOut = settles(places)]() mutable { return laidOut() && column().starts_with("fits"); },
                            column));
        // The lambdas' findings are not kept, so the column is looked up again for the asserted
        // checks.
        auto* scroller = app.window()->findChild<QScrollArea*>(QStringLiteral("rightColumnScroller"));
        ASSERT_NE(scroller, nullptr) << "no inspector column";
        auto* inspector = scroller->findChild<TemplatesView*>();
        ASSERT_NE(inspector, nullptr);
        // The expected scope follows only from whether the optional is engaged, not from which
        // caption was chosen.
        EXPECT_EQ(inspector->model().scope(), c.selected ? TemplatesInspectorModel::InspectorScope::selection
                                                         : TemplatesInspectorModel::InspectorScope::group);
        if (c.selected) {
            ASSERT_TRUE(inspector->inheritButton(0)->isVisible());
            ASSERT_TRUE(inspector->inheritButton(1)->isVisible());
        }
        QWidget* content = scroller->widget();
        const int room = scroller->viewport()->width();
        EXPECT_LE(content->width(), room) << "the content is wider than its column";
        // The same bound is checked again per widget, so each overflow fails with the widget's
        // class, object name and accessible name.
        for (QWidget* child : content->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(content)) continue;
            const int right = child->mapTo(content, QPoint(child->width(), 0)).x();
            EXPECT_LE(right, room) << "goes past the column: " << child->metaObject()->className() << " "
                                   << child->objectName().toStdString() << " " << child->accessibleName().toStdString();
        }
    }
    // The imported video lives in the shared state and would otherwise leak into later tests.
    state.setImportedVideo(std::nullopt);
    QApplication::processEvents();
}

// Pixels of a picture that carry the accent (the brand's terracotta, lighter or darker): the fill that
// marks a usable slider.
int accentPixels(const QImage& picture) {
    // Counts pixels whose colour is strongly saturated, not dark, and has a hue from 5 to 35
    // degrees.
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // A colour of (200, 90, 50) has hue 16, saturation 0.75 and value 0.78, so it counts.
            // A grey has hue −1 and saturation 0, so it never counts.
            if (c.hsvSaturationF() > 0.35 && c.valueF() > 0.3 && c.hsvHue() >= 5 && c.hsvHue() <= 35) ++count;
        }
    return count;
}

// The sliders of a group that cannot be edited (a stream of the video) look disabled: no accent fill,
// unlike the same values in an editable group. Light and dark, at the window's smallest size.
TEST(ShellPlaces, SlidersOfAReadOnlyGroupKeepNoAccentFill) {
    // The folder only supplies a path for the video's URL; the file is never created.
    QTemporaryDir dir;
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QString name = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(name.toStdString());
        GlobalMenuState::shared().reload();
        GeneralState::shared().setAppAppearance(appearance == Appearance::dark ? AppAppearancePreference::dark
                                                                                : AppAppearancePreference::light);
        Updater updater(noUpdates());
        NorvelinApp app(shellParts(updater, [](FeatureContext& context) { installTemplatesFeature(context); }));
        app.showWindow();
        app.window()->resize(NorvelinApp::kMinimumWindowSize);

        GlobalAppState& state = GlobalAppState::shared();
        VideoMetadata video;
        video.url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("v.mp4")));
        video.fileName = QStringLiteral("v.mp4");
        video.width = 1920;
        video.height = 1080;
        video.duration = MediaTime::fromSeconds(8);
        // The video declares one embedded stream with index 2, the same index the read-only
        // group's origin and the later selection name.
        SubtitleStream stream;
        stream.streamIndex = 2;
        stream.codec = SubtitleCodec::srt;
        video.subtitles = {stream};
        state.setImportedVideo(video);
        SubtitleGroup mine;
        mine.id = QUuid::createUuid();
        mine.name = QStringLiteral("Minhas");
        mine.origin = SubtitleGroupOrigin::manual();
        // The editable group's style is copied into the stream's group, so the two sliders show
        // the same value and differ only in whether they can be edited.
        mine.defaultStyle.fontScale = 0.5;
        mine.defaultStyle.positionX = 0.5;
        mine.defaultStyle.positionY = 0.5;
        mine.defaultStyle.maxWidth = 0.5;
        SubtitleGroup stream2 = mine;
        stream2.id = QUuid::createUuid();
        stream2.name = QStringLiteral("Do vídeo");
        stream2.origin = SubtitleGroupOrigin::embedded(2);
        state.addSubtitleGroup(stream2);
        state.addSubtitleGroup(mine);
        GlobalMenuState::shared().openSubtitleEditorPage();

        // Returns a null picture while no inspector exists; once one exists, its slider is taken
        // as present.
        const auto sliderNow = [&] {
            auto* inspector = app.window()->findChild<TemplatesView*>();
            if (!inspector) return QImage();
            QSlider* slider = inspector->slider(TemplatesInspectorModel::NumericField::positionX);
            return slider->grab().toImage();
        };
        // The slider as drawn once its picture stays the same over a turn of the event loop.
        const auto sliderPicture = [&] {
            // Each call makes a fresh settle predicate, so the read-only picture is never compared
            // with the editable one's history. A timeout is ignored, and the null checks that
            // follow catch a missing inspector.
            waitFor([&, laidOut = settles(sliderNow)]() mutable { return !sliderNow().isNull() && laidOut(); });
            return sliderNow();
        };
        const QImage usable = sliderPicture();
        ASSERT_FALSE(usable.isNull()) << "no inspector";
        // More than 20 accent pixels are required first, so the zero count for the read-only
        // slider means something.
        ASSERT_GT(accentPixels(usable), 20) << "the editable group's slider has no accent fill to compare with";

        // Selects the group that came from stream index 2, the one with the embedded origin.
        state.setActiveSubtitleSelection(SubtitleGroupSelection::embedded(2));
        const QImage readOnly = sliderPicture();
        ASSERT_FALSE(readOnly.isNull());
        // The slider must be both disabled and drawn without accent; either alone fails.
        ASSERT_FALSE(app.window()->findChild<TemplatesView*>()->slider(TemplatesInspectorModel::NumericField::positionX)->isEnabled());
        EXPECT_EQ(accentPixels(readOnly), 0) << "a slider that cannot be used is filled with the accent";
        // A picture identical to the usable one fails even when no accent is found in either.
        EXPECT_NE(readOnly, usable) << "the disabled slider looks like the usable one";
        const QString folder = qEnvironmentVariable("NORVELIN_ARTIFACTS_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            app.window()->grab().save(QDir(folder).filePath(QStringLiteral("window-inspector-read-only-%1.png").arg(name)));
        }
        // Clearing the video between passes keeps the shared state empty before the next app is
        // built.
        state.setImportedVideo(std::nullopt);
        QApplication::processEvents();
    }
    GeneralState::shared().setAppAppearance(AppAppearancePreference::system);
}

} // namespace
} // namespace norvelin::test
