// The media framework's side of playback, built as a module of its own: the application loads it on
// first need, so Qt Multimedia and everything it brings stay out of every start.
// Links Qt only: see playback/PlaybackEngine.h.
#include "playback/PlaybackEngine.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

#include <cstring>

namespace norvelin::playback {

namespace {

static_assert(int(PlaybackState::Playing) == QMediaPlayer::PlayingState && int(PlaybackState::Paused) == QMediaPlayer::PausedState &&
              int(PlaybackState::Stopped) == QMediaPlayer::StoppedState);
static_assert(int(MediaStatus::NoMedia) == QMediaPlayer::NoMedia && int(MediaStatus::Loaded) == QMediaPlayer::LoadedMedia &&
              int(MediaStatus::Buffered) == QMediaPlayer::BufferedMedia &&
              int(MediaStatus::EndOfMedia) == QMediaPlayer::EndOfMedia && int(MediaStatus::Invalid) == QMediaPlayer::InvalidMedia);

// A QMediaPlayer with its audio output, drawing into its own sink. The sink's frames are converted in
// the GUI thread (the connection's context lives there), where the caller receives them.
class QtEngine final : public Engine {
public:
    explicit QtEngine(EngineEvents* events)
        : m_events(events), m_player(new QMediaPlayer), m_audio(new QAudioOutput(m_player)), m_sink(new QVideoSink(m_player)) {
        m_player->setAudioOutput(m_audio);
        m_player->setVideoSink(m_sink);
        QObject::connect(m_sink, &QVideoSink::videoFrameChanged, m_player, [this](const QVideoFrame& frame) {
            if (!frame.isValid()) return;
            const QImage image = frame.toImage();
            if (!image.isNull()) m_events->frameChanged(image);
        });
        QObject::connect(m_player, &QMediaPlayer::playbackStateChanged, m_player,
                         [this](QMediaPlayer::PlaybackState state) { m_events->playbackStateChanged(PlaybackState(state)); });
        QObject::connect(m_player, &QMediaPlayer::mediaStatusChanged, m_player,
                         [this](QMediaPlayer::MediaStatus status) { m_events->mediaStatusChanged(MediaStatus(status)); });
        QObject::connect(m_player, &QMediaPlayer::positionChanged, m_player, [this](qint64 ms) { m_events->positionChanged(ms); });
        QObject::connect(m_player, &QMediaPlayer::durationChanged, m_player, [this](qint64 ms) { m_events->durationChanged(ms); });
        QObject::connect(m_player, &QMediaPlayer::errorOccurred, m_player,
                         [this](QMediaPlayer::Error, const QString& message) { m_events->errorOccurred(message); });
        QObject::connect(m_audio, &QAudioOutput::volumeChanged, m_player, [this] { m_events->audioChanged(); });
        QObject::connect(m_audio, &QAudioOutput::mutedChanged, m_player, [this] { m_events->audioChanged(); });
    }
    ~QtEngine() override {
        QObject::disconnect(m_player, nullptr, nullptr, nullptr);
        QObject::disconnect(m_sink, nullptr, nullptr, nullptr);
        QObject::disconnect(m_audio, nullptr, nullptr, nullptr);
        m_player->stop();
        delete m_player;
    }

    void setSource(const QUrl& source) override { m_player->setSource(source); }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override { m_player->stop(); }
    void setPosition(qint64 ms) override { m_player->setPosition(ms); }
    qint64 position() const override { return m_player->position(); }
    qint64 duration() const override { return m_player->duration(); }
    PlaybackState playbackState() const override { return PlaybackState(m_player->playbackState()); }
    MediaStatus mediaStatus() const override { return MediaStatus(m_player->mediaStatus()); }
    float volume() const override { return m_audio->volume(); }
    void setVolume(float volume) override { m_audio->setVolume(volume); }
    bool isMuted() const override { return m_audio->isMuted(); }
    void setMuted(bool muted) override { m_audio->setMuted(muted); }

private:
    EngineEvents* m_events;
    QMediaPlayer* m_player;
    QAudioOutput* m_audio;
    QVideoSink* m_sink;
};

class QtModule final : public Module {
public:
    Engine* createEngine(EngineEvents* events) override { return new QtEngine(events); }

    // A small black picture in the decoders' usual format, converted the way the player's frames are.
    void convertSamplePicture() override {
        QVideoFrame frame(QVideoFrameFormat(QSize(320, 180), QVideoFrameFormat::Format_YUV420P));
        if (!frame.map(QVideoFrame::WriteOnly)) return;
        std::memset(frame.bits(0), 16, size_t(frame.mappedBytes(0)));
        for (int plane = 1; plane < frame.planeCount(); ++plane)
            std::memset(frame.bits(plane), 128, size_t(frame.mappedBytes(plane)));
        frame.unmap();
        (void)frame.toImage();
    }
    void makeAndDropVideoSink() override { QVideoSink sink; }
    void makeAndDropPlayer() override {
        QMediaPlayer player;
        player.setAudioOutput(new QAudioOutput(&player));
    }
};

} // namespace

} // namespace norvelin::playback

extern "C" __attribute__((visibility("default"))) norvelin::playback::Module* norvelin_playback_module() {
    static norvelin::playback::QtModule module;
    return &module;
}
