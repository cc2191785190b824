// The media framework's side of playback, built as a module of its own: the application loads it on
// first need, so Qt Multimedia and everything it brings stay out of every start.
// Links Qt and system libraries only: see playback/PlaybackEngine.h.
#include "playback/PlaybackEngine.h"
#include "playback/module/PictureScaler.h"
#include "playback/module/SeekPictureHold.h"
#include "playback/module/YuvPicture.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <QVideoFrame>
#include <QVideoSink>

#include <gst/gst.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace norvelin::playback {

namespace {

static_assert(int(PlaybackState::Playing) == QMediaPlayer::PlayingState && int(PlaybackState::Paused) == QMediaPlayer::PausedState &&
              int(PlaybackState::Stopped) == QMediaPlayer::StoppedState);
static_assert(int(MediaStatus::NoMedia) == QMediaPlayer::NoMedia && int(MediaStatus::Loaded) == QMediaPlayer::LoadedMedia &&
              int(MediaStatus::Buffered) == QMediaPlayer::BufferedMedia &&
              int(MediaStatus::EndOfMedia) == QMediaPlayer::EndOfMedia && int(MediaStatus::Invalid) == QMediaPlayer::InvalidMedia);

// Whether a picture is larger than the limit on both sides, so that scaling it down loses nothing shown.
bool exceeds(const QSize& picture, const QSize& limit) {
    return !limit.isEmpty() && picture.width() > limit.width() && picture.height() > limit.height();
}

// The layout YuvPicture reads a frame in; none for those left to Qt (RGB and grey, whose colours need no
// matrix, and layouts the decoders do not hand over).
std::optional<YuvLayout> yuvLayout(QVideoFrameFormat::PixelFormat format) {
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12: return YuvLayout::Planar420;
    case QVideoFrameFormat::Format_YUV420P10: return YuvLayout::Planar420Wide;
    case QVideoFrameFormat::Format_YUV422P: return YuvLayout::Planar422;
    case QVideoFrameFormat::Format_NV12: return YuvLayout::SemiPlanar420;
    case QVideoFrameFormat::Format_NV21: return YuvLayout::SemiPlanar420CrCb;
    case QVideoFrameFormat::Format_P010:
    case QVideoFrameFormat::Format_P016: return YuvLayout::SemiPlanar420Wide;
    case QVideoFrameFormat::Format_AYUV: return YuvLayout::PackedAyuv;
    case QVideoFrameFormat::Format_UYVY: return YuvLayout::PackedUyvy;
    case QVideoFrameFormat::Format_YUYV: return YuvLayout::PackedYuyv;
    default: return std::nullopt;
    }
}

// The matrix the frame says it is stored with. GStreamer fills in what a stream leaves out by the
// picture's height; a frame that still says nothing is read the way players read it.
YuvMatrix matrixOf(const QVideoFrameFormat& format) {
    switch (format.colorSpace()) {
    case QVideoFrameFormat::ColorSpace_BT601: return YuvMatrix::BT601;
    case QVideoFrameFormat::ColorSpace_BT709: return YuvMatrix::BT709;
    case QVideoFrameFormat::ColorSpace_BT2020: return YuvMatrix::BT2020;
    default: return untaggedMatrix(format.frameSize());
    }
}

YuvMatrix yuvMatrix(StoredColours::Matrix matrix) {
    switch (matrix) {
    case StoredColours::Matrix::BT601: return YuvMatrix::BT601;
    case StoredColours::Matrix::BT709: return YuvMatrix::BT709;
    case StoredColours::Matrix::BT2020: return YuvMatrix::BT2020;
    }
    return YuvMatrix::BT601;
}

// The file's word first: the frame's matrix is only GStreamer's guess where the file says nothing, and
// its range is wrong for full-range MP4. The frame's own word counts only while the file is unread.
YuvMatrix matrixOf(const QVideoFrameFormat& format, const StoredColours& colours) {
    if (!colours.read) return matrixOf(format);
    return colours.matrix ? yuvMatrix(*colours.matrix) : untaggedMatrix(format.frameSize());
}

