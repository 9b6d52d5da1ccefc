// Gain roundings and packing, and the one-push white balance driven frame by frame.
#include <gtest/gtest.h>

#include <cstring>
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

// ---- roundings and packing ---------------------------------------------------------------

TEST(GainRounding, FactorFromSettingRoundsDown) {
  const int32_t s[] = {0, 1, 25, 50, 99, 100, 101, 150, 200, 300, 3199, 3200};
  const int32_t g[] = {0, 10, 256, 512, 1013, 1024, 1034, 1536, 2048, 3072, 32757, 32768};
  for (size_t i = 0; i < std::size(s); ++i) EXPECT_EQ(FactorFromSetting(s[i]), g[i]) << s[i];
}

TEST(GainRounding, FactorFromNegativeSettingRoundsDown) {
  // floor(s * 10.24): -1 -> -10.24 -> -11, -50 -> -512 exactly, -99 -> -1013.76 -> -1014.
  EXPECT_EQ(FactorFromSetting(-1), -11);
  EXPECT_EQ(FactorFromSetting(-50), -512);
  EXPECT_EQ(FactorFromSetting(-99), -1014);
  EXPECT_EQ(FactorFromSetting(-100), -1024);
}

TEST(GainRounding, SettingFromFactorTruncatesTowardsZero) {
  const int32_t g[] = {1024, 1044, 1004, 1023, 0, 10, 11, -10, -11, -20, -1044};
  const int32_t s[] = {100, 101, 98, 99, 0, 0, 1, 0, -1, -1, -101};
  for (size_t i = 0; i < std::size(g); ++i) EXPECT_EQ(SettingFromFactor(g[i]), s[i]) << g[i];
}

TEST(GainStep, ApplyGainScalesAndSaturates) {
  EXPECT_EQ(ApplyGain(200, 1024), 200);
  EXPECT_EQ(ApplyGain(100, 1044), 101);  // 104400 >> 10 = 101
  EXPECT_EQ(ApplyGain(200, 2048), 255);
  EXPECT_EQ(ApplyGain(255, 32767), 255);
  EXPECT_EQ(ApplyGain(1, 1023), 0);
  EXPECT_EQ(ApplyGain(255, 0), 0);
}

TEST(GainFactors, FactorsAreBoundedButSettingsKept) {
  const GainFactors f = FactorsFromSettings(-50, 5000, 150);
  EXPECT_EQ(f.red, 0);
  EXPECT_EQ(f.green, 32767);
  EXPECT_EQ(f.blue, 1536);
  FakeClock clock;
  ConverterState state(&clock);
  Settings u;
  u.nRGain = -50;
  u.nGGain = 5000;
  u.nBGain = 150;
  state.ApplySettings(u);
  const Settings s = state.ReadSettings();
  EXPECT_EQ(s.nRGain, -50);
  EXPECT_EQ(s.nGGain, 5000);
  EXPECT_EQ(s.nBGain, 150);
}

// ---- one-push white balance ----------------------------------------------------------------

