// The window keeps the size the user gave it: at the default 700 by 500 with a video open, opening
// each page of the menu (the audio and subtitle pages with their right column too) leaves the window's
// size alone; what does not fit scrolls.
#include "e2e/WindowDriver.h"

#include "app/GlobalMenuState.h"
#include "app/MenuView.h"
#include "app/NorvelinApp.h"
#include "app/RootView.h"
#include "app/SessionShellBackend.h"
#include "foundation/GeneralState.h"
#include "state/GlobalAppState.h"
#include "support/FileDialogColumns.h"
#include "support/TestEnvironment.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <utility>

using namespace norvelin;
using namespace norvelin::e2e;
using test::cutFileDialogColumns;
using test::fileDialogColumnWidths;
using test::fileDialogList;
using test::fileDialogLists;
using test::settles;
using test::waitFor;

namespace {

std::string text(QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

} // namespace

TEST(WindowSize, OpeningAPageNeverResizesTheWindow) {
    const QString video = QDir(test::sandboxRoot()).filePath(QStringLiteral("sized.mp4"));
    QString err;
    ASSERT_TRUE(test::runFfmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=3", "-f", "lavfi", "-i",
                                 "sine=f=440:d=3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                                 video},
                                &err))
        << err.toStdString();
    QSettings().clear();
    GlobalMenuState::shared().reload();

    test::PaintWatch paints;
    auto app = makeApp();
    app->showWindow();
    QMainWindow* window = app->window();
    ASSERT_TRUE(waitFor([&] { return window->isVisible(); }));
    // What the columns of the current content hold past the window's edges (0 when everything fits).
    // Until the scroller has laid its content out over the whole view, there is nothing to measure yet.
    const auto overflow = [&] {
        auto* scroller = app->rootView()->findChild<QScrollArea*>(QStringLiteral("rootScroller"));
        if (!scroller) return std::string("no scroller");
        const QSize content = scroller->widget()->size();
        const QSize view = scroller->viewport()->size();
        if (!scroller->isVisible() || content.width() < view.width() || content.height() < view.height())
            return "not laid out (" + text(content) + " in " + text(view) + ")";
        return std::to_string(scroller->horizontalScrollBar()->maximum()) + "x" +
               std::to_string(scroller->verticalScrollBar()->maximum());
    };
    // Every check of a size waits, as long as a busy machine takes, for the changed content to have painted
    // and for what is measured to stay the same over a turn of the event loop (laid out); then for it to fit.
    const auto measured = [&] { return overflow() + " in " + text(window->size()); };
    const auto fitsOnce = [&](auto shown) {
        return [&, shown, laidOut = settles(measured)]() mutable { return shown() && laidOut() && overflow() == "0x0"; };
    };
    EXPECT_TRUE(waitFor(fitsOnce([&] { return paints.painted(app->rootView()); }), overflow))
        << "the start screen does not fit the smallest window";
    const QSize start = window->size();
    EXPECT_EQ(text(start), "700x500");
    EXPECT_EQ(text(window->minimumSize()), text(NorvelinApp::kMinimumWindowSize)) << "the window's minimum is one value";

    GlobalAppState& session = dynamic_cast<SessionShellBackend&>(app->backend()).session();
    VideoMetadata metadata;
    metadata.url = QUrl::fromLocalFile(video);
    metadata.fileName = QStringLiteral("sized.mp4");
    metadata.fileType = QStringLiteral("mp4");
    metadata.width = 640;
    metadata.height = 360;
    metadata.duration = MediaTime::fromSeconds(3);
    AudioStream audio;
    audio.streamIndex = 1;
    audio.language = QStringLiteral("eng");
    audio.title = QStringLiteral("English voice");
    audio.codec = QStringLiteral("aac");
    metadata.audios = {audio};
    session.setImportedVideo(metadata);
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Legendas");
    for (int i = 0; i < 40; ++i) {
        SubtitleEvent event;
        event.start = Duration::fromMilliseconds(i * 70);
        event.end = Duration::fromMilliseconds(i * 70 + 60);
        event.text = SubtitleText::plain(QStringLiteral("Legenda %1").arg(i + 1));
        group.document.events << event;
    }
    paints.clear();
    session.addSubtitleGroup(group);
    EXPECT_TRUE(waitFor(fitsOnce([&] { return app->rootView()->showsPreview() && paints.painted(app->rootView()->currentScreen()); }),
                        overflow))
        << "the preview does not fit the smallest window";
    EXPECT_EQ(text(window->size()), text(start)) << "opening the video resized the window";

