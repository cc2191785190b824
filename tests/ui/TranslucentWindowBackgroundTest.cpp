/*
 * Tests capturing and applying a WindowConfiguration against a FakeWindow, where each setter only
 * stores its value in a public field, so a test can compare state before and after. They then
 * drive TranslucentWindowBackground in a real QMainWindow. It attaches on a later event-loop turn,
 * wraps the central widget in the effect view, and sets translucency and window flags; deleting it
 * puts the window back. Further cases cover a background outside any window, the default style's
 * settings, and attaching before the first show so the native window is made only once.
 */
#include "ui/TranslucentWindowBackground.h"

#include "WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <map>

using namespace norvelin;
using Button = WindowHandle::Button;

namespace {

// A window that records its settings, like the window system would hold them.
class FakeWindow : public WindowHandle {
public:
    bool opaque = true;
    QColor background = Qt::gray;
    QWidget* content = nullptr;
    // Child-to-parent links recorded by addSubview; setContentView erases the entry of the view
    // that becomes content, so content is never also recorded as a subview.
    std::map<QWidget*, QWidget*> parents;
    // Starting mask: a plain window with a title and a close button.
    Qt::WindowFlags mask = Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    bool transparentTitle = false;
    WindowConfiguration::TitleVisibility title = WindowConfiguration::TitleVisibility::visible;
    // A key present means the window has that button; the bool says whether it is hidden.
    std::map<Button, bool> buttons{{Button::miniaturize, false}, {Button::close, false}, {Button::zoom, false}};
    bool movable = true;

    bool isOpaque() const override { return opaque; }
    void setOpaque(bool v) override { opaque = v; }
    QColor backgroundColor() const override { return background; }
    void setBackgroundColor(const QColor& c) override { background = c; }
    QWidget* contentView() const override { return content; }
    void setContentView(QWidget* v) override {
        // Erasing the link lets a restore, which makes the old content the content view again,
        // leave it with no recorded parent.
        if (v) parents.erase(v);
        content = v;
    }
    void addSubview(QWidget* parent, QWidget* child) override { parents[child] = parent; }
    Qt::WindowFlags styleMask() const override { return mask; }
    void setStyleMask(Qt::WindowFlags m) override { mask = m; }
    bool titlebarAppearsTransparent() const override { return transparentTitle; }
    void setTitlebarAppearsTransparent(bool v) override { transparentTitle = v; }
    WindowConfiguration::TitleVisibility titleVisibility() const override { return title; }
    void setTitleVisibility(WindowConfiguration::TitleVisibility v) override { title = v; }
    // Presence is tested with count, while isButtonHidden and setButtonHidden use at(), which
    // throws std::out_of_range for a button the window lacks.
    bool hasButton(Button b) const override { return buttons.count(b) > 0; }
    bool isButtonHidden(Button b) const override { return buttons.at(b); }
    void setButtonHidden(Button b, bool hidden) override { buttons.at(b) = hidden; }
    bool isMovableByWindowBackground() const override { return movable; }
    void setMovableByWindowBackground(bool v) override { movable = v; }
};

// A translucent configuration around the given effect view: not opaque, clear background, title
// hint inserted, transparent hidden title, all three standard buttons hidden, not movable by
// background.
WindowConfiguration translucent(QWidget* effect) {
    WindowConfiguration c;
    c.isOpaque = false;
    c.backgroundColor = Qt::transparent;
    c.contentViewConfiguration = WindowConfiguration::Embed{effect};
    c.styleMaskConfiguration = WindowConfiguration::InsertMask{Qt::WindowTitleHint};
    c.titlebarAppearsTransparent = true;
    c.titleVisibility = WindowConfiguration::TitleVisibility::hidden;
    // The three flags are the buttons' hidden states; all true hides every button.
    c.standardWindowButtonConfig = {true, true, true};
    c.isMovableByWindowBackground = false;
    return c;
}

} // namespace

