#pragma once
#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace norvelin {

// What a session translates between. No source means the service finds the source language.
struct TranslationConfiguration {
    std::optional<QString> source;
    QString target;
    bool operator==(const TranslationConfiguration&) const = default;
};

struct TranslationRequest {
    QString sourceText;
    QString clientIdentifier;
    bool operator==(const TranslationRequest&) const = default;
};

struct TranslationResponse {
    std::optional<QString> clientIdentifier; // echoes the request's
    QString targetText;
    bool operator==(const TranslationResponse&) const = default;
};

enum class LanguageAvailabilityStatus { installed, supported, unsupported };

struct TranslationError {
    enum class Kind { cancelled, unavailable, unsupportedLanguages, undetectedSourceLanguage, engineFailed, timedOut,
                      malformedOutput };
    Kind kind = Kind::engineFailed;
    QString detail; // languages, or the engine's own message

    bool isCancellation() const { return kind == Kind::cancelled; }
    QString typeName() const;
    // The readable sentence shown to the user.
    QString description() const;
    bool operator==(const TranslationError&) const = default;
};

using TranslationResult = std::expected<QList<TranslationResponse>, TranslationError>;

// One configuration's translator. Batches run off the GUI thread's work (child processes driven from
// its event loop); `done` runs once in the GUI thread, never from inside translations() itself.
class TranslationSession {
public:
    virtual ~TranslationSession() = default;
    const TranslationConfiguration& configuration() const { return m_configuration; }

    virtual void translations(const QList<TranslationRequest>& requests, std::function<void(TranslationResult)> done) = 0;
    // Ends a running batch; its `done` gets a cancellation. Destroying a session ends it without calling back.
    virtual void cancel() = 0;

protected:
    explicit TranslationSession(TranslationConfiguration configuration) : m_configuration(std::move(configuration)) {}

private:
    TranslationConfiguration m_configuration;
};

// The on-device translator: availability per language pair and sessions per configuration.
class TranslationService {
public:
    virtual ~TranslationService() = default;

    // False when the engine is missing: every pair is unsupported and requests are refused.
    virtual bool isAvailable() const = 0;
    // Why the engine cannot be used, as a sentence for the user.
    virtual QString unavailableDescription() const = 0;
    // Codes are two-letter language codes. Called on a worker thread (the menu's scan runs as a background
    // job), possibly while other threads call it too.
    virtual LanguageAvailabilityStatus status(const QString& from, const QString& to) = 0;
    virtual std::unique_ptr<TranslationSession> makeSession(const TranslationConfiguration& configuration) = 0;
};

} // namespace norvelin
