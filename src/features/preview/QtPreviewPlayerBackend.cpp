#include "features/preview/PreviewPlayerBackend.h"

#include "foundation/BackgroundJob.h"
#include "foundation/Logger.h"
#include "media/MediaThreads.h"
#include "media/MediaToolService.h"
#include "media/Playability.h"
#include "media/VideoProcessService.h"
#include "playback/MediaPlayer.h"
#include "playback/PlayerWarmUp.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace norvelin {

namespace {

// A MediaPlayer as the preview's player. Player calls are queued to the event loop, never made from
// inside a frame callback, because a player called from there stops its pipeline.
class QtPreviewPlayer final : public PreviewPlayer {
public:
    // `player` is available.
    QtPreviewPlayer(MediaPlayer* player, const QString& path) : m_player(player), m_ticker(new QTimer(m_player)) {
        m_ticker->setInterval(50);
        QObject::connect(m_ticker, &QTimer::timeout, m_player, [this] { tick(false); });
        m_player->setStoredColoursAwaited(true); // each source's probe says them (setSource)
        QObject::connect(m_player, &MediaPlayer::mediaStatusChanged, m_player, [this](MediaPlayer::MediaStatus status) {
            if (status != MediaPlayer::MediaStatus::Loaded && status != MediaPlayer::MediaStatus::Buffered) return;
            QMetaObject::invokeMethod(m_player, [this] { mediaReady(); }, Qt::QueuedConnection);
        });
        // A seek moves the time without playing: observers hear of it too.
        QObject::connect(m_player, &MediaPlayer::positionChanged, m_player, [this] {
            if (!m_ticker->isActive() || m_player->playbackState() != MediaPlayer::PlaybackState::Playing) tick(true);
        });
        setSource(path);
        m_ticker->start();
    }
    ~QtPreviewPlayer() override {
        m_player->stop();
        delete m_player;
    }

    void replaceSource(const QString& path) override {
        m_ready = false;
        setSource(path);
    }
    double currentTime() const override { return double(m_player->position()) / 1000.0; }
    bool isPlaying() const override { return m_player->playbackState() == MediaPlayer::PlaybackState::Playing; }
    double duration() const override { return double(std::max<qint64>(m_player->duration(), 0)) / 1000.0; }
    void play() override {
        QMetaObject::invokeMethod(m_player, [this] {
            if (m_ready) m_player->play();
            else m_playWhenReady = true;
        }, Qt::QueuedConnection);
    }
    void seekExact(double seconds, std::function<void()> done) override {
        const qint64 ms = std::llround(std::max(0.0, seconds) * 1000.0);
        QMetaObject::invokeMethod(m_player, [this, ms, done = std::move(done)]() mutable {
            if (m_ready) {
                m_player->setPosition(ms);
                if (done) QMetaObject::invokeMethod(m_player, std::move(done), Qt::QueuedConnection);
            } else {
                // Until the media is loaded a position is not kept: seek as soon as it is.
                m_pendingSeek = ms;
                if (m_pendingDone) QMetaObject::invokeMethod(m_player, std::move(m_pendingDone), Qt::QueuedConnection);
                m_pendingDone = std::move(done);
            }
        }, Qt::QueuedConnection);
    }
    int addPeriodicTimeObserver(double, TimeObserver observer) override {
        const int token = ++m_lastToken;
        m_observers.insert(token, std::move(observer));
        return token;
    }
    void removeTimeObserver(int token) override { m_observers.remove(token); }
    MediaPlayer* mediaPlayer() const override { return m_player; }

private:
    // What the player does not say of the file, the shape of its pixels, where its video ends (its
    // subtitles or sound may run on), where its last sound or picture ends (only subtitles may run on from
    // there) and the colours it is stored with, where GStreamer's word is not always the file's: the
    // file's probe says them, while the player opens it. Where its container does not say where its
    // streams end, their last packets are read after that, so that the first picture does not wait for it.
    void setSource(const QString& path) {
        const QUrl url = QUrl::fromLocalFile(path);
        m_player->setSource(url);
        m_storedRead.cancel();
        m_storedRead = BackgroundJob::start(m_player, mediaThreadPool(), [path, url](const JobContext<MediaPlayer>& job) {
            auto probe = MediaToolService::probe(path, job.stopToken());
            Stored stored;
            if (probe) {
                stored.ends = endsOf(*probe);
                if (const FFProbeStream* video = probe->firstStream(QStringLiteral("video"))) {
                    stored.pixelAspectRatio = VideoProcessService::pixelAspectRatio(*video);
                    stored.colours = MediaPlayer::storedColoursNamed(video->colorSpace, video->colorRange);
                }
            }
            job.postUnlessCancelled([url, stored](MediaPlayer& player) {
                if (player.source() != url) return;
                player.setPixelAspectRatio(stored.pixelAspectRatio);
                player.setStoredColours(stored.colours);
                setEnds(player, stored.ends);
            });
            if (!probe || probe->soundAndPictureEnd()) return;
            job.postUnlessCancelled([url, ends = endsOf(MediaToolService::withStreamEnds(path, *probe, job.stopToken()))](
                                        MediaPlayer& player) {
                if (player.source() == url) setEnds(player, ends);
            });
        });
    }
    struct Ends {
        std::optional<qint64> videoMs;
        std::optional<qint64> soundAndPictureMs;
    };
    struct Stored {
        double pixelAspectRatio = 1;
        playback::StoredColours colours; // unread without a probe
        Ends ends;
    };
    static Ends endsOf(const FFProbeResult& probe) {
        Ends ends;
        if (const auto end = probe.soundAndPictureEnd()) ends.soundAndPictureMs = std::llround(*end * 1000.0);
        const FFProbeStream* video = probe.firstStream(QStringLiteral("video"));
        if (video && video->endSeconds && *video->endSeconds > 0) ends.videoMs = std::llround(*video->endSeconds * 1000.0);
        return ends;
    }
    static void setEnds(MediaPlayer& player, const Ends& ends) {
        if (ends.videoMs) player.setVideoEnd(*ends.videoMs);
        if (ends.soundAndPictureMs) player.setSoundAndPictureEnd(*ends.soundAndPictureMs);
    }
    void mediaReady() {
        if (m_ready) return;
        m_ready = true;
        if (m_pendingSeek) m_player->setPosition(*std::exchange(m_pendingSeek, std::nullopt));
        if (m_pendingDone) QMetaObject::invokeMethod(m_player, std::exchange(m_pendingDone, {}), Qt::QueuedConnection);
        if (std::exchange(m_playWhenReady, false)) m_player->play();
        else if (m_player->playbackState() == MediaPlayer::PlaybackState::Stopped) m_player->pause(); // shows the first picture
    }
    void tick(bool force) {
        const qint64 position = m_player->position();
        if (!force && position == m_lastPosition) return;
        m_lastPosition = position;
        const auto observers = m_observers; // an observer may remove itself
        for (const auto& observer : observers) observer(double(position) / 1000.0);
    }

