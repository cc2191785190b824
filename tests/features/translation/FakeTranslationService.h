#pragma once
#include "features/translation/TranslationService.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace norvelin::test {

// A scripted translation service. Batches wait until the test answers them (or answer at once through
// `autoAnswer`); availability answers come from a table, immediately or, for a held source language,
// when the test releases it (the asking worker thread waits until then).
class FakeTranslationService : public TranslationService {
public:
    struct Batch {
        TranslationConfiguration configuration;
        QList<TranslationRequest> requests;
        std::function<void(TranslationResult)> done;
        bool cancelled = false;
    };
    struct Question {
        QString from;
        QString to;
        bool operator==(const Question&) const = default;
    };

    ~FakeTranslationService() override { releaseStatus(); }

    bool available = true;
    // When set, every batch is answered from the event loop with what it returns.
    std::function<TranslationResult(const QList<TranslationRequest>&)> autoAnswer;
    std::vector<std::shared_ptr<Batch>> batches;
    int sessionsMade = 0;

    bool isAvailable() const override { return available; }
    QString unavailableDescription() const override { return QStringLiteral("engine missing"); }

    // Called on scan threads: every question is recorded, and one from a held source waits for its release.
    LanguageAvailabilityStatus status(const QString& from, const QString& to) override {
        std::unique_lock lock(m_mutex);
        m_asked.push_back({from, to});
        ++m_waiting[from];
        m_released.wait(lock, [&] { return !m_held.contains(from); });
        --m_waiting[from];
        return m_unsupportedPairs.contains(from + QLatin1Char('>') + to) ? LanguageAvailabilityStatus::unsupported
                                                                         : LanguageAvailabilityStatus::installed;
    }

    // Pairs "from>to" answered unsupported.
    void setUnsupportedPairs(const QSet<QString>& pairs) {
        std::lock_guard guard(m_mutex);
        m_unsupportedPairs = pairs;
    }
    // Questions from `source` wait until releaseStatus(source).
    void holdStatus(const QString& source) {
        std::lock_guard guard(m_mutex);
        m_held.insert(source);
    }
    // Answers the waiting questions from `source` (none: from every source) and the ones asked after.
    void releaseStatus(const std::optional<QString>& source = std::nullopt) {
        {
            std::lock_guard guard(m_mutex);
            if (source) m_held.remove(*source);
            else m_held.clear();
        }
        m_released.notify_all();
    }
    // Whether a question from `source` waits for its release now.
    bool isWaiting(const QString& source) const {
        std::lock_guard guard(m_mutex);
        return m_waiting.value(source) > 0;
    }
    // Every question asked so far, in order.
    std::vector<Question> askedQuestions() const {
        std::lock_guard guard(m_mutex);
        return m_asked;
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
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    QSet<QString> m_unsupportedPairs;
    QSet<QString> m_held;
    QHash<QString, int> m_waiting; // questions waiting per source
    std::vector<Question> m_asked;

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