TEST(WindowConfiguration, ApplyThenRestoreLeavesTheWindowAsBefore) {
    QWidget content, effect;
    FakeWindow w;
    w.content = &content;
    // A copy of every field before any change, to compare one by one after the restore.
    const FakeWindow before = w;
    // The captured configuration holds the current state, so applying it later undoes the
    // translucent one.
    const WindowConfiguration original = captureWindowConfiguration(w);
    applyWindowConfiguration(w, translucent(&effect));
    EXPECT_FALSE(w.opaque);
    EXPECT_EQ(w.content, &effect);
    // Embedding makes the effect view the content and adds the old content inside it.
    EXPECT_EQ(w.parents.at(&content), &effect); // the old content now sits inside the effect view
    EXPECT_TRUE(w.transparentTitle);
    EXPECT_TRUE(w.buttons.at(Button::close));
    EXPECT_FALSE(w.movable);

    applyWindowConfiguration(w, original);
    EXPECT_EQ(w.content, &content);
    // Making content the content view again erases its subview link.
    EXPECT_EQ(w.parents.count(&content), 0u);
    EXPECT_EQ(w.opaque, before.opaque);
    EXPECT_EQ(w.background, before.background);
    EXPECT_EQ(w.mask, before.mask);
    EXPECT_EQ(w.transparentTitle, before.transparentTitle);
    EXPECT_EQ(w.title, before.title);
    EXPECT_EQ(w.buttons, before.buttons);
    EXPECT_EQ(w.movable, before.movable);
}

TEST(WindowConfiguration, StyleMaskInsertAndReplace) {
    FakeWindow w;
    const Qt::WindowFlags start = w.mask;
    WindowConfiguration c = captureWindowConfiguration(w);
    // Inserting a flag the mask already has leaves the mask as it was.
    c.styleMaskConfiguration = WindowConfiguration::InsertMask{Qt::WindowTitleHint}; // already there
    applyWindowConfiguration(w, c);
    EXPECT_EQ(w.mask, start);
    // ReplaceMask sets the mask to exactly the given flags, dropping the title and close hints.
    c.styleMaskConfiguration = WindowConfiguration::ReplaceMask{Qt::Window | Qt::FramelessWindowHint};
    applyWindowConfiguration(w, c);
    EXPECT_EQ(w.mask, Qt::Window | Qt::FramelessWindowHint);
}

TEST(WindowConfiguration, MissingButtonIsSkippedAndEmbedWithoutViewKeepsContent) {
    QWidget content;
    FakeWindow w;
    w.content = &content;
    // This window lacks a zoom button, so any at() on it would throw.
    w.buttons.erase(Button::zoom);
    const WindowConfiguration captured = captureWindowConfiguration(w);
    // A missing button is captured as not hidden.
    EXPECT_FALSE(captured.standardWindowButtonConfig.zoomButtonIsHidden); // absent counts as not hidden
    applyWindowConfiguration(w, translucent(nullptr));
    // Apply hides the two buttons that exist and skips zoom without adding it.
    EXPECT_TRUE(w.buttons.at(Button::miniaturize));
    EXPECT_TRUE(w.buttons.at(Button::close));
    EXPECT_EQ(w.buttons.count(Button::zoom), 0u);
    EXPECT_FALSE(w.opaque);
    // Embed with a null view still applies the other settings but leaves the content view in
    // place.
    EXPECT_EQ(w.content, &content); // nothing to hold it: the content stays
}

