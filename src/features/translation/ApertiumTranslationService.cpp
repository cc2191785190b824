/*
 * Reads the installed Apertium modes and their morphological analysers once, at construction, and
 * runs translation batches as `ApertiumProcessChain` pipelines inside a session. A session runs a
 * fixed mode list, or routes from a configured source language. Without either, it detects the
 * source by running every known analyser over a sample of the text and picking the one that knows
 * the highest share of its words. Each batch's callback is called at most once, and always from
 * the event loop, whether the result came from a process or was known at once.
 */
#include "features/translation/ApertiumTranslationService.h"

#include "features/translation/ApertiumMarkup.h"
#include "features/translation/ApertiumProcessChain.h"
#include "model/VideoLanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace norvelin {

namespace {

const QString kDefaultDataDirectory = QStringLiteral("/usr/share/apertium");
// The analysers' verdict needs words it knows in at least this share of the text.
constexpr double kMinimumCoverage = 0.5;
// The sample stops growing once it passes this many characters, so detection reads only the
// opening part of a long file.
constexpr qsizetype kAnalysisSampleLimit = 20000;

// The first analyser a mode runs, which reads its source language.
std::optional<QString> analyserOfMode(const QString& modeFile) {
    QFile file(modeFile);
    // Skips a path that is not a regular file, a file over 64 KiB and a file that cannot be
    // opened.
    if (!QFileInfo(modeFile).isFile() || file.size() > 64 * 1024 || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Matches `lt-proc`, any dash options, then the first path ending in `.automorf.bin`, with or
    // without a quote. `lt-proc -w '/x/a.automorf.bin' | …` yields `/x/a.automorf.bin`.
    static const QRegularExpression first(QStringLiteral("^\\s*lt-proc\\s+(?:-\\S+\\s+)*'?([^'\\s|]+\\.automorf\\.bin)"));
    const QRegularExpressionMatch match = first.match(QString::fromUtf8(file.readAll()));
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

// Share of the analysed words the analyser knows; none when the text has no words.
std::optional<double> coverage(const QByteArray& analysis) {
    // Each unit of the analyser's stream reads `^surface/analyses$`; an unknown word's analysis
    // starts with `*`.
    static const QRegularExpression unit(QStringLiteral("\\^([^/$]*)/([^$]*)\\$"));
    int known = 0;
    int total = 0;
    const QString text = QString::fromUtf8(analysis);
    for (auto it = unit.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString surface = match.captured(1);
        if (!std::any_of(surface.begin(), surface.end(), [](QChar c) { return c.isLetter(); })) continue;
        ++total;
        if (!match.captured(2).startsWith(QLatin1Char('*'))) ++known;
    }
    if (total == 0) return std::nullopt;
    return double(known) / total;
}

QString languageName(const QString& code) {
    if (auto language = videoLanguageFromCode(code)) return localizedName(*language);
    return code;
}

class ApertiumSession : public TranslationSession {
public:
    ApertiumSession(const ApertiumTranslationService& service, TranslationConfiguration configuration,
                    std::optional<QStringList> fixedRoute)
        : TranslationSession(std::move(configuration)), m_service(service), m_fixedRoute(std::move(fixedRoute)) {}

    void translations(const QList<TranslationRequest>& requests, std::function<void(TranslationResult)> done) override {
        // Cancelling before `m_done` is replaced lets the previous batch's callback receive its
        // cancellation.
        cancel();
        m_done = std::move(done);
        m_requests = requests;
        if (!m_service.isAvailable()) return finishLater(std::unexpected(TranslationError{TranslationError::Kind::unavailable, {}}));
        if (m_fixedRoute) return translateThrough(*m_fixedRoute);
        // An empty source string counts as not given, which leads to detection.
        if (const auto& source = configuration().source; source && !source->isEmpty())
            return translateFrom(normalizedLanguageCode(source).value_or(*source));
        detectSourceLanguage();
    }

    // Dropping the processes also drops their pending signals, so an ended batch never answers.
    void cancel() override {
        m_detections.clear();
        // Destroying the chains kills their processes; queued answers addressed to them are
        // dropped with them.
        m_chain.reset();
        // `finishLater` takes `m_done` out immediately, so a second cancel reports nothing.
        if (m_done) finishLater(std::unexpected(TranslationError{TranslationError::Kind::cancelled, {}}));
    }

private:
    void translateFrom(const QString& source) {
        const QString target = configuration().target;
        if (auto route = m_service.routes().route(source, target)) return translateThrough(*route);
        finishLater(std::unexpected(TranslationError{TranslationError::Kind::unsupportedLanguages,
                                                     languageName(source) + QStringLiteral(" → ") + languageName(target)}));
    }

    void translateThrough(const QStringList& modes) {
        std::vector<ApertiumProcessChain::Command> commands;
        for (const QString& mode : modes)
            commands.push_back({m_service.executable(), {QStringLiteral("-d"), m_service.dataDirectory(),
                                                          QStringLiteral("-u"), QStringLiteral("-f"), QStringLiteral("html"), mode}});
        // Replacing `m_chain` destroys the previous chain together with its processes.
        m_chain = std::make_unique<ApertiumProcessChain>();
        // The connection is queued and has the chain as its context. A `finished` emitted inside
        // `start` therefore arrives only after `translations` returns, and one whose chain was
        // destroyed first is never delivered.
        QObject::connect(m_chain.get(), &ApertiumProcessChain::finished, m_chain.get(),
                         [this](const ApertiumProcessChain::Result& result) { onTranslated(result); }, Qt::QueuedConnection);
        // The timeout scales with batch size: 500 requests get 130 s unless `Options.timeout` is
        // set.
        m_chain->start(commands, encodeApertiumBatch(m_requests), m_service.timeoutFor(m_requests.size()));
    }

    void onTranslated(const ApertiumProcessChain::Result& result) {
        // The chain stays alive until this call returns; it is released at the next run or with the session.
        if (!result) return finish(std::unexpected(result.error()));
        // Decoding can fail on its own when the output is malformed.
        finish(decodeApertiumBatch(*result));
    }

    // Each analyser reads the same sample; the one that knows most of its words names the language.
    void detectSourceLanguage() {
        QString sample;
        for (const TranslationRequest& request : m_requests) {
            sample += apertiumAnalysisText(request.sourceText) + QLatin1Char('\n');
            // The size is checked after appending, so the sample can pass the limit by one
            // request's text.
            if (sample.size() > kAnalysisSampleLimit) break;
        }
        const QByteArray input = sample.toUtf8();
        m_scores.clear();
        // One analyser chain per video language that has an analyser; all run at the same time on
        // the same input.
        for (VideoLanguage language : kAllVideoLanguages) {
            const QString analyser = m_service.analysers().value(code(language));
            if (analyser.isEmpty()) continue;
            auto chain = std::make_unique<ApertiumProcessChain>();
            QObject::connect(chain.get(), &ApertiumProcessChain::finished, chain.get(),
                             [this, language](const ApertiumProcessChain::Result& result) { onAnalysed(language, result); },
                             Qt::QueuedConnection);
            chain->start({{m_service.analyserProgram(), {QStringLiteral("-w"), analyser}}}, input,
                         m_service.timeoutFor(m_requests.size()));
            m_detections.push_back(std::move(chain));
        }
        m_pendingDetections = int(m_detections.size());
        // With no analyser installed, detection fails at once, but the failure is still delivered
        // from the event loop.
        if (m_detections.empty())
            finishLater(std::unexpected(TranslationError{TranslationError::Kind::undetectedSourceLanguage, {}}));
    }

    void onAnalysed(VideoLanguage language, const ApertiumProcessChain::Result& result) {
        // A chain that failed in another way (timeout, crash) scores nothing but still counts as
        // answered. A text without words scores 0.
        if (result) m_scores.append({language, coverage(*result).value_or(0)});
        else if (result.error().isCancellation()) return;
        // Counted, not asked of the chains: an analyser may have stopped while its answer still waits in the
        // event queue, and deciding without that answer could name the wrong language.
        if (--m_pendingDetections > 0) return;
        // `max_element` keeps the first of equal scores, so ties go to the earlier language in
        // `kAllVideoLanguages`.
        const auto best = std::max_element(m_scores.begin(), m_scores.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        // The finished analysers are released with the session or the next run, not from inside their own signal.
        if (best == m_scores.end() || best->second < kMinimumCoverage)
            return finish(std::unexpected(TranslationError{TranslationError::Kind::undetectedSourceLanguage, {}}));
        // The detected language is routed exactly like a configured one, including the pivot.
        translateFrom(code(best->first));
    }

    void finish(TranslationResult result) {
        // `m_done` is emptied before the call, so a callback that starts a new batch or cancels
        // does not reach the old one.
        auto done = std::exchange(m_done, nullptr);
        if (done) done(std::move(result));
    }

    // A result known without waiting for a process still reaches the caller from the event loop.
    void finishLater(TranslationResult result) {
        // The queued call's context belongs to the session, so a session destroyed before the
        // event loop runs the call drops it.
        if (!m_guard) m_guard = std::make_unique<QObject>();
        QMetaObject::invokeMethod(
            m_guard.get(), [done = std::exchange(m_done, nullptr), result = std::move(result)]() mutable {
                if (done) done(std::move(result));
            },
            Qt::QueuedConnection);
    }

    // Held by reference: the service must outlive its sessions; `shared()` returns a
    // function-local static.
    const ApertiumTranslationService& m_service;
    std::optional<QStringList> m_fixedRoute;
    QList<TranslationRequest> m_requests;
    std::function<void(TranslationResult)> m_done;
    std::unique_ptr<ApertiumProcessChain> m_chain;
    std::vector<std::unique_ptr<ApertiumProcessChain>> m_detections;
    QList<std::pair<VideoLanguage, double>> m_scores;
    int m_pendingDetections = 0;
    std::unique_ptr<QObject> m_guard;
};

} // namespace

ApertiumTranslationService::ApertiumTranslationService(Options options) : m_options(std::move(options)) {
    // If "apertium" is not found on the PATH, this stays empty and `readModes` reads nothing,
    // leaving the service unavailable.
    m_executable = m_options.executable.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("apertium"))
                                                  : m_options.executable;
    m_dataDirectory = m_options.dataDirectory.isEmpty() ? kDefaultDataDirectory : m_options.dataDirectory;
    readModes();
}

ApertiumTranslationService& ApertiumTranslationService::shared() {
    static ApertiumTranslationService service;
    return service;
}

void ApertiumTranslationService::readModes() {
    // Without a runnable executable no modes are read, so `m_routes` stays empty and `isAvailable`
    // is false.
    if (m_executable.isEmpty() || !QFileInfo(m_executable).isExecutable()) return;
    const QDir modes(m_dataDirectory + QStringLiteral("/modes"));
    const QStringList files = modes.entryList({QStringLiteral("*.mode")}, QDir::Files, QDir::Name);
    QStringList names;
    // `chopped(5)` drops ".mode": "eng-spa.mode" becomes "eng-spa". The list is sorted by name, so
    // "first found" in the routes means alphabetically first.
    for (const QString& file : files) names.append(file.chopped(5));
    m_routes = ApertiumRoutes(names);
    for (const QString& name : names) {
        const auto mode = parseApertiumMode(name);
        // The alphabetically first mode of each source language supplies its analyser; later ones
        // are skipped.
        if (!mode || m_analysers.contains(mode->source)) continue;
        if (auto analyser = analyserOfMode(modes.filePath(name + QStringLiteral(".mode"))))
            m_analysers.insert(mode->source, *analyser);
    }
}

bool ApertiumTranslationService::isAvailable() const { return !m_routes.isEmpty(); }

QString ApertiumTranslationService::unavailableDescription() const {
    return TranslationError{TranslationError::Kind::unavailable, {}}.description();
}

LanguageAvailabilityStatus ApertiumTranslationService::status(const QString& from, const QString& to) {
    // Only the source is normalised; the target is passed to the routes as given.
    const bool routed = m_routes.route(normalizedLanguageCode(from).value_or(from), to).has_value();
    return routed ? LanguageAvailabilityStatus::installed : LanguageAvailabilityStatus::unsupported;
}

std::unique_ptr<TranslationSession> ApertiumTranslationService::makeSession(const TranslationConfiguration& configuration) {
    return std::make_unique<ApertiumSession>(*this, configuration, std::nullopt);
}

std::unique_ptr<TranslationSession> ApertiumTranslationService::makeSession(const TranslationConfiguration& configuration,
                                                                           const QStringList& modes) {
    return std::make_unique<ApertiumSession>(*this, configuration, modes);
}

std::chrono::milliseconds ApertiumTranslationService::timeoutFor(qsizetype requestCount) const {
    if (m_options.timeout) return *m_options.timeout;
    // With no timeout option: 120 s plus 20 ms per request.
    return std::chrono::milliseconds(120'000 + 20 * requestCount);
}

QString ApertiumTranslationService::analyserProgram() const {
    // Prefers the `lt-proc` in the directory of the apertium executable, then the PATH; empty when
    // neither has one.
    const QString beside = QFileInfo(m_executable).absoluteDir().filePath(QStringLiteral("lt-proc"));
    if (QFileInfo(beside).isExecutable()) return beside;
    return QStandardPaths::findExecutable(QStringLiteral("lt-proc"));
}

} // namespace norvelin
