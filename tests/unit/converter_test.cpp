// ConverterState defaults, settings in and out, frame sizes, and what ConvertFrame does around
// the pixel work: the Bayer post-step's order and the one-push paths.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "converter.h"
#include "fakes.h"
#include "white_balance.h"

namespace {

using namespace tarvik;
using tarvik_test::FakeClock;
using tarvik_test::FakeWindow;
using tarvik_test::RecordingSink;

TEST(Settings, NewStateHasTheDefaults) {
  FakeClock clock;
  ConverterState state(&clock);
  FrameSettings fs = ReadSettings(state);
  EXPECT_EQ(fs.nDataBits, 10);
  EXPECT_EQ(fs.bConvert, 0);
  EXPECT_EQ(fs.nPattern, 0);
  EXPECT_EQ(fs.bOnePush, 0);
  EXPECT_EQ(fs.nAlgorithm, 1);
  EXPECT_EQ(fs.nRGain, 100);
  EXPECT_EQ(fs.nGGain, 100);
  EXPECT_EQ(fs.nBGain, 100);
  EXPECT_EQ(state.nInputKind, -1);
  EXPECT_EQ(state.nWidth, 0);
  EXPECT_EQ(state.nHeight, 0);
  EXPECT_EQ(state.pScratch, nullptr);
  EXPECT_EQ(state.nNotifyTag, -1);
  EXPECT_EQ(state.hNotifyWnd, nullptr);
  EXPECT_EQ(state.nRGainFix, 1024);
  EXPECT_EQ(state.nGGainFix, 1024);
  EXPECT_EQ(state.nBGainFix, 1024);
  EXPECT_EQ(state.qwRGain, ~0ull);
  EXPECT_EQ(state.qwGGain, ~0ull);
  EXPECT_EQ(state.qwBGain, ~0ull);
  EXPECT_EQ(state.qwZero, 0u);
  EXPECT_EQ(state.qwOddMask, 0xFF00FF00FF00FF00ull);
  EXPECT_EQ(state.qwEvenMask, 0x00FF00FF00FF00FFull);
  EXPECT_EQ(state.qwThrees, 0x0003000300030003ull);
  EXPECT_EQ(state.qwFives, 0x0005000500050005ull);
}

TEST(Settings, ApplyStoresEverythingStampsAndKeepsTheOldWindow) {
  FakeClock clock;
  ConverterState state(&clock);
  const uint32_t v0 = ReadSettings(state).nVersion;

  clock.now = 4321;
  SettingsUpdate a{12, 1, 7, 1, 2, 150, 99, -5, 5, FakeWindow(0x10)};
  ApplySettings(state, a);
  FrameSettings fs = ReadSettings(state);
  EXPECT_EQ(fs.nDataBits, 12);
  EXPECT_EQ(fs.bConvert, 1);
  EXPECT_EQ(fs.nPattern, 7);  // not validated
  EXPECT_EQ(fs.bOnePush, 1);
  EXPECT_EQ(fs.nAlgorithm, 2);
  EXPECT_EQ(fs.nRGain, 150);
  EXPECT_EQ(fs.nGGain, 99);
  EXPECT_EQ(fs.nBGain, -5);
  EXPECT_EQ(state.dwSetTick, 4321u);
  EXPECT_EQ(state.nNotifyTag, 5);
  EXPECT_EQ(state.hNotifyWnd, FakeWindow(0x10));
  EXPECT_NE(fs.nVersion, v0);

  clock.now = 9000;
  SettingsUpdate b{10, 0, 0, 0, 1, 100, 100, 100, 0, nullptr};
  ApplySettings(state, b);
  EXPECT_EQ(state.nNotifyTag, 0);
  EXPECT_EQ(state.hNotifyWnd, FakeWindow(0x10));  // a null window keeps the one before
  EXPECT_EQ(state.dwSetTick, 9000u);
  const uint32_t v2 = ReadSettings(state).nVersion;
  EXPECT_NE(v2, fs.nVersion);

  ApplySettings(state, b);  // an identical call still counts as a change
  EXPECT_NE(ReadSettings(state).nVersion, v2);
}

TEST(FrameSize, InputSizeOfEachKind) {
  struct Case {
    int kind, w, h;
    int64_t bytes;
  };
  const Case cases[] = {
      {kY411, 640, 480, 460800}, {kY411, 5, 3, 22},  // trunc(22.5)
      {kY422, 5, 3, 30},         {kY444, 5, 3, 45},  {kY800, 5, 3, 15},
      {kY160, 5, 3, 30},         {kRGB24, 5, 3, 45}, {-1, 5, 3, -1},
      {6, 5, 3, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InputSize(c.kind, c.w, c.h), c.bytes) << c.kind << " " << c.w << "x" << c.h;
}

TEST(FrameSize, SetFrameSizeChecksAndGrowsTheScratchPlane) {
  FakeClock clock;
  ConverterState state(&clock);
  const int bad[][2] = {{0, 4}, {4, 0}, {-4, 4}, {4, -1}, {16385, 1}, {1, 16385},
                        {16384, 16384}};
  for (const auto& s : bad) {
    EXPECT_FALSE(SetFrameSize(state, s[0], s[1])) << s[0] << "x" << s[1];
    EXPECT_EQ(state.nWidth, 0);
    EXPECT_EQ(state.pScratch, nullptr);
  }
  ASSERT_TRUE(SetFrameSize(state, 8, 4));
  EXPECT_EQ(state.nWidth, 8);
  EXPECT_EQ(state.nHeight, 4);
  ASSERT_GE(state.nScratchBytes, 32u);
  for (int k = 0; k < 32; ++k) ASSERT_EQ(state.pScratch[k], 0);
  const uint8_t* plane = state.pScratch.get();
  ASSERT_TRUE(SetFrameSize(state, 4, 4));  // smaller: the plane is kept
  EXPECT_EQ(state.pScratch.get(), plane);
  ASSERT_TRUE(SetFrameSize(state, 16, 8));
  ASSERT_GE(state.nScratchBytes, 128u);
  EXPECT_FALSE(SetFrameSize(state, 0, 8));
  EXPECT_EQ(state.nWidth, 16);
  EXPECT_EQ(state.nHeight, 8);
}

// ---- the Bayer post-step through ConvertFrame ------------------------------------------------

struct Bayer : ::testing::Test {
  static constexpr int kW = 16, kH = 4;

  Bayer() : state(&clock, &sink), dst(3 * kW * kH) {
    EXPECT_TRUE(SetFrameSize(state, kW, kH));
    state.nInputKind = kY800;
  }

  void Set(int kind, int convert, int onePush, int algorithm, int r, int g, int b,
           int pattern = 0) {
    state.nInputKind = kind;
    SettingsUpdate u;
    u.bConvert = convert;
    u.bOnePush = onePush;
    u.nAlgorithm = algorithm;
    u.nPattern = pattern;
    u.nRGain = r;
    u.nGGain = g;
    u.nBGain = b;
    u.nNotifyTag = 3;
    u.hNotifyWnd = FakeWindow(0x100);
    ApplySettings(state, u);
  }

  // A uniform grey source of the current kind.
  size_t Convert(uint8_t grey = 77) {
    src.clear();
    switch (state.nInputKind) {
      case kY160:
        for (int k = 0; k < kW * kH; ++k) src.insert(src.end(), {uint8_t(grey >> 6), uint8_t(grey << 2)});
        break;
      case kY422:
        for (int k = 0; k < kW * kH / 2; ++k) src.insert(src.end(), {128, grey, 128, grey});
        break;
      default: src.assign(size_t(kW) * kH, grey);
    }
    return ConvertFrame(state, src.data(), src.size(), dst.data(), dst.size());
  }

  FakeClock clock;
  RecordingSink sink;
  ConverterState state;
  std::vector<uint8_t> src, dst;
};

TEST_F(Bayer, GainWordsAreRefreshedOnEveryFrame) {
  Set(kY800, 1, 0, 1, 200, 99, 50);
  ASSERT_EQ(Convert(), size_t(3 * kW * kH));
  EXPECT_EQ(state.qwRGain, PackGain(2048));
  EXPECT_EQ(state.qwGGain, PackGain(1013));
  EXPECT_EQ(state.qwBGain, PackGain(512));
  Set(kY800, 1, 0, 1, 100, 300, 25);  // takes effect on the next frame
  Convert();
  EXPECT_EQ(state.qwRGain, PackGain(1024));
  EXPECT_EQ(state.qwGGain, PackGain(3072));
  EXPECT_EQ(state.qwBGain, PackGain(256));
  EXPECT_TRUE(sink.finished.empty());
}

TEST_F(Bayer, GainsAreNotTouchedWithBayerOff) {
  Set(kY800, 0, 0, 1, 200, 200, 200);
  Convert();
  EXPECT_EQ(state.qwRGain, ~0ull);
  EXPECT_EQ(state.nRGainFix, 1024);
}

TEST_F(Bayer, UnknownKernelOrPatternLeavesTheGreyFrame) {
  for (auto [algorithm, pattern] : {std::pair{3, 0}, std::pair{0, 1}, std::pair{1, 7},
                                    std::pair{2, -1}}) {
    SCOPED_TRACE(testing::Message() << "algorithm " << algorithm << " pattern " << pattern);
    Set(kY800, 1, 0, algorithm, 100, 100, 100, pattern);
    std::fill(dst.begin(), dst.end(), 0xEE);
    ASSERT_EQ(Convert(77), size_t(3 * kW * kH));
    for (uint8_t b : dst) ASSERT_EQ(b, 77);
  }
}

// With no demosaic call the frame stays grey, so the step sees equal averages and finishes;
// the gains it writes back show that the refresh ran first (green 99 -> factor 1013 -> 98).
TEST_F(Bayer, OnePushStepRunsAfterTheRefresh) {
  for (int kind : {kY800, kY160}) {
    SCOPED_TRACE(kind);
    sink.finished.clear();
    Set(kind, 1, 1, 3, 150, 99, 50);
    ASSERT_EQ(Convert(), size_t(3 * kW * kH));
    EXPECT_EQ(state.bOnePush, 0);
    FrameSettings fs = ReadSettings(state);
    EXPECT_EQ(fs.nRGain, 150);
    EXPECT_EQ(fs.nGGain, 98);
    EXPECT_EQ(fs.nBGain, 50);
    ASSERT_EQ(sink.finished.size(), 1u);
    EXPECT_EQ(sink.finished[0].tag, 3);
    EXPECT_EQ(sink.finished[0].red, 150);
    EXPECT_EQ(sink.finished[0].green, 98);
    EXPECT_EQ(sink.finished[0].blue, 50);
  }
}

TEST_F(Bayer, OnlyARequestOfOneIsStepped) {
  Set(kY800, 1, 2, 3, 100, 99, 100);
  clock.now += 5000;
  Convert();
  Convert();
  EXPECT_EQ(state.bOnePush, 2);
  EXPECT_EQ(ReadSettings(state).nGGain, 99);
  EXPECT_TRUE(sink.finished.empty());
}

TEST_F(Bayer, RequestWhileBayerIsOffIsAnsweredWith1000OnEveryFrame) {
  for (int onePush : {1, 2}) {
    for (int kind : {int(kY422), int(kY800), int(kInputNone)}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " request " << onePush);
      sink.finished.clear();
      Set(kind, 0, onePush, 1, 100, 100, 100);
      for (int frame = 0; frame < 3; ++frame) {
        clock.now += 1500;  // well past the time-out by the last frame
        EXPECT_EQ(Convert(), kind == kInputNone ? 0u : size_t(3 * kW * kH));
      }
      EXPECT_EQ(state.bOnePush, onePush);
      ASSERT_EQ(sink.finished.size(), 3u);
      for (const auto& n : sink.finished) {
        EXPECT_EQ(n.clientWnd, FakeWindow(0x100));
        EXPECT_EQ(n.tag, 3);
        EXPECT_EQ(n.red, 1000);
        EXPECT_EQ(n.green, 1000);
        EXPECT_EQ(n.blue, 1000);
      }
      // The notice says 1000 but no gains are written back.
      EXPECT_EQ(ReadSettings(state).nRGain, 100);
    }
  }
}

TEST_F(Bayer, RequestOnYuvInputWithBayerOnNeverEndsByItself) {
  for (int kind : {kY422, kRGB24}) {
    SCOPED_TRACE(kind);
    Set(kind, 1, 1, 1, 120, 99, 80);
    for (int frame = 0; frame < 3; ++frame) {
      clock.now += 1000000;
      Convert();
    }
    EXPECT_EQ(state.bOnePush, 1);
    FrameSettings fs = ReadSettings(state);
    EXPECT_EQ(fs.nRGain, 120);
    EXPECT_EQ(fs.nGGain, 99);
    EXPECT_EQ(fs.nBGain, 80);
    EXPECT_EQ(state.qwRGain, ~0ull);  // no refresh on this path
    EXPECT_TRUE(sink.finished.empty());
  }
}

}  // namespace
