/*
 * Checks a frame and its target name, then passes the frame to a sink opened for that path. A
 * ToolError thrown on the way becomes a false return with its text in error.
 */
#include "picture.h"

#include "frame_layout.h"
#include "frame_sink.h"
#include "names.h"
#include "tool_error.h"

namespace viewer {

bool WritePicture(const std::string& path, const uint8_t* frame, size_t bytes, int32_t width,
                  int32_t height, std::string* error) {
  if (PictureTypeOf(path) == PictureType::kUnknown) {
    *error = "a snapshot is a .png or a .bmp file, not " + path;
    return false;
  }
  const int64_t frameBytes = tarvik::OutputFrameBytes(width, height);
  if (width <= 0 || height <= 0 || int64_t(bytes) < frameBytes) {
    *error = "no whole frame to save";
    return false;
  }
  try {
    std::unique_ptr<tarvik::FrameSink> sink = tarvik::OpenSink(path);
    // Only frameBytes are handed over, so spare bytes at the end of a larger buffer stay out.
    sink->Write(frame, size_t(frameBytes), width, height, 0, false);
    sink->Place();
    sink->Keep();
  } catch (const tarvik::ToolError& e) {
    *error = e.what();
    return false;
  }
  return true;
}

}  // namespace viewer
