#include "features/transcription/AudioViewModel.h"

#include "app/GlobalMenuState.h"
#include "app/ShellBackend.h"
#include "foundation/BackgroundJob.h"
#include "foundation/GeneralState.h"
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/ToastManager.h"
#include "foundation/Utils.h"
#include "foundation/WritesInFlight.h"
#include "media/GroupFileWriter.h"
#include "media/SubtitlesService.h"
#include "model/VideoLanguage.h"
#include "state/GlobalAppState.h"
#include "transcription/AudioState.h"
#include "transcription/WhisperService.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace norvelin {

namespace {

const QString kSeparator = QStringLiteral(" \u2014 ");

// "eng" -> "Eng", "pt-br" -> "Pt-Br": a letter after anything but a letter or digit starts a word.
QString capitalizedWords(const QString& text) {
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar& c : out) {
        if (wordStart && c.isLetter()) c = c.toUpper();
        wordStart = !c.isLetterOrNumber();
    }
    return out;
}

} // namespace

AudioViewModel::Dependencies AudioViewModel::sharedDependencies(ShellBackend& importer) {
    return {GlobalAppState::shared(), AudioState::shared(),       GeneralState::shared(), importer,
            GlobalMenuState::shared(), ToastManager::shared(), WhisperService::shared()};
}

std::shared_ptr<AudioViewModel> AudioViewModel::create(const Dependencies& dependencies) {
    // deleteLater: the last holder may be a task's continuation running inside one of our own signals,
    // or in another thread. While the application shuts down, undelivered results are dropped in the
    // GUI thread with the event queue locked: nothing can be posted any more, so delete at once.
    std::shared_ptr<AudioViewModel> model(new AudioViewModel(dependencies), [](AudioViewModel* m) {
        if (QCoreApplication::closingDown() && m->thread() == QThread::currentThread())
            delete m;
        else
            m->deleteLater();
    });
    model->connectInputs();
    return model;
}

AudioViewModel::AudioViewModel(const Dependencies& dependencies)
    : m_deps(dependencies), m_runner(dependencies.whisper, dependencies.audioState) {}

AudioViewModel::~AudioViewModel() = default;

void AudioViewModel::connectInputs() {
    // The default-language subscription: lives as long as the view model.
    // A released view model waiting for deletion has no one to work for: it starts nothing.
    connect(&m_deps.generalState, &GeneralState::selectedDefaultLanguageChanged, this, [this] {
        if (!weak_from_this().expired()) refreshLanguage(m_deps.generalState.selectedDefaultLanguage());
    });
    // Derived values read these shared states: whoever shows them redraws on their changes too.
    connect(&m_deps.session, &GlobalAppState::importedVideoChanged, this, &AudioViewModel::changed);
    connect(&m_deps.session, &GlobalAppState::resourceLoadingChanged, this, &AudioViewModel::changed);
    connect(&m_deps.audioState, &AudioState::isTranscribingChanged, this, &AudioViewModel::changed);
    connect(&m_deps.audioState, &AudioState::transcribingLabelChanged, this, &AudioViewModel::changed);
    connect(&m_deps.importer, &ShellBackend::changed, this, &AudioViewModel::changed);
}

// --- published state

void AudioViewModel::setSelectedStreamIndex(int index) {
    const bool differs = index != m_selectedStreamIndex;
    m_selectedStreamIndex = index;
    if (differs) emit selectedStreamIndexChanged();
    emit changed();
}

void AudioViewModel::setSelectedLanguageOverride(const std::optional<QString>& code) {
    m_selectedLanguageOverride = code;
    emit changed();
}

void AudioViewModel::setDetectedLanguage(const std::optional<QString>& code) {
    m_detectedLanguage = code;
    emit changed();
}

void AudioViewModel::setIsDetectingLanguage(bool value) {
    m_isDetectingLanguage = value;
    emit changed();
}

void AudioViewModel::setErrorMessage(const std::optional<QString>& text) {
    m_errorMessage = text;
    emit changed();
}

// --- derived values

QList<AudioStream> AudioViewModel::audioStreams() const {
    const auto& video = m_deps.session.importedVideo();
    return video ? video->audios : QList<AudioStream>{};
}

bool AudioViewModel::isBusy() const {
    return m_deps.audioState.isTranscribing() || m_deps.session.resourceLoading() == GlobalAppStateAction::Transcribing;
}

bool AudioViewModel::hasCompleteVideo() const { return m_deps.importer.hasCompleteVideo(); }

QString AudioViewModel::resolvedLanguage() const {
    if (m_selectedLanguageOverride && !m_selectedLanguageOverride->isEmpty()) return *m_selectedLanguageOverride;
    if (m_detectedLanguage) return *m_detectedLanguage;
    const QString setting = m_deps.generalState.selectedDefaultLanguage();
    if (setting != QLatin1String("auto")) return setting;
    return Utils::currentLanguageCode();
}

