// A screenshot of every widget of the kit, in light and dark, for people to look at (not compared).
// Runs when NORVELIN_GALLERY_DIR names the folder to write into (the ctest test ui_gallery_xvfb).
#include "foundation/Theme.h"
#include "foundation/ToastManager.h"
#include "ui/AppButton.h"
#include "ui/AppearanceController.h"
#include "ui/GlassSurface.h"
#include "ui/LayoutScaffolds.h"
#include "ui/PlayerView.h"
#include "ui/ShortcutCue.h"
#include "ui/ToastOverlay.h"
#include "ui/TranslucentWindowBackground.h"
#include "ui/ValidationModifier.h"

#include "WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace norvelin;

namespace {

// Builds a 320x180 picture with a diagonal gradient between two fixed colours, used as the video
// frame in both tests so the player has something to fit without any media.
QImage testFrame() {
    QImage image(320, 180, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 320, 180);
    g.setColorAt(0, QColor(40, 90, 160));
    g.setColorAt(1, QColor(220, 150, 60));
    p.fillRect(image.rect(), g);
    p.end();
    return image;
}

// Wraps the AppButton constructor so the gallery names only title, icon, variant and size; the two
// flags default to false and the last constructor argument is always passed empty.
AppButton* button(const QString& title, std::optional<QString> icon, AppButtonVariant v, AppButtonSize s,
                  bool full = false, bool disabled = false) {
    return new AppButton(title, std::move(icon), v, s, full, disabled, {});
}

// The gallery window: every widget of the kit on the theme's backdrop.
class Gallery : public BackdropView {
public:
    // The delay hook handed to ToastManager ignores both the delay and the callback, so nothing
    // the manager schedules through it ever runs.
    ToastManager toasts{[](std::chrono::milliseconds, std::function<void()>) {}}; // stays until the shot
    // Kept so the test can watch the toast card settle before grabbing the window; the Gallery is
    // its parent.
    ToastOverlay* overlay;