// A w x h demosaiced frame, rows DestStride(w) apart, filler bytes 255 (they must not count).
std::vector<uint8_t> RgbFrame(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  std::vector<uint8_t> f(size_t(DestStride(w)) * h, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = f.data() + y * DestStride(w) + 3 * x;
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  return f;
}

// The byte sums the Bayer pass hands the one-push step for such a frame.
ColourSums SumsOf(const std::vector<uint8_t>& frame, int w, int h) {
  return SumColours(PlaneRows{frame.data(), ptrdiff_t(DestStride(w))}, w, 0, h);
}

struct OnePush : ::testing::Test {
  static constexpr int kW = 5, kH = 4;  // width with filler bytes at the row ends

  OnePush() : state(&clock, &sink) {
    EXPECT_TRUE(state.SetFrameSize(kW, kH));
    state.SetInputKind(kY800);
  }

  int32_t OnePushRequest() { return state.ReadSettings().bOnePush; }

  void Request(int r, int g, int b, uint32_t tick = 1000) {
    clock.now = tick;
    Settings u;
    u.bConvert = 1;
    u.bOnePush = 1;
    u.nRGain = r;
    u.nGGain = g;
    u.nBGain = b;
    u.nNotifyTag = 7;
    u.hNotifyWnd = FakeWindow(0x100);
    state.ApplySettings(u);
  }

  // What the Bayer pass does around the measurement: settings copy, factors, step.
  void Step(const std::vector<uint8_t>& frame) {
    const FrameSettings fs = ConverterInternals::Snapshot(state);
    factors = FactorsFromSettings(fs.nRGain, fs.nGGain, fs.nBGain);
    ConverterInternals::OnePushStep(state, fs, factors, SumsOf(frame, kW, kH));
  }

  void ExpectGains(int r, int g, int b) {
    const Settings fs = state.ReadSettings();
    EXPECT_EQ(fs.nRGain, r);
    EXPECT_EQ(fs.nGGain, g);
    EXPECT_EQ(fs.nBGain, b);
  }

  // The notice of one finished request: the client window, its tag and the gains.
  void ExpectFinishNotice(size_t index, int r, int g, int b) {
    ASSERT_GT(sink.finished.size(), index);
    const auto& n = sink.finished[index];
    EXPECT_EQ(n.clientWnd, FakeWindow(0x100));
    EXPECT_EQ(n.tag, 7);
    EXPECT_EQ(n.red, r);
    EXPECT_EQ(n.green, g);
    EXPECT_EQ(n.blue, b);
  }

  FakeClock clock;
  RecordingSink sink;
  ConverterState state;
  GainFactors factors;  // as the last step left them
};

TEST_F(OnePush, GreyFrameConvergesOnTheFirstStep) {
  Request(100, 100, 100);
  Step(RgbFrame(kW, kH, 90, 90, 90));
  EXPECT_EQ(OnePushRequest(), 0);
  ExpectGains(100, 100, 100);
  ASSERT_EQ(sink.finished.size(), 1u);
  ExpectFinishNotice(0, 100, 100, 100);
}

TEST_F(OnePush, CoarseStepOnRedOnly) {
  Request(100, 100, 100);
  Step(RgbFrame(kW, kH, /*b*/ 121, /*g*/ 120, /*r*/ 100));
  EXPECT_EQ(factors.red, 1044);
  EXPECT_EQ(factors.blue, 1024);
  ExpectGains(101, 100, 100);
  EXPECT_EQ(OnePushRequest(), 1);
  EXPECT_TRUE(sink.finished.empty());
}

TEST_F(OnePush, CoarseStepWhenEitherDifferenceIsOutsideOne) {
  struct Case {
    uint8_t b, g, r;
    int32_t bFix, rFix;
  };
  const Case cases[] = {
      {140, 120, 100, 1004, 1044},  // red up, blue down
      {100, 120, 140, 1044, 1004},  // red down, blue up
      {100, 120, 120, 1044, 1024},  // blue alone
      {122, 120, 121, 1004, 1024},  // blue alone, red within one above green
      {120, 120, 118, 1024, 1044},  // red alone
      {119, 120, 122, 1024, 1004},  // red alone, blue within one below green
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.b) << "," << int(c.g) << "," << int(c.r));
    Request(100, 100, 100);
    Step(RgbFrame(kW, kH, c.b, c.g, c.r));
    EXPECT_EQ(factors.blue, c.bFix);
    EXPECT_EQ(factors.red, c.rFix);
    ExpectGains(SettingFromFactor(c.rFix), 100, SettingFromFactor(c.bFix));
    EXPECT_EQ(OnePushRequest(), 1);
  }
}

TEST_F(OnePush, FineStepOnBlueOnly) {
  Request(100, 100, 100);
  Step(RgbFrame(kW, kH, /*b*/ 121, /*g*/ 120, /*r*/ 121));
  EXPECT_EQ(factors.blue, 1014);
  EXPECT_EQ(factors.red, 1024);
  ExpectGains(100, 100, 99);
  EXPECT_EQ(OnePushRequest(), 1);
}

TEST_F(OnePush, FineStepOnRedWhenBlueIsNotAbove) {
  Request(100, 100, 100);
  Step(RgbFrame(kW, kH, /*b*/ 119, /*g*/ 120, /*r*/ 121));
  EXPECT_EQ(factors.red, 1014);
  EXPECT_EQ(factors.blue, 1024);
  ExpectGains(99, 100, 100);
}

