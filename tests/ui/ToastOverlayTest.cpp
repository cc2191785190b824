/*
 * Checks that a ToastOverlay bound to a ToastManager stays hidden without a toast, lies over its
 * parent without taking layout space, shows a card with a style-coloured dot and fixed fonts and
 * margins, follows window resizes, leaves when the manager's timer fires, lays out a toast posted
 * before the window shows, and ends opaque when replaced mid-entry. Each manager is given a
 * scheduler lambda that only stores the callback, so a toast expires only when a test calls the
 * stored function itself. Waits on animations go through waitFor, which turns the event loop until
 * the condition holds.
 */
#include "foundation/Theme.h"
#include "ui/GlassSurface.h"
#include "ui/ToastOverlay.h"

#include "WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace norvelin;

namespace {

// Builds a shown 600 by 400 root with a label in a vertical layout and the overlay as a child of
// root. Members are destroyed in reverse order, so root, and with it the overlay, goes before
// manager.
struct Fixture {
    // Callbacks the manager asked to schedule; the requested delay is dropped, so nothing expires
    // until a test invokes an entry.
    std::vector<std::function<void()>> timers;
    ToastManager manager{[this](std::chrono::milliseconds, std::function<void()> cb) { timers.push_back(std::move(cb)); }};
    QWidget root;
    QLabel* content = nullptr;
    ToastOverlay* overlay = nullptr;
    Fixture() {
        auto* layout = new QVBoxLayout(&root);
        content = new QLabel(QStringLiteral("conteúdo"));
        layout->addWidget(content);
        // The overlay is parented to root but never added to the layout, which is what lets it
        // cover the label rather than share space with it.
        overlay = new ToastOverlay(manager, &root);
        root.resize(600, 400);
        root.show();
        // Lets the show and the layout pass finish, so the tests read settled geometries.
        QApplication::processEvents();
    }
};

} // namespace

