/*
 * Test doubles and a fixture for tests of the audio panel's view model. Each test's AudioViewModel
 * gets, through dependencies(), a private session and audio state, a backend wired to FakeImport,
 * the shared settings and menu, a toast manager whose timers never fire, and ScriptedWhisper as
 * the recognizer. ScriptedWhisper can hold its calls so that a test releases them by audio length
 * and decides which run ends first. twoVoiceVideo builds, once per process, a file whose two audio
 * streams last 1 and 2 seconds to match those keys. SetUp and TearDown reset the shared settings,
 * and TearDown waits until background work has stopped.
 */
#pragma once
#include "app/GlobalMenuState.h"
#include "app/SessionShellBackend.h"
#include "app/ShellWorkflows.h"
#include "features/transcription/AudioViewModel.h"
#include "foundation/AppFileSystem.h"
#include "foundation/GeneralState.h"
#include "foundation/ToastManager.h"
#include "state/GlobalAppState.h"
#include "state/SessionKey.h"
#include "transcription/AudioState.h"
#include "transcription/WhisperTranscribing.h"

#include "support/TestEnvironment.h"
#include "transcription/TranscriptionFixtures.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace norvelin::test {

// The import as the panel sees it through the backend: only whether the complete video is there.
class FakeImport : public ImportWorkflow {
public:
    // Setting this false makes the backend see background work and no complete video.
    bool complete = true;
    bool isImporting() const override { return false; }
    bool isBackgroundWorking() const override { return !complete; }
    bool hasCompleteVideo() const override { return complete; }
    void importVideo(QWidget*) override {}
    void cancelImport() override {}
};

// Speech recognition scripted by the test. While held, each call waits until the test lets a call
// of its audio length (in whole seconds) or any call go, so a test decides the order runs end in.
class ScriptedWhisper : public WhisperTranscribing {
public:
    // A release ticket that matches a waiting call of any length.
    static constexpr int kAny = -1;
    std::expected<QString, WhisperError> detected = QStringLiteral("ja");
    // When set, the detected language by audio length in whole seconds.
    std::function<QString(int seconds)> detectedFor;
    // Returned by every transcribe call; empty unless a test sets it.
    std::expected<QList<SubtitleSegment>, WhisperError> segments = QList<SubtitleSegment>{};
    mutable std::atomic<int> detectCalls{0};
    mutable std::atomic<int> transcribeCalls{0};
    // Written under the mutex from worker threads; mutable because the overrides are const.
    mutable QString lastLanguage;
    mutable bool lastFilter = false;

