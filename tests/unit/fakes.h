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

struct PostedNotice {
  tarvik::WindowHandle window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  // What wParam pointed at when the notice was posted (red, green, blue), if it was non-zero.
  int32_t gains[3];
};

class RecordingSink final : public tarvik::NoticeSink {
 public:
  void Post(tarvik::WindowHandle window, uint32_t message, uintptr_t wParam,
            intptr_t lParam) override {
    PostedNotice n{window, message, wParam, lParam, {0, 0, 0}};
    if (wParam) {
      const int32_t* g = reinterpret_cast<const int32_t*>(wParam);
      n.gains[0] = g[0];
      n.gains[1] = g[1];
      n.gains[2] = g[2];
    }
    posted.push_back(n);
  }
  std::vector<PostedNotice> posted;
};

// Stand-ins for window handles; never dereferenced.
inline tarvik::WindowHandle FakeWindow(uintptr_t id) {
  return reinterpret_cast<tarvik::WindowHandle>(id);
}

}  // namespace tarvik_test