std::optional<AudioStream> AudioViewModel::streamWithIndex(int index) const {
    for (const AudioStream& stream : audioStreams())
        if (stream.streamIndex == index) return stream;
    return std::nullopt;
}

QString AudioViewModel::trackLabel(const AudioStream& stream) {
    QStringList parts{localizedFormat(QStringLiteral("Faixa %lld"), {qlonglong(stream.streamIndex)})};
    if (stream.title && !stream.title->isEmpty()) parts << *stream.title;
    if (stream.language) parts << capitalizedWords(*stream.language); // an empty tag keeps its empty part
    if (stream.codec) parts << QLatin1Char('(') + *stream.codec + QLatin1Char(')');
    return parts.join(kSeparator);
}

std::optional<QString> AudioViewModel::selectedTrackLabel() const {
    const auto stream = streamWithIndex(m_selectedStreamIndex);
    if (!stream) return std::nullopt;
    QStringList parts{localizedFormat(QStringLiteral("Faixa %lld"), {qlonglong(stream->streamIndex)})};
    if (stream->title && !stream->title->isEmpty()) parts << *stream->title;
    if (stream->language && !stream->language->isEmpty()) parts << languageDisplayName(*stream->language);
    return parts.join(kSeparator);
}

QString AudioViewModel::detectedLanguageLabel() const {
    return m_detectedLanguage ? languageDisplayName(*m_detectedLanguage) : localized(QStringLiteral("Detectando..."));
}

QString AudioViewModel::languageDisplayName(const QString& code) {
    if (const auto language = videoLanguageFromCode(code)) return localizedName(*language);
    return code.toUpper();
}

// --- stream choice and language

void AudioViewModel::prepareStreamSelection() {
    if (const auto stored = m_deps.session.selectedAudioStreamIndex()) {
        setSelectedStreamIndex(int(*stored));
    } else if (const auto best = bestAudioStreamIndex(audioStreams())) {
        setSelectedStreamIndex(*best);
    }
    if (m_selectedStreamIndex >= 0) {
        m_deps.session.setSelectedAudioStreamIndex(m_selectedStreamIndex);
        m_deps.session.saveCurrentSession();
    }
    refreshLanguage();
}

void AudioViewModel::selectAudioStream() {
    m_deps.session.setSelectedAudioStreamIndex(m_selectedStreamIndex >= 0 ? std::optional<qint64>(m_selectedStreamIndex)
                                                                          : std::nullopt);
    m_deps.session.saveCurrentSession();
    refreshLanguage();
}

void AudioViewModel::refreshLanguage() { refreshLanguage(m_deps.generalState.selectedDefaultLanguage()); }

void AudioViewModel::refreshLanguage(const QString& defaultLanguage) {
    if (m_selectedStreamIndex < 0) return;
    if (defaultLanguage != QLatin1String("auto")) {
        // The setting decides: a detection still running must not change it afterwards.
        ++m_detectionToken;
        m_detectionInFlight.reset();
        setIsDetectingLanguage(false);
        setSelectedLanguageOverride(defaultLanguage);
        setDetectedLanguage(defaultLanguage);
        return;
    }
    setSelectedLanguageOverride(std::nullopt);
    detectLanguage();
}

void AudioViewModel::detectLanguage() {
    const auto& video = m_deps.session.importedVideo();
    if (!video || m_selectedStreamIndex < 0) return;
    if (!hasCompleteVideo()) {
        // Waits for the complete video; the panel asks again when the import finishes.
        setIsDetectingLanguage(false);
        return;
    }
    const std::optional<AudioStream> stream = streamWithIndex(m_selectedStreamIndex);
    if (stream) {
        if (const auto tagged = stream->normalizedLanguageCode()) setDetectedLanguage(*tagged);
    }
    setIsDetectingLanguage(true);

    const QString key = m_deps.session.currentVideoKey().value_or(QString());
    if (m_detectionInFlight && m_detectionInFlight->sessionKey == key
        && m_detectionInFlight->streamIndex == m_selectedStreamIndex)
        return; // the same question is already being answered
    const DetectionRequest request{++m_detectionToken, key, m_selectedStreamIndex};
    m_detectionInFlight = request;

    // Answered only while this view model lives: the callback holds no reference to it, so an answer
    // still queued when the application quits releases nothing.
    m_runner.detectLanguage(video->url.toLocalFile(), request.streamIndex, this,
                            [this, request, stream](const std::expected<QString, RunFailure>& result) {
                                finishDetection(request, stream, result);
                            });
}

