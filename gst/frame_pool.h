// Output buffers from a pool, as GStreamer elements allocate them: downstream's pool when it
// offers one, else one of our own, so that frames are not allocated (and page-faulted) anew.
#pragma once

#include <gst/gst.h>

namespace tarvik_gst {

// Puts the pool to use into an allocation query that carries fixed caps: downstream's first
// one grown to frameBytes, or a new video buffer pool of frames of frameBytes; with
// GstVideoMeta for video/x-raw when downstream reads it. False when no pool takes the
// configuration.
bool DecideFramePool(GstQuery* query, guint frameBytes);

}  // namespace tarvik_gst
