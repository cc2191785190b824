#include "features/translation/TranslationHost.h"

#include "features/translation/TranslationViewModel.h"
#include "foundation/Localization.h"
#include "foundation/ToastManager.h"

#include <QTimer>

namespace norvelin {

TranslationHost::TranslationHost(TranslationViewModel& viewModel, TranslationService& service, ToastManager& toasts,
                                 QObject* parent)
    : QObject(parent), m_viewModel(&viewModel), m_service(service), m_toasts(toasts) {}

TranslationHost::~TranslationHost() {
    if (m_session && m_viewModel) m_viewModel->abandonRun(*m_session);
}

void TranslationHost::requestTranslation(VideoLanguage language) {
    // Without the engine every target is disabled; a request that still comes says what is missing.
    if (!m_service.isAvailable()) {
        m_toasts.show(localized(QStringLiteral("Não foi possível traduzir")), m_service.unavailableDescription(),
                      ToastStyle::error);
        return;
    }
    if (!m_viewModel || m_viewModel->isTranslationTargetDisabled(language)) return;
    setPendingTranslationLanguage(language);
}

void TranslationHost::setPendingTranslationLanguage(std::optional<VideoLanguage> language) {
    if (language == m_pending) return;
    m_pending = language;
    emit pendingTranslationLanguageChanged();
    if (!language || !m_viewModel) return;
    // A configuration still waiting (or running) is given up for the new one.
    m_configuration = m_viewModel->makeTranslationConfiguration(*language);
    scheduleRun();
}

void TranslationHost::scheduleRun() {
    const quint64 generation = ++m_generation;
    if (m_session) m_session->cancel();
    QTimer::singleShot(0, this, [this, generation] { run(generation); });
}

void TranslationHost::run(quint64 generation) {
    if (generation != m_generation || !m_configuration || !m_viewModel) return;
    if (!m_pending) return;
    releaseSession();
    m_session = m_service.makeSession(*m_configuration);
    ++m_runCount;
    m_viewModel->runTranslation(*m_session, *m_pending, [self = QPointer<TranslationHost>(this), generation] {
        if (self) self->onRunEnded(generation);
    });
}

void TranslationHost::onRunEnded(quint64 generation) {
    if (generation != m_generation) return; // a newer request owns the state now
    releaseSession();
    m_configuration.reset();
    if (m_pending) {
        m_pending.reset();
        emit pendingTranslationLanguageChanged();
    }
}

// The session may be the caller of the run's end: it is deleted from the event loop, not from under it.
void TranslationHost::releaseSession() {
    if (!m_session) return;
    std::shared_ptr<TranslationSession> ended(std::move(m_session));
    QTimer::singleShot(0, this, [ended] {});
}

} // namespace norvelin
