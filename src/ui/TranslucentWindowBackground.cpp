#include "ui/TranslucentWindowBackground.h"

#include <QBackingStore>
#include <QEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <iterator>

namespace norvelin {

namespace {

constexpr WindowHandle::Button kButtons[] = {WindowHandle::Button::miniaturize, WindowHandle::Button::close,
                                             WindowHandle::Button::zoom};

Qt::WindowType buttonHint(WindowHandle::Button b) {
    switch (b) {
    case WindowHandle::Button::miniaturize: return Qt::WindowMinimizeButtonHint;
    case WindowHandle::Button::close: return Qt::WindowCloseButtonHint;
    case WindowHandle::Button::zoom: return Qt::WindowMaximizeButtonHint;
    }
    return Qt::WindowCloseButtonHint;
}

const char* kTitlebarTransparent = "norvelinTitlebarAppearsTransparent";
const char* kTitleVisibility = "norvelinTitleVisibility";
const char* kMovable = "norvelinMovableByWindowBackground";

} // namespace

WindowConfiguration captureWindowConfiguration(const WindowHandle& window) {
    WindowConfiguration c;
    c.isOpaque = window.isOpaque();
    c.backgroundColor = window.backgroundColor();
    c.contentViewConfiguration = WindowConfiguration::Replace{window.contentView()};
    c.styleMaskConfiguration = WindowConfiguration::ReplaceMask{window.styleMask()};
    c.titlebarAppearsTransparent = window.titlebarAppearsTransparent();
    c.titleVisibility = window.titleVisibility();
    const auto hidden = [&](WindowHandle::Button b) { return window.hasButton(b) && window.isButtonHidden(b); };
    c.standardWindowButtonConfig = {hidden(WindowHandle::Button::miniaturize), hidden(WindowHandle::Button::close),
                                    hidden(WindowHandle::Button::zoom)};
    c.isMovableByWindowBackground = window.isMovableByWindowBackground();
    return c;
}

void applyWindowConfiguration(WindowHandle& window, const WindowConfiguration& configuration) {
    window.setOpaque(configuration.isOpaque);
    window.setBackgroundColor(configuration.backgroundColor);
    if (const auto* embed = std::get_if<WindowConfiguration::Embed>(&configuration.contentViewConfiguration)) {
        // Without a view to hold it the previous content would be lost: then the content stays as it is.
        if (embed->view) {
            QWidget* previous = window.contentView();
            window.setContentView(embed->view);
            if (previous && previous != embed->view) window.addSubview(embed->view, previous);
        }
    } else if (const auto* replace = std::get_if<WindowConfiguration::Replace>(&configuration.contentViewConfiguration)) {
        window.setContentView(replace->view);
    }
    if (const auto* insert = std::get_if<WindowConfiguration::InsertMask>(&configuration.styleMaskConfiguration))
        window.setStyleMask(window.styleMask() | insert->mask);
    else if (const auto* rep = std::get_if<WindowConfiguration::ReplaceMask>(&configuration.styleMaskConfiguration))
        window.setStyleMask(rep->mask);
    window.setTitlebarAppearsTransparent(configuration.titlebarAppearsTransparent);
    window.setTitleVisibility(configuration.titleVisibility);
    const auto& b = configuration.standardWindowButtonConfig;
    const bool hidden[] = {b.miniaturizeButtonIsHidden, b.closeButtonIsHidden, b.zoomButtonIsHidden};
    for (int i = 0; i < 3; ++i)
        if (window.hasButton(kButtons[i])) window.setButtonHidden(kButtons[i], hidden[i]);
    window.setMovableByWindowBackground(configuration.isMovableByWindowBackground);
}

// ---- QtWindowHandle

QtWindowHandle::QtWindowHandle(QWidget* window) : m_window(window) {
    if (m_window) m_window->installEventFilter(this);
}

// A translucent window needs an ARGB visual, chosen when the native window is made, and a compositor.
bool QtWindowHandle::isOpaque() const { return !m_window || !m_window->testAttribute(Qt::WA_TranslucentBackground); }
void QtWindowHandle::setOpaque(bool opaque) {
    if (m_window && isOpaque() != opaque) m_window->setAttribute(Qt::WA_TranslucentBackground, !opaque);
}

QColor QtWindowHandle::backgroundColor() const {
    return m_window ? m_window->palette().color(QPalette::Window) : QColor();
}
void QtWindowHandle::setBackgroundColor(const QColor& color) {
    if (!m_window || !color.isValid() || backgroundColor() == color) return;
    QPalette p = m_window->palette();
    p.setColor(QPalette::Window, color);
    m_window->setPalette(p);
}

QWidget* QtWindowHandle::contentView() const {
    if (auto* main = qobject_cast<QMainWindow*>(m_window.data())) return main->centralWidget();
    return nullptr;
}

void QtWindowHandle::setContentView(QWidget* view) {
    auto* main = qobject_cast<QMainWindow*>(m_window.data());
    if (!main || main->centralWidget() == view) return;
    // Take the old content out first: it is kept (and may be put back), never deleted here.
    if (QWidget* old = main->takeCentralWidget()) old->hide();
    if (view) {
        main->setCentralWidget(view);
        view->show();
    }
}

void QtWindowHandle::addSubview(QWidget* parent, QWidget* child) {
    if (!parent || !child) return;
    // The content fills the view it is embedded in and draws above it.
    auto* layout = parent->layout();
    if (!layout) {
        layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    child->setParent(parent);
    layout->addWidget(child);
    child->show();
}

Qt::WindowFlags QtWindowHandle::styleMask() const { return m_window ? m_window->windowFlags() : Qt::WindowFlags(); }

void QtWindowHandle::setStyleMask(Qt::WindowFlags mask) {
    if (!m_window || m_window->windowFlags() == mask) return;
    // Changing the flags re-creates the native window, which hides it: show it again.
    const bool visible = m_window->isVisible();
    m_window->setWindowFlags(mask);
    if (visible) m_window->show();
}

// With server-side decorations the title bar belongs to the window manager: the two title settings are
// kept so they read back as set, and have no effect on screen.
bool QtWindowHandle::titlebarAppearsTransparent() const {
    return m_window && m_window->property(kTitlebarTransparent).toBool();
}
void QtWindowHandle::setTitlebarAppearsTransparent(bool transparent) {
    if (m_window) m_window->setProperty(kTitlebarTransparent, transparent);
}
WindowConfiguration::TitleVisibility QtWindowHandle::titleVisibility() const {
    return m_window ? WindowConfiguration::TitleVisibility(m_window->property(kTitleVisibility).toInt())
                    : WindowConfiguration::TitleVisibility::visible;
}
void QtWindowHandle::setTitleVisibility(WindowConfiguration::TitleVisibility visibility) {
    if (m_window) m_window->setProperty(kTitleVisibility, int(visibility));
}

// The buttons are hints to the window manager (honoured by most, not all).
bool QtWindowHandle::hasButton(Button) const { return m_window && m_window->isWindow(); }
bool QtWindowHandle::isButtonHidden(Button button) const {
    const Qt::WindowFlags f = styleMask();
    return f.testFlag(Qt::CustomizeWindowHint) && !f.testFlag(buttonHint(button));
}
void QtWindowHandle::setButtonHidden(Button button, bool hidden) {
    if (!m_window || isButtonHidden(button) == hidden) return;
    Qt::WindowFlags f = styleMask();
    if (hidden) {
        if (!f.testFlag(Qt::CustomizeWindowHint))
            f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
        f &= ~Qt::WindowFlags(buttonHint(button));
    } else {
        f |= buttonHint(button);
    }
    setStyleMask(f);
}

bool QtWindowHandle::isMovableByWindowBackground() const { return m_window && m_window->property(kMovable).toBool(); }
void QtWindowHandle::setMovableByWindowBackground(bool movable) {
    if (m_window) m_window->setProperty(kMovable, movable);
}

bool QtWindowHandle::eventFilter(QObject* watched, QEvent* event) {
    // A press that no child took reaches the window itself: that is a press on its background.
    if (watched == m_window && event->type() == QEvent::MouseButtonPress && isMovableByWindowBackground()) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && m_window->windowHandle()) m_window->windowHandle()->startSystemMove();
    }
    return QObject::eventFilter(watched, event);
}

