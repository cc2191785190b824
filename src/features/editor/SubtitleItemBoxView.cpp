/*
 * Builds the open event card: a back button and title, start and end time fields each with a
 * button that takes the player's time, the text box and a save button. Drafts live only as text in
 * these widgets. Each edit builds a preview event from them and hands it to onChange on a later
 * event-loop turn. Time edits are first clamped to the video one turn later. Save and Ctrl+Return
 * validate through EventTiming, then either hand the event to onSave or show an error toast. Up
 * and Down nudge a focused time field, and Escape cancels.
 */
#include "features/editor/SubtitleItemBoxView.h"

#include "features/editor/EditorColors.h"
#include "features/editor/EventTiming.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "foundation/ToastManager.h"
#include "foundation/Utils.h"
#include "state/GlobalAppState.h"
#include "ui/AppButton.h"
#include "ui/ShortcutCue.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace norvelin {

namespace {

// About three lines: the box gives way first when the list is short, down to this.
constexpr int kTextMinHeight = 64;



} // namespace

SubtitleItemBoxView::SubtitleItemBoxView(const SubtitleEvent& event, int enumeratedIndex, GlobalAppState& state,
                                         ToastManager& toasts, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_event(event), m_state(state), m_toasts(toasts), m_callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("eventCardEditor"));
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);

    auto* header = new QHBoxLayout;
    m_back = new AppButton(QString(), QStringLiteral("arrow.left"), AppButtonVariant::subtle, AppButtonSize::compact,
                           false, false, [this] { cancelEditing(); }, this);
    m_back->setObjectName(QStringLiteral("eventCardBack"));
    header->addWidget(m_back, 0, Qt::AlignTop);
    header->addStretch(1);
    // The number shown is one more than the enumerated index, written with the C locale's digits.
    auto* title = new QLabel(formatLocalized(localized(QStringLiteral("Legenda #%@")),
                                             {QString::number(enumeratedIndex + 1)}, QLocale::c()),
                             this);
    title->setObjectName(QStringLiteral("eventCardTitle"));
    title->setFont(AppTheme::bodyFont());
    EditorColors::followText(title, AppTheme::textPrimaryColor());
    header->addWidget(title, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    auto* times = new QHBoxLayout;
    times->setSpacing(8);
    times->setContentsMargins(0, 4, 0, 0);
    // makeTimeColumn stores the fields in m_start and m_end. It must run before the connects
    // below, which use them.
    times->addWidget(makeTimeColumn(TimingField::start, this));
    times->addWidget(makeTimeColumn(TimingField::end, this));
    times->addStretch(1);
    column->addLayout(times);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("eventCardText"));
    m_text->setAccessibleName(localized(QStringLiteral("Texto da legenda")));
    m_text->setFont(AppTheme::bodyFont());
    m_text->setMinimumHeight(kTextMinHeight);
    m_text->setMaximumHeight(220);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setFrameShape(QFrame::NoFrame);
    // The box shows the event's text as plain text. On save it goes back as a single run of this
    // text.
    m_text->setPlainText(m_event.text.plainText());
    // Filtered so that Ctrl+Return and Escape reach eventFilter before the text box takes them.
    m_text->installEventFilter(this);
    EditorColors::followField(m_text);
    column->addWidget(m_text);

    auto* saveRow = new QHBoxLayout;
    m_save = new AppButton(localized(QStringLiteral("Salvar")), std::nullopt, AppButtonVariant::secondary,
                           AppButtonSize::compact, false, false, [this] { validateAndSaveTiming(); }, this);
    m_save->setObjectName(QStringLiteral("eventCardSave"));
    m_save->setAccessibleName(localized(QStringLiteral("Salvar legenda")));
    saveRow->addWidget(m_save);
    saveRow->addWidget(ShortcutCue::saveShortcut(this));
    saveRow->addStretch(1);
    column->addLayout(saveRow);

    // Drafts filled before the change handlers are connected: the initial values are no change.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_callbacks.onChange) return;
        // The preview uses the times as typed, without clamping. A time that does not parse keeps
        // the event's stored value.
        const SubtitleEvent preview = [this] {
            SubtitleEvent e = EventTiming::withDraftText(m_event, draftSubtitleText());
            if (const auto s = Utils::parseTimestamp(draft(TimingField::start))) e.start = Duration::fromMilliseconds(*s);
            if (const auto t = Utils::parseTimestamp(draft(TimingField::end))) e.end = Duration::fromMilliseconds(*t);
            return e;
        }();
        // The preview is captured by value and sent on a later turn. With this as context, the
        // call is dropped if the card is destroyed first.
        QTimer::singleShot(0, this, [this, preview] { m_callbacks.onChange(preview); });
    });
    // When syncDrafts rewrites a field, the edit fires this again. The second sync finds the
    // clamped text already in range and changes nothing.
    for (QLineEdit* field : {m_start, m_end}) connect(field, &QLineEdit::textChanged, this, [this] { scheduleDraftSync(); });
    // The cursor goes to the text once the card is in place.
    QTimer::singleShot(0, m_text, [text = m_text] { text->setFocus(Qt::OtherFocusReason); });
}

