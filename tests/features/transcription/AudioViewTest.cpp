/*
 * Exercises the audio transcription page from the panel fixture. Each test opens a video record in
 * the session and builds the page against a recognizer, then checks which sections are shown and
 * what the view model, the shared audio state and the session hold. Most tests use the fixture's
 * `whisper`, whose `hold()` and `release()` decide when detection or recognition may finish. The
 * end-to-end test and the missing-model test use a real `WhisperService` instead, the former
 * wrapped so that it records the thread of each call. Asynchronous outcomes are awaited with
 * `waitFor`, which keeps the event loop running until its condition holds.
 */
#include "AudioPanelFixture.h"

#include "features/transcription/AudioView.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "foundation/Utils.h"
#include "media/SubtitlesService.h"
#include "model/VideoLanguage.h"
#include "transcription/WhisperError.h"
#include "transcription/WhisperService.h"
#include "ui/AppButton.h"
#include "ui/GlassSurface.h"
#include "ui/LayoutScaffolds.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QThread>
#include <QTimer>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// The real binding, noting whether any call ran on the GUI thread.
class ThreadWatchingWhisper : public WhisperTranscribing {
public:
    // Only a reference is kept, so the wrapped recognizer must outlive this object; the fixture
    // arranges that by keeping both in its own optionals.
    explicit ThreadWatchingWhisper(const WhisperTranscribing& real) : m_real(real) {}
    // Written from whatever thread runs the recognition and read by the test thread, hence atomic.
    // It is mutable because every override is const. Once set it is never cleared.
    mutable std::atomic<bool> calledOnGuiThread{false};
    mutable std::atomic<int> calls{0};

    // Counts the call, then forwards every argument unchanged, the stop token included, so a
    // cancellation still reaches the real binding.
    std::expected<QList<SubtitleSegment>, WhisperError> transcribe(std::span<const float> samples,
                                                                   const QString& language, bool filter, float threshold,
                                                                   std::stop_token stop = {}) const override {
        note();
        return m_real.transcribe(samples, language, filter, threshold, stop);
    }
    std::expected<QString, WhisperError> detectLanguage(std::span<const float> samples,
                                                        std::stop_token stop = {}) const override {
        note();
        return m_real.detectLanguage(samples, stop);
    }
    // Not counted: the end-to-end test expects exactly two counted calls, one detection and one
    // transcription, so a capability query must not add to them.
    std::expected<bool, WhisperError> supportsLanguageDetection() const override {
        return m_real.supportsLanguageDetection();
    }

private:
    void note() const {
        ++calls;
        // Compares against the application object's own thread, which is the GUI thread in these
        // tests.
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) calledOnGuiThread = true;
    }
    const WhisperTranscribing& m_real;
};

class AudioViewTest : public AudioPanelTest {
protected:
    // Recognizers a test makes live longer than its page and every task the page starts.
    std::optional<WhisperService> realWhisper;
    std::optional<ThreadWatchingWhisper> watchingWhisper;
    // Declared last so it is destroyed first, before the recognizers above. `watchingWhisper`
    // likewise goes before the `realWhisper` it refers to.
    std::unique_ptr<AudioView> view;

    // Assigning replaces and destroys any page an earlier call built. The fixed 300×520 size gives
    // the layout checks a narrow, repeatable geometry.
    AudioView& show(const WhisperTranscribing& recognizer) {
        view = std::make_unique<AudioView>(dependencies(recognizer));
        view->resize(300, 520);
        view->show();
        return *view;
    }
    AudioView& show() { return show(whisper); }
    // Visibility relative to the page, so the answer depends only on the page's own sections being
    // hidden or not, not on the window being mapped.
    bool shown(QWidget* widget) const { return widget->isVisibleTo(view.get()); }
    static QStringList rowTexts(const QComboBox* box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
        return texts;
    }
    VideoMetadata speech() const {
        // A single stream, number 1, with neither a language tag nor a title, so its language can
        // only come from detection.
        return videoRecord(speechVideo().path, {audioStream(1, std::nullopt, std::nullopt, QStringLiteral("pcm_s16le"))});
    }
    // Clicks at the widget's centre, where its hit area surely lies.
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
};

} // namespace

