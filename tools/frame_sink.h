// Where the converted frames go: a .raw file or standard output (the frames concatenated), or
// one .bmp / .png picture per frame. Files are written as OutputFiles: under temporary names
// beside their final ones, moved into place by Place (older files of those names set aside), and
// final on Keep. A sink destroyed before Keep undoes every file it made, so a run leaves all its
// outputs or none, and every file it found as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvik {

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // frame: the converter's bottom-up BGR output of `bytes` bytes (rows DestStride(width) apart).
  // index counts from 0; several tells whether the run has more than one frame.
  virtual void Write(const uint8_t* frame, size_t bytes, int32_t width, int32_t height,
                     int64_t index, bool several) = 0;
  virtual void Place() = 0;
  virtual void Keep() = 0;
};

// By the extension of output (.raw, .bmp, .png; "-" = standard output); throws ToolError for
// any other. A .raw file is opened at once, so an unwritable place fails before any work.
// With depth 16 frames are 16-bit samples (in the bytes Write gets, little-endian) holding
// `bits` significant bits, and .bmp is refused.
std::unique_ptr<FrameSink> OpenSink(const std::string& output, int32_t depth = 8, int32_t bits = 8);

// out.png, 7 -> out-0007.png: the name of frame number (from 1) of a run with several frames.
std::string NumberedName(const std::string& path, int64_t number);

}  // namespace tarvik
