#pragma once
#include "playback/PlaybackEngine.h"
#include "playback/TailClock.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace norvelin {

// A media player with its audio output, for the GUI thread. Its engine lives in the playback module,
// loaded here when the warm-up has not loaded it yet. When the module cannot be loaded the player is
// unavailable: it plays nothing and says why (loadError).
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    using PlaybackState = playback::PlaybackState;
    using MediaStatus = playback::MediaStatus;

    // Makes the player's engine, reporting to `events` (which outlive it), or says why it cannot.
    using EngineMaker = std::function<std::expected<std::unique_ptr<playback::Engine>, QString>(playback::EngineEvents* events)>;

    // With the playback module's engine.
    explicit MediaPlayer(QObject* parent = nullptr);
    explicit MediaPlayer(const EngineMaker& makeEngine, QObject* parent = nullptr);
    ~MediaPlayer() override;

    bool isAvailable() const { return m_engine != nullptr; }
    QString loadError() const { return m_loadError; }

    void setSource(const QUrl& source);
    QUrl source() const { return m_source; }
    void play();
    void pause();
    void stop();
    void setPosition(qint64 ms);

    qint64 position() const;
    qint64 duration() const;
    PlaybackState playbackState() const;
    MediaStatus mediaStatus() const;
    float volume() const;
    void setVolume(float volume);
    bool isMuted() const;
    void setMuted(bool muted);

    // Pictures larger than this on both sides arrive scaled down to it (keeping their shape): the view
    // shows them no larger. An empty size: full size.
    void setFrameSizeLimit(const QSize& limit);

    // A stored pixel's width over its height, as the file says (the pictures do not carry it); its
    // owner sets it for each source. 1 until then.
    double pixelAspectRatio() const { return m_pixelAspectRatio; }
    void setPixelAspectRatio(double ratio);

    // How the source's pictures are stored, as its file says; unread after each new source, when the
    // media framework's word is taken. Its owner reads the file and sets them.
    void setStoredColours(const playback::StoredColours& colours);
    // An owner that sets them for every source (unread where its file cannot be read) says so before the
    // first: until they are set no picture is shown, so that the first one is in the file's colours.
    void setStoredColoursAwaited(bool awaited) { m_storedColoursAwaited = awaited; }
    // The colours from ffmpeg's names of a stream's matrix ("color_space") and range ("color_range");
    // names it does not know count as unsaid.
    static playback::StoredColours storedColoursNamed(const std::optional<QString>& matrix, const std::optional<QString>& range);

    // The frames the media framework has handed over so far (each shown or dropped for a newer one).
    qint64 framesHandedOver() const;

    // Where the source's video ends in ms, as the file says (the player knows only the length of the
    // whole file, whose subtitles or sound may run on past its pictures); its owner sets it for each
    // source. A position past it shows the video's last picture, as players do, and stays the position;
    // playing, the player plays on from there once that picture shows. Unknown until then.
    void setVideoEnd(qint64 ms);
    // Where the file's last stream of sound or pictures ends in ms, as the file says; its owner sets it for
    // each source. Qt's player ends with the last stream it has an output for: when it ends there and only
    // subtitles run on, the player plays on to the end of the file on a clock of its own. An end well
    // before it is the end of what the file holds (a file cut short), and the player ends there too, as
    // it does while this is unknown.
    void setSoundAndPictureEnd(qint64 ms);

    // The latest picture (null before the first).
    QImage lastFrame() const { return m_lastFrame; }
    // The latest picture's time stamp in ms, as its video stream gives it (-1 before the first, or when the
    // media framework gives none): tells the picture of a time from one shown before and sent again. An
    // MP4's edit list is not taken off it, so there it may run ahead of the positions.
    qint64 lastFrameTime() const { return m_lastFrameTime; }

    // The object showing the pictures (a view's surface); a view sets itself and clears only itself.
    QObject* videoOutput() const { return m_videoOutput; }
    void setVideoOutput(QObject* output) { m_videoOutput = output; }

signals:
    void playbackStateChanged(norvelin::playback::PlaybackState state); // once for each change of playbackState()
    void mediaStatusChanged(norvelin::playback::MediaStatus status);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void audioChanged(); // volume or mute
    void errorOccurred(const QString& message);
    void frameChanged();
    void pixelAspectRatioChanged();

private:
    class Events;

    // What the player is doing. Its state and position are the engine's...
    struct EngineDriven {};
    // ...or held at a position the engine does not play: past the video's end, where the engine shows its
    // last picture, or where the tail clock stopped. Its state is what the caller was told: paused, or
    // stopped; or playing, when it was told to play on from there once the last picture shows.
    struct Held {
        qint64 positionMs = 0;
        PlaybackState state = PlaybackState::Paused;
    };
    // ...or playing on the tail clock past where the engine ended, which holds the position.
    struct OnTail {};
    using Mode = std::variant<EngineDriven, Held, OnTail>;

    void enter(Mode next, const std::function<void()>& engineSteps = {});
    void sayState();
    void engineStateChanged(PlaybackState state);
    void engineStatusChanged(MediaStatus status);
    void holdPastVideoEnd(qint64 ms, PlaybackState state);
    void lastPictureShown();
    void lastPictureMissing();
    void playFrom(qint64 ms);
    bool playTail();
    void runTail(qint64 ms);
    qint64 playedPast(qint64 engineMs) const;

    std::unique_ptr<Events> m_events;
    std::unique_ptr<playback::Engine> m_engine;
    QString m_loadError;
    QUrl m_source;
    QImage m_lastFrame;
    qint64 m_lastFrameTime = -1;
    double m_pixelAspectRatio = 1;
    std::optional<qint64> m_videoEndMs;
    std::optional<qint64> m_soundAndPictureEndMs;
    Mode m_mode;
    PlaybackState m_saidState = PlaybackState::Stopped; // what the caller was last told
    bool m_changing = false; // while the engine takes the steps of a change, it is not yet the player's word
    TailClock m_tail;
    QTimer m_lastPictureWait; // a seek past the video's end while playing plays on once its picture shows
    QTimer m_playedTicker; // while the engine plays
    qint64 m_playedSaidMs = -1;
    bool m_storedColoursAwaited = false;
    QPointer<QObject> m_videoOutput;
};

} // namespace norvelin
