/*
 * Exercises the audio panel's view model against the fake whisper service, fake import, session,
 * toasts and sandboxed data folder it is given. The usual path is open() a video record, create a
 * model from dependencies(), then call prepareStreamSelection, selectAudioStream or
 * refreshLanguage, and finally transcribe. Work that finishes off the calling thread is awaited
 * with waitFor, which polls until a condition holds or gives up. The tests cover derived labels,
 * the choice of stream, how the language is resolved and detected (including results that arrive
 * too late), how a transcription becomes a subtitle group with its file, the error paths, the
 * model's lifetime during a run, and the stored non-speech filter setting.
 */
#include "AudioPanelFixture.h"

#include "foundation/Localization.h"
#include "foundation/Utils.h"
#include "media/SubtitlesService.h"
#include "model/VideoLanguage.h"
#include "transcription/WhisperError.h"
#include "transcription/WhisperService.h"

#include <QSettings>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Each test gets a fresh model built from the fixture's dependencies. Tests that need a second
// panel or a different whisper service create their own.
class AudioViewModelTest : public AudioPanelTest {
protected:
    // The model is built in a member initializer, so it exists before the test body calls open().
    // Tests therefore call prepareStreamSelection after open() so that the model sees the video.
    std::shared_ptr<AudioViewModel> model = AudioViewModel::create(dependencies());

    // The speech video with its one audio stream (1), offered with the given tag.
    VideoMetadata speech(std::optional<QString> tag = std::nullopt) {
        // With no tag, the stream offers no language of its own, so only detection or the settings
        // can supply one.
        return videoRecord(speechVideo().path, {audioStream(1, std::move(tag))});
    }
    // This returns false when waitFor times out, and the tests ASSERT on it so that a hung
    // detection stops the test.
    bool detectionSettled() { return waitFor([this] { return !model->isDetectingLanguage(); }); }
};

} // namespace

// --- derived texts

TEST_F(AudioViewModelTest, TrackLabelsJoinIndexTitleTagAndCodec) {
    // The expected prefix is localized the same way as the code under test, so the cases hold in
    // any UI language.
    const QString faixa2 = localizedFormat(QStringLiteral("Faixa %lld"), {2LL});
    struct Case {
        AudioStream stream;
        QString label;
    } cases[] = {
        {audioStream(2, "eng", "Commentary", "aac"), faixa2 + " — Commentary — Eng — (aac)"},
        {audioStream(2, "eng", "", "aac"), faixa2 + " — Eng — (aac)"},
        {audioStream(2, "", "Commentary", "aac"), faixa2 + " — Commentary —  — (aac)"},
        {audioStream(2, "pt-BR", std::nullopt, std::nullopt), faixa2 + " — Pt-Br"},
        {audioStream(2), faixa2},
    };
    // The parts are joined by " — ". The tag is capitalized per hyphen part, so "pt-BR" becomes
    // "Pt-Br". The codec sits in parentheses. An empty title is dropped, but an empty tag still
    // leaves an empty slot, which gives the double space, and an absent tag and codec are both
    // dropped.
    for (const Case& c : cases) EXPECT_EQ(AudioViewModel::trackLabel(c.stream), c.label);

    // The selected-track label uses another form: the tag goes through languageDisplayName and the
    // codec is left out.
    open(videoRecord("/videos/a.mkv", {audioStream(2, "por", "Commentary", "aac"), audioStream(3, "xx")}));
    model->setSelectedStreamIndex(2);
    EXPECT_EQ(model->selectedTrackLabel(), faixa2 + " — Commentary — POR"); // "por" is not one of the five codes
    model->setSelectedStreamIndex(3);
    EXPECT_EQ(model->selectedTrackLabel(), localizedFormat(QStringLiteral("Faixa %lld"), {3LL}) + " — XX");
    // Index 7 matches no stream of the open video, so there is no label at all rather than an
    // empty one.
    model->setSelectedStreamIndex(7);
    EXPECT_FALSE(model->selectedTrackLabel());

    // A code the model knows gives its localized name, and any other code is shown upper-cased.
    EXPECT_EQ(AudioViewModel::languageDisplayName("fr"), localizedName(VideoLanguage::fr));
    EXPECT_EQ(AudioViewModel::languageDisplayName("ja"), "JA");
    EXPECT_EQ(AudioViewModel::languageDisplayName("PT"), "PT"); // codes match exactly
}

