// Settings changed and read from several threads while another converts frames with one-push
// steps: run under ThreadSanitizer (linux-tsan) for data races, and everywhere for frames and
// reads that mix two settings changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "converter.h"
#include "tool_expect.h"

namespace {

using namespace tarvik;
using tool_expect::Bayer;
using tool_expect::WithGains;

class AtomicClock final : public Clock {
 public:
  uint32_t TickMs() override { return now.load(); }
  std::atomic<uint32_t> now{0};
};

class CountingSink final : public NoticeSink {
 public:
  void OnePushFinished(WindowHandle, int32_t, int32_t, int32_t, int32_t) override { ++posted; }
  std::atomic<int> posted{0};
};

// A request whose end is posted to a (stand-in) client window.
Settings OnePush(Settings u) {
  u.bOnePush = 1;
  u.hNotifyWnd = reinterpret_cast<WindowHandle>(uintptr_t(1));
  return u;
}

// Each gives a flat grey mosaic its own colour. The one-push set has equal gains, so its
// request ends on the first frame without moving them.
const Settings kSets[] = {
    Bayer(kGB_RG, kKernel3x3),
    WithGains(Bayer(kRG_GB, kKernel5x5), 150, 75, 125),
    OnePush(WithGains(Bayer(kBG_GR, kKernel3x3), 125, 125, 125)),
    WithGains(Settings{}, 50, 50, 50),  // grey: no Bayer conversion
};

constexpr int32_t kW = 32, kH = 8;

// The three operations the threads share.
void Change(ConverterState& s, const Settings& u) { s.ApplySettings(u); }
Settings Read(ConverterState& s) { return s.ReadSettings(); }
size_t Convert(ConverterState& s, const std::vector<uint8_t>& in, std::vector<uint8_t>* out) {
  return s.ConvertFrame(in.data(), in.size(), out->data(), out->size());
}

bool IsOneOfTheSets(const Settings& f) {
  for (const Settings& u : kSets) {
    if (f.bConvert == u.bConvert && f.nPattern == u.nPattern && f.nAlgorithm == u.nAlgorithm &&
        f.nRGain == u.nRGain && f.nGGain == u.nGGain && f.nBGain == u.nBGain &&
        (f.bOnePush == u.bOnePush || f.bOnePush == 0))
      return true;
  }
  return false;
}

TEST(SettingsUnderThreads, EveryFrameAndEveryReadShowsOneWholeChange) {
  const std::vector<uint8_t> input(size_t(kW) * kH, 128);
  const size_t frameBytes = size_t(OutputFrameBytes(kW, kH));
  // What each set alone makes of the frame.
  std::vector<std::vector<uint8_t>> expected;
  for (const Settings& u : kSets) {
    AtomicClock clock;
    ConverterState alone(&clock, nullptr);
    alone.SetInputKind(kY800);
    ASSERT_TRUE(alone.SetFrameSize(kW, kH));
    Change(alone, u);
    std::vector<uint8_t> out(frameBytes);
    ASSERT_EQ(Convert(alone, input, &out), frameBytes);
    expected.push_back(out);
  }
  ASSERT_NE(expected[0], expected[1]);
  ASSERT_NE(expected[1], expected[2]);

  AtomicClock clock;
  CountingSink sink;
  ConverterState state(&clock, &sink);
  state.SetInputKind(kY800);
  ASSERT_TRUE(state.SetFrameSize(kW, kH));
  Change(state, kSets[2]);

  constexpr int kChangers = 3, kChangesEach = 2000, kMinFrames = 2000;
  std::atomic<int> changersLeft{kChangers}, mixedReads{0};
  std::vector<std::thread> changers;
  for (int t = 0; t < kChangers; ++t) {
    changers.emplace_back([&, t] {
      for (int i = 0; i < kChangesEach; ++i) {
        Change(state, kSets[(i + t) % std::size(kSets)]);
        if (!IsOneOfTheSets(Read(state))) ++mixedReads;
        // Room for whole frames between changes, so that one-push requests can end.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
      if (t == 0) {
        // Last, alone with the converter: a request that must end while it reads.
        while (changersLeft.load() > 1) std::this_thread::yield();
        Change(state, kSets[2]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Read(state).bOnePush != 0 && std::chrono::steady_clock::now() < deadline)
          std::this_thread::yield();
      }
      --changersLeft;
    });
  }
  int frames = 0, mixedFrames = 0;
  std::vector<uint8_t> out(frameBytes);
  while (frames < kMinFrames || changersLeft.load() > 0) {
    clock.now += 33;
    std::fill(out.begin(), out.end(), 0xEE);
    // No ASSERT here: the changers must still be joined.
    if (Convert(state, input, &out) != frameBytes ||
        std::find(expected.begin(), expected.end(), out) == expected.end())
      ++mixedFrames;
    ++frames;
  }
  for (std::thread& t : changers) t.join();
  EXPECT_EQ(mixedFrames, 0) << "of " << frames << " frames";
  EXPECT_EQ(mixedReads.load(), 0);
  EXPECT_GT(sink.posted.load(), 0);  // one-push steps ended requests
}

}  // namespace