QWidget* SubtitleItemBoxView::makeTimeColumn(TimingField field, QWidget* parent) {
    const bool isStart = field == TimingField::start;
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(localized(isStart ? QStringLiteral("Início") : QStringLiteral("Fim")), box);
    caption->setFont(AppTheme::tinyFont());
    EditorColors::followText(caption, AppTheme::textSecondaryColor());
    column->addWidget(caption);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* edit = new QLineEdit(box);
    edit->setObjectName(isStart ? QStringLiteral("eventCardStart") : QStringLiteral("eventCardEnd"));
    edit->setPlaceholderText(localized(QStringLiteral("00:00:00")));
    edit->setFrame(false);
    edit->setFont(AppTheme::bodyFont());
    edit->setAccessibleName(localized(isStart ? QStringLiteral("Início da legenda") : QStringLiteral("Fim da legenda")));
    // Milliseconds are shown only when they are not zero.
    edit->setText(EventTiming::initialDraft(isStart ? m_event.start : m_event.end));
    // Wide enough for a full draft with milliseconds, plus 12 px of room.
    edit->setMinimumWidth(QFontMetrics(edit->font()).horizontalAdvance(QStringLiteral("00:00:00.000")) + 12);
    edit->installEventFilter(this);
    EditorColors::followField(edit);
    row->addWidget(edit);
    auto* now = new AppButton(QString(), QStringLiteral("clock.badge.checkmark"), AppButtonVariant::subtle,
                              AppButtonSize::compact, false, false, [this, field] { useCurrentTime(field); }, box);
    now->setObjectName(isStart ? QStringLiteral("eventCardStartNow") : QStringLiteral("eventCardEndNow"));
    now->setToolTip(localized(QStringLiteral("Usar tempo atual do vídeo")));
    now->setAccessibleName(localized(QStringLiteral("Usar tempo atual do vídeo")));
    row->addWidget(now);
    column->addLayout(row);
    (isStart ? m_start : m_end) = edit;
    (isStart ? m_startNow : m_endNow) = now;
    return box;
}

// A fixed height the list can lay the open card out with.
int SubtitleItemBoxView::preferredHeight() { return 300; }

QString SubtitleItemBoxView::draftSubtitleText() const { return m_text->toPlainText(); }
QString SubtitleItemBoxView::draft(TimingField field) const { return timeField(field)->text(); }
void SubtitleItemBoxView::setDraft(TimingField field, const QString& text) {
    // Skipped when the text is equal, so no textChanged fires and the field's cursor and selection
    // are left as they are.
    if (timeField(field)->text() != text) timeField(field)->setText(text);
}
// setPlainText fires textChanged, so a preview with the new text goes to onChange.
void SubtitleItemBoxView::setDraftSubtitleText(const QString& text) { m_text->setPlainText(text); }

// Read from the state on every call, so a video opened while the card is open bounds the next
// clamp.
std::optional<double> SubtitleItemBoxView::videoDuration() const { return EventTiming::videoDuration(m_state.importedVideo()); }

// Both times are clamped and checked for order before any event is built. A failure carries the
// reason the toast shows.
std::expected<SubtitleEvent, QString> SubtitleItemBoxView::draftEvent() const {
    const auto times = EventTiming::validateDrafts(draft(TimingField::start), draft(TimingField::end), videoDuration());
    if (!times) return std::unexpected(times.error());
    SubtitleEvent updated = EventTiming::withDraftText(m_event, draftSubtitleText());
    updated.start = Duration::fromMilliseconds(times->first);
    updated.end = Duration::fromMilliseconds(times->second);
    return updated;
}

