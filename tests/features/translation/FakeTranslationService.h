#pragma once
#include "features/translation/TranslationService.h"

#include <QPromise>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace norvelin::test {

// A scripted translation service. Batches wait until the test answers them (or answer at once through
// `autoAnswer`); availability answers come from a table, immediately or when the test releases them.
class FakeTranslationService : public TranslationService {
public:
    struct Batch {
        TranslationConfiguration configuration;
        QList<TranslationRequest> requests;
        std::function<void(TranslationResult)> done;
        bool cancelled = false;
    };
    struct PendingStatus {
        QString from;
        QString to;
        std::shared_ptr<QPromise<LanguageAvailabilityStatus>> promise;
    };

    bool available = true;
    // Pairs "from>to" answered unsupported.
    QSet<QString> unsupportedPairs;
    bool holdStatus = false;
    std::vector<PendingStatus> heldStatus;
    // When set, every batch is answered from the event loop with what it returns.
    std::function<TranslationResult(const QList<TranslationRequest>&)> autoAnswer;
    std::vector<std::shared_ptr<Batch>> batches;
    int sessionsMade = 0;

    bool isAvailable() const override { return available; }
    QString unavailableDescription() const override { return QStringLiteral("engine missing"); }

    QFuture<LanguageAvailabilityStatus> status(const QString& from, const QString& to) override {
        const auto answer = unsupportedPairs.contains(from + QLatin1Char('>') + to) ? LanguageAvailabilityStatus::unsupported
                                                                                    : LanguageAvailabilityStatus::installed;
        if (!holdStatus) return QtFuture::makeReadyFuture(answer);
        auto promise = std::make_shared<QPromise<LanguageAvailabilityStatus>>();
        promise->start();
        heldStatus.push_back({from, to, promise});
        return promise->future();
    }

    // Answers the held availability questions of one scan (five in a row) from the table.
    void releaseStatus(size_t first, size_t count = 5) {
        for (size_t i = first; i < first + count && i < heldStatus.size(); ++i) {
            const auto& held = heldStatus[i];
            const bool unsupported = unsupportedPairs.contains(held.from + QLatin1Char('>') + held.to);
            held.promise->addResult(unsupported ? LanguageAvailabilityStatus::unsupported : LanguageAvailabilityStatus::installed);
            held.promise->finish();
        }
    }

    std::unique_ptr<TranslationSession> makeSession(const TranslationConfiguration& configuration) override {
        ++sessionsMade;
        return std::make_unique<Session>(*this, configuration);
    }

    // Answers the last batch.
    void answer(TranslationResult result) { answer(batches.back(), std::move(result)); }
    static void answer(const std::shared_ptr<Batch>& batch, TranslationResult result) {
        if (auto done = std::exchange(batch->done, nullptr)) done(std::move(result));
    }
    // Every request translated as "<lang>:" + its text.
    static TranslationResult echo(const QList<TranslationRequest>& requests, const QString& prefix) {
        QList<TranslationResponse> responses;
        for (const auto& request : requests) responses.append({request.clientIdentifier, prefix + request.sourceText.trimmed()});
        return responses;
    }

private:
    class Session : public TranslationSession {
    public:
        Session(FakeTranslationService& service, TranslationConfiguration configuration)
            : TranslationSession(std::move(configuration)), m_service(service) {}
        void translations(const QList<TranslationRequest>& requests, std::function<void(TranslationResult)> done) override {
            auto batch = std::make_shared<Batch>(Batch{configuration(), requests, std::move(done)});
            m_service.batches.push_back(batch);
            m_batch = batch;
            if (m_service.autoAnswer) {
                auto result = m_service.autoAnswer(requests);
                QTimer::singleShot(0, &m_guard, [batch, result] { answer(batch, result); });
            }
        }
        void cancel() override {
            auto batch = m_batch.lock();
            if (!batch || !batch->done) return;
            batch->cancelled = true;
            QTimer::singleShot(0, &m_guard, [batch] {
                answer(batch, std::unexpected(TranslationError{TranslationError::Kind::cancelled, {}}));
            });
        }

    private:
        FakeTranslationService& m_service;
        std::weak_ptr<Batch> m_batch;
        QObject m_guard;
    };
};

} // namespace norvelin::test