    // In both languages; with NORVELIN_E2E_ARTIFACTS set, every page is pictured in light and dark.
    window->move(0, 0);
    Screenshots shots(window, 50);
    for (const AppLanguagePreference language : {AppLanguagePreference::ptBR, AppLanguagePreference::en}) {
        const QString tag = language == AppLanguagePreference::en ? QStringLiteral("en") : QStringLiteral("pt");
        const QPointer<RootView> before = app->rootView();
        paints.clear();
        GeneralState::shared().setAppLanguage(language);
        // Each language is a new one (the first after the system's): the content is built anew.
        EXPECT_TRUE(waitFor(fitsOnce([&] { return app->rootView() != before.data() && paints.painted(app->rootView()); }),
                            overflow))
            << "the preview does not fit the smallest window";
        EXPECT_EQ(text(window->size()), text(start)) << "the language change resized the window";
        QStringList pages;
        for (const MenuGroupType& menuGroup : GlobalMenuState::menuGroups())
            for (const MenuItemType& item : menuGroup.items) pages << rawValue(item.name);
        ASSERT_FALSE(pages.isEmpty());
        for (const QString& page : std::as_const(pages)) {
            SCOPED_TRACE((tag + QLatin1Char(' ') + page).toStdString());
            MenuView* menu = app->rootView()->menuView();
            MenuRow* row = nullptr;
            for (MenuRow* r : menu->rows())
                if (rawValue(r->item().name) == page) row = r;
            ASSERT_NE(row, nullptr);
            ASSERT_TRUE(row->isEnabled());
            paints.clear();
            click(row);
            ASSERT_TRUE(waitFor([&] { return menu->currentPage() != nullptr; })) << "the page did not open";
            // The page's column fits (the subtitle page's only in its height).
            const auto shown = [&] { return paints.painted(menu->currentPage()); };
            const auto subtitleFits = [&, laidOut = settles(measured)]() mutable {
                auto* add = window->findChild<QWidget*>(QStringLiteral("addEventButton"));
                return shown() && laidOut() && overflow().ends_with("x0") && add && add->isVisible();
            };
            EXPECT_TRUE(page == QLatin1String("Subtitle") ? waitFor(subtitleFits, overflow) : waitFor(fitsOnce(shown), overflow))
                << "the page is not laid out in the window";
            EXPECT_EQ(text(window->size()), text(start)) << "opening the page resized the window";
            EXPECT_LE(window->minimumSizeHint().width(), start.width());
            EXPECT_LE(window->minimumSizeHint().height(), start.height());
            // Only the subtitle page with the inspector beside the preview is wider than the smallest window.
            if (page != QLatin1String("Subtitle")) {
                EXPECT_EQ(overflow(), "0x0") << "the page does not fit the smallest window";
            } else {
                // Its height fits: the event list gives way, with the button under it in the window.
                auto* scroller = app->rootView()->findChild<QScrollArea*>(QStringLiteral("rootScroller"));
                ASSERT_NE(scroller, nullptr);
                EXPECT_EQ(scroller->verticalScrollBar()->maximum(), 0) << "the subtitle page is taller than the smallest window";
                auto* add = window->findChild<QWidget*>(QStringLiteral("addEventButton"));
                ASSERT_NE(add, nullptr);
                EXPECT_TRUE(window->rect().contains(QRect(add->mapTo(window, QPoint(0, 0)), add->size())))
                    << "the button under the list is outside the window";
            }
            shots.take(QStringLiteral("window-%1-%2").arg(tag, page));
            EXPECT_EQ(text(window->size()), text(start)) << "a new appearance resized the window";
            menu = app->rootView()->menuView(); // built anew for each appearance
            ASSERT_NE(menu->pageHeader(), nullptr);
            paints.clear();
            click(menu->pageHeader()->backButton());
            ASSERT_TRUE(waitFor([&] { return menu->currentPage() == nullptr; }));
            EXPECT_TRUE(waitFor(fitsOnce([&] { return !menu->rows().isEmpty() && paints.painted(menu->rows().first()); }), overflow))
                << "the menu alone does not fit the smallest window";
            EXPECT_EQ(text(window->size()), text(start));
        }
    }
    GeneralState::shared().setAppLanguage(AppLanguagePreference::system);