    // Lays the kit out on one grid: the sidebar down the left across all three rows, the buttons
    // across the top right, the form and the player side by side in the middle row, and an empty
    // state along the bottom.
    Gallery() {
        setWindowTitle(QStringLiteral("Norvelin UI kit"));
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(12, 12, 12, 12);
        grid->setSpacing(10);

        // The menu stacks a heading in the title font, three subtle buttons with icons and an
        // empty state inside the sidebar's content layout.
        auto* sidebar = new GlassSidebar(180);
        auto* menu = new MenuPanelStack;
        auto* heading = new QLabel(QStringLiteral("Norvelin"));
        heading->setFont(AppTheme::titleFont());
        menu->addWidget(heading);
        menu->addWidget(button(QStringLiteral("Importar"), QStringLiteral("square.and.arrow.down"),
                               AppButtonVariant::subtle, AppButtonSize::regular, true));
        menu->addWidget(button(QStringLiteral("Legendas"), QStringLiteral("textformat"), AppButtonVariant::subtle,
                               AppButtonSize::regular, true));
        menu->addWidget(button(QStringLiteral("Estilo"), QStringLiteral("paintbrush"), AppButtonVariant::subtle,
                               AppButtonSize::regular, true));
        menu->addWidget(new EmptyStateView(QStringLiteral("Nenhum grupo"),
                                           QStringLiteral("Transcreva um áudio ou crie um grupo para começar.")));
        sidebar->contentLayout()->addWidget(menu);
        grid->addWidget(sidebar, 0, 0, 3, 1);

        auto* buttons = new GlassSurface(QStringLiteral("Botões"), BackgroundLayout::vertical, 12);
        // Each of the three size rows shows all four variants as text-only buttons, then an
        // icon-only button and a disabled primary button with icon and text, so every variant and
        // state appears at every size.
        const std::pair<AppButtonVariant, QString> variants[] = {{AppButtonVariant::primary, QStringLiteral("Primário")},
                                                                 {AppButtonVariant::secondary, QStringLiteral("Secundário")},
                                                                 {AppButtonVariant::subtle, QStringLiteral("Sutil")},
                                                                 {AppButtonVariant::destructive, QStringLiteral("Excluir")}};
        for (AppButtonSize size : {AppButtonSize::compact, AppButtonSize::regular, AppButtonSize::large}) {
            auto* row = new QWidget;
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            for (const auto& [variant, title] : variants) h->addWidget(button(title, std::nullopt, variant, size));
            h->addWidget(button(QString(), QStringLiteral("plus"), AppButtonVariant::secondary, size));
            h->addWidget(button(QStringLiteral("Copiar"), QStringLiteral("doc.on.doc"), AppButtonVariant::primary, size,
                                false, true));
            // The stretch keeps the row's buttons packed to the left instead of spread across the
            // surface.
            h->addStretch();
            buttons->addWidget(row);
        }
        buttons->addWidget(button(QStringLiteral("Exportar vídeo"), QStringLiteral("square.and.arrow.up"),
                                  AppButtonVariant::primary, AppButtonSize::large, true));
        grid->addWidget(buttons, 0, 1, 1, 2);

        auto* form = new GlassSurface(QStringLiteral("Formulário"), BackgroundLayout::vertical, 12);
        auto* formRow = new BaseFormView;
        formRow->addWidget(new QLabel(QStringLiteral("Nome do grupo")));
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(QStringLiteral("Português"));
        // The wrapper, not the bare line edit, goes into the row, with stretch 1 so it takes the
        // row's spare width.
        auto* validated = new ValidationModifier(edit, QStringLiteral("O nome não pode ficar vazio."));
        formRow->addWidget(validated, 1);
        form->addWidget(formRow);
        auto* cueRow = new QWidget;
        auto* cueLayout = new QHBoxLayout(cueRow);
        cueLayout->setContentsMargins(0, 0, 0, 0);
        // Stretch 1 gives the cue the row's spare width, so the Save button sits at the row's
        // right end.
        cueLayout->addWidget(ShortcutCue::saveShortcut(), 1);
        cueLayout->addWidget(button(QStringLiteral("Salvar"), std::nullopt, AppButtonVariant::primary, AppButtonSize::compact));
        form->addWidget(cueRow);
        // A cue built by hand from modifier and key lists, next to the saveShortcut cue above, so
        // both ways of building one appear on the page.
        form->addWidget(new ShortcutCue({{QStringLiteral("control"), Qt::ControlModifier}}, {{QStringLiteral("return"), Qt::Key_Return}},
                                        {Qt::ControlModifier}, {Qt::Key_Return}, QStringLiteral("Salvar evento")));
        // A surface with no title that lays ten icon-only compact buttons side by side, one per
        // symbol name.
        auto* icons = new GlassSurface(std::nullopt, BackgroundLayout::horizontal, 8);
        for (const char* s : {"plus.circle", "trash", "pencil", "globe", "film", "waveform", "clock", "magnifyingglass",
                              "ellipsis.circle", "xmark.circle.fill"})
            icons->addWidget(button(QString(), QString::fromLatin1(s), AppButtonVariant::subtle, AppButtonSize::compact));
        form->addWidget(icons);
        grid->addWidget(form, 1, 1);

        // No player is attached; the frame is pushed straight into the surface so the view has a
        // picture without any media.
        auto* player = new PlayerView(nullptr);
        player->surface()->showFrame(testFrame());
        // For a fitted rect of 320x180, this draws with a bold 18 px font, a caption line starting
        // 36 px above the bottom and about 25.7 px tall, and a dark band 192 px wide, inset 64 px
        // from each side, behind the text.
        player->setOverlayPainter([](QPainter& p, const QRectF& rect, const QSize&) {
            QFont f = AppTheme::bodyFont();
            f.setPixelSize(int(rect.height() / 10));
            f.setBold(true);
            p.setFont(f);
            const QRectF line(rect.left(), rect.bottom() - rect.height() / 5, rect.width(), rect.height() / 7);
            p.fillRect(line.adjusted(rect.width() / 5, 0, -rect.width() / 5, 0), QColor(0, 0, 0, 150));
            p.setPen(Qt::white);
            p.drawText(line, Qt::AlignCenter, QStringLiteral("Legenda sobre o vídeo"));
        });
        player->setMinimumSize(320, 220);
        grid->addWidget(player, 1, 2);

        auto* empty = new GlassSurface(QStringLiteral("Estado vazio"), BackgroundLayout::vertical, 12);
        empty->addWidget(new EmptyStateView(QStringLiteral("Nenhuma legenda"),
                                            QStringLiteral("As legendas do vídeo aparecem aqui depois da transcrição.")));
        grid->addWidget(empty, 2, 1, 1, 2);
        // Row 1 and column 2 take the extra space, so growing the window grows the cell that holds
        // the player.
        grid->setRowStretch(1, 1);
        grid->setColumnStretch(2, 1);

        // The overlay is tied to the Gallery's toast manager and parented to the Gallery; a
        // success toast is then posted so the shot includes a toast card.
        overlay = new ToastOverlay(toasts, this);
        toasts.show(QStringLiteral("Exportação concluída"), QStringLiteral("O vídeo foi salvo com 2 grupos de legendas."),
                    ToastStyle::success);
    }
};

// Under X11, when the widget has a native window, the image comes from the screen; otherwise the
// widget renders itself.
QImage shoot(QWidget& window) {
    if (QGuiApplication::platformName() == QLatin1String("xcb") && window.windowHandle()) {
        // What the X server shows, not just what the widgets paint into a pixmap.
        return window.windowHandle()->screen()->grabWindow(window.winId()).toImage();
    }
    // Other platforms, or a window with no handle yet, fall back to painting the widget tree into
    // a pixmap.
    return window.grab().toImage();
}

} // namespace

