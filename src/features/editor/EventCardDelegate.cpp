/*
 * Paints every row of the event list that is not being edited as a rounded card, using data from
 * EventListModel. The edited row is matched by id, so paint skips it, sizeHint makes it taller,
 * and updateEditorGeometry lays the editor widget over the same card rectangle. markRects serves
 * both paint and helpEvent, so tooltips fire exactly where the marks are drawn. Dot scales are
 * kept per event id in m_dotScales: the pulse animation writes them, and dotScale reads them while
 * painting.
 */
#include "features/editor/EventCardDelegate.h"

#include "features/editor/EventListModel.h"
#include "features/editor/SubtitleItemBoxView.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "foundation/Utils.h"
#include "ui/Icons.h"

#include <QAbstractItemView>
#include <algorithm>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>
#include <QPainterPath>
#include <QTextLayout>

namespace norvelin {

namespace {

// Horizontal inset of the card within the row, also used as the gap between columns.
constexpr int kPadding = 8;
// Width of the number column; the marks are centred in it.
constexpr int kNumberWidth = 28;

// Insets the row by kPadding on each side and half the spacing above and below: a row (0,0,300,68)
// gives the card (8,2,284,64), exactly kDisplayHeight.
QRect cardRect(const QRect& rowRect) { return rowRect.adjusted(kPadding, EventCardDelegate::kRowSpacing / 2, -kPadding, -EventCardDelegate::kRowSpacing / 2); }

// Up to two lines of the text, the second cut with an ellipsis.
void drawTwoLines(QPainter* painter, const QRect& rect, const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    // One character is swapped for one, so the layout's line lengths index the original text too;
    // the layout only finds where the first line ends.
    QTextLayout layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font);
    layout.beginLayout();
    QStringList lines;
    int start = 0;
    for (int n = 0; n < 2; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(rect.width());
        // The second line takes all remaining text, with newlines turned into spaces, so elision
        // can cut it at the width; the first line is trimmed to drop the newline or space left at
        // its break.
        const QString piece = n == 1 ? text.mid(start).replace(QLatin1Char('\n'), QLatin1Char(' ')) : text.mid(start, line.textLength());
        lines << (n == 1 ? metrics.elidedText(piece, Qt::ElideRight, rect.width()) : piece.trimmed());
        start += line.textLength();
    }
    layout.endLayout();
    const int lineHeight = metrics.lineSpacing();
    // Centres the block vertically: two 17 px lines in a rect centred at y 40 start at 23; one
    // line starts at 32, since 17/2 truncates to 8.
    int y = rect.center().y() - lineHeight * int(lines.size()) / 2;
    for (const QString& line : lines) {
        painter->drawText(QRect(rect.left(), y, rect.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

} // namespace

EventCardDelegate::EventCardDelegate(EventListModel& model, EditorFactory makeEditor, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_makeEditor(std::move(makeEditor)) {}

QRect EventCardDelegate::optionsRect(const QRect& rowRect) {
    const QRect card = cardRect(rowRect);
    // A square button, 4 px inside the card's right edge and vertically centred: for the card
    // (8,2,284,64) it sits at (263,21,24,24).
    return QRect(card.right() - kOptionsWidth - 4, card.center().y() - kOptionsWidth / 2, kOptionsWidth, kOptionsWidth);
}

EventCardDelegate::MarkRects EventCardDelegate::markRects(const QRect& rowRect, int row) const {
    const QRect card = cardRect(rowRect);
    // Marks start 26 px below the card top, under the 14 px number. A new event's 5 px dot comes
    // first and pushes the 10 px badge 13 px down: with the card top at 2, the dot is at 28 and
    // the badge at 41, or at 28 when there is no dot.
    const qreal centre = card.left() + kPadding + kNumberWidth / 2.0;
    qreal top = card.top() + 6 + 20;
    MarkRects marks;
    if (m_model.isNew(row)) {
        marks.dot = QRectF(centre - 2.5, top, 5, 5);
        top += 13;
    }
    if (m_model.hasStyleOverride(row)) marks.badge = QRectF(centre - 5, top, 10, 10);
    return marks;
}

bool EventCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const MarkRects marks = markRects(option.rect, index.row());
        const QPointF at = event->pos();
        QString tip;
        // Hit areas are padded beyond the tiny marks; if they overlap, the badge is checked last
        // and wins.
        if (marks.dot && marks.dot->adjusted(-4, -4, 4, 4).contains(at)) tip = localized(QStringLiteral("Nova legenda"));
        if (marks.badge && marks.badge->adjusted(-3, -3, 3, 3).contains(at)) tip = localized(QStringLiteral("Estilo personalizado"));
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
        // Off the marks, any shown tooltip is hidden and the event is still consumed, so the base
        // class never shows one of its own.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// Read from the environment on every call; only the exact value 1 counts.
bool EventCardDelegate::reduceMotion() { return qEnvironmentVariableIntValue("NORVELIN_REDUCE_MOTION") == 1; }

qreal EventCardDelegate::dotScale(const QUuid& id) const {
    if (reduceMotion()) return 1.0;
    // An id that never pulsed is drawn at 1.3, the size a finished pulse rests at.
    return m_dotScales.value(id, 1.3);
}

void EventCardDelegate::startPulse(const QUuid& id, std::function<void()> repaint) {
    // An id pulses at most once: its entry stays after the animation ends, so later calls return
    // here.
    if (reduceMotion() || m_dotScales.contains(id)) return;
    m_dotScales.insert(id, 1.0);
    auto* animation = new QVariantAnimation(this);
    constexpr int kLegMs = 700, kLegs = 4;
    animation->setDuration(kLegMs * kLegs);
    animation->setStartValue(0.0);
    // The value runs from 0 to 4 over 2800 ms; each whole unit is one leg.
    animation->setEndValue(double(kLegs));
    connect(animation, &QVariantAnimation::valueChanged, this, [this, id, repaint](const QVariant& value) {
        // Up, down, up, down, each eased in and out.
        const double t = value.toDouble();
        // The cap keeps the final value 4.0 in the last leg. For example, t = 1.25 is leg 1
        // (shrinking): InOutQuad(0.25) = 0.125, so the scale is 1 + 0.3 × 0.875 = 1.2625.
        const int leg = std::min(int(t), kLegs - 1);
        const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t - leg);
        m_dotScales[id] = 1.0 + 0.3 * (leg % 2 == 0 ? eased : 1.0 - eased);
        repaint();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, id, repaint] {
        m_dotScales[id] = 1.3; // the pulse ends at its target, as the repeat does
        repaint();
    });
    // Deletes itself when it stops; the delegate is also its parent.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool EventCardDelegate::isEditingRow(int row) const {
    // The row bound guards against a stale index after rows were removed, before the id is
    // compared.
    return m_editingId && row < m_model.rowCount() && m_model.eventAt(row).id == *m_editingId;
}

QSize EventCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Display rows are 64 + 4 = 68 px tall.
    if (!isEditingRow(index.row())) return QSize(option.rect.width(), kDisplayHeight + kRowSpacing);
    // The card takes the viewport's height when that is less than it would like, down to what its
    // fields need: a card in a short list shows whole rather than scrolled in part.
    int height = SubtitleItemBoxView::preferredHeight();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
        const QWidget* card = view->indexWidget(index);
        const int least = card ? card->minimumSizeHint().height() : 0;
        // If the preferred height is 300 and the card needs at least 150: a 200 px viewport gives
        // 196, a 120 px viewport gives 150. Before the card widget exists, the least is 0.
        height = std::max(least, std::min(height, view->viewport()->height() - kRowSpacing));
    }
    return QSize(option.rect.width(), height + kRowSpacing);
}

void EventCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    if (isEditingRow(row)) return; // the card widget covers it
    const SubtitleEvent& event = m_model.eventAt(row);
    const QRect card = cardRect(option.rect);
    const bool hovered = m_hoveredRow && *m_hoveredRow == row;
    const bool selected = m_model.isSelected(row);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), 4, 4);
    painter->fillPath(shape, AppTheme::subtleFill().current());
    // The clip makes the 4 px accent bar follow the card's rounded left corners.
    painter->setClipPath(shape);
    if (hovered || selected) painter->fillRect(QRect(card.left(), card.top(), 4, card.height()), AppTheme::accent());

    // Number column with its marks.
    const QRect numbers(card.left() + kPadding, card.top() + 6, kNumberWidth, card.height() - 12);
    painter->setFont(AppTheme::captionFont());
    painter->setPen(AppTheme::textPrimary());
    painter->drawText(QRect(numbers.left(), numbers.top(), numbers.width(), 14), Qt::AlignCenter,
                      QString::number(m_model.groupIndexAt(row) + 1));
    const MarkRects marks = markRects(option.rect, row);
    if (marks.dot) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppTheme::accent());
        const qreal scale = dotScale(m_model.eventAt(row).id);
        const QPointF centre = marks.dot->center();
        // Radius 2.5 × scale, so 2.5 to 3.25 px, always centred on the mark's spot.
        painter->drawEllipse(centre, 2.5 * scale, 2.5 * scale);
    }
    if (marks.badge) Icons::paint(*painter, *marks.badge, QStringLiteral("paintbrush.fill"), AppTheme::accent());

    // Times column.
    const QFont caption = AppTheme::captionFont();
    const QFontMetrics captionMetrics(caption);
    // Sized to a full-length time plus room for the 8 px clock icon and its gaps; the text starts
    // 12 px in.
    const int timeWidth = captionMetrics.horizontalAdvance(QStringLiteral("00:00:00.000")) + 14;
    const QRect times(numbers.right() + kPadding, card.top() + 10, timeWidth, card.height() - 20);
    painter->setFont(caption);
    painter->setPen(AppTheme::textSecondary());
    const Duration* values[] = {&event.start, &event.end};
    for (int i = 0; i < 2; ++i) {
        // The column is split into halves: start time above, end time below.
        const QRect line(times.left(), times.top() + i * (times.height() / 2), times.width(), times.height() / 2);
        Icons::paint(*painter, QRectF(line.left(), line.center().y() - 4, 8, 8), QStringLiteral("clock"), AppTheme::textSecondary());
        painter->drawText(line.adjusted(12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Utils::formatDuration(*values[i], true));
    }

    // Text column.
    const QString plain = event.text.plainText();
    // While the options button shows, the text stops 4 px before it.
    const int textRight = (m_canEdit && hovered) ? optionsRect(option.rect).left() - 4 : card.right() - kPadding;
    const QRect text(times.right() + kPadding, card.top() + 4, textRight - times.right() - kPadding, card.height() - 8);
    painter->setFont(AppTheme::bodyFont());
    painter->setPen(AppTheme::textPrimary());
    drawTwoLines(painter, text, plain.isEmpty() ? QStringLiteral("-") : plain, AppTheme::bodyFont());

    if (m_canEdit && hovered) {
        // The three dots stand vertically.
        const QRectF dots = optionsRect(option.rect);
        // Rotating about the button's centre turns the horizontal ellipsis upright; the icon is
        // drawn centred on the origin.
        painter->translate(dots.center());
        painter->rotate(90);
        Icons::paint(*painter, QRectF(-8, -8, 16, 16), QStringLiteral("ellipsis"), AppTheme::textPrimary());
    }
    // Undoes the clip, translation and rotation before the next row is painted.
    painter->restore();
}

QWidget* EventCardDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    // The editor comes from the factory given at construction, built for this row.
    return m_makeEditor(index.row(), parent);
}

void EventCardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The editor covers exactly the card rectangle, so it fills the tall row that sizeHint
    // reserves, less the spacing.
    editor->setGeometry(cardRect(option.rect));
}

} // namespace norvelin