void SubtitleItemBoxView::validateAndSaveTiming() {
    const auto updated = draftEvent();
    if (!updated) {
        // The toast's title names the invalid time and its body gives the reason from
        // validateDrafts.
        m_toasts.show(localized(QStringLiteral("Horário inválido")), updated.error(), ToastStyle::error);
        return;
    }
    // Committed now, not on a later turn: the list closes this card in answer, and a commit left
    // waiting would then belong to no card.
    if (m_callbacks.onSave) m_callbacks.onSave(*updated);
}

void SubtitleItemBoxView::cancelEditing() {
    // Passes the event as it was when the card opened, not the drafts.
    if (m_callbacks.onCancelEditing) m_callbacks.onCancelEditing(m_event);
}

void SubtitleItemBoxView::useCurrentTime(TimingField field) {
    // A sync is scheduled here as well: when the player's time equals the draft, setDraft emits
    // nothing, yet the preview should still go out.
    setDraft(field, EventTiming::currentTimeDraft(m_state.playbackTime(), videoDuration()));
    scheduleDraftSync();
}

bool SubtitleItemBoxView::nudgeTiming(int key, TimingField field) {
    if (!timeField(field)->hasFocus()) return false;
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    // A key press moves the draft by 0.01 s, that is 10 ms. With a duration of 60, Up on
    // "00:00:59.995" gives 60.005 s, which clamps to 60. An unreadable draft stays as it is, but
    // the key is still consumed.
    setDraft(field, EventTiming::shiftedDraft(draft(field), key == Qt::Key_Up ? 0.01 : -0.01, videoDuration()));
    return true;
}

// Deferred with this as context, so the sync runs after the current edit has finished and is
// dropped if the card is gone.
void SubtitleItemBoxView::scheduleDraftSync() { QTimer::singleShot(0, this, &SubtitleItemBoxView::syncDrafts); }

void SubtitleItemBoxView::syncDrafts() {
    for (TimingField field : {TimingField::start, TimingField::end})
        setDraft(field, EventTiming::clampedDraft(draft(field), videoDuration()));
    applyDrafts();
}

// Unlike the text handler, this needs both times to parse and clamps them. It does not check their
// order, which only validateDrafts does.
void SubtitleItemBoxView::applyDrafts() {
    if (!m_callbacks.onChange) return;
    const auto s = Utils::parseTimestamp(draft(TimingField::start));
    const auto e = Utils::parseTimestamp(draft(TimingField::end));
    if (!s || !e) return;
    SubtitleEvent preview = EventTiming::withDraftText(m_event, draftSubtitleText());
    preview.start = Duration::fromMilliseconds(EventTiming::clampToVideo(double(*s) / 1000.0, videoDuration()));
    preview.end = Duration::fromMilliseconds(EventTiming::clampToVideo(double(*e) / 1000.0, videoDuration()));
    QTimer::singleShot(0, this, [this, preview] { m_callbacks.onChange(preview); });
}

bool SubtitleItemBoxView::handleEditKey(QKeyEvent* event) {
    // Enter on the keypad counts as Return.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && event->modifiers().testFlag(Qt::ControlModifier)) {
        validateAndSaveTiming();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        cancelEditing();
        return true;
    }
    return false;
}

bool SubtitleItemBoxView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Nudging is tried first, so Up and Down in a focused time field never reach the line
        // edit.
        if (watched == m_start && nudgeTiming(key->key(), TimingField::start)) return true;
        if (watched == m_end && nudgeTiming(key->key(), TimingField::end)) return true;
        if ((watched == m_text || watched == m_start || watched == m_end) && handleEditKey(key)) return true;
    }
    // Accepting the override makes Qt deliver the key as a KeyPress to the focused widget instead
    // of firing a window shortcut. The KeyPress branch above then handles it.
    if (event->type() == QEvent::ShortcutOverride) {
        // Ctrl+Return and Escape are the card's, whatever shortcuts the window has.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (key->key() == Qt::Key_Escape || (isReturn && key->modifiers().testFlag(Qt::ControlModifier))) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SubtitleItemBoxView::keyPressEvent(QKeyEvent* event) {
    // Keys the card gets while it has focus itself rather than one of its fields.
    if (!handleEditKey(event)) QWidget::keyPressEvent(event);
}

void SubtitleItemBoxView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(path, AppTheme::subtleFill().current());
    // A 4 px accent strip along the left edge, square-cornered and drawn over the rounded fill.
    painter.fillRect(QRect(0, 0, 4, height()), AppTheme::accent());
}

} // namespace norvelin