TEST(TranslucentWindowBackground, PlacedAndRemovedInARealWindow) {
    QMainWindow window;
    auto* central = new QLabel(QStringLiteral("conteúdo"));
    window.setCentralWidget(central);
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();
    const Qt::WindowFlags flags = window.windowFlags();
    const QColor background = window.palette().color(QPalette::Window);

    auto* effect = new BackdropView();
    // The background is parented to the central label, so it lives inside the content that it will
    // move into the effect view.
    auto* bg = new TranslucentWindowBackground(translucent(effect), central);
    QSignalSpy attached(bg, &TranslucentWindowBackground::attached);
    // The constructor changes nothing at once; the attach comes on a later turn, signalled by
    // attached.
    EXPECT_EQ(window.centralWidget(), central); // nothing before the next event-loop turn
    ASSERT_TRUE(norvelin::test::waitFor([&] { return attached.count() == 1; }));
    EXPECT_EQ(window.centralWidget(), effect);
    EXPECT_EQ(central->parentWidget(), effect);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    // Hiding the standard buttons is done through CustomizeWindowHint with the close button hint
    // cleared.
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(window.isVisible());

    // The background lives inside the content it moved: take it out before deleting.
    bg->setParent(&window);
    // Deleting the background restores everything captured: central widget, flags, translucency
    // attribute and window palette colour.
    delete bg;
    EXPECT_EQ(window.centralWidget(), central);
    EXPECT_EQ(window.windowFlags(), flags);
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window.palette().color(QPalette::Window), background);
    delete effect;
}

TEST(TranslucentWindowBackground, OutsideAnyWindowChangesNothing) {
    auto* effect = new BackdropView();
    // Made with no parent, so there is no window for it to reach.
    TranslucentWindowBackground bg(translucent(effect));
    // The turns where an attach would land: nothing may happen in them.
    QApplication::processEvents();
    QApplication::processEvents();
    // No attach ran, so no original configuration was captured.
    EXPECT_FALSE(bg.originalWindowConfiguration().has_value());
    EXPECT_FALSE(bg.testAttribute(Qt::WA_TranslucentBackground));
    bg.dismantle(); // nothing captured: nothing done
    delete effect;
}

TEST(TranslucentWindowBackground, DefaultStyleConfiguration) {
    // The shared default style's configuration.
    const WindowConfiguration& c = TranslucentBackgroundStyle::defaultStyle().config();
    EXPECT_FALSE(c.isOpaque);
    // Alpha 0 is a fully clear background.
    EXPECT_EQ(c.backgroundColor.alpha(), 0);
    ASSERT_TRUE(std::holds_alternative<WindowConfiguration::Embed>(c.contentViewConfiguration));
    // The default embeds a real view, not null.
    EXPECT_NE(std::get<WindowConfiguration::Embed>(c.contentViewConfiguration).view, nullptr);
    EXPECT_TRUE(std::holds_alternative<WindowConfiguration::InsertMask>(c.styleMaskConfiguration));
    EXPECT_TRUE(c.titlebarAppearsTransparent);
    EXPECT_EQ(c.titleVisibility, WindowConfiguration::TitleVisibility::hidden);
    // The extra parentheses keep the braced initializer's commas from splitting the macro's
    // arguments.
    EXPECT_EQ(c.standardWindowButtonConfig, (WindowConfiguration::StandardWindowButtonConfiguration{true, true, true}));
    EXPECT_FALSE(c.isMovableByWindowBackground);
}

TEST(TranslucentWindowBackground, ConfiguredBeforeTheFirstShowTheNativeWindowIsMadeOnce) {
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("conteúdo")));
    WindowConfiguration config;
    config.styleMaskConfiguration = WindowConfiguration::InsertMask{Qt::WindowTitleHint};
    // Only the last button flag is true; the check on WindowMaximizeButtonHint below expects its
    // hint cleared.
    config.standardWindowButtonConfig = {false, false, true};
    auto* bg = new TranslucentWindowBackground(config, &window);
    QSignalSpy attached(bg, &TranslucentWindowBackground::attached);
    // attachNow applies the configuration at once, before the window is shown, and emits attached
    // a single time.
    bg->attachNow();
    EXPECT_EQ(attached.count(), 1);
    window.show();
    // The native window handle made by the show; a flags change after it would replace it.
    const WId shown = window.winId();
    QTest::qWait(50); // a fixed wait on purpose: no second attach in the turns that would have made it
    EXPECT_EQ(attached.count(), 1);
    EXPECT_EQ(window.winId(), shown); // a flags change after the show would have made a new native window
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}
