// The preview screen over the stand-in player: its states, the caption layer and its click, and the
// load-progress panel.
#include "FakePreviewPlayer.h"
#include "PreviewFixture.h"
#include "app/ShellFakes.h"

#include "features/preview/LoadProgressSource.h"
#include "features/preview/VideoLoadProgressOverlay.h"
#include "features/preview/VideoPreviewView.h"
#include "state/SessionKey.h"
#include "foundation/Localization.h"
#include "ui/ElidedLabel.h"
#include "ui/GlassSurface.h"
#include "ui/PlayerView.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace norvelin::test {
namespace {

// Pushes a solid frame straight into the surface, so caption geometry and colours can be measured
// over a known picture with no decoder.
void showFrame(VideoSurface* surface, QSize size, QColor color) {
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(color);
    surface->showFrame(frame);
}

// Playability and proxy requests wait in the fake backend until a test answers them by path;
// cancels and editorOpened count calls to the two callbacks each view is given.
class PreviewViewTest : public PreviewStateTest {
protected:
    FakePreviewBackend backend;
    FakeProgressSource progress;
    int cancels = 0;
    int editorOpened = 0;

    // Shown at a real size, so visibility checks and panel widths are measured on a laid-out
    // widget.
    std::unique_ptr<VideoPreviewView> makeView() {
        auto view = std::make_unique<VideoPreviewView>(*state, backend, &progress, [this] { ++cancels; },
                                                       [this] { ++editorOpened; });
        view->resize(800, 600);
        view->show();
        return view;
    }
};

TEST_F(PreviewViewTest, ShowsLoadingThenThePlayerAndTheFailureText) {
    open(QStringLiteral("a.mp4"));
    auto view = makeView();
    EXPECT_TRUE(view->loadingLabel()->isVisible());
    EXPECT_FALSE(view->playerView()->isVisible());
    ASSERT_NE(view->surface()->titleLabel(), nullptr);
    EXPECT_EQ(view->surface()->titleLabel()->text(), QStringLiteral("a.mp4"));
    // answerPlayable runs the pending callback directly, so the labels can be checked on the next
    // line with no event processing.
    backend.answerPlayable(pathOf("a.mp4"), true);
    EXPECT_FALSE(view->loadingLabel()->isVisible());
    EXPECT_TRUE(view->playerView()->isVisible());

    open(QStringLiteral("b.avi"));
    auto other = makeView();
    // The first view's model loads the new video anew too, through the same check and proxy.
    EXPECT_TRUE(view->loadingLabel()->isVisible());
    // Each answer below takes the earliest pending request for the path, so two answers are needed
    // to reach both models.
    EXPECT_EQ(backend.checked.count(pathOf("b.avi")), 2);
    for (int i = 0; i < 2; ++i) backend.answerPlayable(pathOf("b.avi"), false);
    // Not playable sends each model on to the proxy; a failed proxy is what ends in the failure
    // text.
    for (int i = 0; i < 2; ++i) backend.answerProxy(pathOf("b.avi"), std::unexpected(QStringLiteral("no")));
    for (VideoPreviewView* shown : {view.get(), other.get()}) {
        EXPECT_FALSE(shown->loadingLabel()->isVisible());
        EXPECT_TRUE(shown->failureLabel()->isVisible());
        EXPECT_FALSE(shown->failureLabel()->text().isEmpty());
    }
}

// No player can be made (the playback module would not load): the screen says the video cannot be
// played, on both ways a player is made.
TEST_F(PreviewViewTest, APlayerThatCannotBeMadeShowsTheFailureText) {
    // makePlayer now returns nullptr, and the screen must show the failure text instead of an
    // empty player.
    backend.refusePlayers = true;
    struct Case {
        QString name;
        bool checkedFirst; // a full video is checked for playability; a preview clip is played at once
    };
    for (const Case& c : {Case{QStringLiteral("a.mp4"), true}, Case{QStringLiteral("a-preview.mp4"), false}}) {
        SCOPED_TRACE(c.name.toStdString());
        open(c.name);
        auto view = makeView();
        // For the preview clip no check is pending, and answering one would fail in the backend's
        // take().
        ASSERT_EQ(backend.checked.contains(pathOf(c.name)), c.checkedFirst);
        if (c.checkedFirst) backend.answerPlayable(pathOf(c.name), true);
        EXPECT_EQ(view->model().player(), nullptr);
        EXPECT_FALSE(view->loadingLabel()->isVisible());
        EXPECT_FALSE(view->playerView()->isVisible());
        EXPECT_TRUE(view->failureLabel()->isVisible());
        EXPECT_EQ(view->failureLabel()->text(), localized(QStringLiteral("Não foi possível reproduzir este vídeo.")));
    }
}

TEST_F(PreviewViewTest, ALongVideoNameIsCutInTheTitleAndNeverWidensTheScreen) {
    open(QStringLiteral("a.mp4"));
    auto view = makeView();
    // The width needed with a short name; a long name may not exceed it, or 300 px if that is
    // larger.
    const int shortNameWidth = view->minimumSizeHint().width();
    // 236 letters plus ".mp4" make a 240-character name, far wider than the 800 px view.
    const QString name = QString(236, QChar('n')) + QStringLiteral(".mp4");
    open(name);
    ASSERT_NE(view->surface()->titleLabel(), nullptr);
    EXPECT_EQ(view->surface()->titleLabel()->text(), name);
    EXPECT_LE(view->minimumSizeHint().width(), std::max(shortNameWidth, 300));
    // The window around it keeps the size it is given.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // release hands the view to the layout; the window reparents it and deletes it when the window
    // goes out of scope.
    layout->addWidget(view.release());
    window.resize(640, 480);
    window.show();
    // Lets the layout apply its geometry before any width is read.
    QApplication::processEvents();
    EXPECT_EQ(window.width(), 640);
    EXPECT_LE(window.minimumSizeHint().width(), 640);
    // Reached through findChild, since the unique_ptr no longer holds the view.
    auto* title = qobject_cast<ElidedLabel*>(window.findChild<VideoPreviewView*>()->surface()->titleLabel());
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->width(), 640);
    EXPECT_NE(title->shownText(), name);
    EXPECT_TRUE(title->shownText().endsWith(QStringLiteral(".mp4"))); // cut in the middle: the type stays
}

