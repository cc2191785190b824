#pragma once
#include "features/translation/TranslationService.h"
#include "model/VideoLanguage.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace norvelin {

class ToastManager;
class TranslationViewModel;

// Owns the translation configuration of the editor page. A requested language becomes a configuration;
// each time a configuration is set or replaced one run is queued, and the newest queued run is the one
// that happens. A run clears the request and the configuration when it ends, so asking for the same
// language again starts a new run. GUI thread only.
class TranslationHost : public QObject {
    Q_OBJECT
public:
    TranslationHost(TranslationViewModel& viewModel, TranslationService& service, ToastManager& toasts,
                    QObject* parent = nullptr);
    ~TranslationHost() override;

    const std::optional<VideoLanguage>& pendingTranslationLanguage() const { return m_pending; }
    void setPendingTranslationLanguage(std::optional<VideoLanguage> language);
    const std::optional<TranslationConfiguration>& configuration() const { return m_configuration; }
    // How many runs the host has started (each one a session).
    int runCount() const { return m_runCount; }

    // What choosing a menu entry does: ignored for a disabled target; refused with a notice when the
    // translation engine is missing.
    void requestTranslation(VideoLanguage language);

signals:
    void pendingTranslationLanguageChanged();

private:
    void scheduleRun();
    void run(quint64 generation);
    void onRunEnded(quint64 generation);
    void releaseSession();

    QPointer<TranslationViewModel> m_viewModel;
    TranslationService& m_service;
    ToastManager& m_toasts;
    std::optional<VideoLanguage> m_pending;
    std::optional<TranslationConfiguration> m_configuration;
    std::unique_ptr<TranslationSession> m_session;
    quint64 m_generation = 0;
    int m_runCount = 0;
};

} // namespace norvelin
