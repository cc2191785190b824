#include "playback/TailClock.h"

#include <algorithm>

namespace norvelin {

namespace {
constexpr int kTickMs = 50;
// How far before its streams' end the engine may say it ended at their end: its word is a picture's start
// or the start of a packet of sound, and the time it played is counted from its play to its stop.
constexpr qint64 kEndSlackMs = 1000;
} // namespace

TailClock::TailClock(QObject* parent) : QObject(parent) {
    m_ticker.setInterval(kTickMs);
    connect(&m_ticker, &QTimer::timeout, this, &TailClock::tick);
}

void TailClock::enginePlaysFrom(qint64 ms) {
    m_enginePlaysFromMs = ms;
    m_enginePlaying.start();
}

void TailClock::engineHalted() { m_enginePlaysFromMs.reset(); }

std::optional<qint64> TailClock::enginePlayedTo() const {
    if (!m_enginePlaysFromMs) return std::nullopt;
    return *m_enginePlaysFromMs + m_enginePlaying.elapsed();
}

std::optional<qint64> TailClock::engineEnded(qint64 engineMs, qint64 fileEndMs, std::optional<qint64> soundAndPictureEndMs) {
    const std::optional<qint64> playedTo = enginePlayedTo();
    if (!playedTo) return std::nullopt;
    m_enginePlaysFromMs.reset();
    const qint64 played = std::min(engineMs, *playedTo);
    if (played >= fileEndMs) return std::nullopt;
    if (!soundAndPictureEndMs || played < *soundAndPictureEndMs - kEndSlackMs) return std::nullopt;
    m_engineEndMs = played;
    return played;
}

void TailClock::start(qint64 fromMs, qint64 endMs) {
    m_fromMs = fromMs;
    m_endMs = std::max(fromMs, endMs);
    m_running.start();
    m_ticker.start();
}

void TailClock::stop() {
    if (!isRunning()) return;
    m_stoppedAtMs = position();
    m_ticker.stop();
}

void TailClock::reset() {
    m_ticker.stop();
    m_stoppedAtMs = 0;
    m_enginePlaysFromMs.reset();
    m_engineEndMs.reset();
}

qint64 TailClock::position() const {
    if (!isRunning()) return m_stoppedAtMs;
    return std::min(m_endMs, m_fromMs + m_running.elapsed());
}

void TailClock::tick() {
    const qint64 at = position();
    if (at >= m_endMs) stop();
    emit positionChanged(at);
    if (!isRunning()) emit finished();
}

} // namespace norvelin
