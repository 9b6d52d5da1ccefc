// A recording (NAME.raw + NAME.json, as the viewer writes it) played back as a camera's frames:
// the recorded frames in order, looping, each bit-exact. A camera made with one
// (SimCamera(std::shared_ptr<Playback>)) offers exactly the recorded mode (PlaybackProfile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "profiles.h"

namespace recording {
class Reader;
}

namespace simcam {

enum class PlaybackProblem { kNone, kMissing, kUnreadable };

class Playback {
 public:
  // Opens NAME, NAME.json or NAME.raw. Null with *problem and *error ("FILE: reason") when a
  // file is missing (kMissing), or when the recording is truncated, inconsistent with its
  // sidecar, empty or of a kind or size the camera does not stream (kUnreadable).
  // Nothing throws.
  static std::shared_ptr<Playback> Open(const std::string& path, PlaybackProblem* problem,
                                        std::string* error);
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  const CameraProfile& Profile() const { return m_profile; }
  int64_t Frames() const;

  // Frame n modulo the recording's frames, rows in the camera's layout (the recording's rows
  // as they are; a recording with other row strides or filler is repacked row by row). The
  // bytes written, 0 when dst is smaller than a frame or the read failed.
  size_t Frame(uint64_t n, uint8_t* dst, size_t bytes);

 private:
  Playback(std::unique_ptr<recording::Reader> reader, CameraProfile profile);
  static std::shared_ptr<Playback> OpenRecording(const std::string& path,
                                                 PlaybackProblem* problem, std::string* error);

  std::mutex m_lock;  // the reader and the buffer
  std::unique_ptr<recording::Reader> m_reader;
  std::vector<uint8_t> m_recorded;  // one frame as recorded
  const CameraProfile m_profile;
};

}  // namespace simcam
