// The first plane of an input buffer mapped for reading, in GStreamer's layout or its
// GstVideoMeta's, checked to hold a whole frame.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstddef>
#include <cstdint>

#include "input_caps.h"

namespace tarvik_gst {

// Where the rows start, how far apart they are, and how many bytes follow the start.
class SourcePlane {
 public:
  SourcePlane() = default;
  SourcePlane(const SourcePlane&) = delete;
  SourcePlane& operator=(const SourcePlane&) = delete;
  ~SourcePlane() {
    if (m_frameMapped) gst_video_frame_unmap(&m_frame);
    if (m_buffer) gst_buffer_unmap(m_buffer, &m_map);
  }

  // False when the buffer cannot be mapped or does not hold a whole frame of `in`.
  bool Map(const InputFormat& in, GstBuffer* buffer);

  const uint8_t* data = nullptr;
  int64_t stride = 0;
  size_t bytes = 0;

 private:
  GstVideoFrame m_frame{};
  bool m_frameMapped = false;
  GstMapInfo m_map{};
  GstBuffer* m_buffer = nullptr;
};

}  // namespace tarvik_gst
