#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <optional>

namespace norvelin {

// The time of a file past what its engine plays. Qt's player ends with the last stream it has an output
// for (the sound, the pictures), while a subtitle stream may run on to the end of the file: players count
// that part in real time, and so does this clock, from where the engine ended to the end of the file.
// Where the engine ended is taken from the time it played: its own word runs ahead after a seek past its
// end, where it says the end of the file at once.
class TailClock : public QObject {
    Q_OBJECT
public:
    explicit TailClock(QObject* parent = nullptr);

    // The engine plays from `ms` from now on; or it stopped playing at its owner's word.
    void enginePlaysFrom(qint64 ms);
    void engineHalted();
    // The engine stopped by itself, saying it was at `engineMs`: where its playing ended, when only subtitles
    // run on from there, past the file's last stream of sound or pictures (`soundAndPictureEndMs`) to its end
    // (`fileEndMs`). None when it was not playing, played to the end of the file, or ended before where
    // its streams say they end (the file holds no more: a file cut short), or where they end is unknown.
    std::optional<qint64> engineEnded(qint64 engineMs, qint64 fileEndMs, std::optional<qint64> soundAndPictureEndMs);
    // Where the engine last ended by itself in this source: past it, the clock plays.
    std::optional<qint64> engineEnd() const { return m_engineEndMs; }
    // Where the engine has come to by the time it has played since its owner told it to play, counted in
    // real time: none while it does not play at its owner's word.
    std::optional<qint64> enginePlayedTo() const;

    // Counts from `fromMs` to `endMs` in real time.
    void start(qint64 fromMs, qint64 endMs);
    // Where it is stays.
    void stop();
    // A new source.
    void reset();
    bool isRunning() const { return m_ticker.isActive(); }
    qint64 position() const;

signals:
    void positionChanged(qint64 ms);
    void finished(); // at the end, where it stays

private:
    void tick();

    QTimer m_ticker;
    QElapsedTimer m_running;
    QElapsedTimer m_enginePlaying;
    qint64 m_fromMs = 0;
    qint64 m_endMs = 0;
    qint64 m_stoppedAtMs = 0;
    std::optional<qint64> m_enginePlaysFromMs;
    std::optional<qint64> m_engineEndMs;
};

} // namespace norvelin
