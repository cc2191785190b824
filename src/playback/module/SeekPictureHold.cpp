#include "playback/module/SeekPictureHold.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace norvelin::playback::seekPictureHold {

namespace {

constexpr const char* kHoldKey = "norvelin-seek-picture-hold";

class Hold;
using HoldRef = std::shared_ptr<Hold>;

// The segment a seek asked for, begun earlier with the same running and stream times: the decoder then
// keeps the pictures from there. Null when there is nothing to widen.
GstEvent* widened(GstEvent* event) {
    const GstSegment* asked = nullptr;
    gst_event_parse_segment(event, &asked);
    if (asked->format != GST_FORMAT_TIME || asked->rate <= 0) return nullptr;
    const guint64 earlier = GST_CLOCK_TIME_IS_VALID(asked->time) ? std::min(asked->start, asked->time) : asked->start;
    if (earlier == 0) return nullptr;
    GstSegment wide;
    gst_segment_copy_into(asked, &wide);
    wide.start -= earlier;
    if (GST_CLOCK_TIME_IS_VALID(wide.time)) wide.time -= earlier;
    wide.offset += earlier;
    GstEvent* made = gst_event_new_segment(&wide);
    gst_event_set_seqnum(made, gst_event_get_seqnum(event));
    return made;
}

class Hold {
public:
    Hold() { gst_segment_init(&m_segment, GST_FORMAT_TIME); }
    ~Hold() {
        if (m_asked) gst_event_unref(m_asked);
        if (m_held) gst_buffer_unref(m_held);
    }

    static void attach(GstElement* decoder) {
        GstPad* output = gst_element_get_static_pad(decoder, "src");
        if (!output) return;
        auto hold = std::make_shared<Hold>();
        const auto types = GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH);
        gst_pad_add_probe(output, types, &Hold::outputProbe, new HoldRef(hold), &Hold::release);
        gst_object_unref(output);
        g_object_set_data_full(G_OBJECT(decoder), kHoldKey, new HoldRef(hold), &Hold::release);
        probeInput(decoder, hold);
    }

    // Probes run in the order they were put on: this one is put on again behind the others.
    static void probeInput(GstElement* decoder, const HoldRef& hold) {
        GstPad* input = gst_element_get_static_pad(decoder, "sink");
        if (!input) return;
        if (const gulong before = hold->m_inputProbe.exchange(0)) gst_pad_remove_probe(input, before);
        hold->m_inputProbe = gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &Hold::inputProbe, new HoldRef(hold),
                                               &Hold::release);
        gst_object_unref(input);
    }

