#include "frame_pool.h"

#include <gst/video/gstvideopool.h>
#include <gst/video/video.h>

namespace tarvik_gst {

bool DecideFramePool(GstQuery* query, guint frameBytes) {
  GstCaps* caps = nullptr;
  gst_query_parse_allocation(query, &caps, nullptr);
  GstBufferPool* pool = nullptr;
  guint size = frameBytes, min = 0, max = 0;
  const bool offered = gst_query_get_n_allocation_pools(query) > 0;
  if (offered) {
    gst_query_parse_nth_allocation_pool(query, 0, &pool, &size, &min, &max);
    size = MAX(size, frameBytes);
  }
  if (!pool) pool = gst_video_buffer_pool_new();
  GstStructure* config = gst_buffer_pool_get_config(pool);
  gst_buffer_pool_config_set_params(config, caps, size, min, max);
  // A GstVideoMeta names a video/x-raw format; video/x-bayer frames go without one, their rows
  // padded to 4 bytes as GStreamer's Bayer elements expect.
  const bool raw = caps && gst_structure_has_name(gst_caps_get_structure(caps, 0), "video/x-raw");
  if (raw && gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr))
    gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
  bool ok = gst_buffer_pool_set_config(pool, config);
  if (!ok) {
    // A pool may answer with what it can do instead.
    config = gst_buffer_pool_get_config(pool);
    if (gst_buffer_pool_config_validate_params(config, caps, size, min, max))
      ok = gst_buffer_pool_set_config(pool, config);  // takes config
    else
      gst_structure_free(config);
  }
  if (ok && offered)
    gst_query_set_nth_allocation_pool(query, 0, pool, size, min, max);
  else if (ok)
    gst_query_add_allocation_pool(query, pool, size, min, max);
  gst_object_unref(pool);
  return ok;
}

}  // namespace tarvik_gst
