#pragma once
#include "model/SubtitleDocument.h"

#include <QWidget>

#include <expected>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace norvelin {

class AppButton;
class GlobalAppState;
class ToastManager;

// The event card in edit mode: back button and title, the start and end time fields with their
// current-time buttons, the text editor and the save button. It edits drafts only; the event leaves
// it through the callbacks. Display mode is painted by the list's delegate, so only the edited event
// has a widget.
class SubtitleItemBoxView : public QWidget {
    Q_OBJECT
public:
    enum class TimingField { start, end };

    struct Callbacks {
        std::function<void(const SubtitleEvent&)> onSave;
        std::function<void(const SubtitleEvent&)> onCancelEditing;
        // An unsaved preview of the edit; the list gives none.
        std::function<void(const SubtitleEvent&)> onChange;
    };

    SubtitleItemBoxView(const SubtitleEvent& event, int enumeratedIndex, GlobalAppState& state, ToastManager& toasts,
                        Callbacks callbacks, QWidget* parent = nullptr);

    const SubtitleEvent& subtitleEvent() const { return m_event; }
    QString draftSubtitleText() const;
    QString draft(TimingField field) const;
    void setDraft(TimingField field, const QString& text);
    void setDraftSubtitleText(const QString& text);

    QLineEdit* timeField(TimingField field) const { return field == TimingField::start ? m_start : m_end; }
    QPlainTextEdit* textEditor() const { return m_text; }
    AppButton* saveButton() const { return m_save; }
    AppButton* backButton() const { return m_back; }
    AppButton* currentTimeButton(TimingField field) const { return field == TimingField::start ? m_startNow : m_endNow; }

    // The event as the drafts would save it, or why they cannot be saved.
    std::expected<SubtitleEvent, QString> draftEvent() const;
    void validateAndSaveTiming();
    void cancelEditing();
    void useCurrentTime(TimingField field);
    // Moves the focused field's draft by delta seconds; whether the key was the field's.
    bool nudgeTiming(int key, TimingField field);
    void syncDrafts();

    // The height the card needs in the list.
    static int preferredHeight();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeTimeColumn(TimingField field, QWidget* parent);
    bool handleEditKey(QKeyEvent* event);
    void scheduleDraftSync();
    void applyDrafts();
    std::optional<double> videoDuration() const;

    SubtitleEvent m_event;
    GlobalAppState& m_state;
    ToastManager& m_toasts;
    Callbacks m_callbacks;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_end = nullptr;
    AppButton* m_startNow = nullptr;
    AppButton* m_endNow = nullptr;
    QPlainTextEdit* m_text = nullptr;
    AppButton* m_save = nullptr;
    AppButton* m_back = nullptr;
};

} // namespace norvelin
