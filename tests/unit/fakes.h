// Test doubles for the conversion core: a clock the test sets and a sink that records notices.
#pragma once

#include <cstdint>
#include <vector>

#include "converter.h"

namespace tarvik_test {

class FakeClock final : public tarvik::Clock {
 public:
  uint32_t TickMs() override { return now; }
  uint32_t now = 0;
};

// One OnePushFinished call.
struct Finished {
  tarvik::WindowHandle clientWnd;
  int32_t tag;
  int32_t red, green, blue;
};

class RecordingSink final : public tarvik::NoticeSink {
 public:
  void OnePushFinished(tarvik::WindowHandle clientWnd, int32_t nNotifyTag, int32_t red,
                       int32_t green, int32_t blue) override {
    finished.push_back(Finished{clientWnd, nNotifyTag, red, green, blue});
  }
  std::vector<Finished> finished;
};

// Stand-ins for window handles; never dereferenced.
inline tarvik::WindowHandle FakeWindow(uintptr_t id) {
  return reinterpret_cast<tarvik::WindowHandle>(id);
}

}  // namespace tarvik_test
