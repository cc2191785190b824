#pragma once
#include <QImage>
#include <QString>
#include <QUrl>

#include <QtGlobal>

#include <optional>

// Shared between the application and the playback module it loads on first need. Only pure virtual
// classes with inline destructors: the module must need no symbol of the application, or it would
// have to link our libraries and their singletons would exist twice.
namespace norvelin::playback {

// Same values as the media framework's own.
enum class PlaybackState { Stopped, Playing, Paused };
enum class MediaStatus { NoMedia, Loading, Loaded, Stalled, Buffering, Buffered, EndOfMedia, Invalid };

// How a video's pictures are stored, as its file says (ffprobe reads it from the stream and container).
// The media framework's own word is less sure: GStreamer's MP4 reader gives full-range video limited
// range, and where a stream says nothing it fills in a matrix by the picture's height alone.
struct StoredColours {
    enum class Matrix { BT601, BT709, BT2020 };
    bool read = false; // the file was read; until then the framework's word is taken
    bool awaited = false; // unread, but its owner is reading the file: no picture is shown until it answers
    std::optional<Matrix> matrix; // none: the file does not say
    std::optional<bool> fullRange; // none: the file does not say (the framework's word is taken)
    bool operator==(const StoredColours&) const = default;
};

// What an engine tells its owner, always in the GUI thread.
class EngineEvents {
public:
    virtual ~EngineEvents() = default;
    virtual void playbackStateChanged(PlaybackState state) = 0;
    virtual void mediaStatusChanged(MediaStatus status) = 0;
    virtual void positionChanged(qint64 ms) = 0;
    virtual void durationChanged(qint64 ms) = 0;
    virtual void audioChanged() = 0; // volume or mute
    virtual void errorOccurred(const QString& message) = 0;
    // A new picture, converted (and scaled down to the frame size limit) off the GUI thread, with its time
    // stamp in ms as its video stream gives it (-1: none given).
    virtual void frameChanged(const QImage& frame, qint64 startMs) = 0;
    // The video's last picture asked for (Engine::showLastPicture) cannot be reached: none comes.
    virtual void lastPictureMissing() = 0;
};

// One player with its audio output and its video sink. Lives and is used in the GUI thread.
class Engine {
public:
    virtual ~Engine() = default;
    virtual void setSource(const QUrl& source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setPosition(qint64 ms) = 0;
    // Shows the video's last picture, paused, from a seek to just before `videoEndMs`, where its video
    // ends (the file's subtitles or sound may run on). A decoder hands its last pictures over only at the
    // end of its stream, which a demuxer reaches at the end of the file: the engine ends the video's
    // stream there once its last picture is in, so that it shows at once.
    virtual void showLastPicture(qint64 videoEndMs) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual PlaybackState playbackState() const = 0;
    virtual MediaStatus mediaStatus() const = 0;
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
    virtual bool isMuted() const = 0;
    virtual void setMuted(bool muted) = 0;
    // Pictures larger than this on both sides are scaled down, keeping their shape, until one side fits
    // (an empty size: never). The last picture is delivered again at the new limit when it was scaled.
    virtual void setFrameSizeLimit(const QSize& limit) = 0;
    // For the current source; the last picture is delivered again in the colours given. While they are
    // awaited the latest frame is kept unconverted (a frame of an earlier source is dropped), and it is
    // the first picture delivered once they come.
    virtual void setStoredColours(const StoredColours& colours) = 0;
    // The frames the media framework has handed over since the engine was made, shown or dropped for a
    // newer one: what the pictures shown are measured against.
    virtual qint64 framesHandedOver() const = 0;
};

// The module's one object, returned by its entry function.
class Module {
public:
    virtual ~Module() = default;
    // `events` outlives the engine.
    virtual Engine* createEngine(EngineEvents* events) = 0;
    // Warm-up steps: the picture conversion and the back end's start may run on any thread; the player
    // belongs to the GUI thread.
    virtual void convertSamplePicture() = 0;
    virtual void startMediaBackend() = 0;
    virtual void makeAndDropPlayer() = 0;
};

using ModuleEntry = Module* (*)();
inline constexpr const char* kModuleEntry = "norvelin_playback_module";

} // namespace norvelin::playback
