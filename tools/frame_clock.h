// A clock that advances by one frame interval per frame instead of with wall time, so that
// a run (and where a one-push request times out) does not depend on how fast it goes.
#pragma once

#include <cstdint>

#include "converter.h"

namespace tarvik {

class FrameClock : public Clock {
 public:
  explicit FrameClock(int32_t fps) : m_nFps(fps) {}
  // Called before each frame: frame n (counted from 1) is converted at n intervals.
  void Advance() { ++m_nFrames; }
  uint32_t TickMs() override { return uint32_t(m_nFrames * 1000 / m_nFps); }

 private:
  int64_t m_nFps;
  int64_t m_nFrames = 0;
};

}  // namespace tarvik