bool fullRangeOf(const QVideoFrameFormat& format, const StoredColours& colours) {
    if (colours.fullRange) return *colours.fullRange;
    return format.colorRange() == QVideoFrameFormat::ColorRange_Full;
}

// The size a picture is shown at: scaled down, keeping its shape, until one side fits the limit, when it
// is larger on both sides.
QSize shownSize(const QSize& picture, const QSize& limit) {
    return exceeds(picture, limit) ? picture.scaled(limit, Qt::KeepAspectRatioByExpanding) : picture;
}

// The clockwise turn a frame is shown with: Qt 6.4 hands frames over as they are stored, with the turn
// of their file's display matrix (a phone's upright video is stored sideways).
int turnOf(const QVideoFrame& frame) { return int(frame.rotationAngle()); }

QSize turned(const QSize& size, int turn) { return turn % 180 ? size.transposed() : size; }

QImage upright(const QImage& image, int turn) { return turn ? image.transformed(QTransform().rotate(turn)) : image; }

// The frame as a picture in the colours it is stored with, upright, at the size it is shown: Qt 6.4
// reads every Y'CbCr frame as BT.601 limited range on the processor. libswscale converts and scales in
// one pass; layouts it does not read are converted here and scaled afterwards, and frames in other
// layouts, or that cannot be read here, go through Qt, whose conversion turns them itself.
QImage pictureOf(QVideoFrame frame, const StoredColours& colours, const QSize& limit, PictureScaler& scaler) {
    const QVideoFrameFormat format = frame.surfaceFormat();
    const std::optional<YuvLayout> layout = yuvLayout(format.pixelFormat());
    const auto scaled = [&limit](QImage image) {
        return exceeds(image.size(), limit) ? image.scaled(limit, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation) : image;
    };
    if (!layout || format.scanLineDirection() != QVideoFrameFormat::TopToBottom || format.isMirrored() ||
        !frame.map(QVideoFrame::ReadOnly))
        return scaled(frame.toImage());
    const int turn = turnOf(frame);
    YuvPicture picture;
    picture.layout = *layout;
    picture.size = frame.size();
    for (int plane = 0; plane < std::min(frame.planeCount(), 3); ++plane) {
        picture.planes[size_t(plane)] = std::as_const(frame).bits(plane);
        picture.strides[size_t(plane)] = frame.bytesPerLine(plane);
    }
    if (format.pixelFormat() == QVideoFrameFormat::Format_YV12) { // Cr before Cb
        std::swap(picture.planes[1], picture.planes[2]);
        std::swap(picture.strides[1], picture.strides[2]);
    }
    picture.matrix = matrixOf(format, colours);
    picture.fullRange = fullRangeOf(format, colours);
    QImage image = scaler.convert(picture, shownSize(picture.size, turned(limit, turn)));
    if (image.isNull()) image = toImage(picture);
    frame.unmap();
    return image.isNull() ? scaled(frame.toImage()) : scaled(upright(image, turn));
}

// Converts the sink's frames to pictures on a worker thread, one at a time and newest first: a frame that
// arrives while another is converted replaces the one waiting, so a slow conversion drops frames instead
// of stalling the window or piling up memory. Pictures reach the events through queued calls on the
// receiver, which lives in the GUI thread.
class FrameConverter {
public:
    FrameConverter(QObject* receiver, EngineEvents* events) : m_state(std::make_shared<State>()) {
        m_state->receiver = receiver;
        m_state->events = events;
    }
    ~FrameConverter() { stop(); }

    // Before the receiver goes: a conversion still running delivers nothing.
    void stop() {
        QMutexLocker lock(&m_state->mutex);
        m_state->receiver = nullptr;
        m_state->pending = QVideoFrame();
        m_state->last = QVideoFrame();
    }

    // Any thread.
    void take(const QVideoFrame& frame) {
        QMutexLocker lock(&m_state->mutex);
        m_state->last = frame;
        submit(m_state, frame);
    }

