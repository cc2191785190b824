#pragma once
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace norvelin {

enum class ToastStyle { error, success, info };

struct ToastMessage {
    QString title;
    QString message;
    ToastStyle style = ToastStyle::info;
    friend bool operator==(const ToastMessage&, const ToastMessage&) = default;
};

// The window's single transient notice. Each show() replaces the toast at once and starts its own
// dismissal timer; a timer clears the toast only if the title and message are still its own.
// GUI thread only.
class ToastManager : public QObject {
    Q_OBJECT
public:
    // Runs a callback once after a delay. Tests inject one they drive by hand.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> callback)>;
    static constexpr std::chrono::milliseconds kDisplayDuration{3000};

    static ToastManager& shared();

    explicit ToastManager(Scheduler scheduler = {}, QObject* parent = nullptr);

    const std::optional<ToastMessage>& toast() const { return m_toast; }

    // Texts are shown unchanged: callers look them up with localized() first.
    void show(const QString& title, const QString& message, ToastStyle style);
    // The same, staying until dismissed or replaced: for a fault that lasts until it is mended.
    void showUntilDismissed(const QString& title, const QString& message, ToastStyle style);
    // Clears the toast if it is still this one.
    void dismiss(const QString& title, const QString& message);

signals:
    void toastChanged();

private:
    void scheduleDismiss(const QString& title, const QString& message);
    void setToast(std::optional<ToastMessage> toast);

    Scheduler m_scheduler;
    std::optional<ToastMessage> m_toast;
};

} // namespace norvelin