TEST(ToastOverlay, NothingWithoutAToastAndNoSpaceTaken) {
    Fixture f;
    EXPECT_FALSE(f.overlay->isVisible());
    // With no toast, the label takes the layout's whole contents rect.
    EXPECT_EQ(f.content->geometry(), f.root.layout()->contentsRect());
    const QSize before = f.content->size();
    f.manager.show(QStringLiteral("Erro"), QStringLiteral("Falhou"), ToastStyle::error);
    QApplication::processEvents();
    // Reads the label's size right after a toast appears, to prove the overlay took none of its
    // space.
    EXPECT_EQ(f.content->size(), before); // laid over the content, not beside it
    // The overlay lets mouse events through, so the content under it stays clickable while a toast
    // shows.
    EXPECT_TRUE(f.overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(ToastOverlay, CardAtTheBottomWithTheStyleDot) {
    Fixture f;
    struct Case {
        ToastStyle style;
        QColor color;
    };
    // The same overlay is reused, so each show replaces the previous toast and the dot colour must
    // follow the newest style.
    for (const Case& c : {Case{ToastStyle::error, AppTheme::danger()}, Case{ToastStyle::success, AppTheme::success()},
                          Case{ToastStyle::info, AppTheme::accent()}}) {
        f.manager.show(QStringLiteral("Título"), QStringLiteral("Mensagem"), c.style);
        EXPECT_TRUE(f.overlay->isVisible());
        EXPECT_EQ(f.overlay->dotColor(), c.color);
    }
    EXPECT_EQ(f.overlay->titleLabel()->text(), QStringLiteral("Título"));
    EXPECT_EQ(f.overlay->messageLabel()->text(), QStringLiteral("Mensagem"));
    // Fixed type sizes: 12 px title, 10 px message; the card rounds its corners at 12.
    EXPECT_EQ(f.overlay->titleLabel()->font().pixelSize(), 12);
    EXPECT_EQ(f.overlay->messageLabel()->font().pixelSize(), 10);
    EXPECT_EQ(f.overlay->card()->cornerRadius(), 12);
    // The overlay spans the whole root rect; only the card inside it is placed at the bottom.
    EXPECT_EQ(f.overlay->geometry(), f.root.rect());
    // Once the entry animation ends, the card rests 16 from the bottom and sides, stretched across.
    ASSERT_TRUE(norvelin::test::waitFor([&] { return f.overlay->card()->geometry().bottom() == 400 - 16 - 1; }));
    EXPECT_EQ(f.overlay->card()->geometry().left(), 16);
    // Stretched across: 600 - 2 × 16 = 568 px wide.
    EXPECT_EQ(f.overlay->card()->geometry().width(), 600 - 32);
    EXPECT_EQ(f.overlay->card()->layout()->contentsMargins(), QMargins(16, 16, 16, 16));
}

TEST(ToastOverlay, LeavesWhenTheTimerClearsAndFollowsTheWindowSize) {
    Fixture f;
    f.manager.show(QStringLiteral("A"), QStringLiteral("x"), ToastStyle::success);
    // One show asks for exactly one timer.
    ASSERT_EQ(f.timers.size(), 1u);
    // Resizing after the toast is shown: the overlay must track the new 800 by 500 rect.
    f.root.resize(800, 500);
    QApplication::processEvents();
    EXPECT_EQ(f.overlay->geometry(), f.root.rect());
    // Running the stored callback stands for the delay elapsing. The manager drops the toast at
    // once, but the overlay hides only after its exit, hence the wait.
    f.timers[0]();
    EXPECT_FALSE(f.manager.toast());
    ASSERT_TRUE(norvelin::test::waitFor([&] { return bool(!f.overlay->isVisible()); }));
}

// The start-up notice is posted while the window is still hidden: once shown, the card must hold
// both texts, one under the other, each at its full height.
TEST(ToastOverlay, ToastPostedBeforeTheWindowShowsIsLaidOutWhenItShows) {
    // No Fixture here, because its constructor already shows root, and this case needs the toast
    // posted first.
    std::vector<std::function<void()>> timers;
    ToastManager manager{[&](std::chrono::milliseconds, std::function<void()> cb) { timers.push_back(std::move(cb)); }};
    QWidget root;
    auto* overlay = new ToastOverlay(manager, &root);
    manager.show(QStringLiteral("Projetos salvos"),
                 QStringLiteral("O arquivo de projetos não pôde ser lido e foi guardado à parte como "
                                "project-sessions.json.unreadable-20261212T120000Z. Os projetos começam vazios."),
                 ToastStyle::error);
    root.resize(700, 500);
    root.show();
    QApplication::processEvents();
    QLabel* title = overlay->titleLabel();
    QLabel* message = overlay->messageLabel();
    // Title and message are stacked, the message starting at or below the title's last row.
    EXPECT_GE(message->geometry().top(), title->geometry().bottom());
    // The message is at least as tall as its wrapped text needs at its width, so no line is cut
    // off.
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    // The message's last row stays inside the card's contents rect.
    EXPECT_LE(message->geometry().bottom(), overlay->card()->contentsRect().bottom());
}

// A second toast while the first is still sliding in replaces it at full opacity.
TEST(ToastOverlay, ToastReplacedDuringItsEntryEndsOpaque) {
    Fixture f;
    // The card's fade is driven through a QGraphicsOpacityEffect; the test reads its opacity
    // directly.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(f.overlay->card()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    f.manager.show(QStringLiteral("Primeiro"), QStringLiteral("a"), ToastStyle::info);
    // Only waits until the fade has begun; the result is ignored and the wait is capped at 5000
    // ms.
    test::waitFor([&] { return effect->opacity() > 0.0; }, 5000); // some way into its entry
    f.manager.show(QStringLiteral("Segundo"), QStringLiteral("b"), ToastStyle::info);
    // The overload taking a second function puts the last opacity it read into the failure
    // message.
    EXPECT_TRUE(test::waitFor([&] { return effect->opacity() == 1.0; }, [&] { return effect->opacity(); })) << "the toast stays faded";
    EXPECT_EQ(f.overlay->titleLabel()->text(), QStringLiteral("Segundo"));
}