    void setColours(const StoredColours& colours) {
        QMutexLocker lock(&m_state->mutex);
        if (colours.awaited) { // a new source: its owner reads its colours, and the last frame is another file's
            m_state->pending = QVideoFrame();
            m_state->last = QVideoFrame();
        }
        if (std::exchange(m_state->colours, colours) != colours && m_state->last.isValid()) submit(m_state, m_state->last);
    }

    void setLimit(const QSize& limit) {
        QMutexLocker lock(&m_state->mutex);
        const QSize before = std::exchange(m_state->limit, limit);
        const QSize size = turned(m_state->last.size(), turnOf(m_state->last));
        if (m_state->last.isValid() && before != limit && (exceeds(size, before) || exceeds(size, limit)))
            submit(m_state, m_state->last);
    }

private:
    struct State {
        QMutex mutex;
        QVideoFrame pending; // waiting for the worker
        QVideoFrame last;    // the newest frame, converted again when the limit or the colours change
        QSize limit;
        StoredColours colours;
        PictureScaler scaler; // only the converting worker uses it
        bool converting = false;
        QObject* receiver = nullptr;
        EngineEvents* events = nullptr;
    };

    // The conversions of every player; a pool of its own, so no other work delays a picture (not
    // BackgroundJob's: a module links none of our libraries). Its threads end when the app is about to
    // quit, while Qt still stands: a converting thread holds a frame converter of Qt Multimedia's (a QRhi
    // under X11), and one ended by a static pool's destructor at exit found Qt's thread storage already
    // gone and crashed. Never deleted for that reason: an idle thread left at exit is simply ended with
    // the process.
    static QThreadPool& pool() {
        static QThreadPool* threads = [] {
            auto* made = new QThreadPool;
            if (auto* app = QCoreApplication::instance())
                QObject::connect(app, &QCoreApplication::aboutToQuit, made, [made] { made->waitForDone(); });
            return made;
        }();
        return *threads;
    }

    // With the state's mutex held. While the colours are awaited the frame waits as the last one.
    static void submit(const std::shared_ptr<State>& state, const QVideoFrame& frame) {
        if (state->colours.awaited) return;
        state->pending = frame;
        if (std::exchange(state->converting, true)) return;
        pool().start([state] { convertWaiting(state); });
    }

    static void convertWaiting(const std::shared_ptr<State>& state) {
        for (;;) {
            QVideoFrame frame;
            QSize limit;
            StoredColours colours;
            {
                QMutexLocker lock(&state->mutex);
                if (!state->pending.isValid() || !state->receiver) {
                    state->converting = false;
                    return;
                }
                frame = std::exchange(state->pending, QVideoFrame());
                limit = state->limit;
                colours = state->colours;
            }
            const QImage image = pictureOf(frame, colours, limit, state->scaler);
            if (image.isNull()) continue;
            const qint64 startMs = frame.startTime() < 0 ? -1 : frame.startTime() / 1000;
            QMutexLocker lock(&state->mutex);
            // The receiver is cleared under the mutex before it goes: it lives while this call is made,
            // and a call still queued when it goes is dropped with it.
            if (state->receiver)
                QMetaObject::invokeMethod(state->receiver,
                                          [events = state->events, image, startMs] { events->frameChanged(image, startMs); },
                                          Qt::QueuedConnection);
        }
    }

    std::shared_ptr<State> m_state;
};

// Qt 6.4 puts a queue named "videoQueue" between the video decoder and the sink, with GStreamer's default
// limits: 10 MB, a single 4K picture. The decoder then cannot work ahead while the sink waits, and large
// video starts playing by dropping every picture it decoded late, half a second of 4K at 60 fps. Room for
// a few 4K pictures keeps it ahead; the queue's time limit (1 s) still bounds smaller pictures.
constexpr guint kVideoQueueBytes = 64u * 1024 * 1024;

