#pragma once
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;

namespace norvelin {

// The small glass panel over the bottom of the player while the import still works in the background:
// what is being done, how far it is, and a button that cancels the import.
class VideoLoadProgressOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarSteps = 1000;

    // label: shown verbatim; progress: 0 to 1, none when unknown; onCancel: no button without it.
    VideoLoadProgressOverlay(QString label, std::optional<double> progress, std::function<void()> onCancel,
                             QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setProgress(std::optional<double> progress);
    void setOnCancel(std::function<void()> onCancel);

    // "42 %" / "42%": the fraction as a whole percentage written the way the locale writes it.
    static QString percentText(double fraction, const QLocale& locale);

    QLabel* labelView() const { return m_label; }
    // The label as drawn: the whole text, or its start and "…" when the panel is too narrow for it.
    QString shownLabelText() const;
    QLabel* percentView() const { return m_percent; }
    QProgressBar* bar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_icon;
    QLabel* m_label;
    QLabel* m_percent;
    QPushButton* m_cancel;
    QProgressBar* m_bar;
    QPropertyAnimation* m_animation;
    std::function<void()> m_onCancel;
};

} // namespace norvelin
