/*
 * Translates the active subtitle group into a new group and tracks which target languages the menu
 * may offer. runTranslation snapshots the group and video into a shared Run, sends one request per
 * non-blank event, and finishRun checks the returned identifiers before completeRun adds,
 * announces and saves the group. A counter (m_runId) makes any answer from a replaced or abandoned
 * run a no-op. A second counter (m_scanGeneration) does the same for background scans of
 * unsupported targets, which the destructor cancels and waits for because they call the service
 * from worker threads.
 */
#include "features/translation/TranslationViewModel.h"

#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/ToastManager.h"
#include "media/GroupFileWriter.h"
#include "media/SubtitlesService.h"
#include "model/SubtitleBuilders.h"
#include "state/GlobalAppState.h"

#include <QPointer>

namespace norvelin {

namespace {

// Kept untranslated here and passed through localized() only when the toast is shown.
const QString kFailureTitle = QStringLiteral("Não foi possível traduzir");

// The request identifier is the event's UUID without braces, in upper case. finishRun parses it
// back with QUuid::fromString, so its case does not matter on return.
QString upperId(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

} // namespace

// Shared by the session callback and finishRun. It keeps the group and video as they were at
// start, so later edits or a video change do not alter the group that gets built.
struct TranslationViewModel::Run {
    quint64 id = 0;
    SubtitleGroup group; // as it was when the request started
    // The identifiers of every event sent. An answer is complete only when each of them comes
    // back.
    QSet<QUuid> sentIds;
    VideoLanguage target = VideoLanguage::en;
    std::optional<VideoMetadata> video;
    std::function<void()> done;
};

QString TranslationPipelineError::description() const {
    if (kind == Kind::unexpectedIdentifiers)
        return localizedFormat(QStringLiteral("A tradução devolveu legendas que não foram enviadas (%lld)."), {received});
    return localizedFormat(QStringLiteral("Tradução incompleta (%lld de %lld legendas)."), {received, expected});
}

QList<SubtitleEvent> translatableEvents(const SubtitleGroup& group) {
    QList<SubtitleEvent> events;
    for (const SubtitleEvent& event : group.document.events)
        if (!event.text.plainText().trimmed().isEmpty()) events.append(event);
    return events;
}

QList<TranslationRequest> makeTranslationRequests(const QList<SubtitleEvent>& events) {
    QList<TranslationRequest> requests;
    requests.reserve(events.size());
    for (const SubtitleEvent& event : events) requests.append({event.text.plainText(), upperId(event.id)});
    return requests;
}

QSet<VideoLanguage> scanUnsupportedTargets(TranslationService& service, const std::optional<QString>& code,
                                           std::stop_token stop) {
    QSet<VideoLanguage> unsupported;
    // With no code, no target can be asked about, so an empty set leaves every target open.
    if (!code || code->isEmpty()) return unsupported;
    const QString source = normalizedLanguageCode(code).value_or(*code);
    for (VideoLanguage language : kAllVideoLanguages) {
        // Stopping early returns a partial set. The caller drops it anyway, because its generation
        // is no longer current.
        if (stop.stop_requested()) break;
        if (service.status(source, norvelin::code(language)) == LanguageAvailabilityStatus::unsupported)
            unsupported.insert(language);
    }
    return unsupported;
}

TranslationViewModel::TranslationViewModel(GlobalAppState& state, TranslationService& service, GroupFileWriter& files,
                                           ToastManager& toasts, Logger& logger, QObject* parent)
    : QObject(parent), m_state(state), m_service(service), m_files(files), m_toasts(toasts), m_logger(logger) {
    // A new active group may have another language code, so the disabled targets are scanned again
    // before views refresh.
    connect(&m_state, &GlobalAppState::activeSubtitleSelectionChanged, this, [this] {
        refreshUnsupportedTargets();
        emit changed();
    });
    connect(&m_state, &GlobalAppState::subtitleGroupsEdited, this, [this](const SubtitleGroupsChange& change) {
        // Only texts decide what there is to translate: times and looks edited in place change nothing here.
        if (change.kind == SubtitleGroupsChange::Kind::eventContents && !change.textChanged) return;
        emit changed();
    });
    connect(&m_state, &GlobalAppState::importedVideoChanged, this, &TranslationViewModel::cancelIfVideoChanged);
}

TranslationViewModel::~TranslationViewModel() {
    // Scans ask the service, which may go right after this model: they must be over first.
    for (const BackgroundJob& scan : std::as_const(m_scans)) scan.cancel();
    for (const BackgroundJob& scan : std::as_const(m_scans)) scan.waitForFinished();
}

bool TranslationViewModel::hasTranslatableEvents() const {
    // Any event whose plain text is non-blank after trimming makes the group translatable, for
    // example one line of "  Olá ". A group whose events all trim to nothing does not.
    const auto group = m_state.activeSubtitleGroup();
    if (!group) return false;
    for (const SubtitleEvent& event : group->document.events)
        if (!event.text.plainText().trimmed().isEmpty()) return true;
    return false;
}

// A target is refused when the last scan marked it unsupported, or when it is the group's own
// normalized language, since translating into the source language adds nothing.
bool TranslationViewModel::isTranslationTargetDisabled(VideoLanguage language) const {
    if (m_unsupportedTargets.contains(language)) return true;
    const auto group = m_state.activeSubtitleGroup();
    if (!group) return false;
    const auto normalized = normalizedLanguageCode(group->languageCode);
    return normalized && *normalized == code(language);
}

TranslationConfiguration TranslationViewModel::makeTranslationConfiguration(VideoLanguage target) const {
    // The source stays empty when the group has no code. The session then finds the source
    // language itself.
    TranslationConfiguration configuration{std::nullopt, code(target)};
    const auto group = m_state.activeSubtitleGroup();
    if (group && group->languageCode && !group->languageCode->isEmpty())
        configuration.source = normalizedLanguageCode(group->languageCode).value_or(*group->languageCode);
    return configuration;
}

void TranslationViewModel::runTranslation(TranslationSession& session, VideoLanguage target, std::function<void()> done) {
    const auto group = m_state.activeSubtitleGroup();
    const QList<SubtitleEvent> events = group ? translatableEvents(*group) : QList<SubtitleEvent>();
    if (events.isEmpty()) {
        if (done) done();
        return;
    }
    // Incrementing m_runId here makes every earlier run's pending answer stale (see finishRun).
    auto run = std::make_shared<Run>(Run{++m_runId, *group, {}, target, m_state.importedVideo(), std::move(done)});
    for (const SubtitleEvent& event : events) run->sentIds.insert(event.id);
    m_runningSession = &session;
    // Only the URL is kept, and cancelIfVideoChanged compares against it. A video replaced by one
    // with the same URL does not cancel the run.
    m_runningVideo = run->video ? std::optional(run->video->url) : std::nullopt;
    m_translationErrorMessage.reset();
    setTranslating(true);
    QPointer<TranslationViewModel> self(this);
    // The QPointer lets a callback that arrives after this model is destroyed still run `done`
    // without touching the model.
    session.translations(makeTranslationRequests(events), [self, run](const TranslationResult& result) {
        if (self) self->finishRun(*run, result);
        else if (run->done) run->done();
    });
}

void TranslationViewModel::finishRun(const Run& run, const TranslationResult& result) {
    // Copied before any branch so that `done` runs exactly once on every path, stale runs
    // included.
    const auto done = run.done;
    // A run that a newer one replaced changes nothing any more.
    if (run.id != m_runId) {
        if (done) done();
        return;
    }
    m_runningSession = nullptr;
    if (!result && result.error().isCancellation()) {
        m_logger.info(QStringLiteral("Subtitle group translation cancelled"));
        setTranslating(false);
    } else if (!result) {
        fail(result.error().typeName(), result.error().description(), result.error().detail);
    } else {
        QHash<QUuid, QString> translations;
        qint64 unexpected = 0;
        for (const TranslationResponse& response : *result) {
            // Responses with no identifier, or with one that is not a UUID, are skipped silently.
            // They count neither as received nor as unexpected.
            if (!response.clientIdentifier) continue;
            const QUuid id = QUuid::fromString(*response.clientIdentifier);
            if (id.isNull()) continue;
            if (!run.sentIds.contains(id)) ++unexpected;
            else translations.insert(id, response.targetText);
        }
        const qint64 expected = run.sentIds.size();
        // Completeness is checked before foreign identifiers. With 3 sent, 3 matched and 1
        // unknown, the run fails as unexpectedIdentifiers with received = 1.
        if (translations.size() != expected) {
            const TranslationPipelineError error{TranslationPipelineError::Kind::incomplete, expected, translations.size()};
            fail(QStringLiteral("TranslationPipelineError.incomplete"), error.description(), {});
        } else if (unexpected > 0) {
            const TranslationPipelineError error{TranslationPipelineError::Kind::unexpectedIdentifiers, expected, unexpected};
            fail(QStringLiteral("TranslationPipelineError.unexpectedIdentifiers"), error.description(), {});
        } else {
            completeRun(run, translations);
        }
    }
    if (done) done();
}

void TranslationViewModel::completeRun(const Run& run, const QHash<QUuid, QString>& translations) {
    // The new group is built from the snapshot in `run`, not the current group, and the state
    // makes it the active group.
    const SubtitleGroup added =
        m_state.addTranslationGroup(makeTranslatedGroup(run.group, code(run.target), translations));
    emit translationGroupCreated(added.id);
    saveGroupFile(added, run.video);
    // The new active group has the target's language, so the targets on offer are scanned again.
    refreshUnsupportedTargets();
    setTranslating(false);
}

void TranslationViewModel::fail(const QString& type, const QString& description, const QString& debugDescription) {
    m_logger.error(QStringLiteral("Subtitle group translation failed"),
                   LoggedError{type, description, debugDescription.isEmpty() ? type : type + QStringLiteral(": ") + debugDescription});
    m_translationErrorMessage = description;
    m_toasts.show(localized(kFailureTitle), description, ToastStyle::error);
    setTranslating(false);
}

void TranslationViewModel::saveGroupFile(const SubtitleGroup& group, const std::optional<VideoMetadata>& video) {
    // The writer shows "Erro ao salvar" when the file cannot be written.
    if (video) m_files.save(group, *video);
}

void TranslationViewModel::refreshUnsupportedTargets() {
    // The generation is taken first. Every return path below then makes any scan still running
    // stale.
    const quint64 generation = ++m_scanGeneration;
    // Older scans stop asking: their answers would be dropped anyway.
    for (const BackgroundJob& scan : std::as_const(m_scans)) scan.cancel();
    // Cancelled jobs that have not finished stay in the list, so the destructor can still wait for
    // them.
    m_scans.removeIf([](const BackgroundJob& scan) { return scan.isFinished(); });
    if (!m_service.isAvailable()) {
        // Without the engine every language is refused, and no scan is started.
        m_unsupportedTargets = QSet<VideoLanguage>(std::begin(kAllVideoLanguages), std::end(kAllVideoLanguages));
        emit changed();
        return;
    }
    const auto group = m_state.activeSubtitleGroup();
    const std::optional<QString> code = group ? group->languageCode : std::nullopt;
    if (!code || code->isEmpty()) { // nothing to ask: every target is open
        m_unsupportedTargets.clear();
        emit changed();
        return;
    }
    // Scans are not ordered: only the newest one's answer is kept.
    m_scans.append(BackgroundJob::run(
        this, QThreadPool::globalInstance(),
        [&service = m_service, code](std::stop_token stop) { return scanUnsupportedTargets(service, code, stop); },
        [generation](TranslationViewModel& model, const QSet<VideoLanguage>& unsupported) {
            if (generation != model.m_scanGeneration) return;
            model.m_unsupportedTargets = unsupported;
            emit model.changed();
        }));
}

void TranslationViewModel::abandonRun(const TranslationSession& session) {
    // Only the running session counts. A session that never ran the current batch changes nothing.
    if (m_runningSession != &session) return;
    m_runningSession = nullptr;
    // Incrementing the id makes a late answer from this session a no-op in finishRun.
    ++m_runId;
    setTranslating(false);
}

// The new group belongs to the video it was asked for: closing or replacing that video ends the batch.
void TranslationViewModel::cancelIfVideoChanged() {
    if (!m_runningSession) return;
    const auto& video = m_state.importedVideo();
    const std::optional<QUrl> current = video ? std::optional(video->url) : std::nullopt;
    // cancel() leads to a cancellation result, and finishRun then logs the cancellation and clears
    // the translating state.
    if (current != m_runningVideo) m_runningSession->cancel();
}

void TranslationViewModel::setTranslating(bool translating) {
    m_isTranslating = translating;
    emit changed();
}

} // namespace norvelin