// The whole flow on real media and the generated model: stream chosen, language detected, recognition
// off the GUI thread behind the busy header, then a stored group, its file and the editor page.
TEST_F(AudioViewTest, TranscribesSpeechIntoANewGroupEndToEnd) {
    // The generated tiny model, which the later text checks expect to hear the two phrases in.
    realWhisper.emplace(defaultTinyModel());
    const ThreadWatchingWhisper& recognizer = watchingWhisper.emplace(*realWhisper);
    const VideoMetadata video = speech();
    open(video);
    AudioView& page = show(recognizer);

    EXPECT_EQ(page.surface()->titleLabel()->text(), localized(QStringLiteral("Faixa de áudio")));
    EXPECT_TRUE(shown(page.controls()));
    // With one stream the picker chooses it and writes the choice to the session at once.
    EXPECT_EQ(page.trackPicker()->currentData().toInt(), 1);
    EXPECT_EQ(session->selectedAudioStreamIndex(), 1);
    // Row 1, because row 0 of the picker is the "choose an option" placeholder.
    EXPECT_TRUE(page.trackPicker()->itemData(1, AudioView::kRecommendedRole).toBool());
    EXPECT_TRUE(page.viewModel().isDetectingLanguage());
    EXPECT_TRUE(shown(page.detectingIndicator()));
    // Detection runs in the background, so the page must first report it as running and only later
    // settle.
    ASSERT_TRUE(waitFor([&] { return !page.viewModel().isDetectingLanguage(); }));
    EXPECT_EQ(page.viewModel().detectedLanguage(), "en"); // the stream has no tag: the model said so
    EXPECT_EQ(page.detectedLabel()->text(), localizedName(VideoLanguage::en));
    EXPECT_FALSE(shown(page.detectingIndicator()));
    ASSERT_TRUE(page.transcribeButton()->isEnabled());

    // Counts timer ticks while recognition runs; a positive count after it ends shows the event
    // loop was not blocked.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    click(page.transcribeButton());
    // Checked right after the click, with no wait: the busy header replaces the controls
    // synchronously.
    EXPECT_TRUE(shown(page.busyHeader()));
    EXPECT_FALSE(shown(page.controls()));
    EXPECT_EQ(page.trackLanguageLabel()->text(),
              localizedFormat(QStringLiteral("%@ • Idioma: %@"),
                              {*page.viewModel().selectedTrackLabel(), localizedName(VideoLanguage::en)}));
    // The step text arrives later, once the background work reports its first step.
    ASSERT_TRUE(waitFor([&] { return !page.stepLabel()->text().isEmpty(); }));
    EXPECT_EQ(page.stepLabel()->text(), audioState.transcribingLabel());

    ASSERT_TRUE(waitFor([] { return editorPageOpen(); }));
    EXPECT_GT(ticks, 0); // the window's event loop ran during the work
    EXPECT_FALSE(recognizer.calledOnGuiThread.load());
    // One `detectLanguage` call for the untagged stream plus one `transcribe` call.
    EXPECT_EQ(recognizer.calls.load(), 2);
    ASSERT_EQ(session->subtitleGroups().size(), 1);
    const SubtitleGroup group = session->subtitleGroups().first();
    EXPECT_EQ(group.origin.kind, SubtitleGroupOrigin::Kind::transcription);
    EXPECT_EQ(group.languageCode, "en");
    QStringList texts;
    for (const SubtitleEvent& event : group.document.events) texts << event.text.plainText();
    EXPECT_EQ(texts, (QStringList{"Hello world", "this is a test"}));
    // The stored group's file path is resolved from the group id and the video; the optional is
    // assumed to hold a value.
    const QString file = *SubtitlesService::groupSubtitleFilePath(group.id, video);
    EXPECT_EQ(QFileInfo(file).path(), QDir(dataFolder()).path());
    EXPECT_TRUE(readAll(file).contains("this is a test"));
    EXPECT_FALSE(shown(page.busyHeader()));
}

