/*
 * Makes the elements and a type finder for recording sidecars known to GStreamer. RegisterElements
 * does the work for whichever plugin it is handed, and RegisterStaticPlugin passes it as the init
 * callback of a plugin built into the program. After that, GStreamer calls FindRecording when it
 * has to identify a stream.
 */
#include "elements.h"

#include <string>

#include "simcam_src.h"
#include "tarvik_convert.h"
#include "tarvik_rec_dec.h"
#include "tarvik_rec_sink.h"
#include "tarvik_rec_src.h"

GST_ELEMENT_REGISTER_DEFINE(tarvikconvert, "tarvikconvert", GST_RANK_NONE, GST_TYPE_TARVIK_CONVERT)
GST_ELEMENT_REGISTER_DEFINE(simcamsrc, "simcamsrc", GST_RANK_NONE, GST_TYPE_SIMCAM_SRC)

namespace tarvik_gst {

namespace {

// A recording's sidecar: JSON whose first bytes name our format.
void FindRecording(GstTypeFind* find, gpointer) {
  // A peek returns null when fewer bytes exist than were asked for, so a 90-byte file is peeked at
  // 90. An unknown length reads as 0 and asks for the full 512.
  constexpr guint kLook = 512;
  guint64 length = gst_type_find_get_length(find);
  const guint look = length > 0 && length < kLook ? guint(length) : kLook;
  const guint8* data = gst_type_find_peek(find, 0, look);
  if (!data) return;
  const std::string head(reinterpret_cast<const char*>(data), look);
  const size_t first = head.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || head[first] != '{') return;
  // This is a text search, not a parse: both quoted strings must lie within the peeked bytes, in
  // either order.
  if (head.find("\"format\"") != std::string::npos &&
      head.find("\"tarvik-recording\"") != std::string::npos) {
    GstCaps* caps = gst_caps_new_empty_simple("application/x-tarvik-recording");
    gst_type_find_suggest(find, GST_TYPE_FIND_MAXIMUM, caps);
    gst_caps_unref(caps);
  }
}

}  // namespace

gboolean RegisterElements(GstPlugin* plugin) {
  GstCaps* recordingCaps = gst_caps_new_empty_simple("application/x-tarvik-recording");
  const bool typefinder =
      gst_type_find_register(plugin, "tarvik-recording", GST_RANK_PRIMARY, FindRecording, "json",
                             recordingCaps, nullptr, nullptr);
  gst_caps_unref(recordingCaps);
  // The chain stops at the first failure, and the FALSE makes the plugin's loading fail.
  return typefinder && GST_ELEMENT_REGISTER(tarvikconvert, plugin) &&
         GST_ELEMENT_REGISTER(simcamsrc, plugin) && GST_ELEMENT_REGISTER(tarvikrecsrc, plugin) &&
         GST_ELEMENT_REGISTER(tarvikrecsink, plugin) && GST_ELEMENT_REGISTER(tarvikrecdec, plugin);
}

// Needs gst_init to have run first.
bool RegisterStaticPlugin() {
  return gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "tarvik",
                                    "IIDC camera frames through the tarvik core, and a "
                                    "simulated IIDC camera",
                                    RegisterElements, TARVIK_GST_VERSION, "Proprietary", "tarvik",
                                    "tarvik", "unpublished");
}

}  // namespace tarvik_gst
