#include "elements.h"

#include "simcam_src.h"
#include "tarvik_convert.h"

GST_ELEMENT_REGISTER_DEFINE(tarvikconvert, "tarvikconvert", GST_RANK_NONE, GST_TYPE_TARVIK_CONVERT)
GST_ELEMENT_REGISTER_DEFINE(simcamsrc, "simcamsrc", GST_RANK_NONE, GST_TYPE_SIMCAM_SRC)

namespace tarvik_gst {

gboolean RegisterElements(GstPlugin* plugin) {
  return GST_ELEMENT_REGISTER(tarvikconvert, plugin) && GST_ELEMENT_REGISTER(simcamsrc, plugin);
}

bool RegisterStaticPlugin() {
  return gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "tarvik",
                                    "IIDC camera frames through the tarvik core, and a "
                                    "simulated IIDC camera",
                                    RegisterElements, TARVIK_GST_VERSION, "Proprietary", "tarvik",
                                    "tarvik", "unpublished");
}

}  // namespace tarvik_gst