    session.closeCurrentVideo();
    waitFor([&] { return !app->rootView()->showsPreview() && !session.hasPendingSave(); });
    app.reset();
    QSettings().clear();
    GlobalMenuState::shared().reload();
}

// Qt's open and save dialogs over the window at its smallest, placed by the window manager: each opens on
// the screen, with a long name and its size, type and date shown whole. With NORVELIN_E2E_ARTIFACTS set,
// the screen is pictured with each dialog open.
TEST(WindowSize, TheFileDialogsShowALongNameWholeOverTheSmallestWindow) {
    const QString folder = QDir(test::sandboxRoot()).filePath(QStringLiteral("dialog-names"));
    const QString video = QDir(folder).filePath(QStringLiteral("Entrevista com a professora.mkv"));
    ASSERT_TRUE(test::writeFile(video, QByteArray(2600, 'v'))); // a size with decimals: "2,54 KiB"
    auto app = makeApp();
    app->showWindow();
    QMainWindow* window = app->window();
    // Shown where the window manager put it, as a person sees it before clicking.
    ASSERT_TRUE(waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    ASSERT_EQ(text(window->size()), text(NorvelinApp::kMinimumWindowSize));
    const QString artifacts = qEnvironmentVariable("NORVELIN_E2E_ARTIFACTS");

    struct Case {
        const char* name;
        std::function<void(QtDialogs&)> open;
    };
    const Case cases[] = {
        {"open", [&](QtDialogs& dialogs) {
             (void)dialogs.chooseOpenFile(window, {QStringLiteral("Selecionar vídeo"), {QStringLiteral("Vídeos (*.mkv)")}});
         }},
        {"save", [&](QtDialogs& dialogs) {
             (void)dialogs.chooseSaveFile(window, {QStringLiteral("Salvar"), video, QStringLiteral("mkv")});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList cut{QStringLiteral("the dialog never listed the video")};
        QString outside;
        QList<int> lastWidths;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Measured once the window manager has shown it where it put it.
            if (!dialog || !fileDialogList(*dialog) || !dialog->windowHandle() || !dialog->windowHandle()->isExposed()) return;
            if (dialog->directory().absolutePath() != QDir(folder).absolutePath()) {
                dialog->setDirectory(folder);
                return;
            }
            if (!fileDialogLists(*dialog, QFileInfo(video).fileName())) return;
            const QList<int> widths = fileDialogColumnWidths(*dialog);
            if (widths != std::exchange(lastWidths, widths)) return;
            poll.stop();
            cut = cutFileDialogColumns(*dialog);
            const QRect screen = dialog->screen()->availableGeometry();
            if (!screen.contains(dialog->frameGeometry()))
                outside = QStringLiteral("%1x%2 at %3,%4 on a screen of %5x%6")
                              .arg(dialog->frameGeometry().width())
                              .arg(dialog->frameGeometry().height())
                              .arg(dialog->frameGeometry().x())
                              .arg(dialog->frameGeometry().y())
                              .arg(screen.width())
                              .arg(screen.height());
            if (!artifacts.isEmpty()) {
                const auto shot = [] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); };
                waitFor(test::settles(shot), 5000);
                shot().save(QStringLiteral("%1/e2e-file-dialog-%2.png").arg(artifacts, QString::fromLatin1(c.name)));
            }
            dialog->reject();
        });
        poll.start();
        QtDialogs dialogs;
        c.open(dialogs);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(outside.isEmpty()) << "the dialog is not on the screen: " << outside.toStdString();
    }
    app.reset();
    QSettings().clear();
}
