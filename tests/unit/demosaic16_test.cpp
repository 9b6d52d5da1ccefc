// The kernels on 16-bit mosaics: flat fields, a hand-checked edge, the clamp to the sample
// maximum, the gains, bands, and agreement with the 8-bit results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "cpu.h"
#include "demosaic.h"
#include "mosaic_scene.h"
#include "white_balance.h"

namespace tarvik {
namespace {

using tarvik_test::Bgr;
using tarvik_test::SiteColour;

std::vector<uint16_t> Mosaic(int w, int h, int pattern, const std::function<Bgr(int, int)>& at) {
  return tarvik_test::Mosaic<uint16_t>(w, h, pattern, at);
}

// Output frame, top-down rows of 3 * w samples, filled with a canary first.
std::vector<uint16_t> Demosaic16(const std::vector<uint16_t>& plane, int w, int h, int bits,
                                 int pattern, int kernel, GainFactors gains = {}) {
  std::vector<uint16_t> out(size_t(3) * w * h, 0xA5A5);
  EXPECT_TRUE(DemosaicFrame16(gains, PlaneRows16{plane.data(), w}, PixelRows16{out.data(), 3 * w},
                              w, h, bits, pattern, kernel));
  return out;
}

const int kBits[] = {10, 12, 14, 16};
const int kKernels[] = {kKernel3x3, kKernel5x5, kKernelDirectional};

class Demosaic16Test : public ::testing::Test {
 protected:
  void TearDown() override { SetCpuFeatureMask(AllCpuFeatures()); }
};

TEST_F(Demosaic16Test, FlatFieldOfAnyColourComesBackExactly) {
  // 3x3 and directional; the 5x5's rounded terms do not cancel on a flat field (as in 8 bits).
  for (int bits : kBits) {
    const int top = (1 << bits) - 1;
    std::vector<Bgr> colours = {{0, 0, top},    {0, top, 0},     {top, 0, 0},
                                {0, top, top},  {top, 0, top},   {top, top, 0},
                                {0, 0, 0},      {top, top, top}, {top / 2, top / 2, top / 2},
                                {1, top - 1, 1}};
    std::mt19937 rng{uint32_t(bits)};
    for (int i = 0; i < 10; ++i)
      colours.push_back({int(rng() % (top + 1)), int(rng() % (top + 1)), int(rng() % (top + 1))});
    for (int kernel : {kKernel3x3, kKernelDirectional}) {
      for (int pattern = 0; pattern < 4; ++pattern) {
        for (const Bgr& c : colours) {
          const int w = 34, h = 9;
          const std::vector<uint16_t> out = Demosaic16(
              Mosaic(w, h, pattern, [&](int, int) { return c; }), w, h, bits, pattern, kernel);
          for (size_t p = 0; p < out.size(); p += 3) {
            ASSERT_TRUE(out[p] == c.b && out[p + 1] == c.g && out[p + 2] == c.r)
                << bits << " bits kernel " << kernel << " pattern " << pattern << " pixel " << p / 3
                << " colour " << c.b << "," << c.g << "," << c.r << " got " << out[p] << ","
                << out[p + 1] << "," << out[p + 2];
          }
        }
      }
    }
  }
}

TEST_F(Demosaic16Test, FlatFieldTakesEachGainUpToTheSampleMaximum) {
  // Blue doubled (reaching the maximum), green kept, red halved.
  for (int bits : kBits) {
    const int top = (1 << bits) - 1;
    const Bgr c{top * 3 / 4, top / 3, top / 5};
    const std::vector<uint16_t> out =
        Demosaic16(Mosaic(20, 8, 0, [&](int, int) { return c; }), 20, 8, bits, 0,
                   kKernelDirectional, GainFactors{2048, 1024, 512});
    for (size_t p = 0; p < out.size(); p += 3) {
      ASSERT_EQ(out[p], top) << bits;
      ASSERT_EQ(out[p + 1], c.g) << bits;
      ASSERT_EQ(out[p + 2], c.r / 2) << bits;
    }
  }
}

TEST_F(Demosaic16Test, EdgeOfAGreyStepByHand) {
  // 12 bits, grey 1000 in columns 0..7 and 3000 from column 8; pattern 0 makes row 3 a
  // red row with green at the odd columns. Column 7 (green) and 8 (red) of row 3:
  //   3x3  x7: red (1000 + 3000) / 2 = 2000, blue (1000 + 1000) / 2 = 1000
  //        x8: green (1000 + 3000 + 3000 + 3000) / 4 = 2500, blue diagonals 8000 / 4 = 2000
  //   5x5  x7: red 2000 + 5000/8 + 2000/16 - 12000/8 = 1250,
  //            blue 1000 + 625 + 4000/16 - 10000/8 = 625
  //        x8: green max(0, 10000/4 - 10000/8) + 3000/2 = 2750,
  //            blue 2000 + 9000/4 - 30000/16 = 2375
  //   directional: every pixel its side's grey.
  const int w = 20, h = 8;
  const std::vector<uint16_t> plane = Mosaic(w, h, 0, [](int, int x) {
    return x < 8 ? Bgr{1000, 1000, 1000} : Bgr{3000, 3000, 3000};
  });
  auto pixel = [&](const std::vector<uint16_t>& out, int r, int x) {
    const uint16_t* p = &out[size_t(3) * (size_t(r) * w + x)];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const std::vector<uint16_t> bilinear = Demosaic16(plane, w, h, 12, 0, kKernel3x3);
  EXPECT_EQ(pixel(bilinear, 3, 7), (std::vector<int>{1000, 1000, 2000}));
  EXPECT_EQ(pixel(bilinear, 3, 8), (std::vector<int>{2000, 2500, 3000}));
  const std::vector<uint16_t> corrected = Demosaic16(plane, w, h, 12, 0, kKernel5x5);
  EXPECT_EQ(pixel(corrected, 3, 7), (std::vector<int>{625, 1000, 1250}));
  EXPECT_EQ(pixel(corrected, 3, 8), (std::vector<int>{2375, 2750, 3000}));
  const std::vector<uint16_t> directional = Demosaic16(plane, w, h, 12, 0, kKernelDirectional);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      const int grey = x < 8 ? 1000 : 3000;
      ASSERT_EQ(pixel(directional, r, x), (std::vector<int>{grey, grey, grey})) << r << "," << x;
    }
}

TEST_F(Demosaic16Test, NothingPassesTheSampleMaximum) {
  // Random mosaics of full-range samples make 5x5 and directional overshoot; gains above one
  // push further. Every value stays within the maximum and some reach it.
  std::mt19937 rng(11);
  const int w = 66, h = 23;
  for (int bits : kBits) {
    const int top = (1 << bits) - 1;
    std::vector<uint16_t> plane(size_t(w) * h);
    for (uint16_t& v : plane) v = uint16_t(rng() % 2 ? top - int(rng() % 8) : int(rng() % 8));
    for (int kernel : kKernels) {
      const std::vector<uint16_t> out =
          Demosaic16(plane, w, h, bits, 1, kernel, GainFactors{1500, 1024, 3000});
      EXPECT_EQ(*std::max_element(out.begin(), out.end()), top) << bits << " kernel " << kernel;
    }
  }
}

TEST_F(Demosaic16Test, ShiftedEightBitMosaicGivesTheEightBitResult) {
  // A mosaic of 8-bit values shifted left by bits - 8: 3x3 only halves and quarters sums, so
  // its top 8 bits are the 8-bit result exactly; 5x5 and directional round their terms at a
  // finer step and come within a few levels, on average well under one.
  std::mt19937 rng(5);
  const int w = 42, h = 17;
  // Smooth ramps with noise, as a scene is, so the directional weights see gradients.
  std::vector<uint8_t> plane8(size_t(w) * h);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x)
      plane8[size_t(r) * w + x] = uint8_t(std::clamp(4 * x + 3 * r + int(rng() % 40) - 20, 0, 255));
  for (int bits : kBits) {
    const int k = bits - 8;
    std::vector<uint16_t> plane16(plane8.size());
    for (size_t i = 0; i < plane8.size(); ++i) plane16[i] = uint16_t(plane8[i] << k);
    for (int kernel : kKernels) {
      for (int pattern = 0; pattern < 4; ++pattern) {
        std::vector<uint8_t> out8(size_t(3) * w * h);
        ASSERT_TRUE(DemosaicFrame(GainFactors{}, PlaneRows{plane8.data(), w},
                                  PixelRows{out8.data(), 3 * w}, w, h, pattern, kernel));
        const std::vector<uint16_t> out16 = Demosaic16(plane16, w, h, bits, pattern, kernel);
        int worst = 0;
        double total = 0;
        for (size_t i = 0; i < out8.size(); ++i) {
          if (kernel == kKernel3x3) {
            ASSERT_EQ(out16[i] >> k, out8[i]) << bits << " pattern " << pattern << " at " << i;
          }
          const int d = std::abs((out16[i] >> k) - out8[i]);
          worst = std::max(worst, d);
          total += d;
        }
        // Measured: 5x5 at most 2 levels off (mean 0.17), directional 5 (mean 0.35), where a
        // weight's eighth flips.
        EXPECT_LE(worst, kernel == kKernel5x5 ? 2 : 8) << bits << " kernel " << kernel;
        EXPECT_LT(total / double(out8.size()), kernel == kKernel5x5 ? 0.25 : 0.5)
            << bits << " kernel " << kernel;
      }
    }
  }
}

TEST_F(Demosaic16Test, BandsOfAFrameEqualTheWholeFrame) {
  std::mt19937 rng(3);
  const int w = 30, h = 29;
  std::vector<uint16_t> plane(size_t(w) * h);
  for (uint16_t& v : plane) v = uint16_t(rng() % 4096);
  for (int kernel : kKernels) {
    const std::vector<uint16_t> whole = Demosaic16(plane, w, h, 12, 2, kernel);
    std::vector<uint16_t> banded(whole.size(), 0);
    for (int begin = 0; begin < h; begin += 5)
      ASSERT_TRUE(DemosaicRows16(GainFactors{}, PlaneRows16{plane.data(), w},
                                 PixelRows16{banded.data(), 3 * w}, w, h, 12, 2, kernel, begin,
                                 std::min(begin + 5, h)));
    EXPECT_EQ(banded, whole) << "kernel " << kernel;
  }
}

TEST_F(Demosaic16Test, RefusesBitsOutsideTenToSixteenWritingNothing) {
  const int w = 10, h = 4;
  std::vector<uint16_t> plane(size_t(w) * h, 100);
  for (int bits : {0, 8, 9, 17, 32}) {
    std::vector<uint16_t> out(size_t(3) * w * h, 0xA5A5);
    EXPECT_FALSE(DemosaicFrame16(GainFactors{}, PlaneRows16{plane.data(), w},
                                 PixelRows16{out.data(), 3 * w}, w, h, bits, 0, kKernel3x3))
        << bits;
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xA5A5), long(out.size())) << bits;
  }
}

}  // namespace
}  // namespace tarvik
