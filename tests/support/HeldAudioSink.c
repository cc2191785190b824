// A GStreamer audio sink that does not open, standing for one held for good in an audio server's lock
// (left held by another program's killed client): its change to READY blocks. Ranked first, it is the one
// an automatic audio sink tries first. A child process finds it through GST_PLUGIN_PATH.
//   NORVELIN_HELD_SINK_MARK: a file made when it begins to block.
//   NORVELIN_HELD_SINK_RELEASE: a file whose coming lets it go on, failing to open (unset: never).
#include <gst/gst.h>

typedef struct {
    GstElement parent;
} HeldAudioSink;

typedef struct {
    GstElementClass parent;
} HeldAudioSinkClass;

G_DEFINE_TYPE(HeldAudioSink, held_audio_sink, GST_TYPE_ELEMENT)

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));

static GstStateChangeReturn held_audio_sink_change_state(GstElement* element, GstStateChange transition) {
    if (transition == GST_STATE_CHANGE_NULL_TO_READY) {
        const gchar* mark = g_getenv("NORVELIN_HELD_SINK_MARK");
        const gchar* release = g_getenv("NORVELIN_HELD_SINK_RELEASE");
        if (!release || !g_file_test(release, G_FILE_TEST_EXISTS)) {
            if (mark) g_file_set_contents(mark, "", 0, NULL);
            while (!release || !g_file_test(release, G_FILE_TEST_EXISTS)) g_usleep(G_USEC_PER_SEC / 10);
        }
        return GST_STATE_CHANGE_FAILURE;
    }
    return GST_ELEMENT_CLASS(held_audio_sink_parent_class)->change_state(element, transition);
}

static void held_audio_sink_class_init(HeldAudioSinkClass* klass) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Held audio sink", "Sink/Audio", "Never opens", "Norvelin tests");
    gst_element_class_add_static_pad_template(element, &sink_template);
    element->change_state = held_audio_sink_change_state;
}

static void held_audio_sink_init(HeldAudioSink* sink) {
    gst_element_add_pad(GST_ELEMENT(sink), gst_pad_new_from_static_template(&sink_template, "sink"));
}

static gboolean plugin_init(GstPlugin* plugin) {
    return gst_element_register(plugin, "heldaudiosink", GST_RANK_PRIMARY + 100, held_audio_sink_get_type());
}

#define PACKAGE "norvelin-tests"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, heldaudiosink, "An audio sink that does not open", plugin_init, "1.0",
                  "LGPL", PACKAGE, "https://norvelin.app")