// Writes gallery-light.png and gallery-dark.png into the folder and checks only the backdrop
// colour of each shot.
TEST(Gallery, LightAndDark) {
    const QString dir = qEnvironmentVariable("NORVELIN_GALLERY_DIR");
    // Without the folder the test is skipped rather than failed, so ordinary runs write no files.
    if (dir.isEmpty()) GTEST_SKIP() << "NORVELIN_GALLERY_DIR not set";
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QString name = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(name.toStdString());
        // The appearance is applied before a new Gallery is built in each round, so each round's
        // widgets are created under the appearance being shot.
        AppearanceController::apply(appearance);
        Gallery gallery;
        gallery.resize(1100, 760);
        gallery.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery, test::kPatientMs));
        // Let the toast finish entering before the shot.
        const int restingBottom = gallery.height() - ToastOverlay::kPadding - 1;
        ASSERT_TRUE(norvelin::test::waitFor([&] { return gallery.overlay->card()->geometry().bottom() == restingBottom; }));
        // One more event pass, so painting queued after the card settles is done before the grab.
        QApplication::processEvents();
        const QImage shot = shoot(gallery);
        ASSERT_FALSE(shot.isNull());
        const QString path = QDir(dir).filePath(QStringLiteral("gallery-%1.png").arg(name));
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
        // A sanity check only: the backdrop is the theme's for this appearance.
        const QColor corner = shot.pixelColor(2, 2);
        const QColor expected = AppTheme::windowBackdrop().resolved(appearance);
        // Only red and green are compared, each within 8 levels.
        EXPECT_NEAR(corner.red(), expected.red(), 8);
        EXPECT_NEAR(corner.green(), expected.green(), 8);
    }
    // Set back to light so later tests in the same process do not start in whatever appearance the
    // last round left.
    AppearanceController::apply(Appearance::light);
}

TEST(Gallery, PlayerFullScreenCoversTheScreen) {
    // Needs a real X server, since the test reads the view's frame geometry as it is placed on the
    // screen.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (Xvfb)";
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new PlayerView(nullptr);
    layout->addWidget(view);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kPatientMs));
    view->surface()->showFrame(testFrame());
    // The view leaves its layout to become its own window, so it has to be exposed again before
    // its size means anything.
    view->setFullScreen(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view, test::kPatientMs));
    const QRect screen = view->screen()->geometry();
    // The frame, decorations included, must match the whole screen's geometry, not just the
    // available area.
    ASSERT_TRUE(norvelin::test::waitFor([&] { return view->frameGeometry().size() == screen.size(); }));
    view->setFullScreen(false);
    // Back from full screen, the view must be a child widget again and still shown.
    ASSERT_TRUE(norvelin::test::waitFor([&] { return bool(!view->isWindow() && view->isVisible()); }));
    // Its width returns to no more than the 400 px host window, so the layout has taken it back.
    ASSERT_TRUE(norvelin::test::waitFor([&] { return bool(view->width() <= 400); }));
}