// GStreamer 1.22's video decoders pass a gap event on ahead of the pictures they still hold (one for each
// decoding thread), as when a demuxer meets a subtitle far past the video's end: the sink waits out the
// gap, then drops those pictures as late, and on a loaded machine the video's last one with them, which
// then stays missing while the rest of the file plays. A gap after pictures says nothing they do not (the
// first of them prerolls the sink) and is dropped; one before any picture since a seek may be all the sink
// gets, and stays.
GstPadProbeReturn dropGapAfterPictures(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& pictures = *static_cast<std::atomic<bool>*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & (GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST)) {
        pictures = true;
        return GST_PAD_PROBE_OK;
    }
    switch (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info))) {
    case GST_EVENT_FLUSH_STOP:
    case GST_EVENT_STREAM_START: pictures = false; return GST_PAD_PROBE_OK;
    case GST_EVENT_GAP: return pictures ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    default: return GST_PAD_PROBE_OK;
    }
}

// The pipeline of the player being made in this thread: Qt builds it, with its input selectors, as the
// player is made.
thread_local GstElement* t_madePipeline = nullptr;

bool isVideoDecoder(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory && gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO);
}

// Each element Qt's pipeline gains as it is built and as its media are found: the player's pipeline, a video
// decoder (seekPictureHold) and the video queue.
gboolean tendPlayerElement(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 3) return TRUE;
    auto* element = static_cast<GstElement*>(g_value_get_object(&values[2]));
    const bool toPipeline = GST_IS_PIPELINE(g_value_get_object(&values[0]));
    if (element && toPipeline && g_strcmp0(GST_OBJECT_NAME(element), "videoInputSelector") == 0)
        t_madePipeline = GST_ELEMENT(g_value_get_object(&values[0]));
    if (element && toPipeline && isVideoDecoder(element)) seekPictureHold::attach(element);
    GstElementFactory* factory = element ? gst_element_get_factory(element) : nullptr;
    if (!factory || g_strcmp0(GST_OBJECT_NAME(factory), "queue") != 0 || g_strcmp0(GST_OBJECT_NAME(element), "videoQueue") != 0)
        return TRUE;
    g_object_set(element, "max-size-bytes", kVideoQueueBytes, nullptr);
    // Each bin above the queue says it was added: the pipeline's word comes once.
    if (toPipeline) {
        if (GstPad* input = gst_element_get_static_pad(element, "sink")) {
            const auto types = GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                               GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH);
            gst_pad_add_probe(input, types, dropGapAfterPictures, new std::atomic<bool>(false),
                              [](gpointer data) { delete static_cast<std::atomic<bool>*>(data); });
            gst_object_unref(input);
        }
    }
    return TRUE; // stays for every later player
}

// Watches a video decoder's input after a seek to just before the video's end, for its last picture.
// Decoders keep their last pictures (one for each decoding thread, and those shown after a later one)
// until the end of their stream, which the demuxer says only at the end of the file: with subtitles or
// sound running on, a paused seek there showed no picture, and a gap the demuxer sends meanwhile let the
// sink take the gap for its picture. So, from the seek's segment on, gaps are held back until the picture
// whose time reaches past the seek has gone in; then what comes next ends the video's stream instead (the
// pictures decoded after it are shown before it, before the seek), and the decoder hands the picture over.
// Any other seek ends the watch.
// A gap before any picture says that the demuxer starts past the video's last packet (a file without cues,
// whose cluster there holds only sound), where a gap among the pictures before the seek says only that they
// lag behind it: the watch has the engine seek earlier, a second back and then twice
// as far each time, and moves that seek's segment to its own time, so that the decoder still drops what ends
// before it; past the last of those, it ends and lets the gap through.
class LastPictureWatch {
public:
    // `seekEarlier` and `giveUp` are called in the streaming thread.
    LastPictureWatch(GstClockTime from, std::function<void(GstClockTime)> seekEarlier, std::function<void()> giveUp)
        : m_from(from), m_segmentStart(from), m_seekEarlier(std::move(seekEarlier)), m_giveUp(std::move(giveUp)) {}

    static GstPadProbeReturn probe(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
        return static_cast<LastPictureWatch*>(data)->step(pad, info);
    }

private:
    enum class Step { AwaitingSeek, AwaitingSegment, AwaitingPicture, PictureIn, Done };
    // How far before the picture the last seek earlier goes.
    static constexpr GstClockTime kFurthestBack = 8 * GST_SECOND;

