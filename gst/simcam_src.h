// simcamsrc: the simulated IIDC camera as a live source, with the camera's fixed modes and
// IIDC rates as caps.
#pragma once

#include <gst/base/gstpushsrc.h>

G_BEGIN_DECLS

#define GST_TYPE_SIMCAM_SRC (gst_simcam_src_get_type())
G_DECLARE_FINAL_TYPE(GstSimcamSrc, gst_simcam_src, GST, SIMCAM_SRC, GstPushSrc)

GST_ELEMENT_REGISTER_DECLARE(simcamsrc)

G_END_DECLS
