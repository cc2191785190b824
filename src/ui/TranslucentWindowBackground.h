#pragma once
#include "foundation/Theme.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <variant>

namespace norvelin {

// What one window background changes in its window, and the window's settings it puts back afterwards.
// On Linux the window system owns the frame: see WindowHandle for what each field can do there.
struct WindowConfiguration {
    enum class TitleVisibility { visible = 0, hidden = 1 };
    struct StandardWindowButtonConfiguration {
        bool miniaturizeButtonIsHidden = false;
        bool closeButtonIsHidden = false;
        bool zoomButtonIsHidden = false;
        friend bool operator==(const StandardWindowButtonConfiguration&, const StandardWindowButtonConfiguration&) = default;
    };
    // embed: the view becomes the content view and the previous one is put inside it; replace: the view
    // becomes the content view.
    struct Embed {
        QPointer<QWidget> view;
    };
    struct Replace {
        QPointer<QWidget> view;
    };
    using ContentViewConfiguration = std::variant<Embed, Replace>;
    struct InsertMask {
        Qt::WindowFlags mask;
    };
    struct ReplaceMask {
        Qt::WindowFlags mask;
    };
    using StyleMaskConfiguration = std::variant<InsertMask, ReplaceMask>;

    bool isOpaque = true;
    QColor backgroundColor;
    ContentViewConfiguration contentViewConfiguration = Replace{};
    StyleMaskConfiguration styleMaskConfiguration = InsertMask{};
    bool titlebarAppearsTransparent = false;
    TitleVisibility titleVisibility = TitleVisibility::visible;
    StandardWindowButtonConfiguration standardWindowButtonConfig;
    bool isMovableByWindowBackground = false;
};

// The window operations a background needs. The Qt implementation below maps them onto a top-level QWidget;
// tests use a recording fake.
class WindowHandle {
public:
    enum class Button { miniaturize, close, zoom };
    virtual ~WindowHandle() = default;
    virtual bool isOpaque() const = 0;
    virtual void setOpaque(bool opaque) = 0;
    virtual QColor backgroundColor() const = 0;
    virtual void setBackgroundColor(const QColor& color) = 0;
    virtual QWidget* contentView() const = 0;
    virtual void setContentView(QWidget* view) = 0;
    virtual void addSubview(QWidget* parent, QWidget* child) = 0;
    virtual Qt::WindowFlags styleMask() const = 0;
    virtual void setStyleMask(Qt::WindowFlags mask) = 0;
    virtual bool titlebarAppearsTransparent() const = 0;
    virtual void setTitlebarAppearsTransparent(bool transparent) = 0;
    virtual WindowConfiguration::TitleVisibility titleVisibility() const = 0;
    virtual void setTitleVisibility(WindowConfiguration::TitleVisibility visibility) = 0;
    virtual bool hasButton(Button button) const = 0;
    virtual bool isButtonHidden(Button button) const = 0;
    virtual void setButtonHidden(Button button, bool hidden) = 0;
    virtual bool isMovableByWindowBackground() const = 0;
    virtual void setMovableByWindowBackground(bool movable) = 0;
};

// Reads the window's current settings; the content view and the mask are recorded as replacements.
WindowConfiguration captureWindowConfiguration(const WindowHandle& window);
// Changes the window to the configuration, in a fixed order; missing buttons are skipped.
void applyWindowConfiguration(WindowHandle& window, const WindowConfiguration& configuration);

// A top-level QWidget (a QMainWindow's central widget is its content view).
// What Linux cannot do: see the notes on each operation in the .cpp.
class QtWindowHandle : public QObject, public WindowHandle {
    Q_OBJECT
public:
    explicit QtWindowHandle(QWidget* window);
    QWidget* window() const { return m_window; }

    bool isOpaque() const override;
    void setOpaque(bool opaque) override;
    QColor backgroundColor() const override;
    void setBackgroundColor(const QColor& color) override;
    QWidget* contentView() const override;
    void setContentView(QWidget* view) override;
    void addSubview(QWidget* parent, QWidget* child) override;
    Qt::WindowFlags styleMask() const override;
    void setStyleMask(Qt::WindowFlags mask) override;
    bool titlebarAppearsTransparent() const override;
    void setTitlebarAppearsTransparent(bool transparent) override;
    WindowConfiguration::TitleVisibility titleVisibility() const override;
    void setTitleVisibility(WindowConfiguration::TitleVisibility visibility) override;
    bool hasButton(Button button) const override;
    bool isButtonHidden(Button button) const override;
    void setButtonHidden(Button button, bool hidden) override;
    bool isMovableByWindowBackground() const override;
    void setMovableByWindowBackground(bool movable) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
};

// Reconfigures the window it is placed in, one event-loop turn after it was made (by then it has a window),
// and puts the window's captured settings back when it is destroyed. It draws nothing.
// The configuration is fixed when it is made.
class TranslucentWindowBackground : public QWidget {
    Q_OBJECT
public:
    explicit TranslucentWindowBackground(WindowConfiguration config, QWidget* parent = nullptr);
    ~TranslucentWindowBackground() override;

    const WindowConfiguration& config() const { return m_config; }
    const std::optional<WindowConfiguration>& originalWindowConfiguration() const { return m_original; }
    // Reconfigures the window now rather than on the next turn: called before the window is first shown,
    // it spares re-creating the native window the flags change would otherwise cost. The queued turn then
    // does nothing.
    void attachNow();
    // Puts the captured settings back now (also done on destruction).
    void dismantle();

signals:
    void attached();

private:
    void attach();

    const WindowConfiguration m_config;
    std::optional<WindowConfiguration> m_original;
    std::unique_ptr<QtWindowHandle> m_handle;
};

// Paints the theme's window backdrop: the stand-in for a blurred material, which Linux window systems
// do not offer to applications.
class BackdropView : public QWidget {
    Q_OBJECT
public:
    explicit BackdropView(DynamicColor color = AppTheme::windowBackdrop(), QWidget* parent = nullptr);

    // The opaque colour the window shows where a view inside paints `over` (invalid: nothing) across the
    // backdrop, blended as the window's own painting would: such a view can fill with it once and mark
    // itself opaque, and the window and the backdrop then skip the pixels it covers. Invalid where the
    // window is translucent.
    QColor flattened(const QColor& over) const;
    QColor color() const { return m_color.current(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DynamicColor m_color;
    mutable QImage::Format m_flattenedFormat = QImage::Format_Invalid;
    mutable QRgb m_flattenedInputs[3] = {};
    mutable QColor m_flattened;
};

// A window background style: makes the (invisible) view that reconfigures the window.
class WindowBackgroundStyle {
public:
    virtual ~WindowBackgroundStyle() = default;
    virtual QWidget* makeBackground(QWidget* parent) const = 0;
};

class TranslucentBackgroundStyle : public WindowBackgroundStyle {
public:
    explicit TranslucentBackgroundStyle(WindowConfiguration config) : m_config(std::move(config)) {}
    // Clear background, the backdrop embedded under the content, title bar hints kept, buttons hidden.
    static const TranslucentBackgroundStyle& defaultStyle();
    static TranslucentBackgroundStyle withMaterial(DynamicColor material);
    const WindowConfiguration& config() const { return m_config; }
    QWidget* makeBackground(QWidget* parent) const override;

private:
    static WindowConfiguration configuration(DynamicColor material);
    WindowConfiguration m_config;
};

// Puts the style's background view behind view.
QWidget* applyWindowBackground(QWidget* view, const WindowBackgroundStyle& style);

} // namespace norvelin