// ---- TranslucentWindowBackground

TranslucentWindowBackground::TranslucentWindowBackground(WindowConfiguration config, QWidget* parent)
    : QWidget(parent), m_config(std::move(config)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedSize(0, 0);
    // By the next turn of the event loop the view sits in its window.
    QTimer::singleShot(0, this, &TranslucentWindowBackground::attach);
}

TranslucentWindowBackground::~TranslucentWindowBackground() {
    // A window that is closing or being destroyed is hidden by then: leave it alone.
    if (m_handle && m_handle->window() && m_handle->window()->isVisible()) dismantle();
}

void TranslucentWindowBackground::attachNow() { attach(); }

void TranslucentWindowBackground::attach() {
    // Not in a window of its own: nothing is captured or applied, and this is not retried. Attached
    // already (attachNow): nothing more to do.
    if (!parentWidget() || m_handle) return;
    m_handle = std::make_unique<QtWindowHandle>(window());
    m_original = captureWindowConfiguration(*m_handle);
    applyWindowConfiguration(*m_handle, m_config);
    emit attached();
}

void TranslucentWindowBackground::dismantle() {
    if (!m_handle || !m_handle->window() || !m_original) return;
    applyWindowConfiguration(*m_handle, *m_original);
}

// ---- BackdropView and styles