    GstPadProbeReturn step(GstPad* pad, GstPadProbeInfo* info) {
        const auto type = GST_PAD_PROBE_INFO_TYPE(info);
        if (type & GST_PAD_PROBE_TYPE_BUFFER) return buffers(pad, {GST_PAD_PROBE_INFO_BUFFER(info)});
        if (type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
            GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
            std::vector<GstBuffer*> all;
            for (guint i = 0; i < gst_buffer_list_length(list); ++i) all.push_back(gst_buffer_list_get(list, i));
            return buffers(pad, all);
        }
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_FLUSH_STOP: // a seek: the watch goes on only where its segment starts where it seeks
            if (m_step == Step::Done) return GST_PAD_PROBE_REMOVE;
            m_step = Step::AwaitingSegment;
            return GST_PAD_PROBE_OK;
        case GST_EVENT_SEGMENT: return segment(info, event);
        case GST_EVENT_GAP:
            if (m_step == Step::AwaitingPicture) return m_picturesCame ? GST_PAD_PROBE_DROP : noPictureThisWay();
            if (m_step == Step::AwaitingSeek && m_segmentStart != m_from) return GST_PAD_PROBE_DROP; // its own comes
            if (m_step != Step::PictureIn) return GST_PAD_PROBE_OK;
            gst_event_unref(event);
            GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_eos();
            return GST_PAD_PROBE_REMOVE;
        case GST_EVENT_EOS: return m_step == Step::AwaitingSeek ? GST_PAD_PROBE_OK : GST_PAD_PROBE_REMOVE;
        default: return GST_PAD_PROBE_OK;
        }
    }

    GstPadProbeReturn segment(GstPadProbeInfo* info, GstEvent* event) {
        if (m_step != Step::AwaitingSegment) return GST_PAD_PROBE_OK;
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        const GstClockTimeDiff off = GstClockTimeDiff(segment->start) - GstClockTimeDiff(m_segmentStart);
        if (segment->format != GST_FORMAT_TIME || std::abs(off) > GstClockTimeDiff(2 * GST_MSECOND)) return GST_PAD_PROBE_REMOVE;
        m_step = Step::AwaitingPicture;
        m_picturesCame = false;
        if (m_segmentStart == m_from) return GST_PAD_PROBE_OK;
        // A seek of its own, earlier: the decoder drops what ends before the picture, as after a seek there.
        GstSegment moved;
        gst_segment_copy_into(segment, &moved);
        if (GST_CLOCK_TIME_IS_VALID(moved.time)) moved.time += m_from - moved.start;
        moved.start = m_from;
        moved.position = m_from;
        GstEvent* replaced = gst_event_new_segment(&moved);
        gst_event_set_seqnum(replaced, gst_event_get_seqnum(event));
        gst_event_unref(event);
        GST_PAD_PROBE_INFO_DATA(info) = replaced;
        return GST_PAD_PROBE_OK;
    }

    GstPadProbeReturn noPictureThisWay() {
        const GstClockTime back = m_from - m_segmentStart;
        if (m_segmentStart == 0 || back >= kFurthestBack) {
            m_giveUp();
            return GST_PAD_PROBE_REMOVE;
        }
        const GstClockTime further = back ? 2 * back : GST_SECOND;
        m_segmentStart = m_from > further ? m_from - further : 0;
        m_step = Step::AwaitingSeek;
        m_seekEarlier(m_segmentStart);
        return GST_PAD_PROBE_DROP;
    }

    GstPadProbeReturn buffers(GstPad* pad, const std::vector<GstBuffer*>& all) {
        if (m_step == Step::PictureIn) {
            // Sent in this streaming thread, which holds the pad's (recursive) stream lock: it goes in
            // where the buffer would have, and ends the watch on its way.
            m_step = Step::Done;
            gst_pad_send_event(pad, gst_event_new_eos());
            return GST_PAD_PROBE_DROP;
        }
        if (m_step != Step::AwaitingPicture) return GST_PAD_PROBE_OK;
        m_picturesCame = true;
        for (GstBuffer* buffer : all) {
            if (!GST_BUFFER_PTS_IS_VALID(buffer)) continue;
            const GstClockTime duration = GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0;
            if (GST_BUFFER_PTS(buffer) + duration > m_from) m_step = Step::PictureIn;
        }
        return GST_PAD_PROBE_OK;
    }

    const GstClockTime m_from; // just before the video's end: the picture there is the last
    GstClockTime m_segmentStart; // where the seek watched for goes
    std::function<void(GstClockTime)> m_seekEarlier;
    std::function<void()> m_giveUp;
    Step m_step = Step::AwaitingSeek;
    bool m_picturesCame = false; // since the segment: the demuxer reads the video, from before the seek
};