TEST_F(AudioViewModelTest, ResolvedLanguageTakesOverrideThenDetectedThenSettingThenSystem) {
    // Nothing is set yet, so the system language code is the last fallback.
    EXPECT_EQ(model->resolvedLanguage(), Utils::currentLanguageCode());
    GeneralState::shared().setSelectedDefaultLanguage("de"); // no stream chosen: nothing copied
    EXPECT_EQ(model->resolvedLanguage(), "de");
    // "auto" hands the choice to detection. With the import incomplete no detection runs, so the
    // resolution falls through to the system code.
    GeneralState::shared().setSelectedDefaultLanguage("auto");
    open(videoRecord("/videos/a.mkv", {audioStream(1)}));
    import.complete = false; // no detection: the values below are set by hand
    model->setSelectedStreamIndex(1);
    model->setSelectedLanguageOverride(QString());
    EXPECT_EQ(model->resolvedLanguage(), Utils::currentLanguageCode()); // an empty override does not count
    model->setSelectedLanguageOverride("es");
    EXPECT_EQ(model->resolvedLanguage(), "es");
    model->setSelectedLanguageOverride(std::nullopt);
    // With no override and nothing detected, the label shows the pending-detection text instead of
    // a language.
    EXPECT_EQ(model->detectedLanguageLabel(), localized(QStringLiteral("Detectando...")));
}

// --- stream choice

TEST_F(AudioViewModelTest, StoredStreamWinsOverTheBestScoredOne) {
    // Both streams are tagged "eng", so the expectation comes from the scoring function itself
    // rather than a fixed index.
    GeneralState::shared().setSelectedDefaultLanguage("en");
    open(videoRecord("/videos/a.mkv", {audioStream(1, "eng", "Commentary"), audioStream(3, "eng")}));
    model->prepareStreamSelection();
    EXPECT_EQ(model->selectedStreamIndex(), *bestAudioStreamIndex(model->audioStreams()));

    // A stream index stored in the session is taken by any new model over the scored choice.
    session->setSelectedAudioStreamIndex(1);
    auto other = AudioViewModel::create(dependencies());
    other->prepareStreamSelection();
    EXPECT_EQ(other->selectedStreamIndex(), 1);
    // Also a stored index that no stream has.
    session->setSelectedAudioStreamIndex(9);
    auto third = AudioViewModel::create(dependencies());
    third->prepareStreamSelection();
    // The stored 9 is kept although no stream has it, and preparing does not rewrite the session's
    // value.
    EXPECT_EQ(third->selectedStreamIndex(), 9);
    EXPECT_EQ(session->selectedAudioStreamIndex(), 9);
}

TEST_F(AudioViewModelTest, NoAudioStreamsChoosesNothingAndTranscribesNothing) {
    open(videoRecord("/videos/silent.mkv", {}));
    session->flushPendingSave();
    model->prepareStreamSelection();
    // -1 is the placeholder row. With no streams nothing is chosen and nothing is written to the
    // session.
    EXPECT_EQ(model->selectedStreamIndex(), -1);
    EXPECT_FALSE(session->selectedAudioStreamIndex());
    // With no stream, transcribe returns before setting a loading state or an error, and the fake
    // is never called.
    model->transcribe();
    EXPECT_FALSE(session->resourceLoading());
    EXPECT_FALSE(model->errorMessage());
    EXPECT_EQ(whisper.transcribeCalls.load(), 0);
}

