// What the viewer keeps of the frames going by, on the streaming thread: the last frame shown
// (for snapshots) and the recording of the camera's frames. Thread-safe: the streaming thread
// hands in frames, the window's thread starts, stops and copies.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "recording.h"

namespace viewer {

class FrameStore {
 public:
  // firstFrame runs (on the streaming thread) after the first frame since Reset is stored.
  explicit FrameStore(std::function<void()> firstFrame);

  void Reset();
  // A bottom-up BGR frame (a negative height: top-down rows), rows DestStride(width) apart; a
  // frame shorter than that is not kept.
  void OnFrame(const uint8_t* data, size_t bytes, int32_t width, int32_t height);
  // The last frame kept, bottom-up; false when there is none.
  bool Latest(std::vector<uint8_t>* frame, int32_t* width, int32_t* height) const;

 private:
  std::function<void()> m_firstFrame;
  mutable std::mutex m_lock;
  std::vector<uint8_t> m_frame;
  int32_t m_width = 0, m_height = 0;
  bool m_told = false;
};

// The camera's last frame as it came (for the pixel readout and the raw histogram).
class SampleStore {
 public:
  void OnFrame(const uint8_t* data, size_t bytes);
  void Reset();
  // False when no frame came since Reset.
  bool Latest(std::vector<uint8_t>* frame) const;

 private:
  mutable std::mutex m_lock;
  std::vector<uint8_t> m_frame;
};

class Recorder {
 public:
  // stoppedByItself runs (on the streaming thread) once when a recording ends without Stop:
  // its frames are all there, or a write failed.
  explicit Recorder(std::function<void()> stoppedByItself);

  // Records into writer from the next frame on; frames 0: until Stop.
  void Start(std::unique_ptr<recording::Writer> writer, int64_t frames);
  bool Active() const;

  // Every camera frame; start is its time stamp (100 ns), negative when it has none (then the
  // time since Start is recorded).
  void OnFrame(const uint8_t* data, size_t bytes, int64_t start);
  // Frames seen since the recorder was made, recording or not.
  int64_t FramesSeen() const { return m_seen.load(); }
  int64_t Recorded() const;

  struct Result {
    bool ok = true;
    int64_t frames = 0;
    int64_t skipped = 0;  // frames of another size than the recording's
    std::string error;
  };
  // Ends the recording and finishes its files. A recording that was not active gives frames 0.
  Result Stop();

 private:
  std::function<void()> m_stoppedByItself;
  std::atomic<int64_t> m_seen{0};
  mutable std::mutex m_lock;
  std::unique_ptr<recording::Writer> m_writer;
  int64_t m_wanted = 0;
  int64_t m_skipped = 0;
  bool m_full = false;  // the recording stopped taking frames
  std::string m_error;
  std::chrono::steady_clock::time_point m_started;
};

}  // namespace viewer
