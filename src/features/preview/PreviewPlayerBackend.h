#pragma once
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace norvelin {

class MediaPlayer;

// One player of the preview. Made paused; it plays only when told to.
class PreviewPlayer {
public:
    using TimeObserver = std::function<void(double seconds)>;
    virtual ~PreviewPlayer() = default;

    // Puts another file in the player; the player keeps its identity and its time observer.
    virtual void replaceSource(const QString& path) = 0;
    virtual double currentTime() const = 0;
    virtual bool isPlaying() const = 0;
    // The length of the loaded media in seconds; 0 while unknown.
    virtual double duration() const = 0;
    virtual void play() = 0;
    // Seeks exactly; `done` runs afterwards in the GUI thread, whether or not the seek finished.
    virtual void seekExact(double seconds, std::function<void()> done) = 0;
    // Calls `observer` with the time every `intervalSeconds` while the time moves; returns a token.
    virtual int addPeriodicTimeObserver(double intervalSeconds, TimeObserver observer) = 0;
    virtual void removeTimeObserver(int token) = 0;
    // The platform player the view shows (none for a stand-in).
    virtual MediaPlayer* mediaPlayer() const { return nullptr; }
};

// What the preview needs of the platform: players, the playability of a file and its playback proxy.
// The answers of the two checks arrive later in the GUI thread, through `context` (dropped if it is gone).
class PreviewPlayerBackend {
public:
    using PlayableAnswer = std::function<void(std::expected<bool, QString>)>;
    using ProxyAnswer = std::function<void(std::expected<QString, QString>)>;
    virtual ~PreviewPlayerBackend() = default;

    // Runs `ready` in the GUI thread, while `context` lives, once a player can be made without holding
    // the window; at once unless the platform has work to finish first. When that work takes far longer
    // than it should, `late` runs meanwhile (also while `context` lives), and `ready` still comes once
    // it ends.
    virtual void whenPlayersCanBeMade(QObject* context, std::function<void()> ready, std::function<void()> late = {}) {
        Q_UNUSED(context);
        Q_UNUSED(late);
        ready();
    }
    // Null when no player can be made (the reason is logged).
    virtual std::unique_ptr<PreviewPlayer> makePlayer(const QString& path) = 0;
    virtual void checkPlayable(const QString& path, QObject* context, PlayableAnswer answer) = 0;
    virtual void ensurePlaybackProxy(const QString& path, QObject* context, ProxyAnswer answer) = 0;
};

// The real backend: Qt Multimedia's player on GStreamer (playback/MediaPlayer.h), playability from ffprobe, the proxy made by ffmpeg.
class QtPreviewPlayerBackend : public PreviewPlayerBackend {
public:
    // After the player warm-up (playback/PlayerWarmUp.h): the first player made before it ends would
    // start the media framework in the GUI thread. A warm-up that is overdue (held in a library, or a
    // loaded machine) is late; no player is made until it ends.
    void whenPlayersCanBeMade(QObject* context, std::function<void()> ready, std::function<void()> late = {}) override;
    std::unique_ptr<PreviewPlayer> makePlayer(const QString& path) override;
    void checkPlayable(const QString& path, QObject* context, PlayableAnswer answer) override;
    void ensurePlaybackProxy(const QString& path, QObject* context, ProxyAnswer answer) override;
};

} // namespace norvelin