TEST_F(AudioViewModelTest, PlaceholderRowClearsTheStoredStreamAndSaves) {
    GeneralState::shared().setSelectedDefaultLanguage("en");
    const VideoMetadata video = videoRecord("/videos/a.mkv", {audioStream(1), audioStream(2)});
    open(video);
    model->prepareStreamSelection();
    ASSERT_TRUE(session->selectedAudioStreamIndex());
    // Setting the placeholder and then selecting it clears the session's stored index.
    model->setSelectedStreamIndex(-1);
    model->selectAudioStream();
    EXPECT_FALSE(session->selectedAudioStreamIndex());
    // The save is flushed and the JSON archive is read back, so the test checks what reaches disk
    // and not only the in-memory session.
    session->flushPendingSave();
    const auto archive = ProjectSessionStore{dir.filePath("data/project-sessions.json")}.loadArchive();
    ASSERT_TRUE(archive);
    EXPECT_FALSE(archive->sessions.value(sessionKey(video)).selectedAudioStreamIndex);
}

// --- language

TEST_F(AudioViewModelTest, FixedDefaultLanguageIsCopiedWithoutDetection) {
    // A fixed default language skips detection. It is copied both into the override and into the
    // detected language.
    GeneralState::shared().setSelectedDefaultLanguage("en");
    open(speech());
    model->prepareStreamSelection();
    EXPECT_EQ(model->selectedLanguageOverride(), "en");
    EXPECT_EQ(model->detectedLanguage(), "en");
    EXPECT_FALSE(model->isDetectingLanguage());
    EXPECT_EQ(model->resolvedLanguage(), "en");
    QTest::qWait(100); // a fixed wait on purpose: no detection starts meanwhile
    EXPECT_EQ(whisper.detectCalls.load(), 0);
    // A later change of the setting follows at once.
    GeneralState::shared().setSelectedDefaultLanguage("fr");
    EXPECT_EQ(model->selectedLanguageOverride(), "fr");
    EXPECT_EQ(model->detectedLanguage(), "fr");
}

// Each case opens a fresh record and panel. callsBefore is read per case because the fake's
// counter accumulates across the loop.
TEST_F(AudioViewModelTest, DetectionOutcomes) {
    struct Case {
        std::optional<QString> tag;
        std::expected<QString, WhisperError> detected;
        QString immediately; // empty: none before detection ends
        QString finally;
    } cases[] = {
        {"por", QStringLiteral("ja"), "pt", "pt"}, // the tag wins, but detection still runs
        {std::nullopt, QStringLiteral("ja"), "", "ja"},
        {std::nullopt, QStringLiteral("EN"), "", "en"},
        {std::nullopt, std::unexpected(WhisperError::languageDetectionFailed), "", Utils::currentLanguageCode()},
        {"eng", std::unexpected(WhisperError::modelNotFound), "en", "en"},
    };
    for (const Case& c : cases) {
        whisper.detected = c.detected;
        const int callsBefore = whisper.detectCalls.load();
        open(speech(c.tag));
        auto panel = AudioViewModel::create(dependencies());
        panel->prepareStreamSelection();
        panel->selectAudioStream(); // the panel asks twice when it opens
        EXPECT_TRUE(panel->isDetectingLanguage());
        EXPECT_EQ(panel->detectedLanguage().value_or(QString()), c.immediately);
        ASSERT_TRUE(waitFor([&] { return !panel->isDetectingLanguage(); }));
        EXPECT_EQ(panel->detectedLanguage(), c.finally) << c.finally.toStdString();
        EXPECT_EQ(whisper.detectCalls.load(), callsBefore + 1); // one run, however often it was asked for
        // Detection never fills the override; only a fixed default or the user sets it.
        EXPECT_FALSE(panel->selectedLanguageOverride());
    }
    // A detected code without a localized name is still shown upper-cased.
    EXPECT_EQ(AudioViewModel::languageDisplayName("ja"), "JA");
}

TEST_F(AudioViewModelTest, DetectionWaitsForTheCompleteVideo) {
    import.complete = false;
    open(speech());
    model->prepareStreamSelection();
    EXPECT_EQ(model->selectedStreamIndex(), 1);
    EXPECT_FALSE(model->isDetectingLanguage());
    EXPECT_EQ(model->detectedLanguageLabel(), localized(QStringLiteral("Detectando...")));
    QTest::qWait(100); // a fixed wait on purpose: no detection starts meanwhile
    EXPECT_EQ(whisper.detectCalls.load(), 0);

    import.complete = true;
    // Preparing again once the import is complete is what starts the deferred detection. "ja" is
    // the fake's default answer.
    model->prepareStreamSelection();
    EXPECT_TRUE(model->isDetectingLanguage());
    ASSERT_TRUE(detectionSettled());
    EXPECT_EQ(model->detectedLanguage(), "ja");
}

