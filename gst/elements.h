// Registers the plugin's elements: from plugin_init, and by tests into a static plugin.
#pragma once

#include <gst/gst.h>

namespace tarvik_gst {

gboolean RegisterElements(GstPlugin* plugin);

// Registers a static plugin "tarvik" with the elements (for programs that link them).
bool RegisterStaticPlugin();

}  // namespace tarvik_gst