// Another card's file of the same name is kept in the data folder: the copy is named apart there, and
// the title and the "Continuar" entry still name the file picked.
TEST_F(PreviewViewTest, TheTitleAndTheEntryOfACopyNamedApartNameTheFilePicked) {
    open(QStringLiteral("C0001.MP4"));
    auto view = makeView();
    VideoMetadata copy = previewVideo(pathOf(QStringLiteral("C0001-f658305f41b4.MP4")));
    copy.sourceFileName = QStringLiteral("C0001.MP4");
    // The current key must be that of the file opened above; the copy's record keeps the picked
    // name in sourceFileName.
    state->rekeySessionForCopiedVideo(copy, state->currentVideoKey().value());
    // The session key follows the copy's own path, while the title and recent entry keep the
    // picked name.
    ASSERT_EQ(state->currentVideoKey(), std::optional<QString>(sessionKey(copy)));
    ASSERT_NE(view->surface()->titleLabel(), nullptr);
    EXPECT_EQ(view->surface()->titleLabel()->text(), QStringLiteral("C0001.MP4"));
    ASSERT_FALSE(state->recentProjects().isEmpty());
    EXPECT_EQ(state->recentProjects().first().sessionKey, sessionKey(copy));
    EXPECT_EQ(state->recentProjects().first().displayName, QStringLiteral("C0001.MP4"));
}