// Detection reads the first 30 s of a stream: only those are extracted, however long the video.
TEST_F(AudioViewModelTest, DetectionExtractsOnlyTheSecondsItReads) {
    const QString file = sandboxRoot() + QStringLiteral("/audio-panel/long-tone.mkv");
    QDir().mkpath(QFileInfo(file).path());
    QString error;
    // The test builds a 75 s file of black 1 fps video with a 300 Hz sine at 16 kHz in FLAC. It is
    // longer than the detection window, so a cap on the extracted audio is visible.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-t", "75", "-i", "color=c=black:size=64x48:rate=1", "-f", "lavfi", "-t",
                           "75", "-i", "sine=frequency=300:sample_rate=16000", "-map", "0:v", "-map", "1:a", "-c:v",
                           "libx264", "-preset", "ultrafast", "-c:a", "flac", file},
                          &error))
        << error.toStdString();
    std::atomic<int> heardSeconds{-1};
    // The fake reports how many seconds of audio it received, and the test expects exactly the
    // service's cap.
    whisper.detectedFor = [&heardSeconds](int seconds) {
        heardSeconds = seconds;
        return QStringLiteral("de");
    };
    open(videoRecord(file, {audioStream(1)}));
    model->prepareStreamSelection();
    ASSERT_TRUE(detectionSettled());
    EXPECT_EQ(model->detectedLanguage(), "de");
    EXPECT_EQ(heardSeconds.load(), WhisperService::detectMaxSeconds);
    // Nothing of the extraction stays in the data folder.
    EXPECT_TRUE(QDir(dataFolder()).entryList({"*.wav"}, QDir::Files | QDir::Hidden).isEmpty());
}

// A detection that ends after its question has changed must not set the language.
TEST_F(AudioViewModelTest, StaleDetectionDoesNotSetTheLanguage) {
    // hold() makes every fake run block until it is released. The answer depends on the seconds
    // passed in, so the two runs give different languages.
    whisper.hold();
    whisper.detectedFor = [](int seconds) { return seconds == 1 ? QStringLiteral("de") : QStringLiteral("fr"); };
    const VideoMetadata two = videoRecord(twoVoiceVideo(), {audioStream(1), audioStream(2)});

    // Another stream was chosen meanwhile, and the older detection ends last.
    open(two);
    model->setSelectedStreamIndex(1);
    model->refreshLanguage();
    // Waiting until the run is blocked inside the fake ensures that the stream changes after
    // detection has started, which is the case under test.
    ASSERT_TRUE(waitFor([&] { return whisper.waiting() == 1; }));
    model->setSelectedStreamIndex(2);
    model->refreshLanguage();
    ASSERT_TRUE(waitFor([&] { return whisper.waiting() == 2; }));
    // The newer run, for stream 2, finishes first and its "fr" is applied.
    whisper.release(2);
    ASSERT_TRUE(detectionSettled());
    EXPECT_EQ(model->detectedLanguage(), "fr");
    whisper.release(1);
    // Waiting for the global pool lets the older run finish, and the short wait lets its result be
    // delivered. The result must be dropped because the stream has changed since that run started.
    QThreadPool::globalInstance()->waitForDone(kPatientMs);
    QTest::qWait(50); // a fixed wait on purpose: the older run's late answer changes nothing
    EXPECT_EQ(model->detectedLanguage(), "fr");
    EXPECT_FALSE(model->isDetectingLanguage());

    // The placeholder row was chosen meanwhile.
    auto panel = AudioViewModel::create(dependencies());
    panel->setSelectedStreamIndex(1);
    panel->refreshLanguage();
    ASSERT_TRUE(waitFor([&] { return whisper.waiting() == 1; }));
    // Choosing the placeholder while a run is blocked ends detection with no language at all.
    panel->setSelectedStreamIndex(-1);
    panel->selectAudioStream();
    whisper.release();
    ASSERT_TRUE(waitFor([&] { return !panel->isDetectingLanguage(); }));
    EXPECT_FALSE(panel->detectedLanguage());

    // The video was closed meanwhile.
    auto closed = AudioViewModel::create(dependencies());
    closed->setSelectedStreamIndex(2);
    closed->refreshLanguage();
    ASSERT_TRUE(waitFor([&] { return whisper.waiting() == 1; }));
    // Closing the video while the run is blocked also discards its answer.
    session->closeCurrentVideo();
    whisper.release();
    ASSERT_TRUE(waitFor([&] { return !closed->isDetectingLanguage(); }));
    EXPECT_FALSE(closed->detectedLanguage());

    // The default language was fixed meanwhile.
    open(two);
    auto fixed = AudioViewModel::create(dependencies());
    fixed->setSelectedStreamIndex(2);
    fixed->refreshLanguage();
    ASSERT_TRUE(waitFor([&] { return whisper.waiting() == 1; }));
    // Fixing the default while a run is blocked makes the fixed value win over the run's late
    // answer.
    GeneralState::shared().setSelectedDefaultLanguage("es");
    whisper.release();
    QThreadPool::globalInstance()->waitForDone(kPatientMs);
    QTest::qWait(50); // a fixed wait on purpose: the run's late answer does not replace the fixed language
    EXPECT_EQ(fixed->detectedLanguage(), "es");
    EXPECT_FALSE(fixed->isDetectingLanguage());
}

