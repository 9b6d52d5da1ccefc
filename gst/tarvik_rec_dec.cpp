/*
 * Wraps a recording source and a converter in one bin that can be plugged behind a sidecar's byte
 * stream. The bytes are thrown away; the sink pad serves to ask upstream for the file's URI. On
 * the way from READY to PAUSED the path from that answer is set on the inner source, before the
 * parent class starts the children. Frames then run from the source through the converter to the
 * ghost src pad.
 */
#include "tarvik_rec_dec.h"

#include <string>

#include "input_caps.h"

GST_DEBUG_CATEGORY_STATIC(tarvik_rec_dec_debug);
#define GST_CAT_DEFAULT tarvik_rec_dec_debug

// Neither pointer holds a reference of its own: the element owns the pad and the bin owns the
// child, so no finalize is needed for them.
struct _GstTarvikRecDec {
  GstBin parent;
  GstPad* sink;        // the sidecar's bytes arrive here and are dropped: the file is read by
  GstElement* source;  // this tarvikrecsrc
};

G_DEFINE_TYPE(GstTarvikRecDec, gst_tarvik_rec_dec, GST_TYPE_BIN)
GST_ELEMENT_REGISTER_DEFINE(tarvikrecdec, "tarvikrecdec", GST_RANK_PRIMARY, GST_TYPE_TARVIK_REC_DEC)

namespace {

constexpr const char* kRecordingCaps = "application/x-tarvik-recording";

GstFlowReturn DropBuffer(GstPad*, GstObject*, GstBuffer* buffer) {
  gst_buffer_unref(buffer);
  return GST_FLOW_OK;
}

// Upstream's stream (the sidecar's text, its end) goes nowhere: the frames come from the source.
gboolean DropEvent(GstPad*, GstObject*, GstEvent* event) {
  gst_event_unref(event);
  return TRUE;
}

// The sidecar's file, as upstream (filesrc) names it.
std::string UpstreamLocation(GstPad* sink) {
  GstQuery* query = gst_query_new_uri();
  std::string location;
  // The question goes to the pad's peer, so the pad must be linked by now. An unanswered query, an
  // answer without a URI and a URI that yields no local path all leave the string empty, which
  // ChangeState turns into a failure.
  if (gst_pad_peer_query(sink, query)) {
    gchar* uri = nullptr;
    gst_query_parse_uri(query, &uri);
    if (gchar* path = uri ? gst_uri_get_location(uri) : nullptr) {
      location = path;
      g_free(path);
    }
    g_free(uri);
  }
  gst_query_unref(query);
  return location;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
  GstTarvikRecDec* self = GST_TARVIK_REC_DEC(element);
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
    const std::string location = UpstreamLocation(self->sink);
    if (location.empty()) {
      GST_ELEMENT_ERROR(element, RESOURCE, NOT_FOUND,
                        ("the recording's file is not known: upstream names no file"), (nullptr));
      return GST_STATE_CHANGE_FAILURE;
    }
    GST_DEBUG_OBJECT(element, "playing %s", location.c_str());
    // This has to come before the parent's change_state below: that call takes the children to
    // PAUSED, and the source reads its location once, while it starts.
    g_object_set(self->source, "location", location.c_str(), nullptr);
  }
  return GST_ELEMENT_CLASS(gst_tarvik_rec_dec_parent_class)->change_state(element, transition);
}

}  // namespace

static void gst_tarvik_rec_dec_class_init(GstTarvikRecDecClass* klass) {
  GST_DEBUG_CATEGORY_INIT(tarvik_rec_dec_debug, "tarvikrecdec", 0, "recordings opened as files");
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(
      element, "Camera recording decoder", "Codec/Decoder/Video",
      "Opens a camera recording's sidecar (NAME.json) as video: its frames from NAME.raw, "
      "converted as tarvikconvert converts them",
      "tarvik developers");
  tarvik_gst::AddPadTemplate(element, "sink", GST_PAD_SINK,
                             gst_caps_new_empty_simple(kRecordingCaps));
  tarvik_gst::AddPadTemplate(element, "src", GST_PAD_SRC, tarvik_gst::SourceTemplateCaps());
  element->change_state = ChangeState;
}

static void gst_tarvik_rec_dec_init(GstTarvikRecDec* self) {
  GstElementClass* klass = GST_ELEMENT_GET_CLASS(self);
  self->sink = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "sink"), "sink");
  gst_pad_set_chain_function(self->sink, DropBuffer);
  gst_pad_set_event_function(self->sink, DropEvent);
  gst_element_add_pad(GST_ELEMENT(self), self->sink);

  self->source = gst_element_factory_make("tarvikrecsrc", nullptr);
  GstElement* convert = gst_element_factory_make("tarvikconvert", nullptr);
  if (!self->source || !convert) return;  // the plugin's own elements are always there
  gst_bin_add_many(GST_BIN(self), self->source, convert, nullptr);
  gst_element_link(self->source, convert);
  GstPad* out = gst_element_get_static_pad(convert, "src");
  // The ghost pad keeps its own hold on its target, so the reference from
  // gst_element_get_static_pad can be given back right after.
  GstPad* ghost =
      gst_ghost_pad_new_from_template("src", out, gst_element_class_get_pad_template(klass, "src"));
  gst_object_unref(out);
  gst_element_add_pad(GST_ELEMENT(self), ghost);
}