// Averages are truncated: red alternating 121 and 122 averages 121 (not 122), a fine step.
TEST_F(OnePush, AveragesAreTruncated) {
  Request(100, 100, 100);
  std::vector<uint8_t> f = RgbFrame(kW, kH, 120, 120, 121);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; x += 2) f[y * DestStride(kW) + 3 * x + 2] = 122;
  Step(f);                       // red sum 12 * 122 + 8 * 121 = 2432, / 20 = 121.6 -> 121
  EXPECT_EQ(factors.red, 1014);  // fine, not coarse (1004)
  ExpectGains(99, 100, 100);
}

TEST_F(OnePush, SuccessiveStepsAreQuantisedThroughBothRoundings) {
  struct Run {
    uint8_t b, g, r;
    std::vector<int> red;
  };
  const Run runs[] = {
      {120, 120, 100, {101, 102, 103}},       // +20
      {120, 120, 140, {98, 95, 92, 90, 87}},  // -20
      {119, 120, 121, {99, 97, 95, 93, 91}},  // -10 (fine)
  };
  for (const Run& run : runs) {
    Request(100, 100, 100);
    std::vector<uint8_t> frame = RgbFrame(kW, kH, run.b, run.g, run.r);
    for (size_t i = 0; i < run.red.size(); ++i) {
      Step(frame);
      EXPECT_EQ(state.ReadSettings().nRGain, run.red[i]) << "step " << i;
      EXPECT_EQ(state.ReadSettings().nBGain, 100) << "step " << i;
    }
  }
}

TEST_F(OnePush, FinishRewritesGreenThroughBothRoundings) {
  Request(150, 99, 25);
  Step(RgbFrame(kW, kH, 60, 60, 60));
  ExpectGains(150, 98, 25);
  ASSERT_EQ(sink.finished.size(), 1u);
  ExpectFinishNotice(0, 150, 98, 25);
}

