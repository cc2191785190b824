#pragma once
#include "playback/MediaPlayer.h"
#include "playback/PlaybackEngine.h"

#include <QSize>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace norvelin::test {

// An engine that plays nothing and says what Qt's player says, at once, as Qt's does when told: its time
// moves and its stream ends only when the test says so. The player's steps can so be walked without the
// media framework.
class FakePlaybackEngine final : public playback::Engine {
public:
    using PlaybackState = playback::PlaybackState;
    using MediaStatus = playback::MediaStatus;

    explicit FakePlaybackEngine(playback::EngineEvents* events) : m_events(events) {}

    // A player on a new fake engine; `engine` is set to it (the player owns it).
    static std::unique_ptr<MediaPlayer> makePlayer(FakePlaybackEngine*& engine) {
        return std::make_unique<MediaPlayer>(
            [&engine](playback::EngineEvents* events) -> std::expected<std::unique_ptr<playback::Engine>, QString> {
                auto made = std::make_unique<FakePlaybackEngine>(events);
                engine = made.get();
                return made;
            });
    }

    // The length of the sources set from now on.
    void setSourceLength(qint64 ms) { m_sourceLengthMs = ms; }

    // Playing, its time has come to `ms`.
    void playTo(qint64 ms) { movePosition(ms); }
    // Its last stream with an output ended at `ms`: it stops there, at the end of its media.
    void endByItself(qint64 ms) {
        movePosition(ms);
        m_stoppedPipeline = true;
        setState(PlaybackState::Stopped);
        setStatus(MediaStatus::EndOfMedia);
    }

    void setSource(const QUrl& source) override {
        m_source = source;
        m_stoppedPipeline = true;
        setState(PlaybackState::Stopped);
        seek(0);
        setStatus(source.isEmpty() ? MediaStatus::NoMedia : MediaStatus::Loaded);
        m_durationMs = source.isEmpty() ? 0 : m_sourceLengthMs;
        m_events->durationChanged(m_durationMs);
    }
    // Qt's player moves to the start at the end of its media.
    void play() override {
        if (m_state == PlaybackState::Playing || m_source.isEmpty()) return;
        m_stoppedPipeline = false;
        if (m_status == MediaStatus::EndOfMedia) seek(0);
        setStatus(MediaStatus::Buffered);
        setState(PlaybackState::Playing);
    }
    // Qt's player, stopped, first seeks where it stands on its own, and to the start at the end of its media.
    void pause() override {
        if (m_state == PlaybackState::Paused || m_source.isEmpty()) return;
        if (std::exchange(m_stoppedPipeline, false)) seek(m_positionMs);
        if (m_status == MediaStatus::EndOfMedia) seek(0);
        setStatus(MediaStatus::Buffered);
        setState(PlaybackState::Paused);
    }
    // A stopped engine goes back to the start and says nothing of its state, as Qt's.
    void stop() override {
        m_stoppedPipeline = true;
        seek(0);
        setState(PlaybackState::Stopped);
        if (!m_source.isEmpty()) setStatus(MediaStatus::Loaded);
    }
    void setPosition(qint64 ms) override {
        seek(std::clamp<qint64>(ms, 0, m_durationMs));
        if (m_status == MediaStatus::EndOfMedia) setStatus(MediaStatus::Loaded);
    }
    // Paused just before the video's end, as Qt's player is, watching for the picture on that seek only, as
    // the real engine's watch does: a seek of Qt's own after it (a stopped player's pause) ends it. The picture
    // comes when the test says so.
    void showLastPicture(qint64 videoEndMs) override {
        const qint64 at = std::max<qint64>(0, videoEndMs - 1);
        m_lastPictureAskedFor = videoEndMs;
        if (m_state != PlaybackState::Paused) pause();
        m_watch = Watch{at, false};
        setPosition(at);
    }
    // The last picture asked for, at the video's end given, while the engine still watches for it on the seek
    // it was asked with (none: not asked for since the last look, or its watch lost to another seek).
    std::optional<qint64> takeLastPictureAskedFor() {
        const std::optional<qint64> asked = std::exchange(m_lastPictureAskedFor, std::nullopt);
        return m_watch && m_watch->onItsSeek ? asked : std::nullopt;
    }
    // Says that the last picture asked for cannot be reached.
    void loseLastPicture() { m_events->lastPictureMissing(); }
    // Hands over a picture starting at `startMs`.
    void handOverPicture(qint64 startMs) { m_events->frameChanged(QImage(4, 4, QImage::Format_RGB32), startMs); }
    qint64 position() const override { return m_positionMs; }
    qint64 duration() const override { return m_durationMs; }
    PlaybackState playbackState() const override { return m_state; }
    MediaStatus mediaStatus() const override { return m_status; }
    float volume() const override { return m_volume; }
    void setVolume(float volume) override {
        m_volume = volume;
        m_events->audioChanged();
    }
    bool isMuted() const override { return m_muted; }
    void setMuted(bool muted) override {
        if (m_muted == muted) return;
        m_muted = muted;
        m_events->audioChanged();
    }
    void setFrameSizeLimit(const QSize&) override {}
    void setStoredColours(const playback::StoredColours&) override {}
    qint64 framesHandedOver() const override { return 0; }

private:
    // Any seek, Qt's own too: a watch waiting for its seek keeps only the one to its time, and ends at the next.
    void seek(qint64 ms) {
        if (m_watch) {
            if (!m_watch->onItsSeek && ms == m_watch->atMs) m_watch->onItsSeek = true;
            else m_watch.reset();
        }
        movePosition(ms);
    }
    void setState(PlaybackState state) {
        if (m_state == state) return;
        m_state = state;
        m_events->playbackStateChanged(state);
    }
    void setStatus(MediaStatus status) {
        if (m_status == status) return;
        m_status = status;
        m_events->mediaStatusChanged(status);
    }
    void movePosition(qint64 ms) {
        if (m_positionMs == ms) return;
        m_positionMs = ms;
        m_events->positionChanged(ms);
    }

    playback::EngineEvents* m_events;
    QUrl m_source;
    qint64 m_sourceLengthMs = 0;
    qint64 m_durationMs = 0;
    qint64 m_positionMs = 0;
    PlaybackState m_state = PlaybackState::Stopped;
    MediaStatus m_status = MediaStatus::NoMedia;
    float m_volume = 1;
    bool m_muted = false;
    std::optional<qint64> m_lastPictureAskedFor;
    struct Watch {
        qint64 atMs;
        bool onItsSeek; // its seek came; any after it ends the watch
    };
    std::optional<Watch> m_watch;
    bool m_stoppedPipeline = true; // Qt's "stopped state": its next pause seeks first
};

} // namespace norvelin::test
