// Every SIMD path of the demosaic equals the scalar reference byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cpu.h"
#include "demosaic.h"
#include "white_balance.h"

namespace tarvik {
namespace {

struct Level {
  const char* name;
  int mask;
};

// The feature levels this processor has, each with the features below it.
std::vector<Level> SimdLevels() {
  SetCpuFeatureMask(AllCpuFeatures());
  const int have = CpuFeatures();
  std::vector<Level> levels;
  for (Level l : {Level{"SSE2", kCpuSSE2}, Level{"SSSE3", kCpuSSE2 | kCpuSSSE3},
                  Level{"AVX2", kCpuSSE2 | kCpuSSSE3 | kCpuAVX2}}) {
    if ((have & l.mask) == l.mask) levels.push_back(l);
  }
  return levels;
}

class DemosaicSimdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_levels = SimdLevels();
    if (m_levels.empty()) GTEST_SKIP() << "no SIMD path on this processor";
  }
  void TearDown() override { SetCpuFeatureMask(AllCpuFeatures()); }

  // Runs every pattern and kernel on a random w x h plane with the scalar path
  // and with each level; plane and frame end exactly where their allocations end, and the
  // frame starts out filled with a canary so stray writes into filler bytes show too.
  void Compare(int w, int h, int blue, int green, int red, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> plane(size_t(w) * h);
    for (uint8_t& v : plane) v = uint8_t(byte(rng));
    const GainFactors gains{blue, green, red};
    const size_t frameBytes = size_t(OutputFrameBytes(w, h));
    for (int kernel : {kKernel3x3, kKernel5x5, kKernelDirectional}) {
      for (int pattern = 0; pattern < 4; ++pattern) {
        auto run = [&](int mask) {
          SetCpuFeatureMask(mask);
          std::vector<uint8_t> frame(frameBytes, 0xA5);
          DemosaicFrame(gains, plane.data(), frame.data(), w, h, pattern, kernel);
          return frame;
        };
        const std::vector<uint8_t> expected = run(0);
        for (const Level& level : m_levels) {
          const std::vector<uint8_t> got = run(level.mask);
          if (got != expected) {
            size_t i = 0;
            while (got[i] == expected[i]) ++i;
            const int64_t stride = DestStride(w);
            FAIL() << level.name << " kernel " << kernel << " pattern " << pattern << " " << w
                   << "x" << h << " gains " << blue << "/" << green << "/" << red
                   << ": first difference at source row " << h - 1 - int64_t(i) / stride << " byte "
                   << int64_t(i) % stride << ": " << int(got[i]) << " instead of "
                   << int(expected[i]);
          }
        }
      }
    }
  }

  // The same for a 16-bit mosaic of `bits` data bits: random samples below 2^bits (and at
  // 16 bits anything), with frames ending where their allocations end.
  void Compare16(int w, int h, int bits, int blue, int green, int red, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint16_t> plane(size_t(w) * h);
    for (uint16_t& v : plane) v = uint16_t(rng() & ((1u << bits) - 1));
    const GainFactors gains{blue, green, red};
    for (int kernel : {kKernel3x3, kKernel5x5, kKernelDirectional}) {
      for (int pattern = 0; pattern < 4; ++pattern) {
        auto run = [&](int mask) {
          SetCpuFeatureMask(mask);
          std::vector<uint16_t> frame(size_t(3) * w * h, 0xA5A5);
          DemosaicFrame16(gains, PlaneRows16{plane.data(), w}, PixelRows16{frame.data(), 3 * w},
                          w, h, bits, pattern, kernel);
          return frame;
        };
        const std::vector<uint16_t> expected = run(0);
        for (const Level& level : m_levels) {
          const std::vector<uint16_t> got = run(level.mask);
          if (got != expected) {
            size_t i = 0;
            while (got[i] == expected[i]) ++i;
            FAIL() << level.name << " 16-bit kernel " << kernel << " pattern " << pattern << " "
                   << w << "x" << h << " bits " << bits << " gains " << blue << "/" << green
                   << "/" << red << ": first difference at row " << i / (3 * size_t(w))
                   << " sample " << i % (3 * size_t(w)) << ": " << got[i] << " instead of "
                   << expected[i];
          }
        }
      }
    }
  }

  std::vector<Level> m_levels;
};

const int kFactors[] = {0, 1023, 1024, 1536, 2048, 32767};

TEST_F(DemosaicSimdTest, SmallFramesEqualTheReference) {
  int n = 0;
  for (int w = 10; w <= 80; w += 2) {
    for (int h = 4; h <= 12; ++h) {
      // Each channel meets every factor over the sizes.
      const int blue = kFactors[n % 6], green = kFactors[(n + 2) % 6], red = kFactors[(n + 4) % 6];
      Compare(w, h, blue, green, red, uint32_t(n));
      if (HasFatalFailure()) return;
      ++n;
    }
  }
}

TEST_F(DemosaicSimdTest, EveryFactorEqualsTheReference) {
  for (int f : kFactors) {
    Compare(58, 7, f, f, f, uint32_t(f));
    if (HasFatalFailure()) return;
  }
}

TEST_F(DemosaicSimdTest, SixteenBitMosaicsEqualTheReference) {
  int n = 0;
  for (int bits : {10, 12, 14, 16}) {
    for (int w = 10; w <= 70; w += 6) {
      for (int h : {4, 7}) {
        const int blue = kFactors[n % 6], green = kFactors[(n + 2) % 6],
                  red = kFactors[(n + 4) % 6];
        Compare16(w, h, bits, blue, green, red, uint32_t(n));
        if (HasFatalFailure()) return;
        ++n;
      }
    }
    Compare16(642, 9, bits, 1536, 1024, 768, uint32_t(bits));
    if (HasFatalFailure()) return;
  }
  // Wider than one tile of the directional kernel.
  Compare16(4100, 5, 12, 1024, 1024, 1024, 4100);
}

TEST_F(DemosaicSimdTest, LargeFramesEqualTheReference) {
  struct Size {
    int w, h;
  };
  for (Size s : {Size{640, 480}, Size{642, 5}, Size{644, 6}, Size{646, 7}, Size{1600, 1200},
                 Size{2048, 4}, Size{2046, 9}}) {
    Compare(s.w, s.h, 1536, 1024, 768, uint32_t(s.w + s.h));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace tarvik
