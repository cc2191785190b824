/*
 * Keeps a single error toast up while session saves fail. The first failure stores the title and
 * message and shows them until dismissed, and later failures are ignored while one is stored. A
 * successful save dismisses exactly that toast. Any toast change shows it again whenever no toast
 * is up.
 */
#include "state/SaveFailureNotice.h"

#include "foundation/Localization.h"
#include "foundation/ToastManager.h"
#include "state/GlobalAppState.h"

#include <utility>

namespace norvelin {

SaveFailureNotice::SaveFailureNotice(GlobalAppState& state, ToastManager& toasts, QObject* parent)
    : QObject(parent), m_toasts(toasts) {
    connect(&state.saving(), &SessionSaving::sessionSaveFailed, this, [this](const QString& description) {
        if (m_shown) return;
        m_shown = Shown{localized(QStringLiteral("Erro ao salvar")),
                        localizedFormat(QStringLiteral("O trabalho não está sendo salvo: %@"), {description})};
        m_toasts.showUntilDismissed(m_shown->title, m_shown->message, ToastStyle::error);
    });
    connect(&state.saving(), &SessionSaving::sessionSaved, this, [this] {
        if (!m_shown) return;
        // std::exchange clears m_shown before dismiss runs, so a toastChanged that the dismissal
        // raises finds no notice to bring back.
        const Shown shown = *std::exchange(m_shown, std::nullopt);
        m_toasts.dismiss(shown.title, shown.message);
    });
    // Another toast may take its place for a while; the notice comes back once that one is gone.
    connect(&toasts, &ToastManager::toastChanged, this, [this] {
        if (m_shown && !m_toasts.toast()) m_toasts.showUntilDismissed(m_shown->title, m_shown->message, ToastStyle::error);
    });
}

} // namespace norvelin