// --- transcription

TEST_F(AudioViewModelTest, TranscriptionNeedsTheCompleteVideo) {
    GeneralState::shared().setSelectedDefaultLanguage("en");
    import.complete = false;
    open(speech());
    model->prepareStreamSelection();
    // An incomplete import stops transcribe at once with an error message, and no loading state is
    // set.
    model->transcribe();
    EXPECT_EQ(model->errorMessage(), localized(QStringLiteral("Aguarde a importação completa para gerar legendas.")));
    EXPECT_FALSE(session->resourceLoading());
    QTest::qWait(100); // a fixed wait on purpose: no transcription starts meanwhile
    EXPECT_EQ(whisper.transcribeCalls.load(), 0);
}

TEST_F(AudioViewModelTest, FinishedTranscriptionBecomesAGroupWithItsFileAndOpensTheEditor) {
    GeneralState::shared().setSelectedDefaultLanguage("fr");
    whisper.segments = QList<SubtitleSegment>{segment(0, 1.5, "Bonjour"), segment(1.5, 3, "le monde")};
    // The filter is turned off so that the test can see the setting reach the fake as lastFilter
    // false.
    audioState.setFilterNonSpeech(false);
    const VideoMetadata video = speech();
    open(video);
    model->prepareStreamSelection();
    model->transcribe();
    // While the run is going, the session shows the Transcribing loading state and the model
    // reports busy. Both clear by the time the editor opens.
    EXPECT_EQ(session->resourceLoading(), GlobalAppStateAction::Transcribing);
    EXPECT_TRUE(model->isBusy());
    ASSERT_TRUE(waitFor([] { return editorPageOpen(); }));
    EXPECT_FALSE(session->resourceLoading());
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(whisper.lastLanguage, "fr");
    EXPECT_FALSE(whisper.lastFilter);

    ASSERT_EQ(session->subtitleGroups().size(), 1);
    const SubtitleGroup first = session->subtitleGroups().first();
    EXPECT_EQ(first.document.events.size(), 2);
    // The new group becomes the active subtitle selection. Its file is named after the video and
    // holds the fake's segments.
    EXPECT_EQ(session->activeSubtitleSelection(), SubtitleGroupSelection::userGroup(first.id));
    const QString file = *SubtitlesService::groupSubtitleFilePath(first.id, video);
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith("speech-"));
    EXPECT_TRUE(readAll(file).contains("Bonjour"));
    EXPECT_TRUE(toasts.toast() == std::nullopt);
    // No temporary audio is left behind.
    EXPECT_TRUE(QDir(dataFolder()).entryList({"*.wav"}, QDir::Files).isEmpty());

    // The same stream and language again: a second group with an ordinal.
    GlobalMenuState::shared().setSelectedMenuItem(std::nullopt);
    // The menu item was cleared just before this, so editorPageOpen is false again and the wait
    // can only pass once the second run opens the editor.
    model->transcribe();
    ASSERT_TRUE(waitFor([] { return editorPageOpen(); }));
    ASSERT_EQ(session->subtitleGroups().size(), 2);
    // The same stream and language reuse the first group's name with the ordinal " 2".
    EXPECT_EQ(session->subtitleGroups().at(1).name, first.name + " 2");
}