// The video decoders in a player's pipeline.
std::vector<GstElement*> videoDecoders(GstElement* pipeline) {
    std::vector<GstElement*> found;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (isVideoDecoder(element)) found.push_back(GST_ELEMENT(gst_object_ref(element)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

// Before the first player: Qt builds its pipeline as the player is made.
void roomyVideoQueues() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_init_check(nullptr, nullptr, nullptr)) return;
        g_type_class_ref(GST_TYPE_BIN); // its signals exist once its class does
        if (const guint added = g_signal_lookup("deep-element-added", GST_TYPE_BIN))
            g_signal_add_emission_hook(added, 0, tendPlayerElement, nullptr, nullptr);
    });
}

// The thread the players' video sinks live in. Qt 6.4's sink hands each picture over in the thread its
// sink lives in, and the decoder's thread gives up waiting for that after 300 ms: in the GUI thread, a
// moment's work there (styling captions, a slow paint, a loaded machine) lost the picture of a paused seek
// for good, and a seek to the same time again is skipped. Here nothing but the hand-over to the frame
// converter runs. Ended as the application goes, after its windows and their players, while Qt still
// stands; never deleted.
class SinkThread {
public:
    // An object living in the thread, for calls into it; null without an application and once ended.
    static QObject* context() {
        static QObject* started = start();
        return started && started->thread()->isRunning() ? started : nullptr;
    }

private:
    static QObject* start() {
        if (!QCoreApplication::instance()) return nullptr;
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("Video sinks"));
        auto* inThread = new QObject;
        inThread->moveToThread(thread);
        thread->start();
        qAddPostRoutine([] {
            if (QObject* running = context()) {
                running->thread()->quit();
                running->thread()->wait();
            }
        });
        return inThread;
    }
};

// A sink whose pictures are handed over in the sink thread while it runs.
QVideoSink* makeSink() {
    auto* sink = new QVideoSink;
    if (QObject* context = SinkThread::context()) sink->moveToThread(context->thread());
    return sink;
}

// In its own thread, waited for: a frame it is handing over meanwhile reaches its engine first, and
// none comes after.
void deleteSink(QVideoSink* sink) {
    QObject* context = SinkThread::context();
    if (!context || sink->thread() != context->thread()) delete sink;
    else QMetaObject::invokeMethod(context, [sink] { delete sink; }, Qt::BlockingQueuedConnection);
}

