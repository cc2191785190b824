/*
 * Draws a keyboard shortcut as a row of key symbols aligned to the widget's right edge, with an
 * optional label placed under them. symbolNames picks and orders the names once, at construction.
 * symbolWidth, rowWidth and symbolRects work out the layout from the current width, which
 * paintEvent then uses to draw each symbol as an icon or as a text key cap. placeLabel recolours
 * and places the label by hand, and it runs again on every resize and theme change.
 */
#include "ui/ShortcutCue.h"

#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "ui/Icons.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

namespace norvelin {

namespace {

// Keys that Linux keyboards label with a word rather than a symbol: drawn as a small text key cap.
QString keyCapText(const QString& symbol) {
    // Any other name returns empty, and an empty result makes the symbol be drawn as an icon
    // rather than as a text cap.
    if (symbol == QLatin1String("control")) return QStringLiteral("Ctrl");
    if (symbol == QLatin1String("shift")) return QStringLiteral("Shift");
    if (symbol == QLatin1String("option")) return QStringLiteral("Alt");
    return {};
}

QFont keyCapFont() {
    QFont f = AppTheme::tinyFont();
    // The text is one pixel smaller than the cap's kSymbolSize height, so it fits inside the
    // outline.
    f.setPixelSize(ShortcutCue::kSymbolSize - 1);
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

QStringList ShortcutCue::symbolNames(const ModifierMap& modifiersMapped, const KeyMap& keysMapped,
                                     const std::vector<Qt::KeyboardModifiers>& modifiers,
                                     const std::vector<Qt::Key>& keys) {
    QStringList out;
    // The output follows the maps' order, not the order of the requests. A modifier entry matches
    // only if it equals a requested set exactly: an entry for Ctrl|Shift is not shown for a
    // request of Ctrl alone.
    for (const auto& [name, set] : modifiersMapped)
        if (std::find(modifiers.begin(), modifiers.end(), set) != modifiers.end()) out << name;
    for (const auto& [name, key] : keysMapped)
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) out << name;
    return out;
}

ShortcutCue::ShortcutCue(ModifierMap modifiersMapped, KeyMap keysMapped, std::vector<Qt::KeyboardModifiers> modifiers,
                         std::vector<Qt::Key> keys, std::optional<QString> label, QWidget* parent)
    : QWidget(parent), m_symbols(symbolNames(modifiersMapped, keysMapped, modifiers, keys)) {
    // With no label (nullopt) there is no QLabel, and sizeHint and placeLabel skip it.
    if (label) {
        // Shown even when empty: the view does not test the label's content.
        m_label = new QLabel(*label, this);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setFont(AppTheme::captionFont());
        m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Re-running placeLabel reapplies the text colour to the label, and update repaints the
    // symbols in the new theme colour.
    connect(&AppTheme::shared(), &AppTheme::appearanceChanged, this, [this] {
        placeLabel();
        update();
    });
}

ShortcutCue* ShortcutCue::saveShortcut(QWidget* parent) {
    // "control" becomes a "Ctrl" text cap, while "return" has no cap text and is drawn by
    // Icons::paint.
    auto* cue = new ShortcutCue({{QStringLiteral("control"), Qt::ControlModifier}}, {{QStringLiteral("return"), Qt::Key_Return}},
                                {Qt::ControlModifier}, {Qt::Key_Return}, std::nullopt, parent);
    cue->setToolTip(localized(QStringLiteral("Para salvar, pressione <Ctrl + Enter>")));
    return cue;
}

QKeySequence ShortcutCue::saveKeySequence() { return QKeySequence(Qt::CTRL | Qt::Key_Return); }

int ShortcutCue::symbolSpacing() const {
    const int s = style()->layoutSpacing(QSizePolicy::Label, QSizePolicy::Label, Qt::Horizontal);
    // The style returns a negative value when it has no preferred spacing; 6 pixels is used then.
    return s >= 0 ? s : 6;
}

int ShortcutCue::symbolWidth(const QString& symbol) const {
    const QString cap = keyCapText(symbol);
    if (cap.isEmpty()) return kSymbolSize;
    // The cap is the text's width plus 6 pixels, which leaves room around the centred text inside
    // the outline.
    return QFontMetrics(keyCapFont()).horizontalAdvance(cap) + 6;
}

int ShortcutCue::rowWidth() const {
    int w = 0;
    for (const QString& s : m_symbols) w += symbolWidth(s);
    // Spacing goes only between symbols: three 10-pixel icons with spacing 6 give 30 + 2·6 = 42.
    if (m_symbols.size() > 1) w += symbolSpacing() * int(m_symbols.size() - 1);
    return w;
}

std::vector<QRect> ShortcutCue::symbolRects() const {
    std::vector<QRect> out;
    // The row is right-aligned. At width 100 with a 42-pixel row, the rects start at x 58, 74 and
    // 90.
    int x = width() - rowWidth();
    for (const QString& s : m_symbols) {
        const int w = symbolWidth(s);
        out.emplace_back(x, kVerticalPadding, w, kSymbolSize);
        x += w + symbolSpacing();
    }
    return out;
}

QSize ShortcutCue::sizeHint() const {
    int w = rowWidth();
    // Each symbol row is 8 + 10 + 8 = 26 high; with no symbols only the two paddings remain,
    // giving 16.
    int h = kVerticalPadding * 2 + (m_symbols.isEmpty() ? 0 : kSymbolSize);
    if (m_label) {
        const QSize l = m_label->sizeHint();
        w = std::max(w, l.width());
        // The gap between symbols and label is added only when a symbol row sits above the label.
        h += (m_symbols.isEmpty() ? 0 : symbolSpacing()) + l.height();
    }
    return {w, h};
}

// Making the minimum equal the hint stops layouts from squeezing the symbols or the label.
QSize ShortcutCue::minimumSizeHint() const { return sizeHint(); }

void ShortcutCue::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = AppTheme::textPrimary();
    const auto rects = symbolRects();
    // rects is built from m_symbols in the same order, so index i matches on both sides.
    for (qsizetype i = 0; i < m_symbols.size(); ++i) {
        const QRect r = rects[size_t(i)];
        const QString cap = keyCapText(m_symbols[i]);
        if (cap.isEmpty()) {
            Icons::paint(p, r, m_symbols[i], color);
            continue;
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(r).adjusted(0.5, -0.5, -0.5, 0.5), 2, 2);
        p.setPen(QPen(color, 0.8));
        p.drawPath(path);
        p.setFont(keyCapFont());
        p.drawText(r, Qt::AlignCenter, cap);
    }
}

// The label is placed by hand against the right edge, so every width change must move it.
void ShortcutCue::resizeEvent(QResizeEvent*) { placeLabel(); }

void ShortcutCue::placeLabel() {
    if (!m_label) return;
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, AppTheme::textPrimary());
    m_label->setPalette(pal);
    const QSize l = m_label->sizeHint();
    // The label's top lies below the symbol row and its spacing, e.g. 8 + 10 + 6 = 24, or just 8
    // with no symbols.
    const int top = kVerticalPadding + (m_symbols.isEmpty() ? 0 : kSymbolSize + symbolSpacing());
    // Trailing-aligned under the symbols.
    m_label->setGeometry(width() - l.width(), top, l.width(), l.height());
}

} // namespace norvelin
