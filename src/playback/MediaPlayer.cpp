#include "playback/MediaPlayer.h"

#include "foundation/Logger.h"
#include "playback/PlaybackModule.h"

#include <cmath>

namespace norvelin {

namespace {
// How long a seek past the video's end, playing, waits for the last picture before it plays on without.
constexpr int kLastPictureWaitMs = 1500;
// How far before the video's end, as its file says, the engine's word may stand at the end of its pictures.
constexpr qint64 kVideoEndSlackMs = 250;
// How often the time played past the video's end is told while the engine's word stands.
constexpr int kPlayedTickMs = 50;
} // namespace

// The engine's news, passed on as the player's signals.
class MediaPlayer::Events final : public playback::EngineEvents {
public:
    explicit Events(MediaPlayer& player) : m_player(player) {}
    void playbackStateChanged(PlaybackState state) override { m_player.engineStateChanged(state); }
    void mediaStatusChanged(MediaStatus status) override { m_player.engineStatusChanged(status); }
    void positionChanged(qint64 ms) override {
        const bool engines = std::holds_alternative<EngineDriven>(m_player.m_mode);
        emit m_player.positionChanged(engines ? m_player.playedPast(ms) : m_player.position());
    }
    void durationChanged(qint64 ms) override { emit m_player.durationChanged(ms); }
    void audioChanged() override { emit m_player.audioChanged(); }
    void errorOccurred(const QString& message) override { emit m_player.errorOccurred(message); }
    void frameChanged(const QImage& frame, qint64 startMs) override {
        m_player.m_lastFrame = frame;
        m_player.m_lastFrameTime = startMs;
        emit m_player.frameChanged();
        m_player.lastPictureShown();
    }
    void lastPictureMissing() override {
        Logger::shared().warning(QStringLiteral("The video's last picture cannot be reached past its end: ") + m_player.m_source.toString());
        m_player.lastPictureMissing();
    }

private:
    MediaPlayer& m_player;
};

MediaPlayer::MediaPlayer(QObject* parent)
    : MediaPlayer(
          [](playback::EngineEvents* events) -> std::expected<std::unique_ptr<playback::Engine>, QString> {
              const auto module = loadPlaybackModule();
              if (!module) return std::unexpected(module.error());
              return std::unique_ptr<playback::Engine>((*module)->createEngine(events));
          },
          parent) {}

MediaPlayer::MediaPlayer(const EngineMaker& makeEngine, QObject* parent)
    : QObject(parent), m_events(std::make_unique<Events>(*this)) {
    auto engine = makeEngine(m_events.get());
    if (engine) m_engine = std::move(*engine);
    else m_loadError = engine.error();
    connect(&m_tail, &TailClock::positionChanged, this, &MediaPlayer::positionChanged);
    connect(&m_tail, &TailClock::finished, this, [this] {
        enter(Held{m_tail.position(), PlaybackState::Stopped});
        emit mediaStatusChanged(MediaStatus::EndOfMedia);
    });
    // Where the picture does not come (the file's video ends elsewhere than its probe said), it plays on
    // without it.
    m_lastPictureWait.setSingleShot(true);
    m_lastPictureWait.setInterval(kLastPictureWaitMs);
    connect(&m_lastPictureWait, &QTimer::timeout, this, [this] {
        if (const auto* held = std::get_if<Held>(&m_mode); held && held->state == PlaybackState::Playing) playFrom(held->positionMs);
    });
    // The time played past the video's end is told as it runs, while the engine says nothing new.
    m_playedTicker.setInterval(kPlayedTickMs);
    connect(&m_playedTicker, &QTimer::timeout, this, [this] {
        if (!std::holds_alternative<EngineDriven>(m_mode) || m_engine->playbackState() != PlaybackState::Playing) {
            m_playedTicker.stop();
            return;
        }
        const qint64 engineAt = m_engine->position();
        const qint64 at = playedPast(engineAt);
        if (at != engineAt && at != std::exchange(m_playedSaidMs, at)) emit positionChanged(at);
    });
}

MediaPlayer::~MediaPlayer() = default; // the engine goes before the events it reports to

// The one place the player's mode changes. The engine calls that go with it (`engineSteps`) are made in
// the new mode, and only then is the caller told what the player's state is, once and if it changed: an
// engine that already played, or had stopped already, says nothing itself.
void MediaPlayer::enter(Mode next, const std::function<void()>& engineSteps) {
    const bool wasOnTail = std::holds_alternative<OnTail>(m_mode);
    m_mode = std::move(next);
    if (wasOnTail && !std::holds_alternative<OnTail>(m_mode)) m_tail.stop();
    const auto* held = std::get_if<Held>(&m_mode);
    if (!held || held->state != PlaybackState::Playing) m_lastPictureWait.stop();
    if (engineSteps) {
        const bool outer = std::exchange(m_changing, true);
        engineSteps();
        m_changing = outer;
    }
    sayState();
}

void MediaPlayer::sayState() {
    if (m_changing) return;
    const PlaybackState now = playbackState();
    if (std::exchange(m_saidState, now) != now) emit playbackStateChanged(now);
}

void MediaPlayer::engineStateChanged(PlaybackState state) {
    if (state == PlaybackState::Playing) m_playedTicker.start();
    else m_playedTicker.stop();
    if (state == PlaybackState::Stopped && std::holds_alternative<EngineDriven>(m_mode) && playTail()) return;
    sayState();
}

void MediaPlayer::engineStatusChanged(MediaStatus status) {
    if (!std::holds_alternative<OnTail>(m_mode)) emit mediaStatusChanged(status);
}

void MediaPlayer::setSource(const QUrl& source) {
    m_source = source;
    m_tail.reset();
    m_videoEndMs.reset();
    m_soundAndPictureEndMs.reset();
    // Nothing could play it: say so as the engine would, once the caller has connected.
    if (!m_engine) {
        QMetaObject::invokeMethod(this, [this] { emit errorOccurred(m_loadError); }, Qt::QueuedConnection);
        return;
    }
    enter(EngineDriven{}, [this, &source] {
        playback::StoredColours unread;
        unread.awaited = m_storedColoursAwaited;
        m_engine->setStoredColours(unread);
        m_engine->setSource(source);
    });
}

void MediaPlayer::play() {
    if (!m_engine) return;
    // From the position asked for (from the start at the end of the file, as the engine does): the last
    // picture stays while the rest of the file plays.
    if (const auto* held = std::get_if<Held>(&m_mode)) {
        if (held->state != PlaybackState::Playing) playFrom(held->positionMs < duration() ? held->positionMs : 0);
        return;
    }
    if (std::holds_alternative<OnTail>(m_mode)) return;
    enter(EngineDriven{}, [this] {
        if (m_engine->playbackState() != PlaybackState::Playing)
            m_tail.enginePlaysFrom(m_engine->mediaStatus() == MediaStatus::EndOfMedia ? 0 : m_engine->position());
        m_engine->play();
    });
}

void MediaPlayer::pause() {
    if (!m_engine) return;
    // Past the video's end the time played may be further than the engine says: it stays there, and the
    // engine plays on from there.
    const qint64 at = position();
    const bool aheadOfEngine = std::holds_alternative<EngineDriven>(m_mode) && at != m_engine->position();
    m_tail.engineHalted();
    if (std::holds_alternative<OnTail>(m_mode)) {
        m_tail.stop();
        enter(Held{m_tail.position(), PlaybackState::Paused});
    } else if (const auto* held = std::get_if<Held>(&m_mode)) {
        enter(Held{held->positionMs, PlaybackState::Paused});
    } else if (aheadOfEngine) {
        enter(Held{at, PlaybackState::Paused}, [this] { m_engine->pause(); });
    } else {
        enter(EngineDriven{}, [this] { m_engine->pause(); });
    }
}

void MediaPlayer::stop() {
    m_tail.engineHalted();
    if (m_engine) enter(EngineDriven{}, [this] { m_engine->stop(); });
}

// From a position: the engine where it has something to play, the tail clock past where it ended.
void MediaPlayer::playFrom(qint64 ms) {
    const std::optional<qint64> engineEnd = m_tail.engineEnd();
    if (engineEnd && ms >= *engineEnd) {
        runTail(ms);
        return;
    }
    enter(EngineDriven{}, [this, ms] {
        m_engine->setPosition(ms);
        m_tail.enginePlaysFrom(ms);
        m_engine->play();
    });
}

// The engine ended by itself before the end of the file: where only subtitles are left, the rest plays on
// the tail clock.
bool MediaPlayer::playTail() {
    const std::optional<qint64> from = m_tail.engineEnded(m_engine->position(), m_engine->duration(), m_soundAndPictureEndMs);
    if (from) runTail(*from);
    return from.has_value();
}

void MediaPlayer::runTail(qint64 ms) {
    m_tail.start(ms, duration());
    enter(OnTail{}, [this] {
        // The engine says nothing while the clock plays.
        if (m_engine->playbackState() == PlaybackState::Playing) m_engine->pause();
    });
    emit positionChanged(ms);
}

void MediaPlayer::setPosition(qint64 ms) {
    if (!m_engine) return;
    if (std::holds_alternative<OnTail>(m_mode)) {
        playFrom(ms);
        return;
    }
    const bool pastVideo = m_videoEndMs && ms >= *m_videoEndMs;
    if (const auto* held = std::get_if<Held>(&m_mode); held && held->state == PlaybackState::Playing && !pastVideo) {
        playFrom(ms); // it was to play on
        return;
    }
    if (const auto* held = std::get_if<Held>(&m_mode); held && pastVideo) {
        enter(Held{ms, held->state});
        emit positionChanged(ms); // the engine says nothing of it
        return;
    }
    if (pastVideo) {
        holdPastVideoEnd(ms, playbackState());
        emit positionChanged(ms);
        return;
    }
    // The engine's own position; from a held one it shows the picture there paused, as after any seek.
    const bool wasHeld = std::holds_alternative<Held>(m_mode);
    enter(EngineDriven{}, [this, ms, wasHeld] {
        if (wasHeld && m_engine->playbackState() == PlaybackState::Playing) m_engine->pause();
        m_engine->setPosition(ms);
        if (m_engine->playbackState() == PlaybackState::Playing) m_tail.enginePlaysFrom(ms);
        // Qt's player, stopped (at the end of the media, or told to), moves there but shows the picture only
        // once paused: a seek shows its picture paused, as from any other state.
        else if (m_engine->playbackState() == PlaybackState::Stopped) m_engine->pause();
    });
}

// A seek past the video's last picture shows that picture, which the engine brings paused; playing, the
// player plays on from there once it shows.
void MediaPlayer::holdPastVideoEnd(qint64 ms, PlaybackState state) {
    m_tail.engineHalted();
    enter(Held{ms, state}, [this] { m_engine->showLastPicture(*m_videoEndMs); });
    if (state == PlaybackState::Playing) m_lastPictureWait.start();
}

// A picture came. The one the engine brings past the video's end starts where it was asked for, just
// before that end: pictures still on their way from before the seek do not.
void MediaPlayer::lastPictureShown() {
    const auto* held = std::get_if<Held>(&m_mode);
    if (!held || held->state != PlaybackState::Playing || !m_lastPictureWait.isActive() || !m_videoEndMs) return;
    if (m_lastFrameTime < *m_videoEndMs - 1) return;
    m_lastPictureWait.stop();
    playFrom(held->positionMs);
}

// Playing, it plays on at once without it.
void MediaPlayer::lastPictureMissing() {
    const auto* held = std::get_if<Held>(&m_mode);
    if (!held || held->state != PlaybackState::Playing || !m_lastPictureWait.isActive()) return;
    m_lastPictureWait.stop();
    playFrom(held->positionMs);
}

void MediaPlayer::setVideoEnd(qint64 ms) {
    m_videoEndMs = ms;
    // A position past the end set before this was known showed no picture.
    const qint64 at = position();
    if (std::holds_alternative<EngineDriven>(m_mode) && at >= ms && playbackState() != PlaybackState::Playing) setPosition(at);
}

void MediaPlayer::setSoundAndPictureEnd(qint64 ms) { m_soundAndPictureEndMs = ms; }

void MediaPlayer::setPixelAspectRatio(double ratio) {
    if (!(ratio > 0) || !std::isfinite(ratio)) ratio = 1;
    if (ratio == m_pixelAspectRatio) return;
    m_pixelAspectRatio = ratio;
    emit pixelAspectRatioChanged();
}

void MediaPlayer::setFrameSizeLimit(const QSize& limit) {
    if (m_engine) m_engine->setFrameSizeLimit(limit);
}

void MediaPlayer::setStoredColours(const playback::StoredColours& colours) {
    if (m_engine) m_engine->setStoredColours(colours);
}

playback::StoredColours MediaPlayer::storedColoursNamed(const std::optional<QString>& matrix, const std::optional<QString>& range) {
    using Matrix = playback::StoredColours::Matrix;
    playback::StoredColours colours;
    colours.read = true;
    if (matrix == QLatin1String("bt709")) colours.matrix = Matrix::BT709;
    else if (matrix == QLatin1String("smpte170m") || matrix == QLatin1String("bt470bg")) colours.matrix = Matrix::BT601;
    else if (matrix == QLatin1String("bt2020nc") || matrix == QLatin1String("bt2020c")) colours.matrix = Matrix::BT2020;
    if (range == QLatin1String("tv")) colours.fullRange = false;
    else if (range == QLatin1String("pc")) colours.fullRange = true;
    return colours;
}

qint64 MediaPlayer::framesHandedOver() const { return m_engine ? m_engine->framesHandedOver() : 0; }

// Past the video's end only sound plays, and there Qt's player says where its pictures ended until its
// sound has begun, which a sound server may begin seconds late (its pictures ran on the system's clock):
// playing there, the engine is where it has come to in the time it played, or further where it says so.
qint64 MediaPlayer::playedPast(qint64 engineMs) const {
    if (!m_videoEndMs || engineMs < *m_videoEndMs - kVideoEndSlackMs || m_engine->playbackState() != PlaybackState::Playing)
        return engineMs;
    const std::optional<qint64> playedTo = m_tail.enginePlayedTo();
    if (!playedTo) return engineMs;
    // The engine plays to where its last stream ends; past it, the tail clock.
    const qint64 end = std::min(duration(), m_soundAndPictureEndMs.value_or(duration()));
    return std::max(engineMs, std::min(*playedTo, end));
}

qint64 MediaPlayer::position() const {
    if (const auto* held = std::get_if<Held>(&m_mode)) return held->positionMs;
    if (std::holds_alternative<OnTail>(m_mode)) return m_tail.position();
    return m_engine ? playedPast(m_engine->position()) : 0;
}
qint64 MediaPlayer::duration() const { return m_engine ? m_engine->duration() : 0; }

MediaPlayer::PlaybackState MediaPlayer::playbackState() const {
    if (const auto* held = std::get_if<Held>(&m_mode)) return held->state;
    if (std::holds_alternative<OnTail>(m_mode)) return PlaybackState::Playing;
    return m_engine ? m_engine->playbackState() : PlaybackState::Stopped;
}

MediaPlayer::MediaStatus MediaPlayer::mediaStatus() const {
    if (std::holds_alternative<OnTail>(m_mode)) return MediaStatus::Buffered;
    if (m_engine) return m_engine->mediaStatus();
    return m_source.isEmpty() ? MediaStatus::NoMedia : MediaStatus::Invalid;
}

float MediaPlayer::volume() const { return m_engine ? m_engine->volume() : 1.0f; }

void MediaPlayer::setVolume(float volume) {
    if (m_engine) m_engine->setVolume(volume);
}

bool MediaPlayer::isMuted() const { return m_engine && m_engine->isMuted(); }

void MediaPlayer::setMuted(bool muted) {
    if (m_engine) m_engine->setMuted(muted);
}

} // namespace norvelin
