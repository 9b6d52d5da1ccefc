// tarvikrecdec: what decodebin (uridecodebin, playbin, gst-play-1.0) plugs behind a recording's
// sidecar that the typefinder found: it plays the recording the sidecar names with
// tarvikrecsrc and converts it with tarvikconvert, so that NAME.json opens like a video file.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_TARVIK_REC_DEC (gst_tarvik_rec_dec_get_type())
G_DECLARE_FINAL_TYPE(GstTarvikRecDec, gst_tarvik_rec_dec, GST, TARVIK_REC_DEC, GstBin)

GST_ELEMENT_REGISTER_DECLARE(tarvikrecdec)

G_END_DECLS