TEST_F(AudioViewTest, NoAudioStreamsShowsTheEmptyState) {
    // The first pass opens no video at all and the second opens one with an empty stream list;
    // both must end in the same empty state.
    for (bool withVideo : {false, true}) {
        if (withVideo) open(videoRecord("/videos/silent.mkv", {}));
        AudioView& page = show();
        EXPECT_TRUE(shown(page.emptyState()));
        EXPECT_EQ(page.emptyState()->titleLabel()->text(), localized(QStringLiteral("Nenhuma faixa de áudio")));
        EXPECT_EQ(page.emptyState()->descriptionLabel()->text(),
                  localized(QStringLiteral("Este vídeo não possui faixas de áudio para transcrição.")));
        EXPECT_FALSE(shown(page.controls()));
        EXPECT_FALSE(shown(page.busyHeader()));
        EXPECT_FALSE(shown(page.errorLabel()));
    }
}

TEST_F(AudioViewTest, WaitsForTheImportThenDetects) {
    // Keeps any detection that starts from finishing, so its indicator can be observed.
    whisper.hold();
    import.complete = false;
    open(speech());
    AudioView& page = show();
    EXPECT_TRUE(shown(page.controls()));
    // While the import is incomplete the controls are shown but transcription cannot start.
    EXPECT_FALSE(page.transcribeButton()->isEnabled());
    EXPECT_TRUE(shown(page.waitingNote()));
    EXPECT_EQ(page.waitingNote()->text(), localized(QStringLiteral("Aguarde a importação completa para gerar legendas.")));
    EXPECT_EQ(page.detectedLabel()->text(), localized(QStringLiteral("Detectando...")));
    EXPECT_FALSE(shown(page.detectingIndicator()));
    QTest::qWait(100); // a fixed wait on purpose: no detection starts meanwhile
    EXPECT_EQ(whisper.detectCalls.load(), 0);

    import.complete = true;
    // Tells the page that the backend changed, which is what makes it re-read the import state;
    // the indicator and button are checked straight after, without a wait.
    emit backend->changed();
    EXPECT_TRUE(shown(page.detectingIndicator()));
    EXPECT_TRUE(page.transcribeButton()->isEnabled());
    EXPECT_FALSE(shown(page.waitingNote()));
    whisper.release();
    ASSERT_TRUE(waitFor([&] { return !page.viewModel().isDetectingLanguage(); }));
    EXPECT_EQ(page.detectedLabel()->text(), "JA");
    EXPECT_FALSE(shown(page.detectingIndicator()));
    // Exactly one detection, started by the completed import and not before it.
    EXPECT_EQ(whisper.detectCalls.load(), 1);
}

// The open list is wide enough for a titled stream's whole label and the "Recomendada" mark after it.
TEST_F(AudioViewTest, TheOpenTrackListFitsTheLabelsAndTheMark) {
    // A default language set in the settings decides which stream is recommended.
    GeneralState::shared().setSelectedDefaultLanguage("en");
    const QList<AudioStream> streams{audioStream(1, "eng", "English voice", "aac"), audioStream(2, "por", std::nullopt, "aac")};
    open(videoRecord("/videos/a.mkv", streams));
    AudioView& page = show();
    QComboBox* picker = page.trackPicker();
    int marked = -1;
    for (int row = 0; row < picker->count(); ++row)
        if (picker->itemData(row, AudioView::kRecommendedRole).toBool()) marked = row;
    ASSERT_EQ(marked, 1) << "the titled English stream is the recommended one";
    click(picker);
    QAbstractItemView* list = picker->view();
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); })) << "the click did not open the list";
    // The mark is drawn in the theme's tiny font, so its width is measured in that font and not in
    // the list's.
    const int markWidth =
        QFontMetrics(AppTheme::tinyFont()).horizontalAdvance(localized(QStringLiteral("Recomendada")));
    for (int row = 0; row < picker->count(); ++row) {
        SCOPED_TRACE(row);
        const QRect rect = list->visualRect(picker->model()->index(row, 0));
        int needed = list->fontMetrics().horizontalAdvance(picker->itemText(row));
        if (row == marked) needed += markWidth + 16; // the mark, its margin and the gap before it
        EXPECT_GE(rect.width(), needed) << "a " << rect.width() << " px row for " << picker->itemText(row).toStdString();
        // The viewport must also be at least as wide as the width each row asks for, so no row is
        // clipped.
        EXPECT_GE(list->viewport()->width(), list->sizeHintForIndex(picker->model()->index(row, 0)).width());
    }
    // A screenshot of the open list is saved only when the artifacts folder variable is set.
    if (const QString folder = qEnvironmentVariable("NORVELIN_ARTIFACTS_DIR"); !folder.isEmpty())
        list->window()->grab().save(folder + QStringLiteral("/audio-track-list.png"));
    // Closed explicitly so the popup does not outlive the test's page.
    picker->hidePopup();
}