TEST_F(OnePush, TimesOutOnlyAfterMoreThan2000Ms) {
  for (uint32_t start : {1000u, 0xFFFFFF00u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(start);
    sink.finished.clear();
    Request(100, 100, 100, start);
    const std::vector<uint8_t> frame = RgbFrame(kW, kH, 120, 120, 100);  // never converges
    clock.now = start + 1;
    Step(frame);
    clock.now = start + 2000;
    Step(frame);
    EXPECT_EQ(OnePushRequest(), 1);
    EXPECT_TRUE(sink.finished.empty());
    clock.now = start + 2001;
    Step(frame);
    EXPECT_EQ(OnePushRequest(), 0);
    ExpectGains(103, 100, 100);
    ASSERT_EQ(sink.finished.size(), 1u);
    ExpectFinishNotice(0, 103, 100, 100);
    Step(frame);  // the request has ended: nothing more happens
    ExpectGains(103, 100, 100);
    EXPECT_EQ(sink.finished.size(), 1u);
  }
}

TEST_F(OnePush, EverySettingsChangeRestartsTheTimeOut) {
  Request(100, 100, 100, 1000);
  const std::vector<uint8_t> frame = RgbFrame(kW, kH, 120, 120, 100);  // never converges
  Request(state.ReadSettings().nRGain, 100, 100, 2500);  // 1500 ms later, the request again
  clock.now = 4500;  // 3500 ms after the first call, 2000 after the second
  Step(frame);
  EXPECT_EQ(OnePushRequest(), 1);
  clock.now = 4501;
  Step(frame);
  EXPECT_EQ(OnePushRequest(), 0);
  ExpectGains(102, 100, 100);
}

TEST_F(OnePush, ConvergenceAfterTheTimeOutIsAnnouncedTwice) {
  Request(100, 100, 100);
  clock.now += 2001;
  Step(RgbFrame(kW, kH, 80, 80, 80));
  EXPECT_EQ(OnePushRequest(), 0);
  ASSERT_EQ(sink.finished.size(), 2u);
  ExpectFinishNotice(0, 100, 100, 100);
  ExpectFinishNotice(1, 100, 100, 100);
}

TEST_F(OnePush, SettingsChangeDuringTheFrameDiscardsTheStep) {
  for (bool grey : {false, true}) {
    SCOPED_TRACE(grey);
    sink.finished.clear();
    Request(100, 100, 100);
    const FrameSettings fs = ConverterInternals::Snapshot(state);
    factors = FactorsFromSettings(fs.nRGain, fs.nGGain, fs.nBGain);
    Request(150, 100, 150, 1500);  // the page changes the gains while the frame is processed
    clock.now = 5000;              // and the old frame would have timed out
    std::vector<uint8_t> frame =
        grey ? RgbFrame(kW, kH, 50, 50, 50) : RgbFrame(kW, kH, 120, 120, 100);
    ConverterInternals::OnePushStep(state, fs, factors, SumsOf(frame, kW, kH));
    ExpectGains(150, 100, 150);
    EXPECT_EQ(OnePushRequest(), 1);
    EXPECT_TRUE(sink.finished.empty());
  }
}

TEST_F(OnePush, CancelledRequestIsNotStepped) {
  Request(100, 100, 100);
  Settings cancel = state.ReadSettings();
  cancel.bOnePush = 0;
  state.ApplySettings(cancel);
  // A frame whose copy still asks for the request, as if taken without a version change.
  FrameSettings fs = ConverterInternals::Snapshot(state);
  fs.bOnePush = 1;
  std::vector<uint8_t> frame = RgbFrame(kW, kH, 120, 120, 100);
  ConverterInternals::OnePushStep(state, fs, factors, SumsOf(frame, kW, kH));
  ExpectGains(100, 100, 100);
  EXPECT_EQ(OnePushRequest(), 0);
  EXPECT_TRUE(sink.finished.empty());
}

TEST_F(OnePush, FinishIsToldWithOrWithoutAClientWindow) {
  for (bool client : {true, false}) {
    SCOPED_TRACE(testing::Message() << "client " << client);
    FakeClock clk;
    RecordingSink rec;
    ConverterState st(&clk, &rec);
    ASSERT_TRUE(st.SetFrameSize(kW, kH));
    Settings u;
    u.bConvert = 1;
    u.bOnePush = 1;
    u.nNotifyTag = 42;
    u.hNotifyWnd = client ? FakeWindow(0x300) : nullptr;
    st.ApplySettings(u);
    const FrameSettings fs = ConverterInternals::Snapshot(st);
    GainFactors f;
    std::vector<uint8_t> frame = RgbFrame(kW, kH, 70, 70, 70);
    ConverterInternals::OnePushStep(st, fs, f, SumsOf(frame, kW, kH));
    EXPECT_EQ(st.ReadSettings().bOnePush, 0);  // the request ends whether or not anyone is told
    ASSERT_EQ(rec.finished.size(), 1u);
    EXPECT_EQ(rec.finished[0].clientWnd, client ? FakeWindow(0x300) : nullptr);
    EXPECT_EQ(rec.finished[0].tag, 42);
    EXPECT_EQ(rec.finished[0].red, 100);
    EXPECT_EQ(rec.finished[0].green, 100);
    EXPECT_EQ(rec.finished[0].blue, 100);
  }
}

TEST_F(OnePush, FrameWithoutASizeLeavesTheRequestPending) {
  ConverterState unsized(&clock, &sink);
  Settings u;
  u.bConvert = 1;
  u.bOnePush = 1;
  unsized.ApplySettings(u);
  clock.now += 10000;
  ConverterInternals::OnePushStep(unsized, ConverterInternals::Snapshot(unsized), factors,
                                  ColourSums{});
  EXPECT_EQ(unsized.ReadSettings().bOnePush, 1);
  EXPECT_TRUE(sink.finished.empty());
}

TEST_F(OnePush, GainsWalkedPastTheEndsAreBoundedAtTheNextRefresh) {
  Request(0, 100, 100);
  const std::vector<uint8_t> frame = RgbFrame(kW, kH, 120, 120, 140);  // red keeps dropping
  Step(frame);  // factor 0 - 20 = -20 -> setting trunc(-1.95) = -1
  ExpectGains(-1, 100, 100);
  Step(frame);  // the refresh bounds floor(-10.24) to 0; -20 again
  ExpectGains(-1, 100, 100);
  EXPECT_EQ(factors.red, -20);  // 0 after the refresh, then one coarse step
}

}  // namespace