    MediaPlayer* m_player;
    QTimer* m_ticker;
    QHash<int, TimeObserver> m_observers;
    int m_lastToken = 0;
    qint64 m_lastPosition = -1;
    bool m_ready = false;
    bool m_playWhenReady = false;
    std::optional<qint64> m_pendingSeek;
    std::function<void()> m_pendingDone;
    BackgroundJob m_storedRead; // of the current source's probe
};

// Runs compute on the media pool; the answer comes in the context's thread, only while the context lives.
template <class Compute, class Answer> void deliver(Compute compute, QObject* context, Answer answer) {
    BackgroundJob::run(
        context, mediaThreadPool(), [compute = std::move(compute)](std::stop_token) { return compute(); },
        [answer = std::move(answer)](QObject&, const auto& value) { answer(value); });
}

} // namespace

void QtPreviewPlayerBackend::whenPlayersCanBeMade(QObject* context, std::function<void()> ready, std::function<void()> late) {
    const QPointer<QObject> alive(context);
    PlayerWarmUp::start(
        [alive, ready = std::move(ready)] {
            if (alive) ready();
        },
        [alive, late = std::move(late)] {
            if (alive && late) late();
        });
}

std::unique_ptr<PreviewPlayer> QtPreviewPlayerBackend::makePlayer(const QString& path) {
    if (PlayerWarmUp::isOverdue()) {
        // Its player would hang the window in the library that holds the warm-up.
        Logger::shared().error(QStringLiteral("No video player can be made"),
                               QStringLiteral("the media framework's start has not returned"));
        return nullptr;
    }
    auto* player = new MediaPlayer;
    if (!player->isAvailable()) {
        Logger::shared().error(QStringLiteral("No video player can be made"), player->loadError());
        delete player;
        return nullptr;
    }
    return std::make_unique<QtPreviewPlayer>(player, path);
}

void QtPreviewPlayerBackend::checkPlayable(const QString& path, QObject* context, PlayableAnswer answer) {
    deliver([path] { return MediaToolService::probe(path); }, context,
            [answer = std::move(answer)](const MediaResult<FFProbeResult>& probe) {
                if (!probe) answer(std::unexpected(probe.error().description()));
                else answer(Playability::isPlayable(*probe));
            });
}

void QtPreviewPlayerBackend::ensurePlaybackProxy(const QString& path, QObject* context, ProxyAnswer answer) {
    deliver([path] { return MediaToolService::ensurePlaybackProxy(path); }, context,
            [answer = std::move(answer)](const MediaResult<QString>& proxy) {
                if (!proxy) answer(std::unexpected(proxy.error().description()));
                else answer(*proxy);
            });
}

} // namespace norvelin
