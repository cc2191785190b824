#include "state/SaveFailureNotice.h"

#include "foundation/Localization.h"
#include "foundation/ToastManager.h"
#include "state/GlobalAppState.h"

namespace norvelin {

SaveFailureNotice::SaveFailureNotice(GlobalAppState& state, ToastManager& toasts, QObject* parent)
    : QObject(parent), m_toasts(toasts) {
    connect(&state, &GlobalAppState::sessionSaveFailed, this, [this](const QString& description) {
        if (m_shown) return;
        m_shown = Shown{localized(QStringLiteral("Erro ao salvar")),
                        localizedFormat(QStringLiteral("O trabalho não está sendo salvo: %@"), {description})};
        m_toasts.showUntilDismissed(m_shown->title, m_shown->message, ToastStyle::error);
    });
    connect(&state, &GlobalAppState::sessionSaved, this, [this] {
        if (!m_shown) return;
        m_toasts.dismiss(m_shown->title, m_shown->message);
        m_shown.reset();
    });
}

} // namespace norvelin