// A QMediaPlayer with its audio output, drawing into its own sink, which lives in the sink thread. The
// sink's frames are converted off the GUI thread (FrameConverter); the caller receives them in the GUI
// thread.
class QtEngine final : public Engine {
public:
    explicit QtEngine(EngineEvents* events)
        : m_events(events), m_player(makePlayer(m_pipeline)), m_audio(new QAudioOutput(m_player)), m_sink(makeSink()),
          m_converter(m_player, events) {
        m_player->setAudioOutput(m_audio);
        m_player->setVideoSink(m_sink);
        // Direct: the frame is only handed over, in whichever thread the sink announces it.
        QObject::connect(m_sink, &QVideoSink::videoFrameChanged, m_sink, [this](const QVideoFrame& frame) {
            if (!frame.isValid()) return;
            m_framesHandedOver.fetch_add(1, std::memory_order_relaxed);
            m_converter.take(frame);
        }, Qt::DirectConnection);
        QObject::connect(m_player, &QMediaPlayer::playbackStateChanged, m_player,
                         [this](QMediaPlayer::PlaybackState state) { m_events->playbackStateChanged(PlaybackState(state)); });
        QObject::connect(m_player, &QMediaPlayer::mediaStatusChanged, m_player,
                         [this](QMediaPlayer::MediaStatus status) { m_events->mediaStatusChanged(MediaStatus(status)); });
        QObject::connect(m_player, &QMediaPlayer::positionChanged, m_player, [this](qint64 ms) { m_events->positionChanged(ms); });
        QObject::connect(m_player, &QMediaPlayer::durationChanged, m_player, [this](qint64 ms) { m_events->durationChanged(ms); });
        QObject::connect(m_player, &QMediaPlayer::seekableChanged, m_player, [this](bool seekable) {
            if (seekable && m_heldSeek) std::exchange(m_heldSeek, std::nullopt)->seek();
        });
        QObject::connect(m_player, &QMediaPlayer::errorOccurred, m_player,
                         [this](QMediaPlayer::Error, const QString& message) { m_events->errorOccurred(message); });
        QObject::connect(m_audio, &QAudioOutput::volumeChanged, m_player, [this] { m_events->audioChanged(); });
        QObject::connect(m_audio, &QAudioOutput::mutedChanged, m_player, [this] { m_events->audioChanged(); });
    }
    ~QtEngine() override {
        QObject::disconnect(m_sink, nullptr, nullptr, nullptr);
        m_converter.stop();
        QObject::disconnect(m_player, nullptr, nullptr, nullptr);
        QObject::disconnect(m_audio, nullptr, nullptr, nullptr);
        // Without a source the pipeline is taken to its null state, which waits for its streaming threads
        // to end (as deleting the player would a moment later), and its decoder is removed: the player then
        // takes its outputs apart with no thread pushing into a decoder. A stop() alone leaves the pipeline
        // paused after a seek to the start, decoding again while the player goes, which crashed now and
        // then inside the decoder.
        m_player->setSource(QUrl());
        // The sink outlives the player: it must name no player when it goes.
        m_player->setVideoSink(nullptr);
        delete m_player;
        deleteSink(m_sink);
        if (m_pipeline) gst_object_unref(m_pipeline);
    }

    void setSource(const QUrl& source) override {
        ++m_moves;
        m_heldSeek.reset();
        m_player->setSource(source);
    }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override {
        ++m_moves;
        m_heldSeek.reset();
        m_player->stop();
    }
    void setPosition(qint64 ms) override {
        ++m_moves;
        seekWhenSeekable(ms, [this, ms] { m_player->setPosition(ms); });
    }
    void showLastPicture(qint64 videoEndMs) override {
        const qint64 at = std::max<qint64>(0, videoEndMs - 1);
        // Paused first: stopped, Qt's player would move there but show the picture only once paused, and its
        // pause() from there makes a seek of its own first (where it stands; to the start at the end of the
        // media), which would end a watch already on.
        if (m_player->playbackState() != QMediaPlayer::PausedState) m_player->pause();
        const quint64 ask = ++m_moves;
        seekWhenSeekable(at, [this, ask, at] {
            watchForLastPicture(ask, at);
            m_player->setPosition(at);
        });
    }
    qint64 position() const override { return m_heldSeek ? m_heldSeek->ms : m_player->position(); }
    qint64 duration() const override { return m_player->duration(); }
    PlaybackState playbackState() const override { return PlaybackState(m_player->playbackState()); }
    MediaStatus mediaStatus() const override { return MediaStatus(m_player->mediaStatus()); }
    float volume() const override { return m_audio->volume(); }
    void setVolume(float volume) override { m_audio->setVolume(volume); }
    bool isMuted() const override { return m_audio->isMuted(); }
    void setMuted(bool muted) override { m_audio->setMuted(muted); }
    void setFrameSizeLimit(const QSize& limit) override { m_converter.setLimit(limit); }
    void setStoredColours(const StoredColours& colours) override { m_converter.setColours(colours); }
    qint64 framesHandedOver() const override { return m_framesHandedOver.load(std::memory_order_relaxed); }

private:
    // Qt's player drops a seek until it has said that the media is seekable, which it says a moment after
    // it has loaded, and after the first picture may have shown: one asked for before then is made then.
    // Until it is made, the player stands where it was asked to.
    void seekWhenSeekable(qint64 ms, std::function<void()> seek) {
        m_heldSeek.reset();
        if (m_player->isSeekable()) {
            seek();
            return;
        }
        m_heldSeek = HeldSeek{ms, std::move(seek)};
        m_events->positionChanged(ms); // as the player says of a seek it makes
    }

