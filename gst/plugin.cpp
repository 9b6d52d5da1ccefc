// The tarvik plugin: tarvikconvert and simcamsrc.
#include <gst/gst.h>

#include "elements.h"

// GST_PLUGIN_DEFINE below expands to code that reads PACKAGE, so this must stand ahead of it or
// the file does not compile.
#define PACKAGE "tarvik"

static gboolean plugin_init(GstPlugin* plugin) { return tarvik_gst::RegisterElements(plugin); }

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, tarvik,
                  "IIDC camera frames through the tarvik core, and a simulated IIDC camera",
                  plugin_init, TARVIK_GST_VERSION, "Proprietary", "tarvik", "unpublished")
