/*
 * Holds at most one toast, replaces it on each show, and clears it after a delay through a
 * scheduler that tests can inject. Every change goes through setToast, which emits toastChanged.
 */
#include "foundation/ToastManager.h"

#include <QPointer>
#include <QTimer>

namespace norvelin {

ToastManager& ToastManager::shared() {
    // Heap-allocated and never deleted, so it lives until the process ends.
    static ToastManager* manager = new ToastManager;
    return *manager;
}

ToastManager::ToastManager(Scheduler scheduler, QObject* parent) : QObject(parent), m_scheduler(std::move(scheduler)) {
    if (!m_scheduler) {
        // The default scheduler is a precise single-shot timer with this object as its context, so
        // it does not fire once the manager is destroyed.
        m_scheduler = [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            QTimer::singleShot(delay, Qt::PreciseTimer, this, std::move(callback));
        };
    }
}

void ToastManager::show(const QString& title, const QString& message, ToastStyle style) {
    setToast(ToastMessage{title, message, style});
    scheduleDismiss(title, message);
}

void ToastManager::showUntilDismissed(const QString& title, const QString& message, ToastStyle style) {
    setToast(ToastMessage{title, message, style});
}

void ToastManager::dismiss(const QString& title, const QString& message) {
    // Style is not compared: a toast with the same texts in another style is cleared too.
    if (m_toast && m_toast->title == title && m_toast->message == message) setToast(std::nullopt);
}

void ToastManager::scheduleDismiss(const QString& title, const QString& message) {
    // The timer is never cancelled: a newer toast with the same texts is cleared by the older timer too.
    QPointer<ToastManager> self(this);
    // The callback holds a QPointer, so a scheduler that runs it after the manager is gone does
    // nothing.
    m_scheduler(kDisplayDuration, [self, title, message] {
        if (!self || !self->m_toast) return;
        if (self->m_toast->title == title && self->m_toast->message == message) self->setToast(std::nullopt);
    });
}

void ToastManager::setToast(std::optional<ToastMessage> toast) {
    m_toast = std::move(toast);
    // Emits even when the new toast equals the old one.
    emit toastChanged();
}

} // namespace norvelin
