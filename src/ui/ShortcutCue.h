#pragma once
#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QLabel;

namespace norvelin {

// Shows a keyboard shortcut as a row of key symbols, optionally with a label under it.
class ShortcutCue : public QWidget {
    Q_OBJECT
public:
    // Symbol name -> modifier set / key. Kept in insertion order, which is the order the symbols show in.
    using ModifierMap = std::vector<std::pair<QString, Qt::KeyboardModifiers>>;
    using KeyMap = std::vector<std::pair<QString, Qt::Key>>;
    static constexpr int kSymbolSize = 10;
    static constexpr int kVerticalPadding = 8;

    ShortcutCue(ModifierMap modifiersMapped, KeyMap keysMapped, std::vector<Qt::KeyboardModifiers> modifiers,
                std::vector<Qt::Key> keys, std::optional<QString> label = std::nullopt, QWidget* parent = nullptr);

    // The save shortcut of the event editor: Ctrl+Return, with its tooltip.
    static ShortcutCue* saveShortcut(QWidget* parent = nullptr);
    static QKeySequence saveKeySequence();

    // The symbols to show: mapped modifiers whose whole set equals a requested set, then mapped keys
    // equal to a requested key. Unmapped requests and unrequested entries show nothing.
    static QStringList symbolNames(const ModifierMap& modifiersMapped, const KeyMap& keysMapped,
                                   const std::vector<Qt::KeyboardModifiers>& modifiers, const std::vector<Qt::Key>& keys);
    QStringList symbols() const { return m_symbols; }
    QLabel* labelWidget() const { return m_label; }
    // The rectangles the symbols are drawn in, in this widget's coordinates.
    std::vector<QRect> symbolRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeLabel();
    int symbolSpacing() const;
    int symbolWidth(const QString& symbol) const;
    int rowWidth() const;

    QStringList m_symbols;
    QLabel* m_label = nullptr;
};

} // namespace norvelin