TEST_F(PreviewViewTest, AViewMadeAnewOverTheSameModelShowsTheSamePlayerWhereItWas) {
    // The window builds its content anew for a new look or language; the preview's model stays.
    VideoPreviewModel model(*state, backend, {});
    const auto viewOver = [&] {
        auto view = std::make_unique<VideoPreviewView>(*state, model, &progress, [] {});
        view->resize(800, 600);
        view->show();
        return view;
    };
    struct Case {
        QString name;
        bool playable;
    };
    for (const Case& c : {Case{QStringLiteral("direct.mp4"), true}, Case{QStringLiteral("through-proxy.avi"), false}}) {
        SCOPED_TRACE(c.name.toStdString());
        // Closing first makes each case load from nothing, so the counts taken below belong to
        // this case alone.
        state->closeCurrentVideo();
        open(c.name);
        auto first = viewOver();
        backend.answerPlayable(pathOf(c.name), c.playable);
        // The proxy's path is returned as the file the player opens.
        if (!c.playable) backend.answerProxy(pathOf(c.name), pathOf(c.name + QStringLiteral(".proxy.mp4")));
        FakePreviewPlayer* player = backend.last();
        ASSERT_TRUE(player);
        // Marked playing at 2.5 s through its observer: the state the second view must find
        // unchanged.
        player->playing = true;
        player->tick(2.5);
        // Snapshots compared after the rebuild to show nothing was made or checked again.
        const qsizetype made = backend.made.size(), checks = backend.checked.size();

        // Only the view is destroyed; the model and its player stay.
        first.reset();
        auto second = viewOver();
        EXPECT_EQ(backend.made.size(), made) << "no new player";
        EXPECT_EQ(backend.checked.size(), checks) << "the video is not loaded again";
        EXPECT_EQ(model.player(), player);
        EXPECT_TRUE(second->playerView()->isVisible());
        // No seek at all means the new view did not restore a position but took the player as it
        // was.
        EXPECT_TRUE(player->seeks.isEmpty() && player->playing) << "it stays where it was, playing";
    }
}

TEST_F(PreviewViewTest, TheProgressPanelShowsOnlyOverAPlayerAndSpansItsWidth) {
    open(QStringLiteral("a.mp4"));
    // The empty fraction means no percentage, which the checks below expect hidden.
    progress.set({true, QStringLiteral("Carregando vídeo completo..."), std::nullopt});
    auto view = makeView();
    VideoLoadProgressOverlay* panel = view->progressOverlay();
    EXPECT_FALSE(panel->isVisible()); // "Carregando..." and no player yet
    backend.answerPlayable(pathOf("a.mp4"), true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel->isVisible());
    const QWidget* area = view->playerView()->surface();
    // An 8 px inset on left, right and bottom: a 784 px surface gives a 768 px panel, and
    // QRect::bottom is the last pixel row, hence height - 1 - 8.
    EXPECT_EQ(panel->width(), area->width() - 16);
    EXPECT_EQ(panel->x(), 8);
    EXPECT_EQ(panel->geometry().bottom(), area->height() - 1 - 8);
    EXPECT_EQ(panel->labelView()->text(), QStringLiteral("Carregando vídeo completo..."));
    EXPECT_FALSE(panel->percentView()->isVisible());
    EXPECT_EQ(panel->bar()->value(), 0);

    // A fraction of 0.42 shows a percentage beginning "42", and the bar reaches 420, i.e. 0.42 ×
    // 1000; waitFor lets the value arrive after further events.
    progress.set({true, QStringLiteral("Preparando vídeo completo..."), 0.42});
    EXPECT_TRUE(panel->percentView()->isVisible());
    EXPECT_TRUE(panel->percentView()->text().startsWith(QStringLiteral("42")));
    EXPECT_TRUE(waitFor([&] { return panel->bar()->value() == 420; }));

    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);

    // After a resize the panel still spans the surface less its two insets.
    view->resize(600, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->width(), area->width() - 16);

    // isWorking false hides the panel whatever the label says.
    progress.set({false, QString(), std::nullopt});
    EXPECT_FALSE(panel->isVisible());
}

