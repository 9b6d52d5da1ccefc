// The SIMD row functions against the scalar reference: byte for byte on random rows of many
// widths at every feature level this processor has, with buffers that end exactly where the
// row ends, plus an exhaustive sweep of all chroma pairs and the fixed-point constants.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cpu.h"
#include "yuv_rows.h"
#if defined(TARVIK_X86)
#include "yuv_rows_simd.h"
#endif

namespace {

using namespace tarvik;

// One row function: its source row size and a call of either the picked or the reference one.
struct RowKind {
  const char* name;
  size_t (*sourceBytes)(int width);
  bool scratch;  // also writes a scratch row of width bytes
  void (*run)(bool reference, const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width);
};

size_t Bytes411(int w) { return size_t(w) * 3 / 2; }
size_t Bytes422(int w) { return size_t(w) * 2; }
size_t Bytes444(int w) { return size_t(w) * 3; }
size_t Bytes800(int w) { return size_t(w); }

template <int shift, bool withScratch>
void RunY160(bool reference, const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width) {
  (reference ? Y160Row_C : PickY160Row())(src, dst, withScratch ? scratch : nullptr, width, shift);
}
template <bool withScratch>
void RunY160Row16(bool reference, const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width) {
  (reference ? Y160Row16_C : PickY160Row16())(src, dst, withScratch ? scratch : nullptr, width);
}

const RowKind kKinds[] = {
    {"Y411", Bytes411, false,
     [](bool ref, const uint8_t* s, uint8_t* d, uint8_t*, int w) {
       (ref ? Y411Row_C : PickY411Row())(s, d, w);
     }},
    {"Y422", Bytes422, false,
     [](bool ref, const uint8_t* s, uint8_t* d, uint8_t*, int w) {
       (ref ? Y422Row_C : PickY422Row())(s, d, w);
     }},
    {"Y444", Bytes444, false,
     [](bool ref, const uint8_t* s, uint8_t* d, uint8_t*, int w) {
       (ref ? Y444Row_C : PickY444Row())(s, d, w);
     }},
    {"Y800", Bytes800, false,
     [](bool ref, const uint8_t* s, uint8_t* d, uint8_t*, int w) {
       (ref ? Y800Row_C : PickY800Row())(s, d, w);
     }},
    {"Y160Shift2", Bytes422, true, RunY160<2, true>},
    {"Y160Shift4", Bytes422, true, RunY160<4, true>},
    {"Y160Shift6", Bytes422, true, RunY160<6, true>},
    {"Y160Shift2NoScratch", Bytes422, false, RunY160<2, false>},
    {"Y160Shift6NoScratch", Bytes422, false, RunY160<6, false>},
    {"Y160Row16", Bytes422, true, RunY160Row16<true>},
    {"Y160Row16NoScratch", Bytes422, false, RunY160Row16<false>},
};

struct Level {
  const char* name;
  int mask;
};

// What gtest prints for a parameter (ctest shows it beside the test name).
void PrintTo(const RowKind& kind, std::ostream* os) { *os << kind.name; }
void PrintTo(const Level& level, std::ostream* os) { *os << level.name; }
const Level kLevels[] = {
    {"SSE2", kCpuSSE2},
    {"SSSE3", kCpuSSE2 | kCpuSSSE3},
    {"All", ~0},
};

// Feature masks with all their features present here (the last one: everything there is).
bool LevelAvailable(const Level& level) {
  SetCpuFeatureMask(AllCpuFeatures());
  const int have = CpuFeatures();
  return have != 0 && (level.mask == ~0 || (have & level.mask) == level.mask);
}

std::vector<int> TestWidths() {
  std::vector<int> w;
  for (int i = 1; i <= 130; ++i) w.push_back(i);
  for (int i : {640, 641, 642, 1600, 4096}) w.push_back(i);
  return w;
}

// A buffer of exactly n bytes; data() + n is the end of the allocation.
std::vector<uint8_t> Exact(size_t n, uint8_t fill) { return std::vector<uint8_t>(n, fill); }

class YuvSimdTest : public ::testing::TestWithParam<std::tuple<RowKind, Level>> {
 protected:
  void SetUp() override {
    if (!LevelAvailable(std::get<1>(GetParam()))) GTEST_SKIP() << "processor lacks the level";
    SetCpuFeatureMask(std::get<1>(GetParam()).mask);
  }
  void TearDown() override { SetCpuFeatureMask(AllCpuFeatures()); }

