#pragma once
#include "features/translation/ApertiumRoutes.h"
#include "features/translation/TranslationService.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

namespace norvelin {

// Apertium behind the translation operations. The installed modes are read once, at construction;
// each batch is one run of `apertium -u -f html <mode>` per step of its route (two steps piped
// together for a pivot), with the text on standard input. A source language that is not given is
// found by running each installed language analyser over the text and taking the one that knows
// most of its words.
class ApertiumTranslationService : public TranslationService {
public:
    struct Options {
        QString executable;    // empty: "apertium" on the PATH
        QString dataDirectory; // empty: /usr/share/apertium
        // None: two minutes plus a little per event, far beyond what a feature film takes.
        std::optional<std::chrono::milliseconds> timeout;
    };

    explicit ApertiumTranslationService(Options options = {});
    static ApertiumTranslationService& shared();

    bool isAvailable() const override;
    QString unavailableDescription() const override;
    // Reads only the routes found at construction.
    LanguageAvailabilityStatus status(const QString& from, const QString& to) override;
    std::unique_ptr<TranslationSession> makeSession(const TranslationConfiguration& configuration) override;
    // A session that runs the given modes in order whatever the configuration says.
    std::unique_ptr<TranslationSession> makeSession(const TranslationConfiguration& configuration,
                                                    const QStringList& modes);

    const ApertiumRoutes& routes() const { return m_routes; }
    // Language code -> morphological analyser of that language, from the installed modes.
    const QHash<QString, QString>& analysers() const { return m_analysers; }
    const QString& executable() const { return m_executable; }
    const QString& dataDirectory() const { return m_dataDirectory; }
    std::chrono::milliseconds timeoutFor(qsizetype requestCount) const;
    // The lt-proc next to the apertium wrapper.
    QString analyserProgram() const;

private:
    void readModes();

    Options m_options;
    QString m_executable;
    QString m_dataDirectory;
    ApertiumRoutes m_routes;
    QHash<QString, QString> m_analysers;
};

} // namespace norvelin