TEST_F(AudioViewModelTest, UnwritableGroupFileShowsAToastAndStillOpensTheEditor) {
    GeneralState::shared().setSelectedDefaultLanguage("en");
    whisper.segments = QList<SubtitleSegment>{segment(0, 1, "Hello")};
    VideoMetadata video = speech();
    // The group file would go into a folder that does not exist (a long name no longer fails: names
    // are cut to fit).
    video.fileName = "missing-folder/" + QString(300, 'n') + ".mkv";
    open(video);
    model->prepareStreamSelection();
    model->transcribe();
    ASSERT_TRUE(waitFor([] { return editorPageOpen(); }));
    // A failed write shows an error toast, yet the group is kept and the editor opens.
    ASSERT_TRUE(toasts.toast());
    EXPECT_EQ(toasts.toast()->title, localized(QStringLiteral("Erro ao salvar")));
    EXPECT_EQ(toasts.toast()->style, ToastStyle::error);
    EXPECT_FALSE(toasts.toast()->message.isEmpty());
    EXPECT_EQ(session->subtitleGroups().size(), 1); // the group stays
}

TEST_F(AudioViewModelTest, MissingModelShowsItsErrorAndChangesNothingElse) {
    // A service pointed at a model file that is not in the sandbox makes transcribe fail with
    // modelNotFound.
    const WhisperService missing(dir.filePath("models/ggml-small.bin"));
    auto panel = AudioViewModel::create(dependencies(missing));
    GeneralState::shared().setSelectedDefaultLanguage("en");
    open(speech());
    panel->prepareStreamSelection();
    session->flushPendingSave();
    const QStringList filesBefore = QDir(dataFolder()).entryList({"*.wav", "*.ass"}, QDir::Files);
    panel->transcribe();
    ASSERT_TRUE(waitFor([&] { return panel->errorMessage().has_value(); }));
    EXPECT_EQ(*panel->errorMessage(), description(WhisperError::modelNotFound));
    EXPECT_FALSE(session->resourceLoading());
    EXPECT_FALSE(audioState.isTranscribing());
    EXPECT_TRUE(session->subtitleGroups().isEmpty());
    EXPECT_FALSE(toasts.toast());
    EXPECT_FALSE(GlobalMenuState::shared().selectedMenuItem());
    // The file list taken before the run must match after it, so no audio or subtitle file is left
    // behind by the failure.
    EXPECT_EQ(QDir(dataFolder()).entryList({"*.wav", "*.ass"}, QDir::Files), filesBefore);
    // A later start clears the old error first.
    panel->transcribe();
    // The old error is cleared as soon as the new start begins. The new run then fails again on
    // the same missing model.
    EXPECT_FALSE(panel->errorMessage());
    ASSERT_TRUE(waitFor([&] { return panel->errorMessage().has_value(); }));
}