TEST_F(AudioViewTest, StoredStreamIsChosenAndTheMarkStaysOnTheBestRow) {
    GeneralState::shared().setSelectedDefaultLanguage("en");
    const QList<AudioStream> streams{audioStream(1, "eng", "Commentary", "aac"), audioStream(2, "eng", std::nullopt, "aac")};
    // The best stream is computed with the same function the page uses, and the other stream is
    // stored, so the stored choice and the recommendation differ.
    const int best = *bestAudioStreamIndex(streams);
    const int other = best == 1 ? 2 : 1;
    open(videoRecord("/videos/a.mkv", streams));
    session->setSelectedAudioStreamIndex(other);
    AudioView& page = show();
    QComboBox* picker = page.trackPicker();
    // The placeholder row plus one row per stream.
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), localized(QStringLiteral("Selecione uma opção")));
    EXPECT_EQ(picker->itemData(0).toInt(), -1);
    EXPECT_EQ(picker->itemText(1), AudioViewModel::trackLabel(streams.at(0)));
    // A stored stream wins over the recommendation.
    EXPECT_EQ(picker->currentData().toInt(), other);
    for (int row = 1; row < 3; ++row)
        EXPECT_EQ(picker->itemData(row, AudioView::kRecommendedRole).toBool(), picker->itemData(row).toInt() == best);

    // Choosing the placeholder disables the button and forgets the stored stream.
    picker->setCurrentIndex(0);
    // `setCurrentIndex` alone does not emit `activated`, which Qt sends only for user choices, so
    // the signal is sent by hand to act as the user.
    emit picker->activated(0);
    EXPECT_EQ(page.viewModel().selectedStreamIndex(), -1);
    // The session's stored stream becomes empty, not -1.
    EXPECT_FALSE(session->selectedAudioStreamIndex());
    EXPECT_FALSE(page.transcribeButton()->isEnabled());
    picker->setCurrentIndex(picker->findData(best));
    emit picker->activated(picker->currentIndex());
    EXPECT_EQ(session->selectedAudioStreamIndex(), best);
    EXPECT_TRUE(page.transcribeButton()->isEnabled());
}

