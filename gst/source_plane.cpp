/*
 * Maps a buffer by one of two routes, through GstVideoFrame or as plain memory for Bayer caps;
 * both leave a base and a mapped size for one shared size check.
 */
#include "source_plane.h"

#include "pixel_kinds.h"

namespace tarvik_gst {

bool SourcePlane::Map(const InputFormat& in, GstBuffer* buffer) {
  const uint8_t* base;
  size_t mapped;
  if (in.capsPattern < 0) {
    // GstVideoInfo's layout, or the buffer's GstVideoMeta.
    if (!gst_video_frame_map(&m_frame, &in.info, buffer, GST_MAP_READ)) return false;
    m_frameMapped = true;
    data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&m_frame, 0));
    stride = GST_VIDEO_FRAME_PLANE_STRIDE(&m_frame, 0);
    base = m_frame.map[0].data;
    mapped = m_frame.map[0].size;
  } else {
    // video/x-bayer has no GstVideoInfo: a GstVideoMeta, or rows padded to 4 bytes.
    size_t offset = 0;
    stride = tarvik_gst::BayerRowStride(in.width);
    if (const GstVideoMeta* meta = gst_buffer_get_video_meta(buffer)) {
      offset = meta->offset[0];
      stride = meta->stride[0];
    }
    if (!gst_buffer_map(buffer, &m_map, GST_MAP_READ)) return false;
    // Set before the offset check, so the destructor unmaps the buffer even when that check fails.
    m_buffer = buffer;
    base = m_map.data;
    mapped = m_map.size;
    // Keeps the subtraction for bytes below from wrapping.
    if (offset > mapped) return false;
    data = base + offset;
  }
  const int64_t rowBytes = tarvik::SourceRowBytes(in.kind, in.width);
  bytes = mapped - size_t(data - base);
  // The last row needs no padding: stride 12, 10 row bytes and 4 rows take 12 * 3 + 10 = 46 bytes,
  // not 48.
  return stride >= rowBytes && int64_t(bytes) >= stride * (in.height - 1) + rowBytes;
}

}  // namespace tarvik_gst
