// Test doubles for the conversion core: a clock the test sets and a sink that records notices;
// a converter with both, and byte noise for frames.
#pragma once

#include <gtest/gtest.h>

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

// A converter of the kind, size and settings, with its own clock and sink.
struct Converter {
  Converter(int32_t kind, int32_t w, int32_t h, const tarvik::Settings& u, int32_t threads = 1)
      : state(&clock, &sink) {
    EXPECT_TRUE(state.SetThreads(threads));
    state.SetInputKind(tarvik::InputKind(kind));
    EXPECT_TRUE(state.SetFrameSize(w, h));
    state.ApplySettings(u);
  }
  FakeClock clock;
  RecordingSink sink;
  tarvik::ConverterState state;
};

// Two converters that took the same frames left the same gains, request and notices.
inline void ExpectSameOnePush(const Converter& got, const Converter& want) {
  const tarvik::Settings a = got.state.ReadSettings(), b = want.state.ReadSettings();
  EXPECT_EQ(a.bOnePush, b.bOnePush);
  EXPECT_EQ(a.nRGain, b.nRGain);
  EXPECT_EQ(a.nGGain, b.nGGain);
  EXPECT_EQ(a.nBGain, b.nBGain);
  EXPECT_EQ(got.sink.finished.size(), want.sink.finished.size());
}

// n bytes of a fixed pseudo-random sequence.
inline std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = uint8_t(seed >> 16);
  }
  return v;
}

}  // namespace tarvik_test
