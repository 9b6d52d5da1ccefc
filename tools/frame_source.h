// Where the frames come from: a raw stream of whole frames, one frame held in memory, or a
// recording (recording_input.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Fills frame (the source's frame size) with the next frame; false at the end of the input.
  // Throws ToolError for an unreadable, empty or incomplete input.
  virtual bool Next(uint8_t* frame) = 0;
  // True when more input follows the frames read so far.
  virtual bool HasMore() = 0;
  // The number of frames when known before reading them, else -1.
  virtual int64_t KnownFrames() const = 0;
  // Bytes of each frame Next fills.
  virtual size_t FrameBytes() const = 0;
};

// Throws ToolError when path names a directory, which the file readers would take for an
// unreadable or empty file.
void RefuseDirectory(const std::string& path);

// One raw frame: its bytes, and how messages name it ("Y800", "640x480", "rows of 640 bytes
// packed" or "rows 648 bytes apart").
struct RawFrame {
  int64_t bytes;
  std::string kind;
  std::string size;
  std::string rows;
};

// Raw frames back to back from a file, or from standard input for "-". A regular file that is
// empty or not a whole number of frames is refused here, before any frame is read; one whose
// reported size is 0 but that holds bytes (/proc files) is read to its end instead.
std::unique_ptr<FrameSource> OpenRawSource(const std::string& path, const RawFrame& frame);

// Exactly one frame.
std::unique_ptr<FrameSource> MemorySource(std::vector<uint8_t> frame);

// "input is 1000 bytes: 2 whole Y800 frames of 20x20 (400 bytes each, rows of 20 bytes packed)
// and 200 bytes over; ..."
std::string IncompleteMessage(uint64_t totalBytes, const RawFrame& frame);

}  // namespace tarvik