BackdropView::BackdropView(DynamicColor color, QWidget* parent) : QWidget(parent), m_color(color) {
    connect(&AppTheme::shared(), &AppTheme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void BackdropView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_color.current());
}

QColor BackdropView::flattened(const QColor& over) const {
    const QWidget* top = window();
    // An opaque window shows only the colour channels of its backing store: what the layers leave in
    // the alpha channel never reaches the screen.
    if (top->testAttribute(Qt::WA_TranslucentBackground)) return {};
    const QBrush ground = top->palette().brush(QPalette::Window);
    if (ground.style() != Qt::SolidPattern && ground.style() != Qt::NoBrush) return {};
    // The layers are blended in the backing store's own format, so the one fill matches them to the bit.
    QImage::Format format = QImage::Format_RGB32;
    if (QBackingStore* store = top->backingStore())
        if (QPaintDevice* device = store->paintDevice(); device && device->devType() == QInternal::Image)
            format = static_cast<QImage*>(device)->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return {};
    const QColor color = m_color.current();
    const QRgb inputs[3] = {ground.color().rgba(), color.rgba(), over.isValid() ? over.rgba() : 0u};
    if (format == m_flattenedFormat && std::equal(std::begin(inputs), std::end(inputs), m_flattenedInputs))
        return m_flattened;
    QImage pixel(1, 1, format);
    {
        // As the window paints: its ground copied in, then the backdrop and the view blended over it.
        QPainter p(&pixel);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(pixel.rect(), ground);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.fillRect(pixel.rect(), color);
        if (over.isValid()) p.fillRect(pixel.rect(), over);
    }
    // The stored colour channels as they are (premultiplied in an alpha format), made opaque.
    const QRgb stored = reinterpret_cast<const QRgb*>(pixel.constScanLine(0))[0];
    m_flattenedFormat = format;
    std::copy(std::begin(inputs), std::end(inputs), m_flattenedInputs);
    m_flattened = QColor(qRed(stored), qGreen(stored), qBlue(stored));
    return m_flattened;
}

WindowConfiguration TranslucentBackgroundStyle::configuration(DynamicColor material) {
    WindowConfiguration c;
    c.isOpaque = false;
    c.backgroundColor = QColor(Qt::transparent);
    c.contentViewConfiguration = WindowConfiguration::Embed{new BackdropView(material)};
    c.styleMaskConfiguration = WindowConfiguration::InsertMask{Qt::WindowTitleHint};
    c.titlebarAppearsTransparent = true;
    c.titleVisibility = WindowConfiguration::TitleVisibility::hidden;
    c.standardWindowButtonConfig = {true, true, true};
    c.isMovableByWindowBackground = false;
    return c;
}

const TranslucentBackgroundStyle& TranslucentBackgroundStyle::defaultStyle() {
    static const TranslucentBackgroundStyle style(configuration(AppTheme::glassFill()));
    return style;
}

TranslucentBackgroundStyle TranslucentBackgroundStyle::withMaterial(DynamicColor material) {
    return TranslucentBackgroundStyle(configuration(material));
}

QWidget* TranslucentBackgroundStyle::makeBackground(QWidget* parent) const {
    return new TranslucentWindowBackground(m_config, parent);
}

QWidget* applyWindowBackground(QWidget* view, const WindowBackgroundStyle& style) {
    QWidget* background = style.makeBackground(view);
    background->lower();
    return background;
}

} // namespace norvelin
