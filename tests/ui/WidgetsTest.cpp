/*
 * Widget tests for AppButton sizing, clicks and disabled drawing; ValidationModifier's message
 * row; the glass surface, divider and sidebar; the layout scaffolds and the slide-in transition;
 * and ShortcutCue's symbol choice and placement. Sizes are checked against fixed paddings and type
 * sizes. Painting is checked pixel by pixel against a reference drawn with plain QPainter or
 * QFrame calls. Every test that changes AppTheme's appearance sets it back to light at its end, so
 * later tests start from the same theme.
 */
#include "foundation/Theme.h"
#include "ui/AppButton.h"
#include "ui/GlassSurface.h"
#include "ui/LayoutScaffolds.h"
#include "ui/ShortcutCue.h"
#include "ui/ValidationModifier.h"

#include "WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTest>
#include <QVBoxLayout>

using namespace norvelin;

// ---- AppButton

TEST(AppButton, SizesAndPaddingsPerSize) {
    // Per size: minimum label height, horizontal and vertical padding, and font pixel size.
    struct Case {
        AppButtonSize size;
        int minHeight, hPad, vPad, fontPx;
    };
    const Case cases[] = {{AppButtonSize::compact, 22, 8, 2, 12}, {AppButtonSize::regular, 32, 12, 4, 12},
                          {AppButtonSize::large, 40, 16, 8, 16}};
    for (const Case& c : cases) {
        // Tags any failure with the size's enum value.
        SCOPED_TRACE(int(c.size));
        AppButton titled(QStringLiteral("Exportar"), std::nullopt, AppButtonVariant::primary, c.size, false, false, {});
        EXPECT_EQ(titled.paddings(), QMargins(c.hPad, c.vPad, c.hPad, c.vPad));
        // The label is as tall as the larger of the size's minimum and the font's line height, so
        // a taller font can grow it past 32 in regular.
        EXPECT_EQ(titled.labelSize().height(), std::max(c.minHeight, QFontMetrics(titled.font()).height()));
        EXPECT_EQ(titled.font().pixelSize(), c.fontPx);
        // The hint is the label plus padding on both sides; regular adds 24 across and 8 down.
        EXPECT_EQ(titled.sizeHint(), titled.labelSize() + QSize(2 * c.hPad, 2 * c.vPad));

        // Icon-only: a square label of the size's height and 4 points at the sides.
        AppButton iconOnly(QString(), QStringLiteral("plus"), AppButtonVariant::secondary, c.size, false, false, {});
        EXPECT_TRUE(iconOnly.isIconOnly());
        EXPECT_EQ(iconOnly.labelSize(), QSize(c.minHeight, c.minHeight));
        EXPECT_EQ(iconOnly.paddings(), QMargins(4, c.vPad, 4, c.vPad));
        // For regular: 32 + 2 × 4 = 40 wide and 32 + 2 × 4 = 40 tall.
        EXPECT_EQ(iconOnly.sizeHint(), QSize(c.minHeight + 8, c.minHeight + 2 * c.vPad));
    }
}

TEST(AppButton, EmptyLabelKeepsOnlyHeightAndPaddings) {
    // Neither title nor icon: the button is not icon-only and falls back to title sizing with no
    // width.
    AppButton empty(QString(), std::nullopt, AppButtonVariant::subtle, AppButtonSize::regular, false, false, {});
    EXPECT_FALSE(empty.isIconOnly());
    // Zero width, regular's 32 height; the hint adds 2 × 12 = 24 across and 2 × 4 = 8 down, giving
    // 24 by 40.
    EXPECT_EQ(empty.labelSize(), QSize(0, 32));
    EXPECT_EQ(empty.sizeHint(), QSize(24, 40));
}

