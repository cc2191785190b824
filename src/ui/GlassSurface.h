#pragma once
#include <QFrame>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QPainter;

namespace norvelin {

enum class BackgroundLayout { vertical, horizontal };

// A rounded translucent surface behind its content: the theme's glass fill and a 1 px glass stroke.
// (No blur: the window system draws nothing behind an application's widgets.)
class GlassBackgroundModifier : public QWidget {
    Q_OBJECT
public:
    explicit GlassBackgroundModifier(qreal cornerRadius, QWidget* parent = nullptr);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    // Draws the glass into rect; radii are used as given (0: square corners).
    static void paint(QPainter& painter, const QRectF& rect, qreal cornerRadius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_cornerRadius;
};

// A horizontal rule in the glass stroke colour, drawn as QFrame draws a plain 1 px line. It fills the
// line's row instead of stroking it: the stroker hands a translucent line to the painter a pixel at a
// time, which Qt spreads over worker threads and waits for.
class GlassDivider : public QFrame {
    Q_OBJECT
public:
    explicit GlassDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A panel with an optional title above a glass body that lays its content out vertically or horizontally.
class GlassSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr int kVerticalSpacing = 8;
    static constexpr int kBodyPadding = 8;
    static constexpr int kOuterPadding = 4;

    GlassSurface(std::optional<QString> title, BackgroundLayout layout, qreal cornerRadius, QWidget* parent = nullptr);

    void addWidget(QWidget* widget, int stretch = 0);
    QBoxLayout* contentLayout() const { return m_content; }
    GlassBackgroundModifier* body() const { return m_body; }
    // The title row; absent when the title is absent or empty.
    QLabel* titleLabel() const { return m_title; }
    BackgroundLayout backgroundLayout() const { return m_layout; }

private:
    BackgroundLayout m_layout;
    GlassBackgroundModifier* m_body;
    QBoxLayout* m_content;
    QLabel* m_title = nullptr;
};

// A side column of bounded width and full height on a glass surface (corner radius 20).
class GlassSidebar : public GlassBackgroundModifier {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 20;
    static constexpr int kPadding = 4;

    explicit GlassSidebar(qreal maxWidth, QWidget* content = nullptr, QWidget* parent = nullptr);
    qreal maxColumnWidth() const { return m_maxWidth; }
    QBoxLayout* contentLayout() const { return m_content; }

private:
    qreal m_maxWidth;
    QBoxLayout* m_content;
};

} // namespace norvelin