TEST_F(AudioViewTest, LanguageSectionInAutomaticAndFixedModes) {
    // Detection is held, so the automatic mode stays in its detecting state throughout.
    whisper.hold();
    open(speech());
    AudioView& page = show();
    QComboBox* languages = page.languagePicker();
    QStringList expected{localized(QStringLiteral("Automático"))};
    QStringList codes;
    for (VideoLanguage language : kAllVideoLanguages) codes << code(language);
    // A stable sort that puts the current app language's code first and leaves the rest in
    // `kAllVideoLanguages` order.
    std::stable_sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) {
        return Utils::preferredLanguageFirst(a, b, Utils::currentLanguageCode());
    });
    // After the "Automático" row, one localized name for each sorted code.
    for (const QString& c : codes) expected << localizedName(*videoLanguageFromCode(c));
    EXPECT_EQ(rowTexts(languages), expected);
    EXPECT_TRUE(languages->isEnabled());
    EXPECT_TRUE(shown(page.detectedRow()));
    EXPECT_TRUE(shown(page.adjustHint()));
    EXPECT_FALSE(shown(page.settingsLanguageLabel()));
    EXPECT_EQ(languages->currentIndex(), 0);

    const int spanish = languages->findData("es");
    languages->setCurrentIndex(spanish);
    emit languages->activated(spanish);
    // Picking a language records an override, and the resolved language follows it even though
    // detection has not finished.
    EXPECT_EQ(page.viewModel().selectedLanguageOverride(), "es");
    EXPECT_EQ(page.viewModel().resolvedLanguage(), "es");
    languages->setCurrentIndex(0);
    // Back to automatic: the override is cleared.
    emit languages->activated(0); // "Automático": back to the detected language
    EXPECT_FALSE(page.viewModel().selectedLanguageOverride());

    // Setting a default language switches the section to fixed mode: the detected row and hint
    // give way to a label naming the setting's language, and the picker is disabled on that
    // language.
    GeneralState::shared().setSelectedDefaultLanguage("fr");
    EXPECT_FALSE(shown(page.detectedRow()));
    EXPECT_FALSE(shown(page.adjustHint()));
    EXPECT_TRUE(shown(page.settingsLanguageLabel()));
    EXPECT_EQ(page.settingsLanguageLabel()->text(),
              localizedFormat(QStringLiteral("Usando idioma das configurações: %@"), {localizedName(VideoLanguage::fr)}));
    EXPECT_FALSE(languages->isEnabled());
    EXPECT_EQ(languages->count(), 5);
    EXPECT_EQ(languages->currentData().toString(), "fr");
}

TEST_F(AudioViewTest, NonSpeechCheckBoxIsStored) {
    GeneralState::shared().setSelectedDefaultLanguage("en");
    // Set before the page exists, so the box must read the stored value when it is built.
    audioState.setFilterNonSpeech(true);
    open(speech());
    AudioView& page = show();
    QCheckBox* box = page.filterCheckBox();
    EXPECT_EQ(box->text(), localized(QStringLiteral("Ignorar música e trechos sem fala")));
    EXPECT_EQ(box->toolTip(), localized(QStringLiteral("Filtra trechos sem fala e reduz interferência de música de fundo.")));
    EXPECT_TRUE(box->isChecked());
    // A real click toggles the box, and the change reaches both the shared state and QSettings,
    // where the value is read back as the string "false".
    click(box);
    EXPECT_FALSE(audioState.filterNonSpeech());
    EXPECT_EQ(QSettings().value(AudioState::kFilterNonSpeechKey).toString(), "false");
    // The binding runs both ways: a change made in the state moves the box too.
    audioState.setFilterNonSpeech(true);
    EXPECT_TRUE(box->isChecked());
}

TEST_F(AudioViewTest, BusyStateHidesTheControlsAndShowsTheStep) {
    GeneralState::shared().setSelectedDefaultLanguage("en");
    open(videoRecord("/videos/a.mkv", {audioStream(2, "eng", "Commentary", "aac")}));
    // The page reads the running transcription from the shared audio state at construction.
    audioState.setIsTranscribing(true); // a transcription started by an earlier panel
    audioState.setTranscribingLabel(localized(QStringLiteral("Transcrevendo...")));
    AudioView& page = show();
    EXPECT_TRUE(shown(page.busyHeader()));
    EXPECT_FALSE(shown(page.controls()));
    EXPECT_FALSE(shown(page.emptyState()));
    EXPECT_EQ(page.stepLabel()->text(), localized(QStringLiteral("Transcrevendo...")));
    EXPECT_EQ(page.trackLanguageLabel()->text(),
              localizedFormat(QStringLiteral("%@ • Idioma: %@"),
                              {localizedFormat(QStringLiteral("Faixa %lld"), {2LL}) + " — Commentary — ENG",
                               localizedName(VideoLanguage::en)}));
    // Resetting the shared state brings the controls back on the live page.
    audioState.reset();
    EXPECT_FALSE(shown(page.busyHeader()));
    EXPECT_TRUE(shown(page.controls()));
}

