// tarvikrecsink: records any raw stream tarvikconvert takes into a recording (NAME.json beside
// NAME.raw) with the buffers' time stamps, as the viewer records.
#pragma once

#include <gst/base/gstbasesink.h>

G_BEGIN_DECLS

#define GST_TYPE_TARVIK_REC_SINK (gst_tarvik_rec_sink_get_type())
G_DECLARE_FINAL_TYPE(GstTarvikRecSink, gst_tarvik_rec_sink, GST, TARVIK_REC_SINK, GstBaseSink)

GST_ELEMENT_REGISTER_DECLARE(tarvikrecsink)

G_END_DECLS
