// tarvikrecsrc: plays a recording (NAME.json beside NAME.raw) with its kind, size, rate and time
// stamps; seeks by time and by frame; loops.
#pragma once

#include <gst/base/gstpushsrc.h>

G_BEGIN_DECLS

#define GST_TYPE_TARVIK_REC_SRC (gst_tarvik_rec_src_get_type())
G_DECLARE_FINAL_TYPE(GstTarvikRecSrc, gst_tarvik_rec_src, GST, TARVIK_REC_SRC, GstPushSrc)

GST_ELEMENT_REGISTER_DECLARE(tarvikrecsrc)

G_END_DECLS