private:
    static void release(gpointer data) { delete static_cast<HoldRef*>(data); }

    static GstPadProbeReturn inputProbe(GstPad*, GstPadProbeInfo* info, gpointer data) {
        return (*static_cast<HoldRef*>(data))->input(info);
    }
    static GstPadProbeReturn outputProbe(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
        return (*static_cast<HoldRef*>(data))->output(pad, info);
    }

    // The decoder gets the widened segment; the seek's own waits for it at the output.
    GstPadProbeReturn input(GstPadProbeInfo* info) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return GST_PAD_PROBE_OK;
        GstEvent* wide = widened(event);
        if (!wide) return GST_PAD_PROBE_OK;
        GST_PAD_PROBE_INFO_DATA(info) = wide;
        const std::lock_guard lock(m_mutex);
        if (m_asked) gst_event_unref(m_asked);
        m_asked = event;
        return GST_PAD_PROBE_OK;
    }

    GstPadProbeReturn output(GstPad* pad, GstPadProbeInfo* info) {
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) return picture(pad, GST_PAD_PROBE_INFO_BUFFER(info));
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_FLUSH_STOP: {
            const std::lock_guard lock(m_mutex);
            m_holding = false;
            m_flushed = true;
            if (m_held) gst_buffer_unref(std::exchange(m_held, nullptr));
            return GST_PAD_PROBE_OK;
        }
        case GST_EVENT_SEGMENT: {
            push(pad, takeHeldWithoutSuccessor());
            const std::lock_guard lock(m_mutex);
            m_flushed = false;
            m_holding = m_asked && gst_event_get_seqnum(m_asked) == gst_event_get_seqnum(event);
            if (!m_holding) return GST_PAD_PROBE_OK;
            gst_event_unref(event);
            GST_PAD_PROBE_INFO_DATA(info) = std::exchange(m_asked, nullptr);
            gst_event_copy_segment(GST_PAD_PROBE_INFO_EVENT(info), &m_segment);
            return GST_PAD_PROBE_OK;
        }
        case GST_EVENT_GAP: { // passed on ahead of the pictures the decoder still holds: the held one prerolls the sink
            const std::lock_guard lock(m_mutex);
            if (m_held) return GST_PAD_PROBE_DROP;
            // A gap between a seek's flush and its segment belongs to no segment yet: with sound running on
            // past the video, the demuxer reading it ahead sends the video gaps that the decoder passes on
            // before the seek's segment, and the sink, paused, took one for the seek's picture and showed none.
            return m_flushed ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
        }
        case GST_EVENT_EOS:
        case GST_EVENT_CAPS:
        case GST_EVENT_STREAM_START: {
            push(pad, takeHeldWithoutSuccessor());
            const std::lock_guard lock(m_mutex);
            m_holding = GST_EVENT_TYPE(event) != GST_EVENT_EOS && m_holding;
            return GST_PAD_PROBE_OK;
        }
        default: return GST_PAD_PROBE_OK;
        }
    }

    GstPadProbeReturn picture(GstPad* pad, GstBuffer* buffer) {
        if (m_pushingHeld) return GST_PAD_PROBE_OK;
        GstBuffer* held = nullptr;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_holding || !GST_BUFFER_PTS_IS_VALID(buffer)) return GST_PAD_PROBE_OK;
            if (GST_BUFFER_PTS(buffer) <= GstClockTime(m_segment.start)) {
                if (m_held) gst_buffer_unref(m_held);
                m_held = gst_buffer_ref(buffer);
                return GST_PAD_PROBE_DROP;
            }
            m_holding = false;
            held = takeHeld(GST_BUFFER_PTS(buffer));
        }
        push(pad, held);
        return GST_PAD_PROBE_OK;
    }

    // With the mutex held: the held picture from the seek's time, as the decoder cuts the pictures it keeps
    // (the player knows a seek's picture by that start), until `end`, past it.
    GstBuffer* takeHeld(GstClockTime end) {
        if (!m_held) return nullptr;
        GstBuffer* held = gst_buffer_make_writable(std::exchange(m_held, nullptr));
        const GstClockTime start = std::max(GST_BUFFER_PTS(held), GstClockTime(m_segment.start));
        GST_BUFFER_PTS(held) = start;
        GST_BUFFER_DURATION(held) = end - start;
        return held;
    }

    // The held picture when no picture follows it (the stream ends or changes): it lasts to the segment's
    // end, or at least past the seek's time.
    GstBuffer* takeHeldWithoutSuccessor() {
        const std::lock_guard lock(m_mutex);
        if (!m_held) return nullptr;
        const GstClockTime from = GstClockTime(m_segment.start);
        const GstClockTime stop = GstClockTime(m_segment.stop);
        if (GST_CLOCK_TIME_IS_VALID(stop) && stop > from) return takeHeld(stop);
        const GstClockTime own = GST_BUFFER_PTS(m_held) + (GST_BUFFER_DURATION_IS_VALID(m_held) ? GST_BUFFER_DURATION(m_held) : 0);
        return takeHeld(std::max(own, from + 1));
    }

    // In the decoder's streaming thread, which pushes all it sends: the probe lets this picture pass. A pad
    // takes the end of stream before its probes see it and pushes nothing after: the picture then goes
    // straight into the next element.
    void push(GstPad* pad, GstBuffer* held) {
        if (!held) return;
        if (!GST_PAD_IS_EOS(pad)) {
            m_pushingHeld = true;
            gst_pad_push(pad, held);
            m_pushingHeld = false;
        } else if (GstPad* next = gst_pad_get_peer(pad)) {
            gst_pad_chain(next, held);
            gst_object_unref(next);
        } else {
            gst_buffer_unref(held);
        }
    }

    std::mutex m_mutex;
    GstEvent* m_asked = nullptr; // the segment the seek asked for, until the decoder sends it on
    GstSegment m_segment;        // the one sent on last
    bool m_holding = false;      // from the seek's segment until its first picture after its start
    bool m_flushed = false;      // from a flush until the next segment
    GstBuffer* m_held = nullptr;
    std::atomic<bool> m_pushingHeld{false};
    std::atomic<gulong> m_inputProbe{0};
};

} // namespace

void attach(GstElement* decoder) { Hold::attach(decoder); }

void followOtherInputProbes(GstElement* decoder) {
    if (auto* hold = static_cast<HoldRef*>(g_object_get_data(G_OBJECT(decoder), kHoldKey))) Hold::probeInput(decoder, *hold);
}

} // namespace norvelin::playback::seekPictureHold