// Over a narrow player the label ends in "…" rather than being cut mid-word; the percentage and the
// button stay whole.
TEST_F(PreviewViewTest, TheProgressLabelIsElidedNeverCutOverANarrowPlayer) {
    open(QStringLiteral("a.mp4"));
    const QString label = QStringLiteral("Carregando vídeo completo...");
    progress.set({true, label, 0.22});
    auto view = makeView();
    backend.answerPlayable(pathOf("a.mp4"), true);
    QCoreApplication::processEvents();
    VideoLoadProgressOverlay* panel = view->progressOverlay();
    ASSERT_TRUE(panel->isVisible());
    // From a width where the whole label fits down to one where it cannot.
    for (const int width : {700, 300, 260, 230}) {
        SCOPED_TRACE(width);
        view->resize(width, 400);
        QCoreApplication::processEvents();
        const QLabel* text = panel->labelView();
        const QString shown = panel->shownLabelText();
        EXPECT_EQ(text->text(), label) << "the whole text stays the label's";
        // The shown text's advance fits the label's contents rect, so the text is shortened rather
        // than clipped by the widget.
        EXPECT_LE(text->fontMetrics().horizontalAdvance(shown), text->contentsRect().width())
            << "\"" << shown.toStdString() << "\" is cut at " << text->width() << " px";
        if (shown != label) {
            // A shortened label ends in U+2026, the ellipsis, and the tooltip keeps the whole
            // text.
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_EQ(text->toolTip(), label);
        }
        EXPECT_GE(panel->percentView()->width(), panel->percentView()->sizeHint().width()) << "the percentage is cut";
        EXPECT_GE(panel->cancelButton()->width(), panel->cancelButton()->sizeHint().width()) << "the button is cut";
        // The label ends before the percentage begins, so they never overlap.
        EXPECT_LE(text->geometry().right(), panel->percentView()->geometry().left());
        EXPECT_LE(panel->cancelButton()->geometry().right(), panel->width());
        if (width == 700) {
            EXPECT_EQ(shown, label);
        }
        if (width == 230) {
            EXPECT_NE(shown, label) << "the narrowest player has room for the whole label";
        }
    }
}

// Another video picked over the open one ("Importar outro vídeo") says so from the pick on, while its
// clip is cut, as its copy does later; the start screen has its own sign (its buttons grey).
TEST(ShellLoadProgressSource, TheImportOverAnOpenVideoShowsFromThePickOn) {
    struct Case {
        const char* moment;
        bool video, importing, background, working;
    };
    // In these four cases working is true only with a video open and an import or background job
    // running; a pick on the start screen is importing but not working.
    const Case cases[] = {
        {"picked over the open video, its clip being cut", true, true, false, true},
        {"its copy running", true, false, true, true},
        {"nothing running", true, false, false, false},
        {"picked on the start screen", false, true, false, false},
    };
    for (const Case& c : cases) {
        FakeBackend backend;
        backend.video = c.video;
        backend.importing = c.importing;
        backend.background = c.background;
        ShellLoadProgressSource source(backend);
        EXPECT_EQ(source.inputs().isWorking, c.working) << c.moment;
        // A label is given even when nothing is running.
        EXPECT_FALSE(source.inputs().label.isEmpty()) << c.moment;
    }
}

