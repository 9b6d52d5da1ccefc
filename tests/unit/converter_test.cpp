// ConverterState defaults, settings in and out, frame sizes, and what ConvertFrame does around
// the pixel work: the Bayer post-step's order and the one-push paths.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "converter.h"
#include "converter_internal.h"
#include "fakes.h"
#include "white_balance.h"

namespace {

using namespace tarvik;
using tarvik_test::FakeClock;
using tarvik_test::FakeWindow;
using tarvik_test::RecordingSink;

// Drives ConverterState with a fake clock and a recording sink, so time-outs and one-push notices
// can be checked without waiting or a real window. Settings go in whole through ApplySettings and
// are read back with ReadSettings or, with their version, through ConverterInternals::Snapshot.
// Frame tests set the size and input kind first, then the settings, then call ConvertFrame. Their
// sources are uniform grey, so each output byte can be worked out from the gain factors alone. A
// one-push request leaves traces in two places, the stored settings and the sink, and the tests
// look at both.
TEST(Settings, NewStateHasTheDefaults) {
  FakeClock clock;
  ConverterState state(&clock);
  const Settings s = state.ReadSettings();
  EXPECT_EQ(s.nDataBits, 10);
  EXPECT_EQ(s.bConvert, 0);
  EXPECT_EQ(s.nPattern, 0);
  EXPECT_EQ(s.bOnePush, 0);
  EXPECT_EQ(s.nAlgorithm, 1);
  EXPECT_EQ(s.nRGain, 100);
  EXPECT_EQ(s.nGGain, 100);
  EXPECT_EQ(s.nBGain, 100);
  EXPECT_EQ(s.nNotifyTag, -1);
  EXPECT_EQ(s.hNotifyWnd, nullptr);
  EXPECT_EQ(state.InputKind(), -1);
  EXPECT_EQ(state.Width(), 0);
  EXPECT_EQ(state.Height(), 0);
  EXPECT_EQ(ConverterInternals::Scratch(state), nullptr);
}

// Values are stored as given, even pattern 7 and a gain of -5, so code that uses them has to cope
// with any number. Each call also records the clock's time and changes nVersion.
TEST(Settings, ApplyStoresEverythingStampsAndKeepsTheOldWindow) {
  FakeClock clock;
  ConverterState state(&clock);
  const uint32_t v0 = ConverterInternals::Snapshot(state).nVersion;

  clock.now = 4321;
  const Settings a{12, 1, 7, 1, 2, 150, 99, -5, 5, FakeWindow(0x10)};
  state.ApplySettings(a);
  const FrameSettings fs = ConverterInternals::Snapshot(state);
  EXPECT_EQ(fs.nDataBits, 12);
  EXPECT_EQ(fs.bConvert, 1);
  EXPECT_EQ(fs.nPattern, 7);  // not validated
  EXPECT_EQ(fs.bOnePush, 1);
  EXPECT_EQ(fs.nAlgorithm, 2);
  EXPECT_EQ(fs.nRGain, 150);
  EXPECT_EQ(fs.nGGain, 99);
  EXPECT_EQ(fs.nBGain, -5);
  EXPECT_EQ(fs.nNotifyTag, 5);
  EXPECT_EQ(fs.hNotifyWnd, FakeWindow(0x10));
  EXPECT_EQ(ConverterInternals::SetTick(state), 4321u);
  EXPECT_NE(fs.nVersion, v0);

  clock.now = 9000;
  // The tag is replaced by 0 although the null window is not taken, so tag and window can come
  // from different calls.
  const Settings b{10, 0, 0, 0, 1, 100, 100, 100, 0, nullptr};
  state.ApplySettings(b);
  EXPECT_EQ(state.ReadSettings().nNotifyTag, 0);
  EXPECT_EQ(state.ReadSettings().hNotifyWnd,
            FakeWindow(0x10));  // a null window keeps the one before
  EXPECT_EQ(ConverterInternals::SetTick(state), 9000u);
  const uint32_t v2 = ConverterInternals::Snapshot(state).nVersion;
  EXPECT_NE(v2, fs.nVersion);

  state.ApplySettings(b);  // an identical call still counts as a change
  EXPECT_NE(ConverterInternals::Snapshot(state).nVersion, v2);
}

// The client record holds the seven codec settings; data bits travel beside it.
struct ClientRecord {
  int32_t bConvert, nPattern, bOnePush, nAlgorithm, nRGain, nGGain, nBGain;
};

TEST(Settings, ClientRecordMapsBothWays) {
  // Pattern, algorithm and the three gains all differ, so a swap among them would show. -5 and
  // 1000 must pass through unclamped.
  const ClientRecord in{1, 3, 1, 2, 150, -5, 1000};
  const Settings s = FromClient(14, in, 9, FakeWindow(0x20));
  auto fields = [](const Settings& v) {
    return std::make_tuple(v.nDataBits, v.bConvert, v.nPattern, v.bOnePush, v.nAlgorithm, v.nRGain,
                           v.nGGain, v.nBGain, v.nNotifyTag, v.hNotifyWnd);
  };
  EXPECT_EQ(fields(s), fields(Settings{14, 1, 3, 1, 2, 150, -5, 1000, 9, FakeWindow(0x20)}));
  int32_t bits = 0;
  ClientRecord out{};
  ToClient(s, &bits, &out);
  EXPECT_EQ(bits, 14);
  EXPECT_EQ(std::memcmp(&out, &in, sizeof out), 0);  // seven int32_t, no padding
}

TEST(FrameSize, InputSizeOfEachKind) {
  struct Case {
    int kind, w, h;
    int64_t bytes;
  };
  // Y411 takes 1.5 bytes a pixel: 640 * 480 * 1.5 = 460800. Y422 and Y160 take 2, Y444 and RGB24
  // take 3, Y800 takes 1. Kinds -1 and 6 are unknown and give -1 rather than a size.
  const Case cases[] = {
      {kY411, 640, 480, 460800}, {kY411, 5, 3, 22},  // trunc(22.5)
      {kY422, 5, 3, 30},         {kY444, 5, 3, 45}, {kY800, 5, 3, 15}, {kY160, 5, 3, 30},
      {kRGB24, 5, 3, 45},        {-1, 5, 3, -1},    {6, 5, 3, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InputSize(c.kind, c.w, c.h), c.bytes) << c.kind << " " << c.w << "x" << c.h;
}

TEST(FrameSize, SetFrameSizeChecksAndGrowsTheScratchPlane) {
  FakeClock clock;
  ConverterState state(&clock);
  // A side of 16385 is refused even beside a side of 1, so the sides are limited and not just the
  // area. A refusal must leave the size at 0 and allocate nothing.
  const int bad[][2] = {{0, 4}, {4, 0}, {-4, 4}, {4, -1}, {16385, 1}, {1, 16385}, {16384, 16384}};
  for (const auto& s : bad) {
    EXPECT_FALSE(state.SetFrameSize(s[0], s[1])) << s[0] << "x" << s[1];
    EXPECT_EQ(state.Width(), 0);
    EXPECT_EQ(ConverterInternals::Scratch(state), nullptr);
  }
  ASSERT_TRUE(state.SetFrameSize(8, 4));
  EXPECT_EQ(state.Width(), 8);
  EXPECT_EQ(state.Height(), 4);
  // One byte a pixel, 8 * 4 = 32, is the least the plane may hold; a larger allocation is allowed.
  ASSERT_GE(ConverterInternals::ScratchBytes(state), 32u);
  for (int k = 0; k < 32; ++k) ASSERT_EQ(ConverterInternals::Scratch(state)[k], 0);
  const uint8_t* plane = ConverterInternals::Scratch(state);
  ASSERT_TRUE(state.SetFrameSize(4, 4));  // smaller: the plane is kept
  EXPECT_EQ(ConverterInternals::Scratch(state), plane);
  ASSERT_TRUE(state.SetFrameSize(16, 8));
  ASSERT_GE(ConverterInternals::ScratchBytes(state), 128u);
  // A refused size after a good one keeps the good one, so frames can still be converted at 16 x
  // 8.
  EXPECT_FALSE(state.SetFrameSize(0, 8));
  EXPECT_EQ(state.Width(), 16);
  EXPECT_EQ(state.Height(), 8);
}

// ---- the Bayer post-step through ConvertFrame ------------------------------------------------

struct Bayer : ::testing::Test {
  // A row of 16 pixels is 48 bytes, a multiple of four, so the 192-byte output has no row padding
  // and can be walked three bytes at a time.
  static constexpr int kW = 16, kH = 4;

  Bayer() : state(&clock, &sink), dst(3 * kW * kH) {
    EXPECT_TRUE(state.SetFrameSize(kW, kH));
    state.SetInputKind(kY800);
  }

  // The tag 3 and window 0x100 are fixed so that tests can recognise them in the notices. Data
  // bits stay at the default 10, which the kY160 source in Convert relies on.
  void Set(int kind, int convert, int onePush, int algorithm, int r, int g, int b,
           int pattern = 0) {
    state.SetInputKind(InputKind(kind));
    Settings u;
    u.bConvert = convert;
    u.bOnePush = onePush;
    u.nAlgorithm = algorithm;
    u.nPattern = pattern;
    u.nRGain = r;
    u.nGGain = g;
    u.nBGain = b;
    u.nNotifyTag = 3;
    u.hNotifyWnd = FakeWindow(0x100);
    state.ApplySettings(u);
  }

  // A uniform grey source of the current kind.
  size_t Convert(uint8_t grey = 77) {
    src.clear();
    switch (state.InputKind()) {
      // Writes grey * 4 as a 10-bit sample, high byte first: 77 becomes 308, bytes 1 and 52, and
      // its top 8 bits are 77 again.
      case kY160:
        for (int k = 0; k < kW * kH; ++k)
          src.insert(src.end(), {uint8_t(grey >> 6), uint8_t(grey << 2)});
        break;
      // Four bytes carry two pixels, hence half the count. Chroma of 128 is neutral, so the pixels
      // come out grey.
      case kY422:
        for (int k = 0; k < kW * kH / 2; ++k) src.insert(src.end(), {128, grey, 128, grey});
        break;
      default:
        src.assign(size_t(kW) * kH, grey);
    }
    return state.ConvertFrame(src.data(), src.size(), dst.data(), dst.size());
  }

  // The state is given pointers to the clock and sink, so both are declared before it: members are
  // built in this order and destroyed in reverse.
  FakeClock clock;
  RecordingSink sink;
  ConverterState state;
  std::vector<uint8_t> src, dst;
};

// Every pixel of a uniform plane comes out as the plane's value times its channel's factor.
void ExpectUniformColour(const std::vector<uint8_t>& dst, int grey, GainFactors f) {
  // Output pixels are stored blue, green, red.
  for (size_t i = 0; i < dst.size(); i += 3) {
    ASSERT_EQ(dst[i], ApplyGain(grey, f.blue)) << "pixel " << i / 3;
    ASSERT_EQ(dst[i + 1], ApplyGain(grey, f.green)) << "pixel " << i / 3;
    ASSERT_EQ(dst[i + 2], ApplyGain(grey, f.red)) << "pixel " << i / 3;
  }
}

TEST_F(Bayer, GainsAreTakenFromTheSettingsOnEveryFrame) {
  Set(kY800, 1, 0, 1, 200, 99, 50);
  ASSERT_EQ(Convert(), size_t(3 * kW * kH));
  // Factors are gain * 1024 / 100, cut to a whole number, in the order blue, green, red: 50 gives
  // 512, 99 gives 1013 (from 1013.76) and 200 gives 2048.
  ExpectUniformColour(dst, 77, GainFactors{512, 1013, 2048});
  Set(kY800, 1, 0, 1, 100, 300, 25);  // takes effect on the next frame
  Convert();
  ExpectUniformColour(dst, 77, GainFactors{256, 3072, 1024});
  EXPECT_TRUE(sink.finished.empty());
}

TEST_F(Bayer, GainsAreNotAppliedWithBayerOff) {
  Set(kY800, 0, 0, 1, 200, 200, 200);
  Convert();
  // Default factors are one, so every byte must still be 77 despite gains of 200.
  ExpectUniformColour(dst, 77, GainFactors{});
}

TEST_F(Bayer, UnknownKernelOrPatternLeavesTheGreyFrame) {
  for (auto [algorithm, pattern] :
       {std::pair{4, 0}, std::pair{0, 1}, std::pair{1, 7}, std::pair{2, -1}}) {
    SCOPED_TRACE(testing::Message() << "algorithm " << algorithm << " pattern " << pattern);
    Set(kY800, 1, 0, algorithm, 100, 100, 100, pattern);
    // Clears out the previous case's 77s, so a frame that was never written cannot pass.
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
    Set(kind, 1, 1, 4, 150, 99, 50);
    ASSERT_EQ(Convert(), size_t(3 * kW * kH));
    EXPECT_EQ(state.ReadSettings().bOnePush, 0);
    const Settings fs = state.ReadSettings();
    EXPECT_EQ(fs.nRGain, 150);
    // Only green changes: 150 and 50 give the whole factors 1536 and 512, which convert back
    // exactly.
    EXPECT_EQ(fs.nGGain, 98);
    EXPECT_EQ(fs.nBGain, 50);
    ASSERT_EQ(sink.finished.size(), 1u);
    EXPECT_EQ(sink.finished[0].tag, 3);
    EXPECT_EQ(sink.finished[0].red, 150);
    EXPECT_EQ(sink.finished[0].green, 98);
    EXPECT_EQ(sink.finished[0].blue, 50);
  }
}

// Kernel 4 leaves the frame grey, so a step would finish on the first frame and write green back
// as 98. Green still at 99 and the request still at 2 show that no step ran, even with the clock
// 5000 further on.
TEST_F(Bayer, OnlyARequestOfOneIsStepped) {
  Set(kY800, 1, 2, 4, 100, 99, 100);
  clock.now += 5000;
  Convert();
  Convert();
  EXPECT_EQ(state.ReadSettings().bOnePush, 2);
  EXPECT_EQ(state.ReadSettings().nGGain, 99);
  EXPECT_TRUE(sink.finished.empty());
}

// The request is not cleared, so three frames give three notices.
TEST_F(Bayer, RequestWhileBayerIsOffIsAnsweredWith1000OnEveryFrame) {
  for (int onePush : {1, 2}) {
    for (int kind : {int(kY422), int(kY800), int(kInputNone)}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " request " << onePush);
      sink.finished.clear();
      Set(kind, 0, onePush, 1, 100, 100, 100);
      for (int frame = 0; frame < 3; ++frame) {
        clock.now += 1500;  // well past the time-out by the last frame
        // With no input kind nothing is converted and the result is 0, yet the notice is still
        // sent.
        EXPECT_EQ(Convert(), kind == kInputNone ? 0u : size_t(3 * kW * kH));
      }
      EXPECT_EQ(state.ReadSettings().bOnePush, onePush);
      ASSERT_EQ(sink.finished.size(), 3u);
      for (const auto& n : sink.finished) {
        EXPECT_EQ(n.clientWnd, FakeWindow(0x100));
        EXPECT_EQ(n.tag, 3);
        EXPECT_EQ(n.red, 1000);
        EXPECT_EQ(n.green, 1000);
        EXPECT_EQ(n.blue, 1000);
      }
      // The notice says 1000 but no gains are written back.
      EXPECT_EQ(state.ReadSettings().nRGain, 100);
    }
  }
}

// The one-push step belongs to the mosaic kinds. On these inputs it neither steps nor times out,
// however far the clock moves, and green stays at 99 because no gains are written back.
TEST_F(Bayer, RequestOnYuvInputWithBayerOnNeverEndsByItself) {
  for (int kind : {kY422, kRGB24}) {
    SCOPED_TRACE(kind);
    Set(kind, 1, 1, 1, 120, 99, 80);
    for (int frame = 0; frame < 3; ++frame) {
      clock.now += 1000000;
      Convert();
    }
    EXPECT_EQ(state.ReadSettings().bOnePush, 1);
    const Settings fs = state.ReadSettings();
    EXPECT_EQ(fs.nRGain, 120);
    EXPECT_EQ(fs.nGGain, 99);
    EXPECT_EQ(fs.nBGain, 80);
    EXPECT_TRUE(sink.finished.empty());
  }
}

}  // namespace