void AudioViewModel::finishDetection(const DetectionRequest& request, const std::optional<AudioStream>& stream,
                                     const std::expected<QString, RunFailure>& result) {
    // A newer request (another stream, another video, a fixed language) owns the outcome.
    if (request.token != m_detectionToken) return;
    m_detectionInFlight.reset();
    const bool stillWanted = m_deps.session.importedVideo()
                             && m_deps.session.currentVideoKey().value_or(QString()) == request.sessionKey
                             && m_selectedStreamIndex == request.streamIndex;
    if (stillWanted) {
        const QString fallback = Utils::currentLanguageCode();
        if (result)
            setDetectedLanguage(resolvedTranscriptionLanguage(stream, *result, fallback));
        else if (!m_detectedLanguage) // a failed detection is silent: the tag or the system's language
            setDetectedLanguage(resolvedTranscriptionLanguage(stream, std::nullopt, fallback));
    }
    setIsDetectingLanguage(false);
}

// --- transcription

void AudioViewModel::transcribe() {
    const auto& video = m_deps.session.importedVideo();
    if (!video || m_selectedStreamIndex < 0) return;
    if (!hasCompleteVideo()) {
        setErrorMessage(localized(QStringLiteral("Aguarde a importação completa para gerar legendas.")));
        return;
    }
    setErrorMessage(std::nullopt);
    m_deps.session.setSelectedAudioStreamIndex(m_selectedStreamIndex);
    m_deps.session.saveCurrentSession();
    m_deps.session.setResourceLoading(GlobalAppStateAction::Transcribing);

    // The group belongs to this video's session, whatever is open when the run ends.
    const VideoMetadata target = *m_deps.session.importedVideo();
    const QString key = m_deps.session.currentVideoKey().value_or(QString());
    // The callback holds the view model until the run ends.
    std::shared_ptr<AudioViewModel> self = weak_from_this().lock();
    m_runner.transcribe(target, m_selectedStreamIndex, m_deps.audioState.filterNonSpeech(), resolvedLanguage(),
                        [self, target, key](const std::expected<SubtitleGroup, RunFailure>& outcome) {
                            if (outcome) self->finishTranscription(*outcome, target, key);
                            else self->failTranscription(outcome.error());
                        });
}

void AudioViewModel::finishTranscription(const SubtitleGroup& group, const VideoMetadata& video,
                                         const QString& sessionKey) {
    GlobalAppState& session = m_deps.session;
    if (!session.importedVideo() || session.currentVideoKey().value_or(QString()) != sessionKey) {
        // Another video is open (or none): the group must not land in its session.
        if (session.resourceLoading() == GlobalAppStateAction::Transcribing) session.setResourceLoading(std::nullopt);
        m_deps.toasts.show(localized(QStringLiteral("Transcrição descartada")),
                           localizedFormat(QStringLiteral("O vídeo %@ foi fechado antes do fim da transcrição."),
                                           {video.displayName()}),
                           ToastStyle::info);
        return;
    }
    const SubtitleGroup stored = session.addTranscriptionGroup(group);
    session.setResourceLoading(std::nullopt);
    saveTranscriptionFile(stored, video);
}

void AudioViewModel::failTranscription(const RunFailure& failure) {
    if (m_deps.session.resourceLoading() == GlobalAppStateAction::Transcribing)
        m_deps.session.setResourceLoading(std::nullopt);
    if (failure.cancelled) return;
    setErrorMessage(failure.description);
}

void AudioViewModel::saveTranscriptionFile(const SubtitleGroup& group, const VideoMetadata& video) {
    // Written off the GUI thread; the editor page opens once the file is there (or its error shown),
    // also when this panel's model has gone meanwhile: the outcome goes to the menu. A quit waits for
    // it, and tells its failure where no window shows the toast.
    const QString what = GroupFileWriter::fileText(group.name);
    const QString standing = GroupFileWriter::failureKey(group.id, video);
    WritesInFlight::Write write = WritesInFlight::shared().begin(what);
    BackgroundJob::run(
        &m_deps.menuState, QThreadPool::globalInstance(),
        [group, video, writing = m_deps.writingGroupFile](std::stop_token) {
            if (writing) writing();
            return SubtitlesService::saveGroupSubtitleFile(group, video);
        },
        [&toasts = m_deps.toasts, write, what, standing](GlobalMenuState& menu, const MediaResult<void>& saved) mutable {
            if (saved) {
                write.partWritten(standing);
                write.end();
            } else {
                Logger::shared().error(QStringLiteral("Failed to write the transcription's subtitle file"),
                                       saved.error().logText());
                toasts.show(localized(QStringLiteral("Erro ao salvar")), what + QStringLiteral(": ") + saved.error().description(),
                            ToastStyle::error);
                write.fail(saved.error().description(), standing);
            }
            menu.openSubtitleEditorPage();
        });
}

} // namespace norvelin