// The group of a transcription belongs to the video it was started for.
TEST_F(AudioViewModelTest, ResultOfAnotherVideosTranscriptionNeverLandsInTheOpenOne) {
    GeneralState::shared().setSelectedDefaultLanguage("en");
    whisper.segments = QList<SubtitleSegment>{segment(0, 1, "Hello")};
    whisper.hold();
    const VideoMetadata first = speech();
    open(first);
    model->prepareStreamSelection();
    const QStringList filesBefore = QDir(dataFolder()).entryList({"*.ass"}, QDir::Files);
    model->transcribe();
    ASSERT_TRUE(waitFor([&] { return whisper.waiting() == 1; }));

    const VideoMetadata second = videoRecord(twoVoiceVideo(), {audioStream(1), audioStream(2)});
    // Opening another video while the first run is blocked must make the finished result be
    // dropped.
    open(second); // another video opened while the first one's transcription runs
    whisper.release();
    ASSERT_TRUE(waitFor([this] { return toasts.toast().has_value(); }));
    // The dropped result is reported with an info toast. No group, file or editor page comes from
    // it.
    EXPECT_EQ(toasts.toast()->style, ToastStyle::info);
    EXPECT_TRUE(session->subtitleGroups().isEmpty());
    EXPECT_FALSE(session->resourceLoading());
    EXPECT_FALSE(editorPageOpen());
    EXPECT_EQ(QDir(dataFolder()).entryList({"*.ass"}, QDir::Files), filesBefore);
    // Reopening the first video shows that nothing from the dropped run was stored for it.
    open(first);
    EXPECT_TRUE(session->subtitleGroups().isEmpty());

    // Closed and opened again before the end: the group lands in its own video.
    model->transcribe();
    ASSERT_TRUE(waitFor([&] { return whisper.waiting() == 1; }));
    // Closing the same video and opening it again counts as the same video, so this result lands.
    session->closeCurrentVideo();
    open(first);
    whisper.release();
    ASSERT_TRUE(waitFor([] { return editorPageOpen(); }));
    EXPECT_EQ(session->subtitleGroups().size(), 1);
}

TEST_F(AudioViewModelTest, TranscriptionOutlivesItsViewModelHandle) {
    GeneralState::shared().setSelectedDefaultLanguage("en");
    whisper.segments = QList<SubtitleSegment>{segment(0, 1, "Hello")};
    whisper.hold();
    open(speech());
    model->prepareStreamSelection();
    model->transcribe();
    QPointer<AudioViewModel> watched(model.get());
    // Dropping the last handle while the run is blocked must not end the run.
    model.reset(); // the panel went away
    QTest::qWait(50); // a fixed wait on purpose: the model is not deleted meanwhile
    // Deferred deletions are delivered here so that the check would catch a deleteLater done too
    // early.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched); // held by its run
    whisper.release();
    ASSERT_TRUE(waitFor([] { return editorPageOpen(); }));
    EXPECT_EQ(session->subtitleGroups().size(), 1);
    ASSERT_TRUE(waitFor([&] {
        // Deferred deletions are delivered on each poll so that the model can go once its run has
        // finished.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watched.isNull();
    }));
}

// --- stored preference

TEST(AudioStateTest, NonSpeechFilterIsStoredOnEveryAssignment) {
    // The key is removed first so the test starts from an absent setting.
    QSettings().remove(AudioState::kFilterNonSpeechKey);
    EXPECT_TRUE(AudioState().filterNonSpeech()); // absent: on
    AudioState state;
    int notified = 0;
    QObject::connect(&state, &AudioState::filterNonSpeechChanged, [&] { ++notified; });
    state.setFilterNonSpeech(false);
    // The value is stored as the string "false", and a new AudioState reads it back.
    EXPECT_EQ(QSettings().value(AudioState::kFilterNonSpeechKey).toString(), "false");
    EXPECT_FALSE(AudioState().filterNonSpeech());
    QSettings().remove(AudioState::kFilterNonSpeechKey);
    // Assigning an equal value still writes the key and emits the change signal, which is why the
    // count reaches 2.
    state.setFilterNonSpeech(false); // equal value: written again
    EXPECT_TRUE(QSettings().contains(AudioState::kFilterNonSpeechKey));
    EXPECT_EQ(notified, 2);
    // Values other than false, such as 42 or "no", read as on.
    for (const QVariant& odd : {QVariant(42), QVariant(QStringLiteral("no"))}) {
        QSettings().setValue(AudioState::kFilterNonSpeechKey, odd);
        EXPECT_TRUE(AudioState().filterNonSpeech());
    }
    QSettings().remove(AudioState::kFilterNonSpeechKey);
}