    // On the video decoders' inputs, for the seek to `at` about to be made (see LastPictureWatch).
    void watchForLastPicture(quint64 ask, qint64 at) {
        if (!m_pipeline) return;
        // The watch's calls come in a streaming thread, which cannot seek; any move since outdates them.
        const auto seekEarlier = [this, ask](GstClockTime to) {
            QMetaObject::invokeMethod(m_player, [this, ask, to] {
                if (ask == m_moves)
                    gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, gint64(to));
            }, Qt::QueuedConnection);
        };
        const auto giveUp = [this, ask] {
            QMetaObject::invokeMethod(m_player, [this, ask] {
                if (ask == m_moves) m_events->lastPictureMissing();
            }, Qt::QueuedConnection);
        };
        for (GstElement* decoder : videoDecoders(m_pipeline)) {
            if (GstPad* input = gst_element_get_static_pad(decoder, "sink")) {
                const auto types = GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                                   GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH);
                gst_pad_add_probe(input, types, LastPictureWatch::probe,
                                  new LastPictureWatch(GstClockTime(at) * GST_MSECOND, seekEarlier, giveUp),
                                  [](gpointer data) { delete static_cast<LastPictureWatch*>(data); });
                gst_object_unref(input);
            }
            seekPictureHold::followOtherInputProbes(decoder);
            gst_object_unref(decoder);
        }
    }

    // The player, and the pipeline Qt made for it (null where it could not be told).
    static QMediaPlayer* makePlayer(GstElement*& pipeline) {
        t_madePipeline = nullptr;
        auto* player = new QMediaPlayer;
        pipeline = std::exchange(t_madePipeline, nullptr);
        if (pipeline) gst_object_ref(pipeline);
        return player;
    }

    EngineEvents* m_events;
    GstElement* m_pipeline = nullptr;
    QMediaPlayer* m_player;
    QAudioOutput* m_audio;
    QVideoSink* m_sink;
    FrameConverter m_converter;
    std::atomic<qint64> m_framesHandedOver{0};
    quint64 m_moves = 0; // each source, seek or stop asked for
    struct HeldSeek {
        qint64 ms;
        std::function<void()> seek;
    };
    std::optional<HeldSeek> m_heldSeek; // until the player can seek
};

class QtModule final : public Module {
public:
    Engine* createEngine(EngineEvents* events) override {
        roomyVideoQueues();
        return new QtEngine(events);
    }

    // A small black picture in the decoders' usual format, converted the way the player's frames are.
    void convertSamplePicture() override {
        QVideoFrame frame(QVideoFrameFormat(QSize(320, 180), QVideoFrameFormat::Format_YUV420P));
        if (!frame.map(QVideoFrame::WriteOnly)) return;
        std::memset(frame.bits(0), 16, size_t(frame.mappedBytes(0)));
        for (int plane = 1; plane < frame.planeCount(); ++plane)
            std::memset(frame.bits(plane), 128, size_t(frame.mappedBytes(plane)));
        frame.unmap();
        PictureScaler scaler;
        (void)pictureOf(frame, {}, {}, scaler);
    }
    // Qt's media back end is made with its first object.
    void startMediaBackend() override { QVideoSink sink; }
    void makeAndDropPlayer() override {
        roomyVideoQueues();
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