  // Runs both functions on src (exactly the source row) and compares output and scratch rows.
  void Compare(const RowKind& kind, const std::vector<uint8_t>& src, int width, uint8_t fill) {
    const size_t out = size_t(width) * 3;
    std::vector<uint8_t> want = Exact(out, fill), got = Exact(out, fill);
    std::vector<uint8_t> wantScratch = Exact(size_t(width), fill);
    std::vector<uint8_t> gotScratch = Exact(size_t(width), fill);
    kind.run(true, src.data(), want.data(), wantScratch.data(), width);
    kind.run(false, src.data(), got.data(), gotScratch.data(), width);
    ASSERT_EQ(want, got) << kind.name << " width " << width;
    if (kind.scratch) {
      ASSERT_EQ(wantScratch, gotScratch) << kind.name << " width " << width;
    }
  }
};

TEST_P(YuvSimdTest, EqualsReferenceOnRandomRows) {
  const RowKind& kind = std::get<0>(GetParam());
  for (int width : TestWidths()) {
    std::mt19937 rng(uint32_t(width) * 7919u + 17u);
    std::vector<uint8_t> src = Exact(kind.sourceBytes(width), 0);
    for (uint8_t& b : src) b = uint8_t(rng());
    // Two fills so that a byte the twin leaves unwritten cannot pass by luck.
    Compare(kind, src, width, 0x00);
    Compare(kind, src, width, 0xFF);
  }
}

TEST_P(YuvSimdTest, WritesNothingPastTheRow) {
  const RowKind& kind = std::get<0>(GetParam());
  for (int width : {1, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 95, 96, 97}) {
    std::mt19937 rng{uint32_t(width)};
    std::vector<uint8_t> src = Exact(kind.sourceBytes(width), 0);
    for (uint8_t& b : src) b = uint8_t(rng());
    const size_t out = size_t(width) * 3, guard = 64;
    std::vector<uint8_t> want(out), got(out + guard, 0xA5);
    std::vector<uint8_t> wantScratch(static_cast<size_t>(width));
    std::vector<uint8_t> gotScratch(size_t(width) + guard, 0xA5);
    kind.run(true, src.data(), want.data(), wantScratch.data(), width);
    kind.run(false, src.data(), got.data(), gotScratch.data(), width);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << kind.name << " " << width;
    for (size_t i = out; i < got.size(); ++i)
      ASSERT_EQ(got[i], 0xA5) << kind.name << " width " << width << " wrote byte " << i;
    for (size_t i = size_t(width); i < gotScratch.size(); ++i)
      ASSERT_EQ(gotScratch[i], 0xA5) << kind.name << " width " << width << " scratch " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Simd, YuvSimdTest,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::ValuesIn(kLevels)),
                         [](const ::testing::TestParamInfo<YuvSimdTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// Every (U, V) pair with luma values that leave each chroma term visible somewhere below
// saturation: 0 shows positive terms, 255 negative ones, 128 the small ones.
class YuvSimdChromaSweep : public ::testing::TestWithParam<Level> {
 protected:
  void SetUp() override {
    if (!LevelAvailable(GetParam())) GTEST_SKIP() << "processor lacks the level";
    SetCpuFeatureMask(GetParam().mask);
  }
  void TearDown() override { SetCpuFeatureMask(AllCpuFeatures()); }
};

TEST_P(YuvSimdChromaSweep, EveryChromaPairMatchesReference) {
  struct Layout {
    const char* name;
    int pixelsPerGroup;
    std::vector<int> lumaOffsets;  // within a group
    int u, v, groupBytes;
    YuvRowFn reference;
    YuvRowFn (*pick)();
  };
  const Layout layouts[] = {
      {"Y411", 4, {1, 2, 4, 5}, 0, 3, 6, Y411Row_C, PickY411Row},
      {"Y422", 2, {1, 3}, 0, 2, 4, Y422Row_C, PickY422Row},
      {"Y444", 1, {1}, 0, 2, 3, Y444Row_C, PickY444Row},
  };
  for (const Layout& l : layouts) {
    for (int y : {0, 1, 64, 128, 200, 254, 255}) {
      const int groups = 65536;
      std::vector<uint8_t> src(size_t(groups) * size_t(l.groupBytes));
      for (int i = 0; i < groups; ++i) {
        uint8_t* g = &src[size_t(i) * size_t(l.groupBytes)];
        g[l.u] = uint8_t(i & 255);
        g[l.v] = uint8_t(i >> 8);
        for (int off : l.lumaOffsets) g[off] = uint8_t(y);
      }
      const int width = groups * l.pixelsPerGroup;
      std::vector<uint8_t> want(size_t(width) * 3), got(size_t(width) * 3);
      l.reference(src.data(), want.data(), width);
      l.pick()(src.data(), got.data(), width);
      for (size_t i = 0; i < want.size(); ++i) {
        const size_t group = i / 3 / size_t(l.pixelsPerGroup);
        ASSERT_EQ(want[i], got[i]) << l.name << " Y " << y << " U " << (group & 255) << " V "
                                   << (group >> 8) << " channel " << i % 3;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Simd, YuvSimdChromaSweep, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<Level>& info) {
                           return std::string(info.param.name);
                         });

TEST(YuvSimdDispatch, MaskZeroPicksTheReference) {
  SetCpuFeatureMask(0);
  EXPECT_EQ(PickY411Row(), &Y411Row_C);
  EXPECT_EQ(PickY422Row(), &Y422Row_C);
  EXPECT_EQ(PickY444Row(), &Y444Row_C);
  EXPECT_EQ(PickY800Row(), &Y800Row_C);
  EXPECT_EQ(PickY160Row(), &Y160Row_C);
  EXPECT_EQ(PickY160Row16(), &Y160Row16_C);
  SetCpuFeatureMask(AllCpuFeatures());
}

#if defined(TARVIK_X86)
TEST(YuvSimdDispatch, EachLevelPicksItsTwin) {
  struct Expect {
    int mask;
    YuvRowFn y411, y422, y444, y800;
    Y160RowFn y160;
    Y160Row16Fn y160Row16;
  };
  const Expect table[] = {
      {kCpuSSE2, Y411Row_C, Y422Row_SSE2, Y444Row_C, Y800Row_SSE2, Y160Row_SSE2, Y160Row16_SSE2},
      {kCpuSSE2 | kCpuSSSE3, Y411Row_SSSE3, Y422Row_SSSE3, Y444Row_SSSE3, Y800Row_SSSE3,
       Y160Row_SSSE3, Y160Row16_SSSE3},
      {kCpuSSE2 | kCpuSSSE3 | kCpuAVX2, Y411Row_AVX2, Y422Row_AVX2, Y444Row_AVX2, Y800Row_AVX2,
       Y160Row_AVX2, Y160Row16_AVX2},
  };
  SetCpuFeatureMask(AllCpuFeatures());
  const int have = CpuFeatures();
  for (const Expect& e : table) {
    if ((have & e.mask) != e.mask) continue;
    SetCpuFeatureMask(e.mask);
    EXPECT_EQ(PickY411Row(), e.y411) << e.mask;
    EXPECT_EQ(PickY422Row(), e.y422) << e.mask;
    EXPECT_EQ(PickY444Row(), e.y444) << e.mask;
    EXPECT_EQ(PickY800Row(), e.y800) << e.mask;
    EXPECT_EQ(PickY160Row(), e.y160) << e.mask;
    EXPECT_EQ(PickY160Row16(), e.y160Row16) << e.mask;
  }
  SetCpuFeatureMask(AllCpuFeatures());
}

// The fixed-point chroma terms, modelled in scalar code exactly as pmulhrsw computes them,
// equal the colour tables for every chroma byte.
TEST(YuvSimdFixedPoint, MultipliesReproduceEveryTableEntry) {
  auto mulhrs = [](int x, int k) { return (x * k + 0x4000) >> 15; };
  for (int c = 0; c < 256; ++c) {
    const int x = 2 * (c - 128);
    EXPECT_EQ(mulhrs(x, kBFromUMul) + (x == kBFromUTieX ? 1 : 0), kBFromU[c]) << c;
    EXPECT_EQ(mulhrs(x, kGFromUMul), kGFromU[c]) << c;
    EXPECT_EQ(mulhrs(x, kGFromVMul), kGFromV[c]) << c;
    EXPECT_EQ(mulhrs(x, kRFromVMul), kRFromV[c]) << c;
  }
  // The correction is needed: without it c = 3 would be off.
  EXPECT_NE(mulhrs(2 * (3 - 128), kBFromUMul), kBFromU[3]);
}

// Y444 takes the green terms negated from negated constants: exact because x * k never lands
// on a half there, so pmulhrsw rounds both signs alike.
TEST(YuvSimdFixedPoint, NegatedGreenMultipliesAreExact) {
  auto mulhrs = [](int x, int k) { return (x * k + 0x4000) >> 15; };
  for (int c = 0; c < 256; ++c) {
    const int x = 2 * (c - 128);
    EXPECT_EQ(mulhrs(x, -kGFromUMul), -kGFromU[c]) << c;
    EXPECT_EQ(mulhrs(x, -kGFromVMul), -kGFromV[c]) << c;
  }
}
#endif

}  // namespace