TEST_F(AudioViewTest, MissingModelShowsWhereToPutIt) {
    // A model path inside a folder that does not exist, so the recognizer reports `modelNotFound`.
    const WhisperService& missing = realWhisper.emplace(dir.filePath("nowhere/ggml-small.bin"));
    GeneralState::shared().setSelectedDefaultLanguage("en");
    open(speech());
    AudioView& page = show(missing);
    click(page.transcribeButton());
    // The error is reported asynchronously after the click, so the test waits for it.
    ASSERT_TRUE(waitFor([&] { return shown(page.errorLabel()); }));
    EXPECT_EQ(page.errorLabel()->text(), description(WhisperError::modelNotFound));
    EXPECT_TRUE(page.errorLabel()->text().contains("resources/models"));
    EXPECT_TRUE(shown(page.controls())); // the page stays as it was, with the error under it
    EXPECT_TRUE(session->subtitleGroups().isEmpty());
    // A failed run selects no menu item and raises no toast: the failure is reported only on the
    // page.
    EXPECT_FALSE(GlobalMenuState::shared().selectedMenuItem());
    EXPECT_FALSE(toasts.toast());
}

// The page goes away while its transcription runs (the user went back to the menu): the run ends
// and its group lands all the same, and a page opened meanwhile shows the run as busy.
TEST_F(AudioViewTest, ClosedPageStillDeliversItsTranscription) {
    GeneralState::shared().setSelectedDefaultLanguage("en");
    // The fake's one segment becomes the group's only event.
    whisper.segments = QList<SubtitleSegment>{segment(0, 1, "Hello")};
    whisper.hold();
    open(speech());
    AudioView& page = show();
    click(page.transcribeButton());
    // Waits until the fake has the recognition call blocked inside it, so the page is destroyed
    // mid-run.
    ASSERT_TRUE(waitFor([&] { return whisper.waiting() == 1; }));
    view.reset();
    // Deletes the objects queued with `deleteLater`, so anything the page scheduled for deletion
    // is really gone before the next page is built.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A new page learns from the shared state that a run is still going.
    AudioView& again = show();
    EXPECT_TRUE(shown(again.busyHeader()));
    view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Only now does the held recognition finish; the run was started by a page that no longer
    // exists.
    whisper.release();
    ASSERT_TRUE(waitFor([] { return editorPageOpen(); }));
    EXPECT_EQ(session->subtitleGroups().size(), 1);
    // The session must not be left in its loading state by the run that outlived its page.
    EXPECT_FALSE(session->resourceLoading());
}

TEST_F(AudioViewTest, EnglishTexts) {
    // The app language is shared state, so it is saved here and put back at the end. Only `EXPECT`
    // checks come before the restore, so a failing check does not skip it.
    const AppLanguagePreference before = GeneralState::shared().appLanguage();
    GeneralState::shared().setAppLanguage(AppLanguagePreference::en);
    open(videoRecord("/videos/a.mkv", {audioStream(2, "eng", "Commentary", "aac")}));
    import.complete = false;
    AudioView& page = show();
    EXPECT_EQ(page.surface()->titleLabel()->text(), "Audio track");
    EXPECT_EQ(page.transcribeButton()->title(), "Transcribe");
    EXPECT_EQ(page.detectedLabel()->text(), "Detecting...");
    // A picker row: the track number, title, language code with only its first letter capitalized,
    // and the codec in parentheses.
    EXPECT_EQ(page.trackPicker()->itemText(1), "Track 2 — Commentary — Eng — (aac)");
    // The page is destroyed before the language is put back, so no page is alive while the setting
    // changes.
    view.reset();
    GeneralState::shared().setAppLanguage(before);
}
