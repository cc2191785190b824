#include "app/RootView.h"

#include "app/ExportProgressDialog.h"
#include "app/MenuView.h"
#include "app/ShellBackend.h"
#include "foundation/AppInfo.h"
#include "foundation/Theme.h"
#include "ui/ToastOverlay.h"
#include "ui/TranslucentWindowBackground.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace norvelin {

namespace {
// The scroller sizes a wrapping page to its height for the window's width, which a box layout takes
// from its items' preferred heights: a page would scroll as soon as its preferred height is more than
// the window has. The pages give way down to their minimum first, and only below it does the window
// scroll.
class FittingContent : public QWidget {
public:
    int heightForWidth(int width) const override {
        return layout() ? layout()->totalMinimumHeightForWidth(width) : QWidget::heightForWidth(width);
    }
};
} // namespace

RootView::RootView(ShellBackend& backend, GlobalMenuState& menu, GeneralState& general, AboutState& about, QWidget* parent)
    : QWidget(parent), m_backend(backend) {
    setObjectName(QStringLiteral("rootView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_screens = new QStackedWidget;
    // The columns fill the window; when the open pages ask for more than the window has, they scroll
    // instead of growing the window.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("rootScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setFocusPolicy(Qt::NoFocus); // a frame, never a stop of the Tab chain
    scroller->viewport()->setAutoFillBackground(false);
    auto* margins = new FittingContent;
    margins->setAutoFillBackground(false);
    auto* inner = new QVBoxLayout(margins);
    inner->setContentsMargins(8, 8, 8, 8);
    m_menu = new MenuView(backend, menu, general, about, m_screens, margins);
    inner->addWidget(m_menu);
    scroller->setWidget(margins);
    layout->addWidget(scroller);
    new ToastOverlay(ToastManager::shared(), this);
    m_exportSheet = new ExportProgressDialog(backend, this);
    m_showsPreview = backend.hasOpenVideo();
    m_screens->addWidget(makeScreen(m_showsPreview));
    connect(&backend, &ShellBackend::changed, this, &RootView::switchScreen);
    connect(m_menu, &MenuView::pageChanged, this, [this] { focusContent(FocusTarget::page); });
    m_exportSheet->sync();
    findBackdrop();
}

QWidget* RootView::currentScreen() const { return m_screens->currentWidget(); }

QWidget* RootView::makeScreen(bool preview) {
    QWidget* screen = m_backend.createPlace(preview ? ShellPlace::preview : ShellPlace::importScreen, nullptr);
    if (screen) return screen;
    // The screen's workflow is not part of this build: the name of the app, and nothing to press.
    auto* empty = new QLabel(AppInfo::displayName());
    empty->setObjectName(preview ? QStringLiteral("previewPlace") : QStringLiteral("importPlace"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setFont(AppTheme::titleFont());
    QPalette palette = empty->palette();
    palette.setColor(QPalette::WindowText, AppTheme::textTertiary());
    empty->setPalette(palette);
    return empty;
}

void RootView::switchScreen() {
    const bool preview = m_backend.hasOpenVideo();
    if (preview == m_showsPreview && m_screens->count() > 0) return;
    m_showsPreview = preview;
    QWidget* old = m_screens->currentWidget();
    m_screens->addWidget(makeScreen(preview));
    m_screens->setCurrentIndex(m_screens->count() - 1);
    if (old) {
        m_screens->removeWidget(old);
        old->deleteLater();
    }
    focusContent(FocusTarget::screen);
}

QWidget* RootView::contentFor(FocusTarget target) {
    // A page opened just now is not shown yet: it is still the one to focus.
    if (target == FocusTarget::page)
        if (QWidget* page = m_menu->currentPage()) return page;
    QWidget* screen = m_screens->currentWidget();
    return screen && screen->isVisibleTo(this) ? screen : this;
}

void RootView::focusContent(FocusTarget target) {
    if (QWidget* content = contentFor(target); content->isVisible()) {
        content->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Content made just now shows on the event loop's next turn.
    QTimer::singleShot(0, this, [this, target] {
        if (QWidget* content = contentFor(target); content->isVisible()) content->setFocus(Qt::OtherFocusReason);
    });
}

void RootView::keyPressEvent(QKeyEvent* event) {
    // Space that no widget took (the event list, a page, the start of the preview) plays or pauses, as
    // in the player: the preview's focus proxy is its player.
    QWidget* player = m_showsPreview && currentScreen() ? currentScreen()->focusProxy() : nullptr;
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && player && player->isVisible()
        && !m_forwardingKey) {
        m_forwardingKey = true;
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat());
        QCoreApplication::sendEvent(player, &copy);
        m_forwardingKey = false;
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RootView::findBackdrop() {
    BackdropView* found = nullptr;
    for (QWidget* w = parentWidget(); w && !found; w = w->isWindow() ? nullptr : w->parentWidget())
        found = qobject_cast<BackdropView*>(w);
    m_backdrop = found;
    // Opaque, the window and the backdrop under it skip the pixels it covers: each is filled once.
    setAttribute(Qt::WA_OpaquePaintEvent, found && !window()->testAttribute(Qt::WA_TranslucentBackground));
}

bool RootView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) findBackdrop();
    return QWidget::event(event);
}

void RootView::paintEvent(QPaintEvent* event) {
    // The backdrop lies under the light appearance only.
    QColor backdrop;
    if (AppTheme::appearance() == Appearance::light) {
        backdrop = AppTheme::windowBackdrop().current();
        backdrop.setAlphaF(backdrop.alphaF() * 0.78);
    }
    QPainter painter(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        if (const QColor flat = m_backdrop ? m_backdrop->flattened(backdrop) : QColor(); flat.isValid()) {
            // Rectangle by rectangle of what is to be painted (the opaque views inside are left out): a
            // fill clipped to one rectangle is written as plain memory, one clipped to the whole region
            // goes span by span through Qt's painting threads.
            for (const QRect& area : event->region()) {
                painter.setClipRect(area);
                painter.fillRect(area, flat);
            }
            return;
        }
        // Nothing under an opaque view is painted: lay the window's ground and the backdrop here.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), window()->palette().brush(QPalette::Window));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (m_backdrop) painter.fillRect(rect(), m_backdrop->color());
    }
    if (backdrop.isValid()) painter.fillRect(rect(), backdrop);
}

} // namespace norvelin
