// A clock that advances by one frame interval per frame instead of with wall time, so that
// a run (and where a one-push request times out) does not depend on how fast it goes.
#pragma once

#include <cstdint>

#include "converter.h"

namespace tarvik {

class FrameClock : public Clock {
 public:
  explicit FrameClock(int32_t fps) : nFps(fps) {}
  // Called before each frame: frame n (counted from 1) is converted at n intervals.
  void Advance() { ++nFrames; }
  uint32_t TickMs() override { return uint32_t(nFrames * 1000 / nFps); }

 private:
  int64_t nFps;
  int64_t nFrames = 0;
};

}  // namespace tarvik