TEST(VideoLoadProgressOverlay, PercentBarAndButtonFollowTheirInputs) {
    // A fraction of 1.0 and no cancel callback: no button, a percentage shown, and the bar at its
    // maximum.
    VideoLoadProgressOverlay full(QStringLiteral("a"), 1.0, {});
    full.show();
    EXPECT_FALSE(full.cancelButton()->isVisible());
    EXPECT_TRUE(full.percentView()->isVisible());
    EXPECT_TRUE(waitFor([&] { return full.bar()->value() == full.bar()->maximum(); }));
    // The percent sign follows the locale: 0.424 gives "42%" in Brazilian Portuguese, and French
    // puts a no-break space before the sign.
    EXPECT_EQ(VideoLoadProgressOverlay::percentText(1.0, QLocale(QLocale::English)), QStringLiteral("100%"));
    EXPECT_EQ(VideoLoadProgressOverlay::percentText(0.424, QLocale(QLocale::Portuguese, QLocale::Brazil)),
              QStringLiteral("42%"));
    EXPECT_EQ(VideoLoadProgressOverlay::percentText(0.42, QLocale(QLocale::French)), QStringLiteral("42\u00A0%"));

    int calls = 0;
    // No fraction but a callback: the percentage hides, the bar stays at 0, and the button shows
    // and calls back once per click.
    VideoLoadProgressOverlay none(QStringLiteral("b"), std::nullopt, [&] { ++calls; });
    none.show();
    EXPECT_FALSE(none.percentView()->isVisible());
    EXPECT_EQ(none.bar()->value(), 0);
    ASSERT_TRUE(none.cancelButton()->isVisible());
    QTest::mouseClick(none.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
}

TEST_F(PreviewViewTest, TheCaptionIsDrawnOverThePictureAndAClickSelectsItsEvent) {
    // 640×360 matches the frame pushed below, so the picture fills its rect without letterbox
    // bars.
    open(QStringLiteral("a.mp4"), 640, 360);
    SubtitleGroup group = groupOf({timedEvent(1, 2, "Legenda"), timedEvent(3, 4, "Outra")});
    group.defaultStyle.textColor = CaptionColor::fromHex(QStringLiteral("#FF0000"));
    group.defaultStyle.fontScale = 0.08;
    state->addSubtitleGroup(group);
    // The second event is selected first, so the click later must replace the selection, not add
    // to it.
    state->selectSubtitleEvent(eventIdAt(group, 1), false, false);
    auto view = makeView();
    backend.answerPlayable(pathOf("a.mp4"), true);
    QCoreApplication::processEvents();
    VideoSurface* surface = view->playerView()->surface();
    // A dark blue picture, so the red caption pixels stand out in the count.
    showFrame(surface, QSize(640, 360), QColor(0, 0, 80));
    // 1.5 s lies inside the first event (1 to 2 s) and outside the second (3 to 4 s), so only
    // "Legenda" is shown.
    backend.last()->tick(1.5);
    const QImage shot = surface->grab().toImage();
    if (qEnvironmentVariableIsSet("PREVIEW_DEBUG_SHOT")) shot.save(qEnvironmentVariable("PREVIEW_DEBUG_SHOT"));
    const QRectF caption = view->captionRect();
    ASSERT_FALSE(caption.isEmpty());
    // Centred on the picture at 95 % of its height.
    const QRectF picture = surface->videoRect();
    EXPECT_NEAR(caption.center().x(), picture.center().x(), 1.5);
    // For a picture 360 px tall, 0.95 of its height puts the caption's centre 342 px below its
    // top.
    EXPECT_NEAR(caption.center().y(), picture.top() + picture.height() * 0.95, 1.5);
    // Strongly red pixels inside the caption rect; more than 30 shows the text was drawn in its
    // style's colour.
    int red = 0;
    for (int y = int(caption.top()); y < int(caption.bottom()); ++y)
        for (int x = int(caption.left()); x < int(caption.right()); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60) ++red;
        }
    EXPECT_GT(red, 30);

    // A click beside the caption does nothing; on it, its event alone is selected.
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(editorOpened, 0);
    QTest::mouseClick(surface, Qt::LeftButton, {}, caption.center().toPoint());
    EXPECT_EQ(editorOpened, 1);
    // Only the clicked caption's event stays selected; the earlier selection of the second event
    // is dropped.
    EXPECT_EQ(state->selectedSubtitleEventIds(), QSet<QUuid>{eventIdAt(group, 0)});

    // Past the event, nothing is drawn and a click there does nothing.
    backend.last()->tick(2.5);
    // Paints the surface once more before the caption rect is read.
    surface->grab();
    EXPECT_TRUE(view->captionRect().isEmpty());
}

} // namespace
} // namespace norvelin::test
