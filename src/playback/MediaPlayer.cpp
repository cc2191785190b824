#include "playback/MediaPlayer.h"

#include "playback/PlaybackModule.h"

#include <cmath>

namespace norvelin {

// The engine's news, passed on as the player's signals.
class MediaPlayer::Events final : public playback::EngineEvents {
public:
    explicit Events(MediaPlayer& player) : m_player(player) {}
    void playbackStateChanged(PlaybackState state) override {
        if (m_player.m_runningToEnd) {
            if (state == PlaybackState::Stopped) m_player.endRunToVideoEnd();
            return;
        }
        if (m_player.m_tail.isRunning() || (state == PlaybackState::Stopped && m_player.playTail())) return;
        emit m_player.playbackStateChanged(state);
    }
    void mediaStatusChanged(MediaStatus status) override {
        if (m_player.m_runningToEnd) {
            if (status == MediaStatus::EndOfMedia) m_player.endRunToVideoEnd();
            return;
        }
        if (!m_player.m_tail.isRunning()) emit m_player.mediaStatusChanged(status);
    }
    void positionChanged(qint64 ms) override { emit m_player.positionChanged(m_player.m_heldPositionMs.value_or(ms)); }
    void durationChanged(qint64 ms) override { emit m_player.durationChanged(ms); }
    void audioChanged() override {
        if (!m_player.m_runningToEnd) emit m_player.audioChanged();
    }
    void errorOccurred(const QString& message) override { emit m_player.errorOccurred(message); }
    void frameChanged(const QImage& frame, qint64 startMs) override {
        m_player.m_lastFrame = frame;
        m_player.m_lastFrameTime = startMs;
        emit m_player.frameChanged();
    }

private:
    MediaPlayer& m_player;
};

MediaPlayer::MediaPlayer(QObject* parent) : QObject(parent), m_events(std::make_unique<Events>(*this)) {
    const auto module = loadPlaybackModule();
    if (module) m_engine.reset((*module)->createEngine(m_events.get()));
    else m_loadError = module.error();
    connect(&m_tail, &TailClock::positionChanged, this, [this](qint64 ms) {
        m_heldPositionMs = ms;
        emit positionChanged(ms);
    });
    connect(&m_tail, &TailClock::finished, this, [this] {
        m_heldState = PlaybackState::Stopped;
        emit playbackStateChanged(m_heldState);
        emit mediaStatusChanged(MediaStatus::EndOfMedia);
    });
}

MediaPlayer::~MediaPlayer() = default; // the engine goes before the events it reports to

void MediaPlayer::setSource(const QUrl& source) {
    m_source = source;
    const bool tail = m_tail.isRunning();
    m_tail.reset();
    endRunToVideoEnd();
    m_videoEndMs.reset();
    m_heldPositionMs.reset();
    if (m_engine) {
        playback::StoredColours unread;
        unread.awaited = m_storedColoursAwaited;
        m_engine->setStoredColours(unread);
        m_engine->setSource(source);
        if (tail) emit playbackStateChanged(m_engine->playbackState()); // the engine had stopped already
    }
    // Nothing could play it: say so as the engine would, once the caller has connected.
    else QMetaObject::invokeMethod(this, [this] { emit errorOccurred(m_loadError); }, Qt::QueuedConnection);
}

void MediaPlayer::play() {
    if (!m_engine || m_tail.isRunning()) return;
    endRunToVideoEnd();
    // From the position asked for (from the start at the end of the file, as the engine does): the last
    // picture stays while the rest of the file plays.
    if (m_heldPositionMs) {
        playFrom(*m_heldPositionMs < duration() ? *m_heldPositionMs : 0);
        return;
    }
    if (m_engine->playbackState() != PlaybackState::Playing)
        m_tail.enginePlaysFrom(m_engine->mediaStatus() == MediaStatus::EndOfMedia ? 0 : m_engine->position());
    m_engine->play();
}

void MediaPlayer::pause() {
    if (!m_engine) return;
    if (m_tail.isRunning()) {
        m_tail.stop();
        m_heldPositionMs = m_tail.position();
    }
    m_tail.engineHalted();
    if (!m_heldPositionMs) m_engine->pause();
    else if (std::exchange(m_heldState, PlaybackState::Paused) != PlaybackState::Paused) emit playbackStateChanged(m_heldState);
}

void MediaPlayer::stop() {
    const PlaybackState before = playbackState();
    m_tail.stop();
    m_tail.engineHalted();
    endRunToVideoEnd();
    m_heldPositionMs.reset();
    if (!m_engine) return;
    const bool engineStopped = m_engine->playbackState() == PlaybackState::Stopped;
    m_engine->stop();
    // A stopped engine says nothing.
    if (engineStopped && before != PlaybackState::Stopped) emit playbackStateChanged(PlaybackState::Stopped);
}

// From a position: the engine where it has something to play, the tail clock past where it ended.
void MediaPlayer::playFrom(qint64 ms) {
    const std::optional<qint64> engineEnd = m_tail.engineEnd();
    if (engineEnd && ms >= *engineEnd) {
        runTail(ms);
        return;
    }
    m_tail.stop();
    m_heldPositionMs.reset();
    m_engine->setPosition(ms);
    m_tail.enginePlaysFrom(ms);
    m_engine->play();
}

// The engine ended by itself before the end of the file: the rest plays on the tail clock.
bool MediaPlayer::playTail() {
    const std::optional<qint64> from = m_tail.engineEnded(m_engine->position(), m_engine->duration());
    if (from) runTail(*from);
    return from.has_value();
}

void MediaPlayer::runTail(qint64 ms) {
    m_heldPositionMs = ms;
    m_tail.start(ms, duration());
    // The engine says nothing while the clock plays.
    if (m_engine->playbackState() == PlaybackState::Playing) m_engine->pause();
    if (std::exchange(m_heldState, PlaybackState::Playing) != PlaybackState::Playing) emit playbackStateChanged(m_heldState);
    emit positionChanged(ms);
}

// The decoder gives out a video's last pictures only at the end of its stream, which a paused engine
// does not reach while a subtitle stream runs on in the file: a seek there brings no picture and leaves
// the one shown before. The engine plays from just before the video's end instead, muted and unseen by
// the caller, and keeps the last picture there.
void MediaPlayer::setPosition(qint64 ms) {
    if (!m_engine) return;
    if (m_tail.isRunning()) {
        playFrom(ms);
        return;
    }
    if (m_heldPositionMs && !(m_videoEndMs && ms >= *m_videoEndMs)) leaveVideoEnd();
    if (!m_videoEndMs || ms < *m_videoEndMs || playbackState() == PlaybackState::Playing) {
        m_engine->setPosition(ms);
        if (m_engine->playbackState() == PlaybackState::Playing) m_tail.enginePlaysFrom(ms);
        // Qt's player, stopped (at the end of the media, or told to), moves there but shows the picture only
        // once paused: a seek shows its picture paused, as from any other state.
        else if (m_engine->playbackState() == PlaybackState::Stopped) m_engine->pause();
        return;
    }
    const bool there = m_heldPositionMs.has_value();
    m_heldPositionMs = ms;
    if (!there) runToVideoEnd();
    emit positionChanged(ms); // the engine says nothing of it
}

void MediaPlayer::runToVideoEnd() {
    m_heldState = m_engine->playbackState();
    m_mutedBeforeRun = m_engine->isMuted();
    m_runningToEnd = true;
    m_engine->setMuted(true);
    m_engine->setPosition(std::max<qint64>(0, *m_videoEndMs - 1));
    m_engine->play();
}

void MediaPlayer::endRunToVideoEnd() {
    if (!std::exchange(m_runningToEnd, false)) return;
    m_engine->setMuted(m_mutedBeforeRun);
}

// Back from the video's end, paused at the position asked for, as after any seek (a stopped engine
// pauses there once it has moved).
void MediaPlayer::leaveVideoEnd() {
    endRunToVideoEnd();
    m_heldPositionMs.reset();
    if (m_engine->playbackState() == PlaybackState::Playing) m_engine->pause();
}

void MediaPlayer::setVideoEnd(qint64 ms) {
    m_videoEndMs = ms;
    // A position past the end set before this was known showed no picture.
    const qint64 at = position();
    if (!m_heldPositionMs && at >= ms && playbackState() != PlaybackState::Playing) setPosition(at);
}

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

qint64 MediaPlayer::position() const {
    if (m_heldPositionMs) return *m_heldPositionMs;
    return m_engine ? m_engine->position() : 0;
}
qint64 MediaPlayer::duration() const { return m_engine ? m_engine->duration() : 0; }

MediaPlayer::PlaybackState MediaPlayer::playbackState() const {
    if (m_heldPositionMs) return m_heldState;
    return m_engine ? m_engine->playbackState() : PlaybackState::Stopped;
}

MediaPlayer::MediaStatus MediaPlayer::mediaStatus() const {
    if (m_tail.isRunning()) return MediaStatus::Buffered;
    if (m_engine) return m_engine->mediaStatus();
    return m_source.isEmpty() ? MediaStatus::NoMedia : MediaStatus::Invalid;
}

float MediaPlayer::volume() const { return m_engine ? m_engine->volume() : 1.0f; }

void MediaPlayer::setVolume(float volume) {
    if (m_engine) m_engine->setVolume(volume);
}

bool MediaPlayer::isMuted() const {
    if (m_runningToEnd) return m_mutedBeforeRun;
    return m_engine && m_engine->isMuted();
}

void MediaPlayer::setMuted(bool muted) {
    if (m_runningToEnd) m_mutedBeforeRun = muted;
    else if (m_engine) m_engine->setMuted(muted);
}

} // namespace norvelin