TEST(AppButton, IconAndTitleSitEightApart) {
    AppButton both(QStringLiteral("Novo"), QStringLiteral("plus"), AppButtonVariant::primary, AppButtonSize::regular, false,
                   false, {});
    AppButton title(QStringLiteral("Novo"), std::nullopt, AppButtonVariant::primary, AppButtonSize::regular, false, false, {});
    AppButton icon(QString(), QStringLiteral("plus"), AppButtonVariant::primary, AppButtonSize::regular, false, false, {});
    EXPECT_FALSE(both.isIconOnly());
    // Title only + the icon's own width + 8 of spacing.
    EXPECT_GT(both.labelSize().width(), title.labelSize().width() + 8);
    // With a title present, the button keeps the regular 12 padding rather than the icon-only 4.
    EXPECT_EQ(both.paddings().left(), 12);
}

TEST(AppButton, ClicksRunTheActionUnlessDisabled) {
    int runs = 0;
    AppButton enabled(QStringLiteral("OK"), std::nullopt, AppButtonVariant::primary, AppButtonSize::regular, false, false,
                      [&] { ++runs; });
    // mouseClick hits the widget's centre, so it is sized first for the click to land on it.
    enabled.resize(enabled.sizeHint());
    QTest::mouseClick(&enabled, Qt::LeftButton);
    EXPECT_EQ(runs, 1);

    AppButton disabled(QStringLiteral("OK"), std::nullopt, AppButtonVariant::destructive, AppButtonSize::regular, false,
                       true, [&] { ++runs; });
    disabled.resize(disabled.sizeHint());
    QTest::mouseClick(&disabled, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(disabled.isEnabled());

    // Inside a disabled container the button stays disabled, and keeps its own flag when it is enabled again.
    QWidget container;
    auto* inner = new AppButton(QStringLiteral("OK"), std::nullopt, AppButtonVariant::primary, AppButtonSize::regular,
                                false, false, [&] { ++runs; }, &container);
    auto* ownDisabled = new AppButton(QStringLiteral("X"), std::nullopt, AppButtonVariant::primary,
                                      AppButtonSize::regular, false, true, [&] { ++runs; }, &container);
    inner->resize(inner->sizeHint());
    // A disabled parent disables its children, so the click on inner does nothing.
    container.setEnabled(false);
    QTest::mouseClick(inner, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    container.setEnabled(true);
    EXPECT_TRUE(inner->isEnabled());
    // Re-enabling the container enables inner, but ownDisabled keeps the flag it was built with.
    EXPECT_FALSE(ownDisabled->isEnabled());
}

TEST(AppButton, DisabledDrawsAtHalfOpacity) {
    AppButton on(QStringLiteral("OK"), std::nullopt, AppButtonVariant::primary, AppButtonSize::large, false, false, {});
    AppButton off(QStringLiteral("OK"), std::nullopt, AppButtonVariant::primary, AppButtonSize::large, false, true, {});
    on.resize(on.sizeHint());
    off.resize(off.sizeHint());
    const QImage a = on.grab().toImage();
    const QImage b = off.grab().toImage();
    // A corner-free point of the bezel: the accent fill, and on the disabled button half of it over the background.
    const QPoint p(3, a.height() / 2 + 6);
    const QColor full = a.pixelColor(p);
    const QColor half = b.pixelColor(p);
    // The enabled button shows the accent fill at that point, within 3 per channel.
    EXPECT_NEAR(full.red(), AppTheme::accent().red(), 3);
    const QColor bg = on.palette().color(QPalette::Window);
    // At half opacity each channel lands midway between the fill and the window background, within
    // 6.
    EXPECT_NEAR(half.red(), (full.red() + bg.red()) / 2, 6);
    EXPECT_NEAR(half.blue(), (full.blue() + bg.blue()) / 2, 6);
}

TEST(AppButton, FullWidthStretchesEvenWhenSubtle) {
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    auto* wide = new AppButton(QStringLiteral("Continuar"), std::nullopt, AppButtonVariant::subtle, AppButtonSize::regular,
                               true, false, {});
    layout->addWidget(wide);
    host.resize(500, 100);
    host.show();
    QApplication::processEvents();
    // The full-width button takes the host's width minus the layout margins, even though the
    // subtle variant draws no bezel.
    EXPECT_GE(wide->width(), 500 - layout->contentsMargins().left() - layout->contentsMargins().right());

    QWidget host2;
    auto* layout2 = new QHBoxLayout(&host2);
    auto* natural = new AppButton(QStringLiteral("Continuar"), std::nullopt, AppButtonVariant::subtle,
                                  AppButtonSize::regular, false, false, {});
    layout2->addWidget(natural);
    host2.resize(500, 100);
    host2.show();
    QApplication::processEvents();
    // Without full width, the button keeps its hint width despite 500 px on offer.
    EXPECT_EQ(natural->width(), natural->sizeHint().width());
}

// ---- ValidationModifier

TEST(ValidationModifier, HiddenMessageTakesNoSpaceAndShowsAnimated) {
    auto* field = new QLineEdit;
    ValidationModifier v(field);
    // Sized to its bare hint so the message, once set, has to grow it.
    v.resize(300, v.sizeHint().height());
    v.show();
    QApplication::processEvents();
    const int bare = v.sizeHint().height();
    EXPECT_EQ(bare, field->sizeHint().height()); // no 8-point gap

    v.setErrorMessage(QStringLiteral("Nome obrigatório"));
    QApplication::processEvents();
    EXPECT_TRUE(v.messageLabel()->isVisible());
    EXPECT_EQ(v.messageLabel()->text(), QStringLiteral("Nome obrigatório"));
    // A message adds kSpacing plus the label's hint height to the bare height.
    EXPECT_EQ(v.sizeHint().height(), bare + ValidationModifier::kSpacing + v.messageLabel()->sizeHint().height());
    EXPECT_EQ(v.messageLabel()->palette().color(QPalette::WindowText), AppTheme::danger());
    EXPECT_EQ(v.messageLabel()->font().pixelSize(), 10);
    // Showing the message starts a 300 ms InOutQuad animation.
    EXPECT_EQ(v.animation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(v.animation()->duration(), 300);
    EXPECT_EQ(v.animation()->easingCurve().type(), QEasingCurve::InOutQuad);

    // Another message animates again; an empty one is still a message.
    v.animation()->stop();
    // An empty QString is still a message; only nullopt removes it.
    v.setErrorMessage(QString());
    EXPECT_TRUE(v.messageLabel()->isVisible());
    EXPECT_EQ(v.animation()->state(), QAbstractAnimation::Running);

    // nullopt hides the label and takes the height back to the bare field's.
    v.setErrorMessage(std::nullopt);
    QApplication::processEvents();
    EXPECT_FALSE(v.messageLabel()->isVisible());
    EXPECT_EQ(v.sizeHint().height(), bare);
}

// ---- Glass surfaces

TEST(GlassSurface, TitleRowOnlyWithATitle) {
    // No title and an empty title both leave out the title row.
    for (const std::optional<QString>& title : {std::optional<QString>{}, std::optional<QString>{QString()}}) {
        GlassSurface s(title, BackgroundLayout::vertical, 12);
        EXPECT_EQ(s.titleLabel(), nullptr);
        s.resize(300, 200);
        s.show();
        QApplication::processEvents();
        // The glass starts right under the outer padding: no gap for a title.
        EXPECT_EQ(s.body()->geometry().top(), GlassSurface::kOuterPadding);
    }
    GlassSurface titled(QStringLiteral("Áudio"), BackgroundLayout::vertical, 12);
    ASSERT_NE(titled.titleLabel(), nullptr);
    EXPECT_EQ(titled.titleLabel()->text(), QStringLiteral("Áudio"));
    EXPECT_EQ(titled.titleLabel()->font().pixelSize(), 12);
    titled.resize(300, 200);
    titled.show();
    QApplication::processEvents();
    EXPECT_GT(titled.body()->geometry().top(), titled.titleLabel()->geometry().bottom());
    // The body sits 4 px in from each side: right() is 300 - 4 - 1 = 295.
    EXPECT_EQ(titled.body()->geometry().left(), 4);
    EXPECT_EQ(titled.body()->geometry().right(), 300 - 4 - 1);
}

TEST(GlassSurface, HorizontalSideBySideVerticalEightApartLeading) {
    GlassSurface h(std::nullopt, BackgroundLayout::horizontal, 12);
    auto* a = new QLabel(QStringLiteral("A"));
    auto* b = new QLabel(QStringLiteral("B"));
    h.addWidget(a);
    h.addWidget(b);
    h.resize(300, 100);
    h.show();
    QApplication::processEvents();
    // Horizontal layout: no spacing, B begins at the pixel after A's last column.
    EXPECT_EQ(b->geometry().left(), a->geometry().right() + 1);
    EXPECT_EQ(a->geometry().left(), GlassSurface::kBodyPadding);

    GlassSurface v(std::nullopt, BackgroundLayout::vertical, 12);
    auto* c = new QLabel(QStringLiteral("C"));
    auto* d = new QLabel(QStringLiteral("DDDDDD"));
    v.addWidget(c);
    v.addWidget(d);
    v.resize(300, 200);
    v.show();
    QApplication::processEvents();
    // Vertical layout: 8 px between one widget's last row and the next one's top.
    EXPECT_EQ(d->geometry().top(), c->geometry().bottom() + 1 + 8);
    EXPECT_EQ(c->geometry().left(), GlassSurface::kBodyPadding);
    EXPECT_EQ(d->geometry().left(), GlassSurface::kBodyPadding);
}

TEST(GlassSurface, DrawsFillAndStrokeWithTheGivenRadius) {
    struct Case {
        Appearance appearance;
        qreal radius;
    };
    // Both appearances with a rounded radius, and a radius of 0 to check square corners.
    for (const Case& c : {Case{Appearance::light, 12}, Case{Appearance::dark, 12}, Case{Appearance::light, 0}}) {
        AppTheme::setAppearance(c.appearance);
        QImage img(100, 60, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        // paint is called directly on an image, with no widget around it.
        GlassBackgroundModifier::paint(p, QRectF(0, 0, 100, 60), c.radius);
        p.end();
        const QColor inside = img.pixelColor(50, 30);
        const QColor fill = AppTheme::glassFill().current();
        // The centre pixel carries the fill's alpha, within 2.
        EXPECT_NEAR(inside.alpha(), fill.alpha(), 2);
        // The border line is the fill with the stroke over it.
        EXPECT_NE(img.pixelColor(50, 0), inside);
        // Corners: rounded leave the very corner empty; a radius of 0 fills it.
        if (c.radius > 0) EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);
        else EXPECT_GT(img.pixelColor(0, 0).alpha(), 0);
    }
    AppTheme::setAppearance(Appearance::light);
}

// A panel is painted in bands of rows: the pixels must be those of one fill and one stroke of the whole
// shape, at any scale (a band painted twice or left out shows as a line), under a clip, in both appearances.
TEST(GlassSurface, PaintsThePixelsOfOneWholeFillAndStroke) {
    struct Case {
        Appearance appearance;
        QSize size;
        qreal radius;
        qreal scale;
        bool clipped;
    };
    // Odd heights, fractional scales and clipped cases, where a band edge could fall between
    // device pixels.
    const Case cases[] = {
        {Appearance::light, {180, 700}, 12, 1.0, false}, {Appearance::dark, {180, 700}, 12, 1.0, false},
        {Appearance::light, {300, 97}, 8, 1.25, false},  {Appearance::dark, {240, 333}, 12, 1.5, false},
        {Appearance::light, {120, 250}, 0, 2.0, false},  {Appearance::light, {200, 400}, 12, 1.0, true},
        {Appearance::dark, {200, 401}, 12, 1.75, true},
    };
    const auto paintWith = [](const Case& c, auto draw) {
        // The scaled size plus 4 pixels, to hold the off-grid translation and the stroke's edge.
        QImage img((QSizeF(c.size) * c.scale).toSize() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(c.scale);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.translate(0.75, 1.5); // off the device's grid, as a child widget's painter may be
        // A clip with fractional edges, cutting through the shape mid-band.
        if (c.clipped) p.setClipRect(QRectF(10.5, 33.25, c.size.width() / 2.0, c.size.height() / 3.0));
        draw(p, QRectF(QPointF(0, 0), QSizeF(c.size)), c.radius);
        p.end();
        return img;
    };
    for (const Case& c : cases) {
        AppTheme::setAppearance(c.appearance);
        const QImage banded = paintWith(c, [](QPainter& p, const QRectF& rect, qreal radius) {
            GlassBackgroundModifier::paint(p, rect, radius);
        });
        // Reference: one antialiased fill and one 1 px stroke of the whole rounded rect, with the
        // theme's colours.
        const QImage whole = paintWith(c, [](QPainter& p, const QRectF& rect, qreal radius) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.setFillRule(Qt::WindingFill);
            // Inset by half a pixel so the 1 px stroke stays inside rect.
            path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
            p.fillPath(path, AppTheme::glassFill().current());
            QPen pen(AppTheme::glassStroke().current(), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            p.restore();
        });
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) differing += banded.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(differing, 0) << "size " << c.size.width() << "x" << c.size.height() << " at scale " << c.scale
                                << (c.clipped ? ", clipped" : "");
    }
    AppTheme::setAppearance(Appearance::light);
}

// The divider fills its row rather than stroking a line: it must leave the very pixels QFrame's plain
// line does, on either ground, in both appearances, at any height the layout gives it, enabled or not.
TEST(GlassDivider, DrawsTheSamePixelsAsAPlainFrameLine) {
    struct Case {
        Appearance appearance;
        QSize size;
        QImage::Format format;
        bool enabled;
    };
    // Opaque RGB32 and premultiplied ARGB grounds, heights from 1 to 7, and one disabled case.
    const Case cases[] = {
        {Appearance::light, {360, 3}, QImage::Format_RGB32, true},
        {Appearance::dark, {360, 3}, QImage::Format_RGB32, true},
        {Appearance::light, {200, 4}, QImage::Format_ARGB32_Premultiplied, true},
        {Appearance::dark, {97, 1}, QImage::Format_ARGB32_Premultiplied, true},
        {Appearance::light, {150, 7}, QImage::Format_RGB32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " format " << int(c.format)
                                        << (c.appearance == Appearance::dark ? " dark" : " light"));
        AppTheme::setAppearance(c.appearance);
        GlassDivider divider;
        QFrame frame;
        frame.setFrameShape(QFrame::HLine);
        frame.setFrameShadow(QFrame::Plain);
        // The frame takes the divider's palette, so both draw with the same colours.
        frame.setPalette(divider.palette());
        for (QFrame* f : {static_cast<QFrame*>(&divider), &frame}) {
            f->setEnabled(c.enabled);
            f->resize(c.size);
        }
        const auto drawn = [&](QWidget& w) {
            QImage image(c.size, c.format);
            // Each widget is drawn onto a ground already filled with the window backdrop, as it
            // would be on screen.
            image.fill(AppTheme::windowBackdrop().current());
            w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const QImage mine = drawn(divider), reference = drawn(frame);
        // Guard: if the reference drew nothing, equal images would prove nothing.
        EXPECT_NE(reference, [&] {
            QImage ground(c.size, c.format);
            ground.fill(AppTheme::windowBackdrop().current());
            return ground;
        }()) << "the reference line draws nothing";
        EXPECT_EQ(mine, reference);
    }
    AppTheme::setAppearance(Appearance::light);
}

TEST(GlassSidebar, BoundedWidthFullHeight) {
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sidebar = new GlassSidebar(300, new QLabel(QStringLiteral("Menu")));
    layout->addWidget(sidebar);
    host.resize(900, 500);
    host.show();
    QApplication::processEvents();
    // With room to spare, the width is the content width plus padding on both sides.
    EXPECT_EQ(sidebar->width(), 300 + 2 * GlassSidebar::kPadding);
    EXPECT_EQ(sidebar->height(), 500);
    EXPECT_EQ(sidebar->cornerRadius(), 20);
    host.resize(200, 400);
    QApplication::processEvents();
    // In a narrower host, the sidebar shrinks to the host's 200 and follows its height.
    EXPECT_EQ(sidebar->width(), 200);
    EXPECT_EQ(sidebar->height(), 400);
}

// ---- Scaffolds

TEST(MenuPanelStack, ShortContentStaysAtTheTop) {
    MenuPanelStack stack;
    auto* a = new QLabel(QStringLiteral("A"));
    auto* b = new QLabel(QStringLiteral("B"));
    stack.addWidget(a);
    stack.addWidget(b);
    stack.resize(300, 600);
    stack.show();
    QApplication::processEvents();
    EXPECT_EQ(a->geometry().top(), 0);
    // Stacked with 8 px between the two rows.
    EXPECT_EQ(b->geometry().top(), a->geometry().bottom() + 1 + 8);
    // Short content is not spread out: B ends within the first 100 px of a 600 px stack.
    EXPECT_LT(b->geometry().bottom(), 100);
}

TEST(BaseFormView, PaddedRow) {
    BaseFormView form;
    auto* label = new QLabel(QStringLiteral("Idioma"));
    form.addWidget(label);
    form.resize(300, 60);
    form.show();
    QApplication::processEvents();
    // The row's left margin of 8 places the label 8 px in from the form's edge.
    EXPECT_EQ(label->mapTo(&form, QPoint(0, 0)).x(), 8);
    EXPECT_EQ(form.rowLayout()->contentsMargins(), QMargins(8, 4, 8, 4));
}

TEST(EmptyStateView, BothLinesShownCentredAndWrapped) {
    const QString longText = QStringLiteral("Nenhuma legenda ainda. ").repeated(12);
    EmptyStateView view(longText, QString());
    // Sized by heightForWidth so the view is tall enough for the wrapped title.
    view.resize(200, view.heightForWidth(200));
    view.show();
    QApplication::processEvents();
    EXPECT_TRUE(view.titleLabel()->wordWrap());
    EXPECT_EQ(view.titleLabel()->text(), longText); // not truncated by the view
    // At 200 px the title wraps to more than two lines.
    EXPECT_GT(view.titleLabel()->heightForWidth(200), 2 * QFontMetrics(view.titleLabel()->font()).height());
    EXPECT_TRUE(view.titleLabel()->alignment() & Qt::AlignHCenter);
    // The description stays visible even though its text is empty.
    EXPECT_TRUE(view.descriptionLabel()->isVisible()); // empty, still there
    EXPECT_EQ(view.titleLabel()->font().pixelSize(), 12);
    EXPECT_EQ(view.descriptionLabel()->font().pixelSize(), 10);
    EXPECT_EQ(view.layout()->contentsMargins(), QMargins(0, 8, 0, 8));
    EXPECT_EQ(view.layout()->spacing(), 4);
}

TEST(MoveInOutLeftTransition, WithoutAnimationAtOnceWithAnimationSlidesFromTheLeft) {
    QWidget host;
    host.resize(400, 200);
    auto* panel = new QWidget(&host);
    panel->setGeometry(100, 10, 200, 100);
    host.show();
    bool done = false;
    // Without animation, remove hides the panel and runs the callback before returning.
    MoveInOutLeftTransition::remove(panel, false, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(panel->isVisible());

    // Animated insert over 200 ms: the panel is visible at once and then slides in.
    MoveInOutLeftTransition::insert(panel, true, 200);
    EXPECT_TRUE(panel->isVisible());
    QApplication::processEvents();
    // After one turn it is still left of its 100 px resting x.
    EXPECT_LT(panel->x(), 100); // starts to the left of its place
    ASSERT_TRUE(norvelin::test::waitFor([&] { return panel->pos() == QPoint(100, 10); }));

    done = false;
    MoveInOutLeftTransition::remove(panel, true, [&] { done = true; }, 200);
    // An animated remove keeps the panel visible until the slide ends.
    EXPECT_TRUE(panel->isVisible());
    ASSERT_TRUE(norvelin::test::waitFor([&] { return bool(done); }));
    EXPECT_FALSE(panel->isVisible());
    // After leaving, the panel is back at its own position, so a later insert starts from there.
    EXPECT_EQ(panel->pos(), QPoint(100, 10));
}

// ---- ShortcutCue

TEST(ShortcutCue, SymbolSelection) {
    // Each name maps to one modifier set; "control.shift" maps to the combined set.
    const ShortcutCue::ModifierMap mods{{"command", Qt::MetaModifier}, {"control", Qt::ControlModifier},
                                        {"control.shift", Qt::ControlModifier | Qt::ShiftModifier}};
    const ShortcutCue::KeyMap keys{{"return", Qt::Key_Return}, {"escape", Qt::Key_Escape}};
    struct Case {
        const char* name;
        std::vector<Qt::KeyboardModifiers> modifiers;
        std::vector<Qt::Key> keys;
        QStringList expected;
    };
    // "whole-set equality" gives only "control.shift", not "control"; an unmapped modifier gives
    // nothing; a duplicate shows once; modifiers come before keys.
    const Case cases[] = {
        {"ctrl+return", {Qt::ControlModifier}, {Qt::Key_Return}, {"control", "return"}},
        {"unmapped shift", {Qt::ShiftModifier}, {}, {}},
        {"whole-set equality", {Qt::ControlModifier | Qt::ShiftModifier}, {}, {"control.shift"}},
        {"listed twice, shown once", {Qt::ControlModifier, Qt::ControlModifier}, {Qt::Key_Return, Qt::Key_Return},
         {"control", "return"}},
        {"modifiers before keys", {Qt::MetaModifier}, {Qt::Key_Escape}, {"command", "escape"}},
        {"nothing asked", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShortcutCue::symbolNames(mods, keys, c.modifiers, c.keys), c.expected);
    }
    // With empty maps, nothing can be named, whatever is asked.
    EXPECT_TRUE(ShortcutCue::symbolNames({}, {}, {Qt::ControlModifier}, {Qt::Key_Return}).isEmpty());
}

TEST(ShortcutCue, SaveCueSaysCtrlAndSitsAtTheTrailingEdge) {
    // The cue has no parent, so the unique_ptr owns and deletes it.
    std::unique_ptr<ShortcutCue> cue(ShortcutCue::saveShortcut());
    EXPECT_EQ(cue->symbols(), (QStringList{"control", "return"}));
    EXPECT_TRUE(cue->toolTip().contains(QStringLiteral("Ctrl")));
    EXPECT_FALSE(cue->toolTip().contains(QStringLiteral("cmd")));
    EXPECT_EQ(ShortcutCue::saveKeySequence(), QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_EQ(cue->labelWidget(), nullptr);
    cue->resize(400, cue->sizeHint().height());
    const auto rects = cue->symbolRects();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1].size(), QSize(10, 10)); // the return-key symbol, stretched to 10 by 10
    // In a 400 px cue, the last symbol ends at column 399, the trailing edge.
    EXPECT_EQ(rects[1].right(), 399);
    EXPECT_LT(rects[0].right(), rects[1].left());
    // 8 px of padding above a 10 px symbol row, and 8 below: 8 + 10 + 8 = 26.
    EXPECT_EQ(rects[0].top(), 8);
    EXPECT_EQ(cue->sizeHint().height(), 8 + 10 + 8);
}

TEST(ShortcutCue, EmptyRowKeepsPaddingAndEmptyLabelIsPlaced) {
    // Shift is in neither map, so there are no symbols; the height is only the 8 + 8 padding.
    ShortcutCue empty({}, {}, {Qt::ShiftModifier}, {}, std::nullopt);
    EXPECT_TRUE(empty.symbols().isEmpty());
    EXPECT_EQ(empty.sizeHint().height(), 16);

    ShortcutCue labelled({{"command", Qt::MetaModifier}}, {{"return", Qt::Key_Return}}, {Qt::MetaModifier},
                         {Qt::Key_Return}, QString());
    ASSERT_NE(labelled.labelWidget(), nullptr);
    labelled.resize(300, labelled.sizeHint().height());
    labelled.show();
    QApplication::processEvents();
    // The label sits below the 8 px padding and the 10 px symbol row, and ends at the 300 px cue's
    // last column.
    EXPECT_GE(labelled.labelWidget()->geometry().top(), 8 + 10);
    EXPECT_EQ(labelled.labelWidget()->geometry().right(), 299);
    EXPECT_EQ(labelled.labelWidget()->font().pixelSize(), 10);
}