    // Once holding, each call blocks in wait() until a ticket matches its length. For example,
    // with 1 s and 2 s calls both waiting, release(2) lets only the 2 s call return.
    void hold() {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release(int seconds = kAny) {
        std::lock_guard lock(m_mutex);
        m_releases.push_back(seconds);
        m_changed.notify_all();
    }
    // Ends holding, so waiting and later calls pass without tickets. Queued tickets are left in
    // place.
    void releaseAll() {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }
    // Lets a test wait until a call has reached the gate before releasing it.
    int waiting() const {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

    std::expected<QList<SubtitleSegment>, WhisperError> transcribe(std::span<const float> samples,
                                                                   const QString& language, bool filterNonSpeech,
                                                                   float, std::stop_token = {}) const override {
        {
            std::lock_guard lock(m_mutex);
            lastLanguage = language;
            lastFilter = filterNonSpeech;
        }
        // Counted before the wait, so this counts calls started, not finished.
        ++transcribeCalls;
        wait(secondsOf(samples));
        return segments;
    }
    std::expected<QString, WhisperError> detectLanguage(std::span<const float> samples,
                                                        std::stop_token = {}) const override {
        ++detectCalls;
        const int seconds = secondsOf(samples);
        wait(seconds);
        // A per-length answer takes precedence over the fixed `detected`.
        if (detectedFor) return detectedFor(seconds);
        return detected;
    }
    std::expected<bool, WhisperError> supportsLanguageDetection() const override { return true; }

    // Frees any worker still blocked here before the mutex and condition variable go away.
    ~ScriptedWhisper() override { releaseAll(); }

private:
    // 16 000 samples per second, rounded to the nearest second: 24 000 samples give lround(1.5) =
    // 2, and 16 000 give 1.
    static int secondsOf(std::span<const float> samples) { return int(std::lround(double(samples.size()) / 16000)); }
    void wait(int seconds) const {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        auto mine = m_releases.end();
        // The tickets are searched again on each wake-up. When not holding, the predicate is
        // already true and the call passes at once.
        m_changed.wait(lock, [&] {
            mine = std::find_if(m_releases.begin(), m_releases.end(), [&](int r) { return r == kAny || r == seconds; });
            return !m_holding || mine != m_releases.end();
        });
        // While holding, the predicate only succeeds once `mine` points at a matching ticket, so
        // exactly one ticket is used up per call.
        if (m_holding) m_releases.erase(mine);
        --m_waiting;
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_holding = false;
    mutable int m_waiting = 0;
    mutable std::deque<int> m_releases;
};

inline SubtitleSegment segment(double start, double end, const QString& text) {
    SubtitleSegment s;
    s.start = start;
    s.end = end;
    s.text = text;
    return s;
}

inline AudioStream audioStream(int index, std::optional<QString> language = std::nullopt,
                               std::optional<QString> title = std::nullopt, std::optional<QString> codec = std::nullopt) {
    AudioStream stream;
    stream.streamIndex = index;
    stream.language = std::move(language);
    stream.title = std::move(title);
    stream.codec = std::move(codec);
    return stream;
}

// A video record over a real file with the given audio stream list (the file's own streams are used
// by extraction; the list is what the panel offers).
inline VideoMetadata videoRecord(const QString& path, QList<AudioStream> audios) {
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(path);
    video.fileName = QFileInfo(path).fileName();
    video.fileType = QFileInfo(path).suffix().toLower();
    video.fileSize = QFileInfo(path).size();
    video.audios = std::move(audios);
    return video;
}

// A Matroska file with a picture stream (0) and two spoken audio streams: 1 lasts one second, 2 two.
inline const QString& twoVoiceVideo() {
    // Built once on the first call; later calls reuse the path. A failed ffmpeg run is reported
    // through EXPECT_TRUE, and the path is still returned.
    static const QString path = [] {
        const QString file = sandboxRoot() + QStringLiteral("/audio-panel/two-voices.mkv");
        QDir().mkpath(QFileInfo(file).path());
        QString error;
        // Speech is padded to 3 s and then trimmed, to 1 s for the first voice and 2 s for the
        // second. Those lengths match the whole-second keys that ScriptedWhisper::release takes.
        const bool ok = runFfmpeg({"-y", "-f", "lavfi", "-t", "2", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi",
                                   "-i", "flite=text='One two.':voice=slt,apad=whole_dur=3,atrim=0:1", "-f", "lavfi", "-i",
                                   "flite=text='Four five six.':voice=kal,apad=whole_dur=3,atrim=0:2", "-map", "0:v",
                                   "-map", "1:a", "-map", "2:a", "-c:v", "libx264", "-preset", "ultrafast",
                                   "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", file},
                                  &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return file;
    }();
    return path;
}

// A private session store, audio state, toast manager and backend around the shared settings and menu.
class AudioPanelTest : public ::testing::Test {
protected:
    // Declared before `session`, which stores its sessions in this folder.
    QTemporaryDir dir;
    std::unique_ptr<GlobalAppState> session =
        std::make_unique<GlobalAppState>(ProjectSessionStore{dir.filePath("data/project-sessions.json")});
    AudioState audioState;
    // The scheduler never runs its callback, so timed toast actions never fire during a test.
    ToastManager toasts{[](std::chrono::milliseconds, std::function<void()>) {}};
    FakeImport import;
    // Built after `session`, which it takes by reference.
    std::unique_ptr<SessionShellBackend> backend = std::make_unique<SessionShellBackend>(*session);
    ScriptedWhisper whisper;

    void SetUp() override {
        backend->setImportWorkflow(&import);
        // The language and menu item live in shared singletons, so they are reset on both sides of
        // each test to keep one test's choice from leaking into the next.
        GeneralState::shared().setSelectedDefaultLanguage(QStringLiteral("auto"));
        GlobalMenuState::shared().setSelectedMenuItem(std::nullopt);
    }
    void TearDown() override {
        GeneralState::shared().setSelectedDefaultLanguage(QStringLiteral("auto"));
        GlobalMenuState::shared().setSelectedMenuItem(std::nullopt);
        whisper.releaseAll();
        // Every task started by a test ends before the states it uses go away.
        waitFor([this] { return !session->resourceLoading() && !audioState.isTranscribing(); });
        QThreadPool::globalInstance()->waitForDone(kPatientMs);
        QTest::qWait(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Lets a test pass a different recognizer while keeping the rest of the fixture.
    AudioViewModel::Dependencies dependencies(const WhisperTranscribing& recognizer) {
        return {*session, audioState, GeneralState::shared(), *backend, GlobalMenuState::shared(), toasts, recognizer};
    }
    AudioViewModel::Dependencies dependencies() { return dependencies(whisper); }

    void open(const VideoMetadata& video) { session->setImportedVideo(video); }

    // Empty when the app has no data directory.
    static QString dataFolder() { return AppFileSystem::appDataDirectory().value_or(QString()); }
    static bool editorPageOpen() {
        return pageKey(GlobalMenuState::shared().selectedMenuItem()) == QLatin1String("ResourcesSubtitle");
    }
};

} // namespace norvelin::test
